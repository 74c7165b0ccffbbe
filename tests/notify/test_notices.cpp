// Which events become notices, the plugin's choices (forced notices, update
// messages turned off, the schedule notice's three modes), and the queue
// that shows them one at a time.
#include "core/Events.h"
#include "core/Settings.h"
#include "notify/NoticeQueue.h"
#include "notify/NoticeRules.h"
#include "notify/PlgNotifications.h"
#include "support/EventWait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace kestrel {
// Lets gtest print a notice as title, text, kind, time and a click mark in failure messages.
inline void PrintTo(const TNotice &n, std::ostream *os)
{
    *os << '{' << n.title.toStdString() << " | " << n.text.toStdString() << " | " << n.kind.toStdString() << " | "
        << n.timeMs << (n.clickable ? " | click" : "") << '}';
}
} // namespace kestrel

namespace {

// One event's parameters with the notice it must give and whether it is forced through when update
// messages are off.
struct EventCase {
    int ev, v1, v2, v3;
    const char *st1, *st2, *st3;
    TNotice notice;
    bool forced;
};

// The kind is Latin-1 since it is a plain tag like btInfo; clickable defaults to false.
TNotice N(const char *title, const char *text, const char *kind, int ms, bool click = false)
{
    return {QString::fromUtf8(title), QString::fromUtf8(text), QString::fromLatin1(kind), ms, click};
}

// The table shows file paths cut to the file name for both backslash and slash paths, TrayNotify
// taking its time from v3 and being forced only when v2 is 1, and NewTorrents alone giving a
// clickable notice.
TEST(NoticeRules, EventsGiveTheirNotices)
{
    const EventCase cases[] = {
        {ev::NetworkError, 0, 0, 0, "Network error: 500", "Server down", "",
         N("Network error: 500", "Server down", "btError", 3500), true},
        {ev::NewVersionAvailable, 0, 0, 0, "", "", "",
         N("Kestrel - Update available", "A new version of Kestrel is available.", "btInfo", 5000), true},
        {ev::TorrentsRssError, 0, 0, 0, "x", "", "", N("Torrents RSS Error", "", "btError", 3500), false},
        {ev::MediaNotRecognized, 0, 0, 0, "C:\\Videos\\show 01.mkv", "", "",
         N("Unable to recognize media", "show 01.mkv", "btWarning", 3500), false},
        {ev::MediaNotRecognized, 0, 0, 0, "/home/u/Videos/show 02.mkv", "", "",
         N("Unable to recognize media", "show 02.mkv", "btWarning", 3500), false},
        {ev::MediaNotInList, 3, 0, 0, "Some Show", "", "f.mkv",
         N("Media not found in your list", "Some Show", "btWarning", 3500), false},
        {ev::AnimeAdded, 1, 0, 0, "Added Show", "", "", N("Anime Added:", "Added Show", "btInfo", 3500), false},
        {ev::EpisodeUpdated, 5, 12, 0, "Title", "", "", N("Episode Updated", "Title: 12", "btInfo", 2500), false},
        {ev::ScoreUpdated, 5, 8, 0, "Title", "", "", N("Score Updated", "Title: 8", "btInfo", 2500), false},
        {ev::StatusUpdated, 5, 2, 0, "Title", "", "", N("Status Updated", "Title", "btInfo", 2500), false},
        {ev::UpdateFailed, 5, 0, 0, "Title", "", "", N("Update Failed!", "Title", "btError", 3500), true},
        {ev::MangaAdded, 1, 0, 0, "Manga", "", "", N("Manga Added:", "Manga", "btInfo", 3500), false},
        {ev::VolumeUpdated, 1, 3, 0, "Manga", "", "", N("Volume Updated", "Manga: 3", "btInfo", 2500), false},
        {ev::ChapterUpdated, 1, 40, 0, "Manga", "", "", N("Chapter Updated", "Manga: 40", "btInfo", 2500), false},
        {ev::MangaScoreUpdated, 1, 7, 0, "Manga", "", "", N("Score Updated", "Manga: 7", "btInfo", 2500), false},
        {ev::MangaStatusUpdated, 1, 2, 0, "Manga", "", "", N("Status Updated", "Manga", "btInfo", 2500), false},
        {ev::MangaUpdateFailed, 1, 0, 0, "Manga", "", "", N("Update Failed!", "Manga", "btError", 3500), true},
        {ev::NewTorrentDownload, 0, 0, 0, "a", "file.torrent", "",
         N("New Torrent Download", "file.torrent", "btInfo", 3500), false},
        {ev::NewTorrents, 0, 0, 0, "", "", "",
         N("Kestrel Torrents Plugin:", "There are new torrents available", "btInfo", 3500, true), false},
        {ev::TorrentDownloadFailed, 0, 0, 0, "timeout", "file.torrent", "",
         N("Torrent Download Failed: file.torrent", "timeout", "btError", 5000), false},
        {ev::InvalidFolder, 0, 0, 0, "/gone", "", "", N("Invalid Folder", "/gone", "btWarning", 3500), false},
        {ev::PlayNextSearchFailed, 0, 7, 0, "", "", "",
         N("PlayNext Search Failed (7)", "Not Found/Old Files", "btWarning", 3500), false},
        {ev::FolderUpdated, 0, 0, 0, "/v/Show", "", "", N("Updating Folder:", "/v/Show", "btInfo", 3500), false},
        {ev::ThemeInstalled, 0, 0, 0, "blue.theme", "", "", N("Theme Installed", "blue.theme", "btInfo", 3500), false},
        {ev::ThemeInstallFailed, 0, 0, 0, "bad.theme", "", "", N("Theme Install Failed", "bad.theme", "btError", 3500),
         false},
        {ev::FileRenamed, 0, 0, 0, "/v/old.mkv", "/v/new.mkv", "",
         N("File Renamed Successfully", "new.mkv", "btInfo", 3500), false},
        {ev::FileRenameFailed, 0, 0, 0, "D:\\v\\old.mkv", "", "", N("File Rename FAILED", "old.mkv", "btError", 3500),
         false},
        {ev::FileMoved, 0, 0, 0, "/v/a.mkv", "/w/a.mkv", "", N("File Moved Successfully", "/w/a.mkv", "btInfo", 3500),
         false},
        {ev::FileMoveFailed, 0, 0, 0, "/v/a.mkv", "", "", N("File Move FAILED", "/v/a.mkv", "btError", 3500), false},
        {ev::TwitterUpdated, 0, 0, 0, "", "", "", N("Twitter Updated", "", "btInfo", 3500), false},
        {ev::TwitterFailed, 0, 0, 0, "", "", "", N("Twitter Update Failed", "", "btError", 3500), false},
        {ev::TwitterLoginFailed, 0, 0, 0, "", "", "", N("Twitter Login Failed", "Try again", "btError", 3500), false},
        {ev::TrayNotify, 1, 1, 2000, "You have the latest version", "No update required.", "btInfo",
         N("You have the latest version", "No update required.", "btInfo", 2000), true},
        {ev::TrayNotify, 1, 0, 5000, "Score pending for X", "Please set the Score before completing", "btInfo",
         N("Score pending for X", "Please set the Score before completing", "btInfo", 5000), false},
        {ev::NewMessages, 4, 0, 0, "", "", "",
         N("New Messages Notifier", "You have new messages in MAL (4)", "btInfo", 3500), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ev);
        const auto r = NoticeForEvent(c.ev, c.v1, c.v2, c.v3, QString::fromUtf8(c.st1), QString::fromUtf8(c.st2),
                                      QString::fromUtf8(c.st3));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->notice, c.notice);
        EXPECT_EQ(r->forced, c.forced);
    }
    // These events must give no notice at all.
    for (int quiet : {ev::NewMedia, ev::MatchFound, ev::StatusWindowText, ev::BusyOn, ev::LoginComplete})
        EXPECT_FALSE(NoticeForEvent(quiet, 1, 2, 3, QStringLiteral("a"), {}, {}).has_value()) << quiet;
}

