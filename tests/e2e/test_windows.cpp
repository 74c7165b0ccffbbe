// Other programs' windows: a real mpv, our own windows under openbox, and a
// bare X server without a window manager.
#include "platform/Processes.h"
#include "platform/X11Windows.h"
#include "support/EventWait.h"
#include "support/Players.h"
#include "support/TestXClient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace kestrel::platform;
using namespace kestrel::test;

namespace {

// Returns the position of w in the list, or -1 when absent. ClientWindows lists topmost first, so
// a smaller index means higher in the stack.
qsizetype indexOf(const QList<quint32> &list, quint32 w)
{
    return list.indexOf(w);
}

// A bare X server on a display number nobody uses.
class BareXServer {
public:
    // Tries display numbers 150 to 249, skipping any that has an X socket or lock file. It keeps
    // the first Xvfb that both creates its socket and stays running, with TCP listening off.
    bool start()
    {
        for (int n = 150; n < 250; ++n) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            process.start(QStringLiteral("Xvfb"),
                          {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                           QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
            // If Xvfb cannot be launched at all, no other number is tried.
            if (!process.waitForStarted())
                return false;
            // Waits up to 20 s for either the socket or Xvfb's exit; only a running server with
            // its socket counts.
            if (waitUntil([&] { return QFile::exists(socket) || process.state() == QProcess::NotRunning; }, 20000)
                && process.state() == QProcess::Running) {
                // The display is stored as ":n" bytes, the form X11Windows and TestClient take.
                display = QStringLiteral(":%1").arg(n).toLatin1();
                return true;
            }
            process.waitForFinished(); // lost a race for that number: try the next
        }
        return false;
    }
    // The server is stopped and reaped when the object goes out of scope, including after a failed
    // assertion.
    ~BareXServer()
    {
        process.terminate();
        process.waitForFinished();
    }
    QProcess process;
    QByteArray display;
};

} // namespace

TEST(Windows, MpvIsFoundByItsOpenFileAndItsWindowTitle)
{
    ensureCoreApp();
    QTemporaryDir dir;
    const QString name = QStringLiteral("[Group] Title - 05 [720p].mkv");
    const QString video = dir.filePath(name);
    ASSERT_TRUE(makeTestVideo(video));
    // mpv under a name of our own, so that another mpv on the machine is not
    // the first of its name.
    const QString player = QStringLiteral("kmpv%1").arg(::getpid());
    // The link lives in the temporary directory and goes away with it.
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(QStringLiteral("mpv")), dir.filePath(player)));
    QProcess mpv;
    ASSERT_TRUE(startMpv(mpv, dir.filePath(player), video));
    const quint32 pid = quint32(mpv.processId());

    // The lookup is expected to accept the name with an ".exe" suffix; the failure message shows
    // the lookup without it.
    EXPECT_TRUE(waitUntil([&] { return FindPlayingFile(player + QStringLiteral(".exe")) == video; }, 30000))
        << FindPlayingFile(player).toStdString();
    // The lookup by process id gives the same path.
    EXPECT_EQ(FindPlayingFileOf(pid), video);
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("mpv.exe")));

    X11Windows windows;
    const QString title = name + QStringLiteral(" - mpv");
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto bar = windows.TaskbarWindows(pid);
            // mpv's window title is the file name followed by " - mpv".
            return !bar.isEmpty() && bar.first().Title == title;
        },
        30000))
        << "mpv's window shows the file's name";
    const quint32 w = windows.TaskbarWindows(pid).first().Handle;
    EXPECT_EQ(windows.WindowProcessID(w), pid);
    EXPECT_EQ(windows.WindowClass(w), QStringLiteral("mpv"));
    EXPECT_TRUE(windows.IsWindowVisible(w));
    // Class lookup ignores case: "MPV" finds the window of class "mpv".
    EXPECT_EQ(windows.FindWindowByClass(QStringLiteral("MPV")), w);
    EXPECT_EQ(windows.WindowTitle(windows.FindWindowByClass(QStringLiteral("mpv"))), title);
    // Title search is a case-insensitive substring match: "title - 05 [720P]" lies inside "[Group]
    // Title - 05 [720p].mkv - mpv".
    EXPECT_TRUE(windows.FindWindowsByTitle(QStringLiteral("title - 05 [720P]")).contains(w));
    // With a length of 7, only the first seven characters, "[Group]", come back.
    EXPECT_EQ(windows.WindowTitle(w, 7), QStringLiteral("[Group]"));

    mpv.kill();
    mpv.waitForFinished();
    // Once mpv is gone, its windows disappear and no playing file is found for the name.
    EXPECT_TRUE(waitUntil([&] { return windows.AllWindows(pid).isEmpty(); }));
    EXPECT_EQ(FindPlayingFile(player), QString());
}

