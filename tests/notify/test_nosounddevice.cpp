// Without a sound server (run-test.sh points at none), or without the sound
// output's module: sounds are skipped with one line in the log, never a box
// or a wait.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "notify/PlgSounds.h"
#include "platform/FileUtil.h"
#include "platform/SoundOutput.h"
#include "support/EventWait.h"

#include <QDir>
#include <QResource>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Three events that want a sound, through output: what the log says.
QStringList logOfThreeSounds(const QTemporaryDir &dir, const std::shared_ptr<platform::ISoundOutput> &output)
{
    // Runs three sound-wanting events through output and returns every line the plugin logged,
    // including any logged at Destroy.
    test::ensureCoreApp();
    // The resource bundle from the build directory is registered before the plugin is created.
    QResource::registerResource(QStringLiteral(KESTREL_BIN_DIR "/Resources.rcc"));
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    QStringList logLines;
    TPlgSounds plugin(engine, settings, dir.path() + QLatin1Char('/'), output,
                      [&](const QString &line) { logLines << line; });
    plugin.Create();
    // Gives network errors a sound setting so each of the three events below asks for a sound.
    settings.PlgOpt_Sounds_NetworkError = 3;
    for (int i = 0; i < 3; ++i)
        plugin.PluginEvent(ev::NetworkError, 0, 0, 0, {}, {}, {});
    // Nothing may be left playing or waiting to play.
    EXPECT_FALSE(output->playing());
    plugin.Destroy();
    return logLines;
}

} // namespace

// Without a sound server the three events give one log line naming the missing device, and a
// direct play call fails at once with an error text.
TEST(NoSoundDevice, EventsAreToldOnceAndNothingWaits)
{
    QTemporaryDir dir;
    std::shared_ptr<platform::ISoundOutput> output = platform::makeSoundOutput();
    const QStringList logLines = logOfThreeSounds(dir, output);
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines[0].contains(QStringLiteral("no audio output device"))) << logLines[0].toStdString();
    QString error;
    EXPECT_FALSE(output->play(dir.filePath(QStringLiteral("missing.wav")), 5000, &error));
    EXPECT_FALSE(error.isEmpty());
}

// An empty module directory, and one holding a file with the module's name that is not a library,
// each give one log line naming the cause.
TEST(NoSoundDevice, AMissingOrBrokenOutputModuleIsToldOnce)
{
    const struct {
        bool junkFile;
        const char *told;
    } cases[] = {{false, "is not installed"}, {true, "could not be loaded"}};
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString modules = dir.filePath(QStringLiteral("modules"));
        ASSERT_TRUE(QDir().mkpath(modules));
        if (c.junkFile) {
            ASSERT_TRUE(platform::writeFileAtomic(modules + QStringLiteral("/libkestrel_qtsound.so"), "not a library"));
        }
        // The output looks for its module only in the given directory, so the test controls
        // whether the module is there.
        std::shared_ptr<platform::ISoundOutput> output = platform::makeSoundOutput({modules});
        const QStringList logLines = logOfThreeSounds(dir, output);
        ASSERT_EQ(logLines.size(), 1) << c.told;
        EXPECT_TRUE(logLines[0].contains(QLatin1String(c.told))) << logLines[0].toStdString();
        // Two play calls must both fail with the same error text that names the cause, so the
        // failure is remembered and not retried differently.
        QString first, second;
        EXPECT_FALSE(output->play(dir.filePath(QStringLiteral("missing.wav")), 5000, &first));
        EXPECT_FALSE(output->play(dir.filePath(QStringLiteral("missing.wav")), 5000, &second));
        EXPECT_TRUE(first.contains(QLatin1String(c.told))) << first.toStdString();
        EXPECT_EQ(first, second);
    }
}
