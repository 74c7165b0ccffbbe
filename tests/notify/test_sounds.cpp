// Sounds on a real sound server (run-pulse-test.sh: PulseAudio with a null
// sink): each event group's choice, one stream at a time seen on the server,
// the user's own files, and a file that cannot be decoded told once in the
// log without holding up the next sound.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "notify/PlgSounds.h"
#include "platform/FileUtil.h"
#include "platform/SoundOutput.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// The streams the sound server plays now.
int streamsNow()
{
    // pactl lists one line per playing stream (sink input); the 5 s limit keeps a stuck server
    // from hanging the test.
    QProcess p;
    p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    // -1 on a failed or timed-out pactl, so a caller comparing with 0 or 1 fails instead of
    // passing by accident.
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return -1;
    const QByteArray out = p.readAllStandardOutput().trimmed();
    // The output is trimmed, so n lines hold n-1 newlines; for example two streams give one '\n',
    // and 1 + 1 = 2. Empty output means no stream at all.
    return out.isEmpty() ? 0 : int(out.count('\n')) + 1;
}

// Each test gets a fresh temporary profile, a settings file inside it, a real sound output and a
// plugin whose log lines land in logLines, so tests share no files or state.
class Sounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureCoreApp();
        // Registered before the plugin exists so that the built-in sounds under ":/sounds/"
        // resolve when an event asks for one.
        QResource::registerResource(QStringLiteral(KESTREL_BIN_DIR "/Resources.rcc"));
        // The trailing '/' lets tests build paths by plain concatenation, e.g. profile +
        // "Sounds/NewTorrents.mp3".
        profile = dir.path() + QLatin1Char('/');
        output = platform::makeSoundOutput();
        plugin = std::make_unique<TPlgSounds>(engine, settings, profile, output,
                                              [this](const QString &line) { logLines << line; });
        // After this the Sounds folder and its explanation text exist, which
        // TheFolderExplainsTheCustomFiles reads without sending any event.
        plugin->Create();
    }
    void TearDown() override
    {
        // Destroy runs while the plugin is still alive, before reset frees it.
        plugin->Destroy();
        plugin.reset();
    }
    // Only the event id matters for sounds; every number is 0 and every string empty.
    void send(int ev) { plugin->PluginEvent(ev, 0, 0, 0, {}, {}, {}); }
    bool waitEnded()
    {
        // True once the output reports it stopped, false if it still plays after 15 s.
        return test::waitUntil([&] { return !output->playing(); }, 15000);
    }

    QTemporaryDir dir;
    QString profile;
    // Declared after dir, and members are built in declaration order, so dir already exists when
    // its path names the settings file.
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    std::shared_ptr<platform::ISoundOutput> output;
    std::unique_ptr<TPlgSounds> plugin;
    QStringList logLines;
};

