// The now-playing window of the real program while mpv plays an episode of
// an anime on the sample list.
#include "LocalListService.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/Players.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

// The list comes from a cache written beforehand. The service still answers the window's data and
// cover requests, and the window must appear while mpv plays and go once mpv ends.
TEST(NowPlayingWindow, FollowsMpvPlayingAnEpisode)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    QTemporaryDir data, runtime, config, media;
    ProgramRunner::prepareProfile(data.path(), QStringLiteral("demo"));
    {
        TSettings settings(data.filePath(QStringLiteral("Users/demo/Settings")));
        settings.SetDefaults();
        // With auto-login off, the program starts from the cache written below. The URLs given at
        // start still send its other requests to the local service.
        settings.Opt_System_AutoLogin = false;
        settings.Opt_System_StartUpWindows = false;
        settings.PlgRecognitionPlayers = {QStringLiteral("24# MPV")};
        ASSERT_TRUE(settings.SaveSettings(false, 0, true));
        // The list as a login leaves it in the profile's cache, without the
        // login (whose loopback port other tests may hold).
        TPluginEngine engine;
        TPlgAnimeList list(engine, settings, nullptr, data.filePath(QStringLiteral("Users/demo")));
        // The entry has 11 of 13 watched; the file played below is episode 12. The cover URL is
        // built on the service's base URL, so fetching it shows up in the service's log as
        // /images/anime/3032l.jpg.
        list.ParseListDocument(
            QStringLiteral("<myanimelist><anime><series_animedb_id>3032</series_animedb_id>"
                           "<series_title>Iron Meadow</series_title><series_type>1</series_type>"
                           "<series_episodes>13</series_episodes><series_status>1</series_status>"
                           "<apiSeason>summer</apiSeason><apiSeasonYear>2006</apiSeasonYear>"
                           "<series_image>%1/images/anime/3032l.jpg</series_image><my_id>3032</my_id>"
                           "<my_watched_episodes>11</my_watched_episodes><my_status>1</my_status>"
                           "<my_score>8</my_score></anime></myanimelist>")
                .arg(svc.baseUrl().toString()),
            false);
        // The cache lands in Users/demo, where the program reads it at start.
        ASSERT_TRUE(list.SaveListCache());
    }
    const QString video = media.filePath(QStringLiteral("[Group] Iron Meadow - 12 [720p].mkv"));
    ASSERT_TRUE(makeTestVideo(video));

    ProgramRunner program(data.path(), runtime.path(), config.path());
    const QString url = svc.baseUrl().toString();
    program.start({QStringLiteral("--profile"), QStringLiteral("demo"), QStringLiteral("--service-url"), url,
                   QStringLiteral("--api-url"), url, QStringLiteral("--maker-url"), url});
    ASSERT_TRUE(program.waitForLog(QStringLiteral("running"))) << program.log();

    QProcess mpv;
    ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));
    // This is not asserted, so the request check runs and mpv still gets killed when the window
    // never shows.
    const bool shown =
        waitUntil([&] { return !visibleWindows(program.pid(), QStringLiteral("Now Playing:")).isEmpty(); }, 30000);
    EXPECT_TRUE(shown) << program.log();
    // The window asked for the service's data of the anime and its cover.
    EXPECT_TRUE(waitUntil([&] {
        bool info = false, cover = false;
        for (const QJsonObject &r : svc.requests()) {
            const QString path = r.value(QLatin1String("path")).toString();
            info = info
                || (path == QLatin1String("/includes/ajax.inc.php")
                    && r.value(QLatin1String("target")).toString().contains(QLatin1String("id=3032")));
            cover = cover || path == QLatin1String("/images/anime/3032l.jpg");
        }
        return info && cover;
    }));
    // The screenshot is taken only when the window was found; otherwise value(0) would give an
    // empty window id.
    if (shown) {
        const QString window = visibleWindows(program.pid(), QStringLiteral("Now Playing:")).value(0);
        xdotool({QStringLiteral("windowmove"), window, QStringLiteral("300"), QStringLiteral("200")});
        xdotool({QStringLiteral("windowactivate"), window});
        waitUntil([] { return false; }, 800); // let it paint
        screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-nowplaying.png"));
    }

    // Playback ends: the window goes away.
    mpv.kill();
    mpv.waitForFinished();
    // The wait is for the window to vanish after mpv is killed, not merely for mpv to end.
    EXPECT_TRUE(
        waitUntil([&] { return visibleWindows(program.pid(), QStringLiteral("Now Playing:")).isEmpty(); }, 30000))
        << "the window stayed after mpv ended\n"
        << program.log();

    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit()) << program.log();
    EXPECT_EQ(program.exitCode(), 0) << program.log();
}
