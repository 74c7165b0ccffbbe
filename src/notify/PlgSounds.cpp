/*
 * Plays a sound for chosen events, either a custom MP3 from the profile's Sounds folder or a
 * built-in sound copied out of the program's resources. SoundSlotForEvent maps an event to a slot
 * whose setting holds the user's choice and whose custom file name is looked for. PlaySound finds
 * the file and hands it to the sound output, and tell reports failures to the log without
 * repeating a line. Create hooks the output's ended callback and prepares the folder; Destroy and
 * the destructor unhook it.
 */
#include "notify/PlgSounds.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "platform/FileUtil.h"
#include "platform/SoundOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <array>

namespace kestrel {

namespace {

// Choice n names the built-in at index n - 1, so choices run from 1 to 20.
constexpr const char *kBuiltIns[20] = {"AUUU",   "AUUU2",  "IAAAHH", "URUSAI", "URUSAI1", "DAME",       "ERROR",
                                       "ERROR2", "ERROR3", "ERROR4", "ERROR5", "ERROR6",  "GOMENNASAI", "KOREDEII",
                                       "MISC1",  "MISC2",  "NANI",   "POIPOI", "PYON",    "TAIHEN"};

// The order matches the rows of SoundSlots, which SoundSlotForEvent indexes by these values.
enum Slot {
    NetworkError,
    NewTorrents,
    UpdateError,
    UpdateRequired,
    FileNotFound,
    StartUp,
    ThemeError,
    NewTheme,
    MediaNotFound
};

} // namespace

QString BuiltInSoundName(int choice)
{
    return choice >= 1 && choice <= 20 ? QString::fromLatin1(kBuiltIns[choice - 1]) : QString();
}

const std::array<TSoundSlot, 9> &SoundSlots()
{
    static const std::array<TSoundSlot, 9> table = {{
        {"PlgOpt_Sounds_NetworkError", "LoginError.mp3"},
        {"PlgOpt_Sounds_NewTorrents", "NewTorrents.mp3"},
        {"PlgOpt_Sounds_UpdateError", "UpdateError.mp3"},
        {"PlgOpt_Sounds_UpdateRequired", "UpdateRequired.mp3"},
        {"PlgOpt_Sounds_FileNotFound", "FileNotFound.mp3"},
        {"PlgOpt_Sounds_StartUp", "StartUp.mp3"},
        {"PlgOpt_Sounds_ThemeSaveError", "ThemeLoadError.mp3"},
        {"PlgOpt_Sounds_NewThemeInstalled", "NewTheme.mp3"},
        {"PlgOpt_Sounds_MediaNotFound", "MediaNotFound.mp3"},
    }};
    return table;
}

const TSoundSlot *SoundSlotForEvent(int ev)
{
    int slot = -1;
    switch (ev) {
    case ev::CoreAppInit: slot = StartUp; break;
    // These four failures share the network-error sound.
    case ev::NetworkError:
    case ev::TorrentsRssError:
    case ev::TorrentDownloadFailed:
    case ev::TwitterFailed: slot = NetworkError; break;
    case ev::NewVersionAvailable: slot = UpdateRequired; break;
    case ev::MediaNotInList: slot = MediaNotFound; break;
    case ev::UpdateFailed: slot = UpdateError; break;
    case ev::NewTorrents: slot = NewTorrents; break;
    case ev::PlayNextSearchFailed: slot = FileNotFound; break;
    case ev::ThemeInstalled: slot = NewTheme; break;
    case ev::ThemeInstallFailed: slot = ThemeError; break;
    default: return nullptr;
    }
    return &SoundSlots()[size_t(slot)];
}

TPlgSounds::TPlgSounds(TPluginEngine &engine, const TSettings &settings, QString profileDir,
                       std::shared_ptr<platform::ISoundOutput> output, std::function<void(const QString &)> logLine)
    : m_engine(engine), m_settings(settings), m_profileDir(std::move(profileDir)), m_output(std::move(output)),
      m_logLine(std::move(logLine))
{}

TPlgSounds::~TPlgSounds()
{
    // The output is shared and may be held elsewhere, so the callback that captures this object is
    // cleared.
    if (m_output)
        m_output->ended = nullptr;
}

QString TPlgSounds::soundsFolder() const
{
    // profileDir is joined directly, with no separator added.
    return m_profileDir.isEmpty() ? QString() : m_profileDir + QStringLiteral("Sounds");
}

void TPlgSounds::tell(const QString &line)
{
    // The same line twice in a row is told once; a successful play clears it, so a later repeat is
    // told again.
    if (line == m_lastTold)
        return;
    m_lastTold = line;
    const QString text = QStringLiteral("Sound not played: ") + line;
    if (m_logLine)
        m_logLine(text);
    else
        qWarning().noquote() << text;
}

void TPlgSounds::Create()
{
    if (m_output) {
        // Only a playback that ended with an error is reported, by its file name alone.
        m_output->ended = [this](const QString &file, const QString &error) {
            if (!error.isEmpty())
                tell(QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), error));
        };
    }
    const QString folder = soundsFolder();
    if (folder.isEmpty())
        return;
    if (!QDir().mkpath(folder)) {
        // A forced error notice for 3000 ms: v2 of 1 forces it and v3 is the time.
        m_engine.SendEvent(ev::TrayNotify, 1, 1, 3000, QStringLiteral("Error accessing sounds folder"), QString(),
                           QStringLiteral("btError"), "Plug Sounds Tray Notify Folder Error");
        return;
    }
    const QString help = folder + QLatin1Char('/') + QLatin1String(kHowToFile);
    // The help file is written only when absent, so one already there is left as it is.
    if (QFileInfo::exists(help))
        return;
    QStringList lines = {
        QStringLiteral("To use custom sounds, you must copy MP3 files to this folder with the following names:"),
        QString()};
    for (const TSoundSlot &s : SoundSlots())
        lines << QString::fromLatin1(s.customFile);
    QString error;
    if (!platform::writeLines(help, lines, &error))
        tell(error);
}