// Several failure events share one group: network, RSS, torrent download and Twitter errors all
// map to the NetworkError key and LoginError.mp3.
TEST(SoundChoices, EventsChooseTheirGroup)
{
    struct Case {
        int ev;
        const char *key, *file;
    } cases[] = {
        {ev::CoreAppInit, "PlgOpt_Sounds_StartUp", "StartUp.mp3"},
        {ev::NetworkError, "PlgOpt_Sounds_NetworkError", "LoginError.mp3"},
        {ev::TorrentsRssError, "PlgOpt_Sounds_NetworkError", "LoginError.mp3"},
        {ev::TorrentDownloadFailed, "PlgOpt_Sounds_NetworkError", "LoginError.mp3"},
        {ev::TwitterFailed, "PlgOpt_Sounds_NetworkError", "LoginError.mp3"},
        {ev::NewVersionAvailable, "PlgOpt_Sounds_UpdateRequired", "UpdateRequired.mp3"},
        {ev::MediaNotInList, "PlgOpt_Sounds_MediaNotFound", "MediaNotFound.mp3"},
        {ev::UpdateFailed, "PlgOpt_Sounds_UpdateError", "UpdateError.mp3"},
        {ev::NewTorrents, "PlgOpt_Sounds_NewTorrents", "NewTorrents.mp3"},
        {ev::PlayNextSearchFailed, "PlgOpt_Sounds_FileNotFound", "FileNotFound.mp3"},
        {ev::ThemeInstalled, "PlgOpt_Sounds_NewThemeInstalled", "NewTheme.mp3"},
        {ev::ThemeInstallFailed, "PlgOpt_Sounds_ThemeSaveError", "ThemeLoadError.mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ev);
        const TSoundSlot *slot = SoundSlotForEvent(c.ev);
        ASSERT_NE(slot, nullptr);
        EXPECT_STREQ(slot->settingKey, c.key);
        EXPECT_STREQ(slot->customFile, c.file);
    }
    // An event with no sound group gives nullptr, so the plugin has nothing to play for it.
    EXPECT_EQ(SoundSlotForEvent(ev::EpisodeUpdated), nullptr);
    // Built-in sounds are numbered 1 to 20; 0 and kSoundCustom have no built-in name and give an
    // empty string.
    EXPECT_EQ(BuiltInSoundName(1), QStringLiteral("AUUU"));
    EXPECT_EQ(BuiltInSoundName(20), QStringLiteral("TAIHEN"));
    EXPECT_TRUE(BuiltInSoundName(0).isEmpty());
    EXPECT_TRUE(BuiltInSoundName(kSoundCustom).isEmpty());
    // Every built-in sound is in the program's resources.
    QResource::registerResource(QStringLiteral(KESTREL_BIN_DIR "/Resources.rcc"));
    // Checks each of the 20 numbers, so a missing resource names its number in the failure.
    for (int c = 1; c <= 20; ++c)
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/sounds/") + BuiltInSoundName(c))) << c;
}

TEST_F(Sounds, TheFolderExplainsTheCustomFiles)
{
    // The file is read as lines: the sentence, a blank line, then one custom file name per line.
    const QStringList lines = platform::readLines(profile + QStringLiteral("Sounds/How To Use Custom Sounds.txt"));
    EXPECT_EQ(
        lines,
        QStringList({"To use custom sounds, you must copy MP3 files to this folder with the following "
                     "names:",
                     "", "LoginError.mp3", "NewTorrents.mp3", "UpdateError.mp3", "UpdateRequired.mp3",
                     "FileNotFound.mp3", "StartUp.mp3", "ThemeLoadError.mp3", "NewTheme.mp3", "MediaNotFound.mp3"}));
}

TEST_F(Sounds, OneStreamAtATimeOnTheServer)
{
    // The server must start empty, so every later count comes from this test's sounds alone.
    ASSERT_EQ(streamsNow(), 0);
    // 14 lies in the built-in range 1–20.
    settings.PlgOpt_Sounds_NetworkError = 14; // a built-in sound
    send(ev::NetworkError);
    // Playing starts during send itself; no wait is needed before checking.
    ASSERT_TRUE(output->playing());
    // A second failure while the first sound plays adds nothing.
    send(ev::NetworkError);
    // A different group's event while a sound plays is dropped as well, not queued.
    settings.PlgOpt_Sounds_UpdateError = 7;
    send(ev::UpdateFailed);
    // Watched on the server until the sound ends: never two streams.
    int most = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // most keeps the highest count sampled; a failed pactl gives -1 and never raises it.
            most = std::max(most, streamsNow());
            return !output->playing();
        },
        15000));
    // Exactly 1 shows the stream was seen at least once and two were never seen together.
    EXPECT_EQ(most, 1);
    // The server may remove the stream after the output already reports it stopped, so this waits
    // for the server too.
    EXPECT_TRUE(test::waitUntil([] { return streamsNow() == 0; }));
    // Then the next sound plays.
    send(ev::UpdateFailed);
    EXPECT_TRUE(output->playing());
    EXPECT_TRUE(test::waitUntil([] { return streamsNow() == 1; }));
    ASSERT_TRUE(waitEnded());
    // The log lines are printed on failure so an unexpected message shows up in the test output.
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Sounds, NoneAndAMissingCustomFilePlayNothing)
{
    // kSoundNone plays nothing. kSoundCustom with no NewTorrents.mp3 in the profile also plays
    // nothing, and neither case writes a log line.
    settings.PlgOpt_Sounds_NewTorrents = kSoundNone;
    send(ev::NewTorrents);
    EXPECT_FALSE(output->playing());
    settings.PlgOpt_Sounds_NewTorrents = kSoundCustom;
    send(ev::NewTorrents);
    EXPECT_FALSE(output->playing());
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(Sounds, TheUsersOwnFilePlays)
{
    // An MP3 the user made: a tone encoded by ffmpeg.
    const QString file = profile + QStringLiteral("Sounds/NewTorrents.mp3");
    // ffmpeg's lavfi source makes a 0.6 s, 660 Hz sine wave and encodes it to the very file name
    // the NewTorrents group reads.
    const int rc = QProcess::execute(QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("sine=frequency=660:duration=0.6"), file});
    ASSERT_EQ(rc, 0);
    settings.PlgOpt_Sounds_NewTorrents = kSoundCustom;
    send(ev::NewTorrents);
    ASSERT_TRUE(output->playing());
    EXPECT_TRUE(test::waitUntil([] { return streamsNow() == 1; }));
    ASSERT_TRUE(waitEnded());
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Sounds, ABrokenFileIsOneLineInTheLogAndTheNextSoundPlays)
{
    // 4000 bytes filled from (i * 7919) % 251, a fixed pattern that is no valid MP3, so every run
    // sees the same broken file.
    QByteArray junk(4000, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) % 251);
    // Placed under the name the NetworkError group reads when it is set to kSoundCustom.
    ASSERT_TRUE(platform::writeFileAtomic(profile + QStringLiteral("Sounds/LoginError.mp3"), junk));
    settings.PlgOpt_Sounds_NetworkError = kSoundCustom;
    send(ev::NetworkError);
    // A failed decode must still leave the output stopped within 15 s, or the next sound would be
    // blocked.
    ASSERT_TRUE(waitEnded());
    // One line, naming the file, so the user can tell which custom sound is broken.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines[0].contains(QStringLiteral("LoginError.mp3"))) << logLines[0].toStdString();
    // Nothing is held up: the next sound plays.
    settings.PlgOpt_Sounds_UpdateError = 2;
    send(ev::UpdateFailed);
    EXPECT_TRUE(output->playing());
    EXPECT_TRUE(test::waitUntil([] { return streamsNow() == 1; }));
    ASSERT_TRUE(waitEnded());
    // The good sound adds nothing, so the count stays at the earlier one line.
    EXPECT_EQ(logLines.size(), 1);
}

} // namespace
