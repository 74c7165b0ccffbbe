// The torrents plugin against the local list service's sample feeds, with
// the anime list loaded from the service and a recording torrent client.
#include "support/QtPrinters.h"
#include "support/TorrentsRig.h"

#include <QDateTime>
#include <QDir>
#include <functional>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// All the rig's setup and helpers are reused unchanged; the subclass only gives these tests their
// suite name.
class TorrentCheck : public TorrentsRig {};

using Rows = QList<std::pair<QString, bool>>;

// Renders rows one per line, marking handled ones with " (handled)", for readable failure
// messages.
std::string text(const Rows &rows)
{
    QStringList lines;
    for (const auto &[name, handled] : rows)
        lines.append(name + (handled ? QStringLiteral(" (handled)") : QString()));
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Joins plain lines the same way, for call lists, failures and the handled list.
std::string text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST_F(TorrentCheck, NewEpisodesOfWatchedSeriesAreShownAndRemembered)
{
    // check() reads the feeds, and rows() pairs each shown name with whether it is handled.
    check();
    const Rows shown = rows();
    // Next episodes of the series being watched; batches are shown handled;
    // an episode already watched and a series not on the list are not shown.
    EXPECT_TRUE(shown.contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv"), false)))
        << text(shown);
    EXPECT_TRUE(shown.contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [480p].avi"), false)))
        << text(shown);
    EXPECT_FALSE(shown.contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 11 [720p].mkv"), false)));
    EXPECT_TRUE(shown.contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [1080p] (Batch)"), true)))
        << text(shown);
    // A check that finds new items sends exactly one NewTorrents event.
    EXPECT_EQ(events.count(ev::NewTorrents), 1);
    // More than two rows stay open, and the caption starts with their count in brackets.
    const int open = torrents()->unhandled();
    EXPECT_GT(open, 2);
    EXPECT_TRUE(torrents()->Caption().startsWith(QStringLiteral("[%1] Kestrel - Torrents Plugin").arg(open)));

    // Discarded, it is remembered across checks and restarts.
    const int row = rowNamed(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv"));
    ASSERT_GE(row, 0);
    // Discarding one row lowers the open count by one.
    torrents()->DiscardTorrent(row);
    EXPECT_EQ(torrents()->unhandled(), open - 1);
    // The plugin is destroyed and built anew, so the discarded row must come from stored state,
    // shown handled and not counted as open.
    engine.UnloadPlugin(PlugTorrents);
    engine.LoadPlugin(PlugTorrents);
    check();
    EXPECT_TRUE(rows().contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv"), true)));
    EXPECT_EQ(torrents()->unhandled(), open - 1);
}

TEST_F(TorrentCheck, ACheckWhileTheTitleIndexIsRebuiltGivesTheSameRows)
{
    check();
    const Rows before = rows();
    ASSERT_FALSE(before.isEmpty());
    // The first current series' id and status are kept so its status can be sent again unchanged.
    const int id = list()->CurrentAnimes[0]->series_animedb_id;
    const int status = list()->CurrentAnimes[0]->my_status;
    // What makes the list's title index stale while the feeds are read.
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"a refresh", [&] { list()->RetrieveAnimeList2(); }},
        {"an entry placed again", [&] { engine.SendEvent(ev::StatusUpdated, id, status, 0, {}, {}, {}, "test"); }},
    };
    // DoCheck starts a check without waiting; the change follows at once, so it happens while the
    // feeds are being read.
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        torrents()->DoCheck();
        change();
        // The check may take up to 20 s; its rows must equal those of the first, undisturbed
        // check.
        ASSERT_TRUE(waitUntil([&] { return !torrents()->checking(); }, 20000));
        EXPECT_EQ(rows(), before) << text(rows());
        // The list's refresh set off by the change is let finish before the next case starts.
        list()->WaitForRefresh();
    }
}

TEST_F(TorrentCheck, AutomaticDownloadsReachTheClientOnceAcrossChecksAndARestart)
{
    TSettings &s = *settings;
    s.PlgOpt_Torrents_TorrentEnableDownloads = true;
    s.PlgOpt_Torrents_EnableFilters = true;
    s.PlgOpt_Torrents_uTorrentSet = true;
    // The client is quoted and followed by its arguments; {folder} is replaced by the series'
    // play-next folder, as the fourth recorded entry shows.
    s.PlgOpt_Torrents_uTorrentPath = QLatin1Char('"') + client + QStringLiteral("\" --add \"--save-to={folder}\"");
    // Only Iron Meadow's mkv passes its filter and may be fetched.
    s.PlgTorrentsSubs = {QStringLiteral("[|#|3032|#|][|Kestrel-Subs|][|720p|][||]")};
    const QString folder = dir.filePath(QStringLiteral("Iron Meadow"));
    QDir().mkpath(folder);
    // Series 3032's play-next folder is set and the list takes it up before the check.
    s.PlgPlayNextFolders = {TPlgAnimeList::EncodePlayNextFolder(3032, folder)};
    list()->ApplyPlayNextFolders();

    check();
    // Five recorded entries make one call. After two more checks, one after a plugin restart, the
    // half-second wait lets any further call arrive; the count must still be five.
    ASSERT_TRUE(waitUntil([&] { return calls().size() >= 5; }, 10000)) << text(calls()) << text(failures);
    check();
    engine.UnloadPlugin(PlugTorrents);
    engine.LoadPlugin(PlugTorrents);
    check();
    waitUntil([] { return false; }, 500);
    // One call: the feed's magnet link, into the series' folder.
    const QStringList got = calls();
    ASSERT_EQ(got.size(), 5) << text(got);
    // The recorded call holds a marker, the client's folder, then the arguments in order.
    EXPECT_EQ(got[0], QStringLiteral("call"));
    EXPECT_EQ(got[1], QFileInfo(client).absolutePath());
    EXPECT_EQ(got[2], QStringLiteral("--add"));
    EXPECT_EQ(got[3], QStringLiteral("--save-to=") + folder);
    EXPECT_TRUE(got[4].startsWith(QStringLiteral("magnet:?xt=urn:btih:"))) << got[4].toStdString();
    // The magnet's dn parameter holds the release title, percent-encoded.
    EXPECT_TRUE(got[4].contains(QStringLiteral("&dn=%5BKestrel-Subs%5D%20Iron%20Meadow%20-%2012")))
        << got[4].toStdString();
    // The one hand-over is logged with series name and episode.
    ASSERT_EQ(torrents()->log().size(), 1);
    EXPECT_EQ(torrents()->log()[0].Anime, QStringLiteral("Iron Meadow"));
    EXPECT_EQ(torrents()->log()[0].Episode, QStringLiteral("12"));
}

TEST_F(TorrentCheck, ATorrentFileIsFetchedCheckedAndHandedOver)
{
    TSettings &s = *settings;
    // The second index's feed has no magnet links.
    s.PlgOpt_Torrents_RSSAnime = false;
    s.PlgOpt_Torrents_RSSAnimeSuki = true;
    s.PlgOpt_Torrents_uTorrentSet = true;
    s.PlgOpt_Torrents_uTorrentPath = client;
    check();
    const int row = rowNamed(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv"));
    ASSERT_GE(row, 0);
    torrents()->DownloadTorrent(row);
    // The third recorded entry is the path of the fetched file, saved under Torrents/ as the title
    // plus ".torrent".
    ASSERT_TRUE(waitUntil([&] { return calls().size() >= 3; }, 10000)) << text(failures);
    const QString file = calls()[2];
    EXPECT_EQ(file, dir.filePath(QStringLiteral("Torrents/[Kestrel-Subs] Iron Meadow - 12 [720p].mkv.torrent")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file starts as a bencoded dictionary, and the Torrents folder grants no group or other
    // permissions.
    EXPECT_TRUE(f.readAll().startsWith("d8:announce"));
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("Torrents"))).permissions() & 0x0077, 0);

    // An answer that is not a torrent is never handed over.
    svc.faults().failNext(1, 500, QStringLiteral("/torrents/"));
    torrents()->DownloadTorrent(row + 1);
    ASSERT_TRUE(waitUntil([&] { return torrents()->fetching() == 0; }, 10000));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral(": HTTP 500"))) << failures[0].toStdString();
    EXPECT_EQ(calls().size(), 3);
}

TEST_F(TorrentCheck, AFailedFeedIsReportedOnceAndTheOthersAreRead)
{
    settings->PlgOpt_Torrents_RSSAnimeSuki = true;
    // The first /rss.php request fails once. One error event follows, each feed is requested
    // exactly once, and rows still arrive from the feed that answered.
    svc.faults().failNext(1, 500, QStringLiteral("/rss.php"));
    check();
    EXPECT_EQ(events.count(ev::TorrentsRssError), 1);
    EXPECT_EQ(feedRequests("/rss.php"), 1);
    EXPECT_EQ(feedRequests("/"), 1);
    EXPECT_GT(torrents()->unhandled(), 0);

    // A check asked for while one runs does not start another.
    svc.clearRequests();
    // A second DoCheck while the first runs sends no further /rss.php request.
    torrents()->DoCheck();
    torrents()->DoCheck();
    ASSERT_TRUE(waitUntil([&] { return !torrents()->checking(); }, 20000));
    EXPECT_EQ(feedRequests("/rss.php"), 1);
}

TEST_F(TorrentCheck, TheTimerChecksWhenItsCountdownEndsAndTheNoticeClickBringsTheWindow)
{
    settings->PlgOpt_Torrents_EnableTorrentsTimer = true;
    settings->PlgOpt_Torrents_RSS_TimerIntervalMinutes = 1;
    int forward = 0;
    QString notice;
    engine.UnloadPlugin(PlugTorrents);
    // The plugin is built with its own host: both indexes point at the local service, lastNotice
    // reports the test's notice text and bringForward is counted.
    engine.setFactory(PlugTorrents, [&] {
        TTorrentsHost host;
        host.hosts = {svc.baseUrl().toString(), svc.baseUrl().toString()};
        host.userFolder = dir.path();
        host.lastNotice = [&] { return notice; };
        host.bringForward = [&] { ++forward; };
        return std::make_unique<TPlgTorrents>(engine, *settings, host);
    });
    engine.LoadPlugin(PlugTorrents);
    // A one-minute interval counts down from 60 seconds. Fifty-nine ticks leave one second and no
    // check; the sixtieth starts the check, and once it ends the countdown is 60 again.
    EXPECT_EQ(torrents()->secondsLeft(), 60);
    for (int i = 0; i < 59; ++i)
        torrents()->Tick();
    EXPECT_FALSE(torrents()->checking());
    EXPECT_EQ(torrents()->secondsLeft(), 1);
    torrents()->Tick();
    ASSERT_TRUE(torrents()->checking());
    ASSERT_TRUE(waitUntil([&] { return !torrents()->checking(); }, 20000));
    EXPECT_EQ(torrents()->secondsLeft(), 60);
    EXPECT_EQ(feedRequests("/rss.php"), 1);

    // A click on the notice brings the window only for the plugin's notice.
    engine.SendEvent(ev::TrayBalloonClicked, 0, 0, 0, {}, {}, {}, "test");
    notice = TPlgTorrents::kNewTorrentsText;
    engine.SendEvent(ev::TrayBalloonClicked, 0, 0, 0, {}, {}, {}, "test");
    EXPECT_EQ(forward, 1);

    // Logging off empties the rows and stops the countdown.
    engine.SendEvent(ev::LoggingOff, 0, 0, 0, {}, {}, {}, "test");
    // LoggingOff clears the rows and turns the countdown off.
    EXPECT_TRUE(torrents()->rows().isEmpty());
    EXPECT_FALSE(torrents()->timerOn());
}

namespace {

// The plugin made anew with the second index on its own service, and every
// program start recorded (and answered by startAnswer).
class TorrentTwoIndexes : public TorrentCheck {
protected:
    void SetUp() override
    {
        // If the base setup already failed fatally, nothing more is set up.
        TorrentCheck::SetUp();
        if (HasFatalFailure())
            return;
        // A second local service with the sample data serves the second index.
        second.loadSample();
        ASSERT_TRUE(second.start());
        // adjustHost is applied when the plugin is built, so the plugin is reloaded below for the
        // new host to take effect.
        adjustHost = [this](TTorrentsHost &host) {
            host.hosts.second = second.baseUrl().toString();
            // Each start is recorded as the program followed by its arguments, and startAnswer
            // decides whether it counts as started.
            host.startProgram = [this](const QString &program, const QStringList &args, const QString &) {
                started.append(QStringList{program} + args);
                return startAnswer(program);
            };
        };
        engine.UnloadPlugin(PlugTorrents);
        engine.LoadPlugin(PlugTorrents);
    }
    // Lists only .torrent files in the Torrents folder, so other files do not count.
    QStringList torrentFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("Torrents"))).entryList({QStringLiteral("*.torrent")}, QDir::Files);
    }

    localservice::LocalListService second;
    QList<QStringList> started;
    // By default a start succeeds for an executable file or for xdg-open.
    std::function<bool(const QString &)> startAnswer = [](const QString &program) {
        return QFileInfo(program).isExecutable() || program == QLatin1String("xdg-open");
    };
};

} // namespace