// The thumbnail keeps the source's shape inside the panel: 1280x720 into 192x142 scales by width,
// 192/1280 = 0.15, giving height 108; 640x960 scales by height, 142/960 times 640 is about 94.7,
// giving width 95. A panel away from the origin keeps its own rectangle, and a zero source gives
// an empty rectangle.
TEST(NoticeRules, LiveThumbnailKeepsTheWindowsShape)
{
    const struct {
        QRect panel;
        QSize source;
        QRect expected;
    } cases[] = {
        {QRect(0, 0, 192, 142), QSize(1280, 720), QRect(0, 0, 192, 108)},
        {QRect(0, 0, 192, 142), QSize(640, 960), QRect(0, 0, 95, 142)},
        {QRect(0, 0, 192, 142), QSize(192, 142), QRect(0, 0, 192, 142)},
        {QRect(10, 20, 100, 80), QSize(1280, 720), QRect(10, 20, 100, 80)}, // a theme's own place
        {QRect(0, 0, 192, 142), QSize(0, 0), QRect()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LiveThumbRect(c.panel, c.source), c.expected) << c.source.width() << "x" << c.source.height();
}

// Fixture for TPlgNotifications with a host that records balloons and status windows and keeps the
// callback that closes the open window.
class NotificationsPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureCoreApp();
        settings.SetDefaults();
        TNotificationsHost host;
        host.trayBalloon = [this](const TNotice &n) { balloons << n; };
        host.updatesBarShown = [this] { return barShown; };
        // Records the window text and keeps its close callback so a test can close the window
        // later; returns true to report that the window opened.
        host.openStatusWindow = [this](const QString &text, std::function<void()> closed) {
            windows << text;
            closeWindow = std::move(closed);
            return true;
        };
        // The plugin is made only after the host is fully wired.
        plugin = std::make_unique<TPlgNotifications>(settings, host);
        plugin->Create();
    }
    void send(int ev, int v1, int v2, int v3, const char *st1, const char *st2 = "", const char *st3 = "")
    {
        plugin->PluginEvent(ev, v1, v2, v3, QString::fromUtf8(st1), QString::fromUtf8(st2), QString::fromUtf8(st3));
    }
    QStringList titles() const
    {
        QStringList t;
        for (const auto &b : balloons)
            t << b.title;
        return t;
    }

    // Declared before settings, since settings is built from a path inside it and members are
    // initialised in declaration order.
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    std::unique_ptr<TPlgNotifications> plugin;
    QList<TNotice> balloons;
    QStringList windows;
    std::function<void()> closeWindow;
    // The value updatesBarShown reports; the NewVersion test changes it.
    int barShown = 1;
};