TEST(Windows, EnumerationWithAWindowManager)
{
    ensureCoreApp();
    X11Windows windows;
    ASSERT_TRUE(windows.IsAvailable());
    // On a busy machine openbox may still be starting.
    ASSERT_TRUE(waitUntil([&] { return windows.HasWindowManager(); }, 30000)) << "openbox runs";
    TestClient client;
    ASSERT_TRUE(client.ok());
    // The test's own windows belong to this process, so they are looked up by its id.
    const quint32 self = quint32(::getpid());

    const xcb_window_t a = client.create();
    // The class bytes hold the instance name and then the class name, each ended by a NUL, as the
    // WindowInstance and WindowClass checks below show.
    client.describe(a, QByteArrayLiteral("kwtest\0KWTest\0"), QStringLiteral("Fenêtre A – ünïcode"), true);
    const xcb_window_t b = client.create();
    client.describe(b, QByteArrayLiteral("kwother\0KWOther\0"), QStringLiteral("Window B"), true);
    const xcb_window_t hidden = client.create();
    client.describe(hidden, QByteArrayLiteral("kwhidden\0KWHidden\0"), QStringLiteral("Window C"), true);
    // Marks the third window skip-taskbar, so it must be left out of TaskbarWindows but not out of
    // ClientWindows.
    client.setLong(hidden, client.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, client.atom("_NET_WM_STATE_SKIP_TASKBAR"));
    client.map(a);
    // a is mapped and seen first, so b, mapped later, is stacked above it.
    ASSERT_TRUE(waitUntil([&] { return windows.ClientWindows().contains(a); }));
    client.map(b);
    client.map(hidden);
    ASSERT_TRUE(waitUntil([&] {
        const auto list = windows.ClientWindows();
        return list.contains(b) && list.contains(hidden) && indexOf(list, b) < indexOf(list, a);
    })) << "the newer window is on top";

    // The non-ASCII title must come back unchanged.
    EXPECT_EQ(windows.WindowTitle(a), QStringLiteral("Fenêtre A – ünïcode"));
    EXPECT_EQ(windows.WindowClass(a), QStringLiteral("KWTest"));
    EXPECT_EQ(windows.WindowInstance(a), QStringLiteral("kwtest"));
    // The match ignores case: "kwother" finds the window of class "KWOther".
    EXPECT_EQ(windows.FindWindowByClass(QStringLiteral("kwother")), b);
    EXPECT_EQ(windows.FindWindowByClass(QStringLiteral("nothing-of-that-class")), 0u);
    // "window " matches "Window B" and "Window C" but not A's title, and the results come in stack
    // order with hidden, mapped last, first.
    EXPECT_EQ(windows.FindWindowsByTitle(QStringLiteral("window ")), (QList<quint32>{hidden, b}));
    EXPECT_TRUE(waitUntil([&] { return windows.IsWindowVisible(a) && windows.IsWindowVisible(b); }));

    QList<quint32> all;
    for (const TWindowEntry &e : windows.AllWindows(self))
        all.append(e.Handle);
    // AllWindows keeps the skip-taskbar window and lists all three in stack order, the reverse of
    // the mapping order.
    EXPECT_EQ(all, (QList<quint32>{hidden, b, a}));
    QList<quint32> bar;
    for (const TWindowEntry &e : windows.TaskbarWindows(self))
        bar.append(e.Handle);
    EXPECT_EQ(bar, (QList<quint32>{b, a})) << "the skip-taskbar window is left out";

    // Raised through the window manager, A comes before B (the tray's dock
    // window stays above them all).
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(a)});
    EXPECT_TRUE(waitUntil([&] {
        const auto list = windows.ClientWindows();
        return indexOf(list, a) < indexOf(list, b) && indexOf(list, a) < indexOf(list, hidden);
    }));

    // Minimised: not visible, still on the taskbar.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(a)});
    // A minimised window counts as not visible, yet it stays a client window and remains on the
    // taskbar.
    EXPECT_TRUE(waitUntil([&] { return !windows.IsWindowVisible(a); }));
    EXPECT_TRUE(windows.ClientWindows().contains(a));
    EXPECT_TRUE(windows.ShowsOnTaskbar(a));

    client.unmap(b);
    // Unmapping removes b from the client list.
    EXPECT_TRUE(waitUntil([&] { return !windows.ClientWindows().contains(b); }));
    EXPECT_FALSE(windows.IsWindowVisible(b));
    EXPECT_FALSE(windows.ShowsOnTaskbar(hidden));
}

