// The torrents plugin against the local list service's sample feeds, with
// the anime list loaded from the service and a recording torrent client.
#include "support/QtPrinters.h"
#include "support/TorrentsRig.h"

using namespace kestrel;
using namespace kestrel::test;

namespace {

class TorrentCheck : public TorrentsRig {};

using Rows = QList<std::pair<QString, bool>>;

std::string text(const Rows &rows)
{
    QStringList lines;
    for (const auto &[name, handled] : rows)
        lines.append(name + (handled ? QStringLiteral(" (handled)") : QString()));
    return lines.join(QLatin1Char('\n')).toStdString();
}

std::string text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST_F(TorrentCheck, NewEpisodesOfWatchedSeriesAreShownAndRemembered)
{
    check();
    const Rows shown = rows();
    // Next episodes of the series being watched; batches are shown handled;
    // an episode already watched and a series not on the list are not shown.
    EXPECT_TRUE(shown.contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv"), false))) << text(shown);
    EXPECT_TRUE(shown.contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [480p].avi"), false))) << text(shown);
    EXPECT_FALSE(shown.contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 11 [720p].mkv"), false)));
    EXPECT_TRUE(shown.contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [1080p] (Batch)"), true))) << text(shown);
    EXPECT_EQ(events.count(ev::NewTorrents), 1);
    const int open = torrents()->unhandled();
    EXPECT_GT(open, 2);
    EXPECT_TRUE(torrents()->Caption().startsWith(QStringLiteral("[%1] Kestrel - Torrents Plugin").arg(open)));

    // Discarded, it is remembered across checks and restarts.
    const int row = rowNamed(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv"));
    ASSERT_GE(row, 0);
    torrents()->DiscardTorrent(row);
    EXPECT_EQ(torrents()->unhandled(), open - 1);
    engine.UnloadPlugin(PlugTorrents);
    engine.LoadPlugin(PlugTorrents);
    check();
    EXPECT_TRUE(rows().contains(std::pair(QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv"), true)));
    EXPECT_EQ(torrents()->unhandled(), open - 1);
}

TEST_F(TorrentCheck, AutomaticDownloadsReachTheClientOnceAcrossChecksAndARestart)
{
    TSettings &s = *settings;
    s.PlgOpt_Torrents_TorrentEnableDownloads = true;
    s.PlgOpt_Torrents_EnableFilters = true;
    s.PlgOpt_Torrents_uTorrentSet = true;
    s.PlgOpt_Torrents_uTorrentPath = QLatin1Char('"') + client + QStringLiteral("\" --add \"--save-to={folder}\"");
    // Only Iron Meadow's mkv passes its filter and may be fetched.
    s.PlgTorrentsSubs = {QStringLiteral("[|#|3032|#|][|Kestrel-Subs|][|720p|][||]")};
    const QString folder = dir.filePath(QStringLiteral("Iron Meadow"));
    QDir().mkpath(folder);
    s.PlgPlayNextFolders = {TPlgAnimeList::EncodePlayNextFolder(3032, folder)};
    list()->ApplyPlayNextFolders();

    check();
    ASSERT_TRUE(waitUntil([&] { return calls().size() >= 5; }, 10000)) << text(calls()) << text(failures);
    check();
    engine.UnloadPlugin(PlugTorrents);
    engine.LoadPlugin(PlugTorrents);
    check();
    waitUntil([] { return false; }, 500);
    // One call: the feed's magnet link, into the series' folder.
    const QStringList got = calls();
    ASSERT_EQ(got.size(), 5) << text(got);
    EXPECT_EQ(got[0], QStringLiteral("call"));
    EXPECT_EQ(got[1], QFileInfo(client).absolutePath());
    EXPECT_EQ(got[2], QStringLiteral("--add"));
    EXPECT_EQ(got[3], QStringLiteral("--save-to=") + folder);
    EXPECT_TRUE(got[4].startsWith(QStringLiteral("magnet:?xt=urn:btih:"))) << got[4].toStdString();
    EXPECT_TRUE(got[4].contains(QStringLiteral("&dn=%5BKestrel-Subs%5D%20Iron%20Meadow%20-%2012"))) << got[4].toStdString();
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
    ASSERT_TRUE(waitUntil([&] { return calls().size() >= 3; }, 10000)) << text(failures);
    const QString file = calls()[2];
    EXPECT_EQ(file, dir.filePath(QStringLiteral("Torrents/[Kestrel-Subs] Iron Meadow - 12 [720p].mkv.torrent")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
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
    svc.faults().failNext(1, 500, QStringLiteral("/rss.php"));
    check();
    EXPECT_EQ(events.count(ev::TorrentsRssError), 1);
    EXPECT_EQ(feedRequests("/rss.php"), 1);
    EXPECT_EQ(feedRequests("/"), 1);
    EXPECT_GT(torrents()->unhandled(), 0);

    // A check asked for while one runs does not start another.
    svc.clearRequests();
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
    engine.setFactory(PlugTorrents, [&] {
        TTorrentsHost host;
        host.hosts = {svc.baseUrl().toString(), svc.baseUrl().toString()};
        host.userFolder = dir.path();
        host.lastNotice = [&] { return notice; };
        host.bringForward = [&] { ++forward; };
        return std::make_unique<TPlgTorrents>(engine, *settings, host);
    });
    engine.LoadPlugin(PlugTorrents);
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
    EXPECT_TRUE(torrents()->rows().isEmpty());
    EXPECT_FALSE(torrents()->timerOn());
}