// With update messages off, only forced notices reach the tray: UpdateFailed, NetworkError and a
// TrayNotify with v2 of 1.
TEST_F(NotificationsPlugin, UpdateMessagesTurnedOffLeaveOnlyForcedNotices)
{
    settings.PlgOpt_Notifications_DisableUpdateMessages = true;
    send(ev::EpisodeUpdated, 5, 12, 0, "Title");
    send(ev::UpdateFailed, 5, 0, 0, "Title");
    send(ev::NetworkError, 0, 0, 0, "Network Error", "Failure");
    send(ev::MediaNotInList, 1, 0, 0, "Unknown");
    send(ev::TrayNotify, 1, 0, 3000, "not forced", "t", "btInfo");
    send(ev::TrayNotify, 1, 1, 3000, "forced", "t", "btInfo");
    EXPECT_EQ(titles(), QStringList({"Update Failed!", "Network Error", "forced"}));

    settings.PlgOpt_Notifications_DisableUpdateMessages = false;
    balloons.clear();
    send(ev::EpisodeUpdated, 5, 12, 0, "Title");
    send(ev::TrayNotify, 1, 0, 3000, "not forced", "t", "btInfo");
    EXPECT_EQ(titles(), QStringList({"Episode Updated", "not forced"}));
}

// The new-version notice shows only while updatesBarShown reports 1.
TEST_F(NotificationsPlugin, NewVersionOnlyWhileTheBarIsNew)
{
    barShown = 1;
    send(ev::NewVersionAvailable, 0, 0, 0, "");
    barShown = 2;
    send(ev::NewVersionAvailable, 0, 0, 0, "");
    EXPECT_EQ(titles(), QStringList({"Kestrel - Update available"}));
}

// Do-nothing overrides the other two flags and balloon overrides the themed window; the
// scheduled-update balloon appears even with update messages off.
TEST_F(NotificationsPlugin, ScheduleNoticeFollowsTheChosenMode)
{
    const struct {
        const char *mode;
        bool nothing, balloon, window;
        int balloons, windows;
    } cases[] = {
        {"do nothing wins", true, true, true, 0, 0},
        {"balloon, even with update messages off", false, true, true, 1, 0},
        {"themed window", false, false, true, 0, 1},
        {"none chosen", false, false, false, 0, 0},
    };
    settings.PlgOpt_Notifications_DisableUpdateMessages = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        balloons.clear();
        windows.clear();
        settings.PlgOpt_Notifications_EpUpdateDoNothing = c.nothing;
        settings.PlgOpt_Notifications_EpUpdateUseBalloon = c.balloon;
        settings.PlgOpt_Notifications_EpUpdateUseThemedWindow = c.window;
        send(ev::StatusWindowText, 0, 0, 0, "Updating Show #3 in 2 minutes");
        EXPECT_EQ(balloons.size(), c.balloons);
        EXPECT_EQ(windows.size(), c.windows);
        if (c.balloons)
            EXPECT_EQ(balloons[0], N("Scheduled Update:", "Updating Show #3 in 2 minutes", "btInfo", 3500));
        // Closes any window this case opened so the next case can open one; exchange clears the
        // stored callback before it runs.
        if (closeWindow)
            std::exchange(closeWindow, {})();
    }
}