// Tearing the plugin down while a feed or torrent files are still on their
// way: the aborted answers start nothing, hand nothing over, mark nothing
// handled and report no failure.
TEST_F(TorrentTwoIndexes, TeardownStartsNothing)
{
    TSettings &s = *settings;
    s.PlgOpt_Torrents_RSSAnimeSuki = true;
    s.PlgOpt_Torrents_TorrentEnableDownloads = true;
    s.PlgOpt_Torrents_OnlyDownloadFromFilters = false;
    s.PlgOpt_Torrents_uTorrentSet = true;
    s.PlgOpt_Torrents_uTorrentPath = client;
    // The first index answers, the second keeps the check waiting.
    second.faults().delayMs = 20000;
    torrents()->DoCheck();
    ASSERT_TRUE(waitUntil([&] { return !second.requests().isEmpty(); }, 10000));
    events.clear();
    // The plugin goes away mid-check; 300 ms later nothing has started, been called, marked
    // handled, logged or reported.
    engine.UnloadPlugin(PlugTorrents);
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(started.isEmpty()) << started.size();
    EXPECT_TRUE(calls().isEmpty()) << text(calls());
    EXPECT_TRUE(s.PlgTorrentsDownloaded.isEmpty()) << text(s.PlgTorrentsDownloaded);
    EXPECT_FALSE(events.contains(ev::NewTorrentDownload));
    EXPECT_FALSE(events.contains(ev::NewTorrents));
    EXPECT_FALSE(events.contains(ev::TorrentsRssError)) << "an aborted feed is no failure";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("TorrentsLog2.log"))));

    // Torrent files still on their way.
    engine.LoadPlugin(PlugTorrents);
    // Downloads and the client are switched off so the check itself hands nothing over; the
    // handled list is taken as the baseline.
    s.PlgOpt_Torrents_TorrentEnableDownloads = false;
    s.PlgOpt_Torrents_uTorrentSet = false;
    second.faults().delayMs = 0;
    check();
    const QStringList handled = s.PlgTorrentsDownloaded;
    // Torrent-file requests now wait 20 s, so at least two fetches are still open when the plugin
    // is unloaded.
    svc.faults().delayMs = 20000;
    svc.faults().delayPrefix = QStringLiteral("/torrents/");
    torrents()->DownloadAll();
    ASSERT_GE(torrents()->fetching(), 2);
    events.clear();
    failures.clear();
    engine.UnloadPlugin(PlugTorrents);
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(failures.isEmpty()) << text(failures);
    EXPECT_TRUE(started.isEmpty()) << started.size();
    // The handled list is unchanged, no failure is reported and no program is started.
    EXPECT_EQ(s.PlgTorrentsDownloaded, handled);
    EXPECT_FALSE(events.contains(ev::NewTorrentDownload));
}

