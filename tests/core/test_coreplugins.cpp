/*
 * Tests for two always-present plugins, each driven only through PluginEvent with an event code
 * and its value and string arguments. The messages plugin gets two callbacks and a URL at
 * construction: one opens a link and one sets the icon. Its refresh timer is started and stopped
 * by login and logoff events. The cheats plugin hands key events to its onKey callback and ignores
 * other event codes.
 */
#include "core/CorePlugins.h"
#include "core/Events.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

using namespace kestrel;

// A core application is needed for the plugin's timer. The timer runs only between LoginComplete
// and LoggedOff, and the count stays 0 throughout.
TEST(MalMessages, TimerFollowsTheSessionAndTheIconFollowsClicks)
{
    test::ensureCoreApp();
    QList<QUrl> opened;
    QList<bool> icon;
    TPlgMalMessages p([&](const QUrl &u) { opened << u; }, [&](bool v) { icon << v; },
                      QUrl(QStringLiteral("http://127.0.0.1:1/mymessages.php")));
    // Only the event code varies; all value and string arguments are zero or empty.
    auto send = [&p](int code) { p.PluginEvent(code, 0, 0, 0, {}, {}, {}); };
    EXPECT_FALSE(p.timerActive());
    send(ev::LoginComplete);
    EXPECT_TRUE(p.timerActive());
    send(ev::LoggedOff);
    EXPECT_FALSE(p.timerActive());
    EXPECT_EQ(p.messageCount(), 0);
    // Both clicks are sent, yet exactly one URL is opened, the one given at construction.
    send(ev::MessagesIconLeftClick);
    send(ev::MessagesIconRightClick);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:1/mymessages.php"))});
    // Over this sequence the icon callback was called three times, each time with false.
    EXPECT_EQ(icon, QList<bool>({false, false, false}));
}

// KeyDown maps its arguments as key = v1, shift = v2, alt = v3 and ctrl = (st1 == "1"). So (78, 1,
// 0, "1") records {78, 1, 0, 1}, (65, 0, 0, "") records {65, 0, 0, 0}, and the Wheel event records
// nothing.
TEST(Cheats, ForwardsKeyPressesWithModifiers)
{
    TPlgCheats c;
    QList<QList<int>> keys;
    c.onKey = [&](int key, bool shift, bool alt, bool ctrl) { keys << QList<int>{key, shift, alt, ctrl}; };
    c.PluginEvent(ev::KeyDown, 78, 1, 0, QStringLiteral("1"), {}, {});
    c.PluginEvent(ev::KeyDown, 65, 0, 0, QString(), {}, {});
    c.PluginEvent(ev::Wheel, 277, 1, 0, QString(), {}, {});
    EXPECT_EQ(keys, (QList<QList<int>>{{78, 1, 0, 1}, {65, 0, 0, 0}}));
}