// While a status window is open a new text is dropped, not queued: "second" never shows.
TEST_F(NotificationsPlugin, OneStatusWindowAtATime)
{
    send(ev::StatusWindowText, 0, 0, 0, "first");
    send(ev::StatusWindowText, 0, 0, 0, "second");
    EXPECT_EQ(windows, QStringList({"first"}));
    EXPECT_TRUE(plugin->StatusWindowOpen);
    closeWindow();
    EXPECT_FALSE(plugin->StatusWindowOpen);
    send(ev::StatusWindowText, 0, 0, 0, "third");
    EXPECT_EQ(windows, QStringList({"first", "third"}));
    // A window that outlives the plugin closes without harm.
    plugin.reset();
    // Runs the stored close callback after the plugin is gone, which must not harm anything.
    closeWindow();
}

// A notice identical to the one shown or to one waiting is refused; once it is no longer shown or
// waiting it is accepted again, and extra closed calls with nothing shown do nothing.
TEST(NoticeQueue, OneAtATimeIdenticalOnesOnce)
{
    test::ensureCoreApp();
    QList<TNotice> presented;
    TNoticeQueue queue([&](const TNotice &n) { presented << n; });
    const TNotice a = N("Episode Updated", "A: 1", "btInfo", 2500);
    const TNotice b = N("Update Failed!", "B", "btError", 3500);
    EXPECT_TRUE(queue.push(a));
    EXPECT_TRUE(queue.push(b));
    EXPECT_FALSE(queue.push(a)) << "identical to the one shown";
    EXPECT_FALSE(queue.push(b)) << "identical to one waiting";
    EXPECT_EQ(presented, QList<TNotice>({a}));
    EXPECT_EQ(queue.waiting(), QList<TNotice>({b}));

    queue.closed(); // the user closed it
    EXPECT_EQ(presented, QList<TNotice>({a, b}));
    EXPECT_TRUE(queue.push(a)) << "shown before, not now: shown again";
    queue.closed();
    queue.closed();
    EXPECT_EQ(presented, QList<TNotice>({a, b, a}));
    EXPECT_FALSE(queue.current().has_value());
}

// Each notice stays for its own time, 1000 ms here, then the next is presented and finally none is
// current.
TEST(NoticeQueue, EachStaysForItsTimeThenTheNextComes)
{
    test::ensureCoreApp();
    QList<TNotice> presented;
    TNoticeQueue queue([&](const TNotice &n) { presented << n; });
    queue.push(N("first", "", "btInfo", 1000));
    queue.push(N("second", "", "btInfo", 1000));
    EXPECT_EQ(presented.size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return presented.size() == 2; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return !queue.current(); }, 5000));
}

// Times of zero or below fall back to kDefaultMs, and other times are held between kMinMs and
// kMaxMs; when the waiting line overflows, errors and the newest notices are the ones kept.
TEST(NoticeQueue, TimesAndTheWaitingLineHaveBounds)
{
    test::ensureCoreApp();
    EXPECT_EQ(TNoticeQueue::dwellMs(0), TNoticeQueue::kDefaultMs);
    EXPECT_EQ(TNoticeQueue::dwellMs(-5), TNoticeQueue::kDefaultMs);
    EXPECT_EQ(TNoticeQueue::dwellMs(10), TNoticeQueue::kMinMs);
    EXPECT_EQ(TNoticeQueue::dwellMs(2500), 2500);
    EXPECT_EQ(TNoticeQueue::dwellMs(600000), TNoticeQueue::kMaxMs);

    TNoticeQueue queue([](const TNotice &) {});
    queue.push(N("shown", "", "btInfo", 2500));
    queue.push(N("error", "", "btError", 3500));
    for (int i = 0; i < 40; ++i)
        queue.push(N("info", QByteArray::number(i).constData(), "btInfo", 2500));
    ASSERT_EQ(queue.waiting().size(), TNoticeQueue::kMaxWaiting);
    EXPECT_EQ(queue.waiting().first().title, QStringLiteral("error")) << "errors are kept";
    EXPECT_EQ(queue.waiting().last().text, QStringLiteral("39")) << "the newest are kept";
}

} // namespace