TEST(Windows, EnumerationWithoutAWindowManager)
{
    ensureCoreApp();
    BareXServer server;
    ASSERT_TRUE(server.start());
    // Points at the bare server's display rather than the default one.
    X11Windows windows(server.display);
    ASSERT_TRUE(windows.IsAvailable());
    EXPECT_FALSE(windows.HasWindowManager());
    TestClient client(server.display);
    ASSERT_TRUE(client.ok());
    const quint32 self = quint32(::getpid());

    const xcb_window_t a = client.create();
    client.describe(a, QByteArrayLiteral("kwtest\0KWTest\0"), QStringLiteral("Window A"), true);
    const xcb_window_t b = client.create();
    // No _NET_WM_PID and only the older title property.
    client.setBytes(b, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, QByteArrayLiteral("kwold\0KWOld\0"));
    // \xe9 is é in Latin-1, decoded as "Café B" below.
    client.setBytes(b, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, QByteArray("Caf\xe9 B"));
    const xcb_window_t unmapped = client.create();
    client.describe(unmapped, QByteArrayLiteral("kwun\0KWUn\0"), QStringLiteral("Window U"), true);
    // The popup is mapped below but is expected to be absent from ClientWindows.
    const xcb_window_t popup = client.create(true);
    client.describe(popup, QByteArrayLiteral("kwpop\0KWPop\0"), QStringLiteral("Popup"), true);
    client.map(a);
    client.map(b);
    client.map(popup);

    // Without a window manager, the order is the server's own stacking, with the last mapped
    // window on top.
    EXPECT_EQ(windows.ClientWindows(), (QList<quint32>{b, a})) << "mapped top-level windows, topmost first";
    // Raising a on the server reverses the order, with no window manager needed.
    client.raise(a);
    EXPECT_EQ(windows.ClientWindows(), (QList<quint32>{a, b}));

    EXPECT_EQ(windows.WindowTitle(b), QStringLiteral("Café B"));
    EXPECT_EQ(windows.WindowClass(b), QStringLiteral("KWOld"));
    EXPECT_EQ(windows.WindowProcessID(a), self);
    // b has no _NET_WM_PID, yet its process id is still found.
    EXPECT_EQ(windows.WindowProcessID(b), self) << "the X server knows its local clients";
    EXPECT_EQ(windows.FindWindowByClass(QStringLiteral("kwold")), b);
    // An unmapped window is not found by class.
    EXPECT_EQ(windows.FindWindowByClass(QStringLiteral("kwun")), 0u);
    EXPECT_TRUE(windows.IsWindowVisible(a));
    EXPECT_FALSE(windows.IsWindowVisible(unmapped));
    QList<quint32> bar;
    for (const TWindowEntry &e : windows.TaskbarWindows(self))
        bar.append(e.Handle);
    // Taskbar order follows the stack after the raise, and b is included without any
    // window-manager hints.
    EXPECT_EQ(bar, (QList<quint32>{a, b}));

    // The server goes away: nothing, not an error.
    server.process.terminate();
    ASSERT_TRUE(server.process.waitForFinished());
    // After the server exits, queries give empty results and 0 rather than failing.
    EXPECT_TRUE(windows.ClientWindows().isEmpty());
    EXPECT_EQ(windows.FindWindowByClass(QStringLiteral("kwtest")), 0u);
    EXPECT_FALSE(windows.IsAvailable());
}

TEST(Windows, NoXServerAnswersNothing)
{
    // Display 249 is the last one BareXServer may use, and the test is skipped if a server is
    // already there.
    X11Windows windows(QByteArrayLiteral(":249"));
    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X249")))
        GTEST_SKIP() << "display 249 is in use";
    EXPECT_FALSE(windows.IsAvailable());
    EXPECT_FALSE(windows.HasWindowManager());
    EXPECT_TRUE(windows.ClientWindows().isEmpty());
    EXPECT_TRUE(windows.AllWindows(quint32(::getpid())).isEmpty());
    // A window id on a missing server gives an empty title.
    EXPECT_EQ(windows.WindowTitle(1), QString());
    EXPECT_EQ(windows.FindWindowByClass(QStringLiteral("mpv")), 0u);
}