// Only a hand-over that started counts: otherwise a notice says why and the
// row stays offered, out of the log and the handled list.
TEST_F(TorrentTwoIndexes, AHandOverThatFailsLeavesTheRowOffered)
{
    const QString missing = dir.filePath(QStringLiteral("no-such-client"));
    const struct {
        const char *name;
        QString clientPath; // empty: no client, the desktop's handler
        bool xdgOpenStarts;
        bool secondIndex; // its items have no magnet links: a file is fetched
        bool handed;
        const char *why;
    } cases[] = {
        {"a release to a client that is not there", missing, true, false, false, "cannot start"},
        {"a torrent file to a desktop without xdg-open", {}, false, true, false, "cannot start xdg-open"},
        {"a magnet link to a client that starts", client, true, false, true, nullptr},
        {"a torrent file to xdg-open", {}, true, true, true, nullptr},
    };
    // Each case resets the handled list, log, recorders and the settings it depends on, so one
    // case cannot affect the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings &s = *settings;
        s.PlgTorrentsDownloaded.clear();
        s.PlgOpt_Torrents_RSSAnime = !c.secondIndex;
        s.PlgOpt_Torrents_RSSAnimeSuki = c.secondIndex;
        s.PlgOpt_Torrents_uTorrentSet = !c.clientPath.isEmpty();
        s.PlgOpt_Torrents_uTorrentPath = c.clientPath;
        // xdg-open starts or not as the case says; any other program starts only if it is an
        // executable file, so the missing client fails.
        startAnswer = [&](const QString &program) {
            return program == QLatin1String("xdg-open") ? c.xdgOpenStarts : QFileInfo(program).isExecutable();
        };
        torrents()->ClearLog();
        started.clear();
        events.clear();
        failures.clear();
        check();
        const QString name = QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv");
        const int row = rowNamed(name);
        ASSERT_GE(row, 0);
        const qsizetype handledBefore = s.PlgTorrentsDownloaded.size();
        torrents()->DownloadTorrent(row);
        // Done once no fetch is open and either a start or a failure has been recorded.
        ASSERT_TRUE(waitUntil(
            [&] { return torrents()->fetching() == 0 && (!started.isEmpty() || !failures.isEmpty()); }, 10000));
        // The row is looked up again by name rather than by its old index.
        const int at = rowNamed(name);
        ASSERT_GE(at, 0);
        // The handled flag, the log, the NewTorrentDownload event and the handled list all change
        // only for a hand-over that started.
        EXPECT_EQ(torrents()->rows()[at].item.Downloaded, c.handed);
        EXPECT_EQ(torrents()->log().size(), c.handed ? 1 : 0);
        EXPECT_EQ(events.count(ev::NewTorrentDownload), c.handed ? 1 : 0);
        EXPECT_EQ(s.PlgTorrentsDownloaded.size(), handledBefore + (c.handed ? 1 : 0)) << text(s.PlgTorrentsDownloaded);
        // A failed hand-over gives exactly one failure, and its text holds the expected reason.
        if (c.why) {
            ASSERT_EQ(failures.size(), 1) << text(failures);
            EXPECT_TRUE(failures[0].contains(QLatin1String(c.why))) << failures[0].toStdString();
        } else {
            EXPECT_TRUE(failures.isEmpty()) << text(failures);
        }
    }
}

