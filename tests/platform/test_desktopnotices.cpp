// Notices reach the desktop's notification service: a recording service on
// a session bus of the test's own (CTest runs it inside dbus-run-session).
#include "platform/DesktopNotifications.h"
#include "support/EventWait.h"
#include "support/NotificationService.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::platform;

namespace {

// Skips when no session bus address is set, since the notices go over D-Bus.
class DesktopNoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureCoreApp();
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus: run it through ctest (dbus-run-session)";
    }
};

} // namespace

// available() follows the service on the bus: false before start, true right after start, and
// false some time after stop, which is why that last case is waited for.
TEST_F(DesktopNoticesTest, NoServiceNoNotices)
{
    DesktopNotifications notices;
    EXPECT_FALSE(notices.available());
    test::NotificationService service;
    ASSERT_TRUE(service.start());
    EXPECT_TRUE(notices.available());
    service.stop();
    EXPECT_TRUE(test::waitUntil([&] { return !notices.available(); }));
}

TEST_F(DesktopNoticesTest, NoticesCarryKindTimeAndClickAndReplaceEachOther)
{
    // The service advertises plain bodies, markup bodies and actions.
    test::NotificationService service(
        {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")});
    ASSERT_TRUE(service.start());
    DesktopNotifications notices;
    ASSERT_TRUE(notices.available());

    const struct {
        const char *title, *text, *kind;
        int ms;
        bool clickable;
        const char *icon, *body;
    } cases[] = {
        {"Episode Updated", "Title: 12", "btInfo", 2500, false, "dialog-information", "Title: 12"},
        {"Update Failed!", "<b>Tom & Jerry</b>", "btError", 3500, false, "dialog-error",
         "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"},
        {"Kestrel Torrents Plugin:", "There are new torrents available", "btInfo", 3500, true, "dialog-information",
         "There are new torrents available"},
        {"WARNING", "Episode out of range", "btWarning", 3500, false, "dialog-warning", "Episode out of range"},
        {"Plain", "no icon", "btNone", 1000, false, "", "no icon"},
    };
    // The first notice replaces id 0. Each later one must replace the id the previous notice got.
    uint previous = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const qsizetype before = service.shown.size();
        ASSERT_TRUE(notices.notify(QString::fromUtf8(c.title), QString::fromUtf8(c.text), QString::fromLatin1(c.kind),
                                   c.ms, c.clickable));
        // lastId is set from the service's reply, so both the shown notice and the id are waited
        // for.
        ASSERT_TRUE(test::waitUntil([&] { return service.shown.size() == before + 1 && notices.lastId() != 0; }));
        const test::ShownNotification &n = service.shown.last();
        EXPECT_EQ(n.app, QStringLiteral("Kestrel"));
        EXPECT_EQ(n.summary, QString::fromUtf8(c.title));
        // The kind picks the icon: btInfo gives dialog-information, btError dialog-error,
        // btWarning dialog-warning, and btNone no icon. The timeout passes through unchanged, and
        // only clickable notices carry the "default" action.
        EXPECT_EQ(n.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(n.timeoutMs, c.ms);
        EXPECT_EQ(n.replacesId, previous) << "a new notice takes the place of the last";
        EXPECT_EQ(n.actions.contains(QStringLiteral("default")), c.clickable);
        EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("kestrel"));
        // The first notice goes out before the service said it reads markup.
        if (before > 0)
            EXPECT_EQ(n.body, QString::fromUtf8(c.body));
        previous = notices.lastId();
    }
}

// This service reads no markup. The first notice is waited for so the capabilities are known
// before the second, whose "&" and "<1>" then arrive unescaped.
TEST_F(DesktopNoticesTest, PlainTextServicesGetTheTextAsItIs)
{
    test::NotificationService service({QStringLiteral("body")});
    ASSERT_TRUE(service.start());
    DesktopNotifications notices;
    notices.notify(QStringLiteral("first"), QStringLiteral("a"), QStringLiteral("btInfo"), 1000, false);
    ASSERT_TRUE(test::waitUntil([&] { return notices.lastId() != 0; }));
    notices.notify(QStringLiteral("Anime Added:"), QStringLiteral("Tom & Jerry <1>"), QStringLiteral("btInfo"), 1000,
                   false);
    ASSERT_TRUE(test::waitUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[1].body, QStringLiteral("Tom & Jerry <1>"));
}

// A click on an id the client did not send is ignored. A click on its own notice emits clicked
// once, closes it and resets lastId to 0.
TEST_F(DesktopNoticesTest, ClicksAndClosesComeBack)
{
    test::NotificationService service;
    ASSERT_TRUE(service.start());
    DesktopNotifications notices;
    QSignalSpy clicked(&notices, &DesktopNotifications::clicked);
    QSignalSpy closed(&notices, &DesktopNotifications::closed);

    notices.notify(QStringLiteral("Kestrel Torrents Plugin:"), QStringLiteral("There are new torrents available"),
                   QStringLiteral("btInfo"), 3500, true);
    ASSERT_TRUE(test::waitUntil([&] { return notices.lastId() != 0; }));
    service.click(notices.lastId() + 100); // someone else's notice
    service.click(notices.lastId());
    ASSERT_TRUE(test::waitUntil([&] { return closed.size() == 1; }));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(notices.lastId(), 0u);

    notices.notify(QStringLiteral("Episode Updated"), QStringLiteral("T: 1"), QStringLiteral("btInfo"), 2500, false);
    ASSERT_TRUE(test::waitUntil([&] { return notices.lastId() != 0; }));
    // The previous notice had closed, so the new one replaces nothing.
    EXPECT_EQ(service.shown.last().replacesId, 0u) << "the last one had gone";
    const uint id = notices.lastId();
    // closeLast asks the service to close the notice, which records the id and emits closed
    // without a click.
    notices.closeLast();
    ASSERT_TRUE(test::waitUntil([&] { return closed.size() == 2; }));
    EXPECT_EQ(service.closedByClient, QList<uint>({id}));
    EXPECT_EQ(clicked.size(), 1);
}
