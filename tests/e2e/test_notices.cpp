// Notices on a desktop without a notification service: the tray balloon
// beside the tray icon, one at a time. Screenshots are kept beside the build.
#include "core/Settings.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <csignal>
#include <xcb/xcb.h>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// A tray manager owns the screen's tray selection.
bool trayManagerRuns()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(c)) {
        static const char name[] = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t *owner =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_NONE;
            free(owner);
            free(atom);
        }
    }
    xcb_disconnect(c);
    return owned;
}

} // namespace

TEST(Notices, WithoutANotificationServiceTheTrayBalloonShows)
{
    ensureCoreApp();
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "this desktop has no session bus";
    QTemporaryDir data, runtime, config;
    ProgramRunner::prepareProfile(data.path(), QStringLiteral("demo"));
    {
        TSettings settings(data.filePath(QStringLiteral("Users/demo/Settings")));
        settings.SetDefaults();
        settings.Opt_System_StartUpWindows = false;
        // A player this desktop never has: the recognition warns once it starts.
        settings.PlgRecognitionPlayers = {QStringLiteral("09# WMP 11")};
        ASSERT_TRUE(settings.SaveSettings(false, 0, true));
    }
    // trayer now and then fails to take the tray at its start; then there
    // is no tray to test against.
    if (!waitUntil(trayManagerRuns, 10000))
        GTEST_SKIP() << "the desktop's tray did not start";
    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.start({QStringLiteral("--profile"), QStringLiteral("demo")});
    ASSERT_TRUE(program.waitForLog(QStringLiteral("kestrel.startup: running"))) << program.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !trayIconWindow(program.pid()).isEmpty(); }, 30000))
        << program.log().toStdString() << visibleWindows(program.pid(), QString()).join(u' ').toStdString();
    ASSERT_TRUE(program.waitForLog(QStringLiteral("notice as a tray balloon: WMP12 (W7) not supported")))
        << program.log().toStdString();
    // The balloon is a window of the program's own, with the warning in it.
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(program.pid(), QString()).isEmpty(); }, 10000));
    screenshot(QStringLiteral(KESTREL_BIN_DIR "/../e2e-notice-balloon.png"));
    EXPECT_FALSE(program.log().contains(QStringLiteral("notice on the status line")));
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(60000)) << program.log().toStdString();
}