// Two items of one title from two indexes are two torrent files; files older
// than a month leave the folder.
TEST_F(TorrentTwoIndexes, SameTitledTorrentsKeepTheirOwnFilesAndOldOnesGo)
{
    TSettings &s = *settings;
    s.PlgOpt_Torrents_RSSAnimeSuki = true;
    QDir().mkpath(dir.filePath(QStringLiteral("Torrents")));
    const QString old = dir.filePath(QStringLiteral("Torrents/old.torrent"));
    const QString recent = dir.filePath(QStringLiteral("Torrents/recent.torrent"));
    const QString other = dir.filePath(QStringLiteral("Torrents/notes.txt"));
    // All three files are written first, then reopened to set their modification time: the recent
    // file to 20 days ago, the other two to 40 days ago.
    for (const QString &f : {old, recent, other}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("d1:ai1ee");
        file.close();
        const QDateTime when = QDateTime::currentDateTime().addDays(f == recent ? -20 : -40);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    check();
    const QString name = QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv");
    QList<int> same;
    // Collects the rows whose raw title is exactly this release, one from each index.
    for (int i = 0; i < torrents()->rows().size(); ++i)
        if (torrents()->rows()[i].item.RawTTName == name)
            same.append(i);
    ASSERT_EQ(same.size(), 2) << "one row from each index";
    for (int row : same)
        torrents()->DownloadTorrent(row);
    // Two starts are expected, and their last arguments, the file paths, must differ so neither
    // file overwrote the other.
    ASSERT_TRUE(waitUntil([&] { return started.size() == 2; }, 10000)) << text(failures);
    ASSERT_NE(started[0].last(), started[1].last()) << started[0].last().toStdString();
    for (const QStringList &call : std::as_const(started)) {
        QFile f(call.last());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << call.last().toStdString();
        EXPECT_TRUE(f.readAll().startsWith("d8:announce"));
    }
    // The 40-day-old torrent file is gone; the recent one stays, and so does the text file despite
    // its age.
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(other)) << "only torrent files are cleaned away";
    // Three torrent files remain: the recent one and the two just fetched.
    EXPECT_EQ(torrentFiles().size(), 3) << text(torrentFiles());
}
