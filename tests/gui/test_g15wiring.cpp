// The G15 display in the wired program: switched on without the G15 daemon
// or its library, the start is tried and ends with the tray message; the
// hot keys plugin is part of the build.
#include "app/ProgramParts.h"
#include "core/Settings.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/Startup.h"
#include "hotkeys/G15Display.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"
#include "support/gui/WiredProgram.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

TEST(G15InTheProgram, WithoutTheDaemonTheStartEndsWithTheTrayMessage)
{
    ensureWidgetApp();
    QTemporaryDir data, runtime;
    ProgramRunner::prepareProfile(data.path(), QStringLiteral("lcd"));
    ScriptedDialogs dialogs;
    const int rc = runWiredProgram(
        data.path(), QStringLiteral("lcd"), runtime.path(), dialogs, [](TKestrelMain &p, TProgramParts &parts) {
            EXPECT_TRUE(p.engine().PluginBuilt(PlugHotkeys));
            ASSERT_TRUE(parts.g15);
            TAppCore *core = p.core();
            auto failed = [core] {
                for (const TNotice &n : core->shownBalloons())
                    if (n == TNotice{QStringLiteral("G15 Init failed"), QStringLiteral("Failed to load G15 DLL"),
                                     QStringLiteral("btError"), 3000})
                        return true;
                return false;
            };
            core->g15().start();
            ASSERT_TRUE(waitUntil(failed, 15000));
            // It waited for the daemon through every try.
            EXPECT_EQ(core->g15().tries(), 10);
            EXPECT_FALSE(parts.g15->running());
            core->g15().stopDisplay();
        });
    EXPECT_EQ(rc, TKestrelMain::kExitOk);
}
