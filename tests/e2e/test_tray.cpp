// The program on a desktop: closing to the tray, the tray menu's Exit, SIGTERM.
#include "core/Settings.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

const QString kTitle = QStringLiteral("Kestrel v2.992");
const QString kRunning = QStringLiteral("kestrel.startup: running");

// Each test starts from a running program with its main window shown, on a "demo" profile set to
// close to the tray.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        ProgramRunner::prepareProfile(data.path(), QStringLiteral("demo"));
        TSettings settings(data.filePath(QStringLiteral("Users/demo/Settings")));
        settings.SetDefaults();
        // This is the option the fixture exists for: the close box hides the window instead of
        // quitting.
        settings.Opt_System_CloseToTray = true;
        settings.Opt_System_StartUpWindows = false;
        ASSERT_TRUE(settings.SaveSettings(false, 0, true));
        // The runner is built here, after the settings are saved. Because it is declared after the
        // directories, it is destroyed before they are removed.
        program = std::make_unique<ProgramRunner>(data.path(), runtime.path(), config.path());
        program->start({QStringLiteral("--profile"), QStringLiteral("demo")});
        // A fatal failure in SetUp stops the test before its body runs.
        ASSERT_TRUE(program->waitForLog(kRunning)) << program->log();
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows(program->pid(), kTitle).isEmpty(); }));
        screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-main-window.png"));
    }

    QTemporaryDir data, runtime, config;
    std::unique_ptr<ProgramRunner> program;
};

} // namespace

TEST_F(TrayTest, CloseGoesToTheTrayAndTheTrayMenuExits)
{
    // SetUp already waited for this window, so first() has an element.
    const QString window = visibleWindows(program->pid(), kTitle).first();
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
             QStringLiteral("alt+F4")});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(program->pid(), kTitle).isEmpty(); }))
        << "the close box hides the window";
    // waitForExit returning false means the program was still running after 1.5 s.
    EXPECT_FALSE(program->waitForExit(1500)) << "close-to-tray keeps the program running";

    const QString icon = trayIconWindow(program->pid());
    ASSERT_FALSE(icon.isEmpty()) << "the tray icon is embedded";
    // Visible windows are counted before the right-click, so the menu shows up as one more window.
    const qsizetype shown = visibleWindows(program->pid(), QString()).size();
    // Button 3 is a right-click inside the icon.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"), QStringLiteral("8"),
             QStringLiteral("click"), QStringLiteral("3")});
    // The menu opens at the pointer as a window of its own; its last item is "Exit".
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(program->pid(), QString()).size() > shown; }))
        << "the tray menu opens";
    // From the opened menu, Up lands on the last item, Exit, and Return picks it.
    xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(program->waitForExit()) << program->log();
    EXPECT_EQ(program->exitCode(), 0);
    // A menu exit saves once and logs no "session ending"; the SIGTERM path logs that line, as the
    // next test shows.
    EXPECT_EQ(program->log().count(QStringLiteral("settings saved: 1")), 1) << program->log();
    EXPECT_FALSE(program->log().contains(QStringLiteral("session ending")));
}

TEST_F(TrayTest, SigtermEndsItWithOneSave)
{
    program->signal(SIGTERM);
    ASSERT_TRUE(program->waitForExit()) << program->log();
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(program->log().contains(QStringLiteral("session ending")));
    // SIGTERM also saves the settings exactly once.
    EXPECT_EQ(program->log().count(QStringLiteral("settings saved: 1")), 1) << program->log();
}

// A new profile starts with the setup wizard, a modal dialog; the session
// may end while it waits, and the wizard comes again at the next start.
TEST(FirstStart, SigtermWithTheFirstQuestionOpenEndsItWithTheSettingsSaved)
{
    ensureCoreApp();
    QTemporaryDir data, runtime, config;
    ProgramRunner program(data.path(), runtime.path(), config.path());
    // The profile does not exist yet, so the program starts with the setup wizard.
    program.start({QStringLiteral("--profile"), QStringLiteral("newcomer"), QStringLiteral("--no-autostart")});
    // Any visible window whose title holds "Kestrel" counts, including the wizard's dialog.
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(program.pid(), QStringLiteral("Kestrel")).isEmpty(); }, 30000))
        << program.log();
    program.signal(SIGTERM);
    // The wait lasts up to 15 s, because an open modal dialog must not keep the program from
    // ending.
    ASSERT_TRUE(program.waitForExit(15000)) << "the box held the program: " << program.log();
    EXPECT_EQ(program.exitCode(), 0) << program.log();
    EXPECT_TRUE(program.log().contains(QStringLiteral("session ending"))) << program.log();
    EXPECT_EQ(program.log().count(QStringLiteral("settings saved: 1")), 1) << program.log();
    // The saved settings are on disk, and the absence of PreInit is what makes the wizard ask
    // again.
    EXPECT_TRUE(QFileInfo::exists(data.filePath(QStringLiteral("Users/newcomer/Settings/SettingsExtended.xml"))));
    EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("Users/newcomer/Settings/PreInit"))))
        << "the question is asked again next time";
}
