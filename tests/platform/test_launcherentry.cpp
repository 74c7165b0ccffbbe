// The taskbar button's progress and urgency reach the desktop as the
// launcher-entry signal that docks read: seen here by a second connection on
// a session bus of the test's own (CTest runs it inside dbus-run-session).
#include "platform/LauncherEntry.h"
#include "platform/Taskbar.h"
#include "support/EventWait.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::platform;

namespace {

// One received Update, reduced to the three properties the test checks. A missing key reads as an
// invalid QVariant, which gives 0.0 or false.
struct Update {
    QString uri;
    double progress;
    bool visible;
    bool urgent;
};

// What a dock hears.
class Dock : public QObject {
    Q_OBJECT
public:
    // Filled in arrival order. The test compares its size with the number of signals the entry
    // says it sent.
    QList<Update> heard;
public slots:
    void update(const QString &uri, const QVariantMap &properties)
    {
        heard.append({uri, properties.value(QStringLiteral("progress")).toDouble(),
                      properties.value(QStringLiteral("progress-visible")).toBool(),
                      properties.value(QStringLiteral("urgent")).toBool()});
    }
};

} // namespace

TEST(LauncherEntry, TaskbarStatesReachTheSessionBus)
{
    test::ensureCoreApp();
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a session bus: run it through ctest (dbus-run-session)";
    // A connection separate from the sender's, named so it can be closed by name at the end, plays
    // the dock.
    QDBusConnection listener = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock"));
    ASSERT_TRUE(listener.isConnected());
    Dock dock;
    // The empty service and path match Update signals from any sender and any object, filtered
    // only by interface and member name.
    ASSERT_TRUE(listener.connect(QString(), QString(), QString::fromLatin1(LauncherEntry::Interface),
                                 QStringLiteral("Update"), &dock, SLOT(update(QString, QVariantMap))));

    Taskbar bar;
    auto entry = std::make_unique<LauncherEntry>();
    ASSERT_TRUE(entry->available());
    // A raw pointer is kept before ownership moves into bar, so signal counts can still be read.
    // It stays valid while bar lives.
    const LauncherEntry *sent = entry.get();
    bar.publishTo(std::move(entry)); // a clean button first

    // Expected values per step: setProgress(1, 4) gives 1/4 = 0.25 and (3, 4) gives 0.75. The
    // error step gives 1/1 = 1.0 with urgent set.
    const struct {
        const char *what;
        std::function<void()> act;
        double progress;
        bool visible;
        bool urgent;
    } steps[] = {
        {"progress", [&] { bar.setProgress(1, 4); }, 0.25, true, false},
        {"more progress", [&] { bar.setProgress(3, 4); }, 0.75, true, false},
        {"error: full and urgent",
         [&] {
             bar.setProgress(1, 1);
             bar.setState(Taskbar::Error);
         },
         1.0, true, true},
        {"cleared", [&] { bar.clear(); }, 0.0, false, false},
    };
    // Publishing sends one update of the clean state, so exactly one must arrive before the steps
    // begin.
    int expected = 1;
    ASSERT_TRUE(test::waitUntil([&] { return dock.heard.size() == expected; }));
    EXPECT_EQ(dock.heard[0].uri, QStringLiteral("application://io.github.kestrel.Kestrel.desktop"));
    EXPECT_FALSE(dock.heard[0].visible);
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        // The wait target is read from the sender's own count, not raised by one. The error step
        // changes two things and may emit more than one signal, and only the last is checked.
        expected = sent->signalsSent();
        ASSERT_TRUE(test::waitUntil([&] { return dock.heard.size() == expected; })) << dock.heard.size();
        const Update &u = dock.heard.last();
        EXPECT_EQ(u.uri, QStringLiteral("application://io.github.kestrel.Kestrel.desktop"));
        EXPECT_DOUBLE_EQ(u.progress, s.progress);
        EXPECT_EQ(u.visible, s.visible);
        EXPECT_EQ(u.urgent, s.urgent);
    }
    // Nothing new to say, nothing sent.
    const int before = sent->signalsSent();
    // The button is already cleared, so clearing again changes nothing and must send nothing.
    bar.clear();
    EXPECT_EQ(sent->signalsSent(), before);
    QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
}

// Without a session bus the taskbar still records its state, and nothing
// tries to reach a bus.
TEST(LauncherEntry, WithoutASessionBusNothingBreaks)
{
    test::ensureCoreApp();
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The environment is changed only around construction. Neither the address variable nor a
    // runtime directory can lead the entry to a bus.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    auto entry = std::make_unique<LauncherEntry>();
    // The checks below run after the environment is restored, so availability must be settled when
    // the entry is built.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_FALSE(entry->available());
    EXPECT_FALSE(entry->update(0.5, true, true));
    Taskbar bar;
    bar.publishTo(std::move(entry));
    bar.setProgress(2, 4);
    bar.setState(Taskbar::Error);
    EXPECT_EQ(bar.state(), Taskbar::Error);
    EXPECT_EQ(bar.done(), 2);
    // Progress and state were still recorded, yet nothing was sent.
    EXPECT_EQ(bar.launcherEntry()->signalsSent(), 0);
}

#include "test_launcherentry.moc"