void TPlgSounds::Destroy()
{
    if (m_output) {
        m_output->stop();
        m_output->ended = nullptr;
    }
    // Destroying the temporary folder removes the copied built-ins; the next play copies them
    // again.
    m_builtIns.reset();
}

void TPlgSounds::PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &)
{
    if (const TSoundSlot *slot = SoundSlotForEvent(ev))
        PlaySound(m_settings.value(QLatin1String(slot->settingKey)).toInt(), QLatin1String(slot->customFile));
}

QString TPlgSounds::builtInFile(const QString &name)
{
    // Qt Multimedia plays files: each built-in sound is copied once into a
    // private folder that goes with the plugin.
    if (!m_builtIns) {
        m_builtIns = std::make_unique<QTemporaryDir>();
        if (!m_builtIns->isValid()) {
            tell(QStringLiteral("no temporary folder: %1").arg(m_builtIns->errorString()));
            // Dropping the failed folder lets the next built-in sound try again.
            m_builtIns.reset();
            return {};
        }
    }
    const QString target = m_builtIns->filePath(name + QStringLiteral(".wav"));
    // Each built-in is copied once per folder, and later plays reuse the copy.
    if (QFileInfo::exists(target))
        return target;
    QFile resource(QStringLiteral(":/sounds/") + name);
    if (!resource.open(QIODevice::ReadOnly)) {
        tell(QStringLiteral("the built-in sound %1 is not in the program's resources").arg(name));
        return {};
    }
    QString error;
    if (!platform::writeFileAtomic(target, resource.readAll(), &error)) {
        tell(error);
        return {};
    }
    return target;
}

bool TPlgSounds::PlaySound(int choice, const QString &customFile)
{
    // A sound never cuts off another: while one plays, the new one is dropped.
    if (choice == kSoundNone || !m_output || m_output->playing())
        return false;
    QString file;
    if (choice == kSoundCustom) {
        file = soundsFolder() + QLatin1Char('/') + customFile;
        // A custom choice needs the named file in the Sounds folder; without it nothing plays and
        // nothing is told.
        if (soundsFolder().isEmpty() || !QFileInfo(file).isFile())
            return false;
    } else {
        const QString name = BuiltInSoundName(choice);
        if (name.isEmpty())
            return false;
        file = builtInFile(name);
        if (file.isEmpty())
            return false;
    }
    const int volume = m_settings.value(QStringLiteral("PlgOpt_Sounds_SoundVolume")).toInt();
    QString error;
    if (!m_output->play(file, volume, &error)) {
        tell(error);
        return false;
    }
    m_lastTold.clear();
    return true;
}

} // namespace kestrel
