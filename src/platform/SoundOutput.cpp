/*
 * Supplies the sound output from a shared module loaded at run time. On the first play,
 * TModuleSoundOutput looks for the module file in a list of folders, resolves its factory function
 * and forwards play, playing and stop to the object that function returns. Loading is tried once;
 * its failure message is kept and returned by every later play. The inner output's ended callback
 * is relayed to the wrapper's own ended.
 */
#include "platform/SoundOutput.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace kestrel::platform {

namespace {

constexpr char kModuleFile[] = "libkestrel_qtsound.so";
constexpr char kMakeOutput[] = "kestrel_make_qt_sound_output";

// Loads the Qt Multimedia output on the first sound and passes every call
// on to it. A module that cannot be loaded is tried once.
class TModuleSoundOutput : public ISoundOutput {
public:
    // No folders: SoundModuleFolders() when the first sound plays.
    explicit TModuleSoundOutput(QStringList folders) : m_folders(std::move(folders)) {}

    bool play(const QString &file, int volume, QString *error) override
    {
        // Loading waits for the first sound, so a program that plays none never opens the module.
        if (!m_tried)
            load();
        if (!m_output) {
            if (error)
                *error = m_loadError;
            return false;
        }
        return m_output->play(file, volume, error);
    }

    bool playing() const override { return m_output && m_output->playing(); }

    void stop() override
    {
        if (m_output)
            m_output->stop();
    }

private:
    void load()
    {
        m_tried = true;
        // The default folders are computed here, when the first sound plays, so the application's
        // folder is included once a QCoreApplication exists.
        const QStringList folders = m_folders.isEmpty() ? SoundModuleFolders() : m_folders;
        QString file;
        // The first folder in list order that holds the file wins.
        for (const QString &folder : folders) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kModuleFile))) {
                file = folder + QLatin1Char('/') + QLatin1String(kModuleFile);
                break;
            }
        }
        if (file.isEmpty()) {
            m_loadError = QStringLiteral("the sound output %1 is not installed (looked in %2)")
                              .arg(QLatin1String(kModuleFile), folders.join(QStringLiteral(", ")));
            return;
        }
        // Never unloaded: the output's code stays while the program runs.
        QLibrary module(file);
        using Make = ISoundOutput *(*)();
        const auto make = reinterpret_cast<Make>(module.resolve(kMakeOutput));
        if (!make) {
            m_loadError = QStringLiteral("the sound output could not be loaded: %1").arg(module.errorString());
            return;
        }
        m_output.reset(make());
        // The lambda reads ended when it is called, so ended may be set on the wrapper before or
        // after loading.
        m_output->ended = [this](const QString &file, const QString &error) {
            if (ended)
                ended(file, error);
        };
    }

    const QStringList m_folders;
    bool m_tried = false;
    QString m_loadError;
    std::unique_ptr<ISoundOutput> m_output;
};

} // namespace

QStringList SoundModuleFolders()
{
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
#ifdef KESTREL_BUILD_MODULE_DIR
    folders << QStringLiteral(KESTREL_BUILD_MODULE_DIR);
#endif
#ifdef KESTREL_INSTALL_MODULE_DIR
    folders << QStringLiteral(KESTREL_INSTALL_MODULE_DIR);
#endif
    // Duplicates are dropped, for example when the program runs from the build module folder.
    folders.removeDuplicates();
    return folders;
}

std::unique_ptr<ISoundOutput> makeSoundOutput()
{
    return std::make_unique<TModuleSoundOutput>(QStringList());
}

std::unique_ptr<ISoundOutput> makeSoundOutput(const QStringList &folders)
{
    return std::make_unique<TModuleSoundOutput>(folders);
}

} // namespace kestrel::platform
