// Recognition's automatic search in the real program: mpv plays an episode
// of an anime that is not on the list, and the search window opens with its
// name searched.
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

// Passes only when the search window appears and the local service has answered a search for the
// name parsed from the played file; the screenshot step runs only if the window appeared.
TEST(SearchWindowE2E, OpensForMediaNotOnTheList)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    // The sample data is loaded before start, so the first request the program sends already finds
    // it.
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    // Each temporary directory is deleted when the test ends, so no profile, cache or video
    // outlives it.
    QTemporaryDir data, runtime, config, media;
    ProgramRunner::prepareProfile(data.path(), QStringLiteral("demo"));
    {
        // The block only writes the profile to disk, and it closes before the program is launched.
        TSettings settings(data.filePath(QStringLiteral("Users/demo/Settings")));
        settings.SetDefaults();
        settings.Opt_System_AutoLogin = false;
        settings.Opt_System_StartUpWindows = false;
        settings.Opt_System_UserBox = QStringLiteral("demo");
        settings.PasswordBox_Text = QStringLiteral("demo");
        // With a single player entry, only mpv is watched for a playing file.
        settings.PlgRecognitionPlayers = {QStringLiteral("24# MPV")};
        // This is the option under test: it should turn an unrecognised title into an opened
        // search.
        settings.PlgOpt_Recognition_AutoSearch = true;
        ASSERT_TRUE(settings.SaveSettings(false, 0, true));
        // A list cache of one anime, without the login.
        TPluginEngine engine;
        TPlgAnimeList list(engine, settings, nullptr, data.filePath(QStringLiteral("Users/demo")));
        // The list has one anime, Iron Meadow, with 11 of 13 episodes watched; the file played
        // below is Comet Tail Express, so that title is not on the list.
        list.ParseListDocument(QStringLiteral("<myanimelist><anime><series_animedb_id>3032</series_animedb_id>"
                                              "<series_title>Iron Meadow</series_title><series_type>1</series_type>"
                                              "<series_episodes>13</series_episodes><series_status>1</series_status>"
                                              "<my_id>3032</my_id><my_watched_episodes>11</my_watched_episodes>"
                                              "<my_status>1</my_status></anime></myanimelist>"),
                               false);
        ASSERT_TRUE(list.SaveListCache());
    }
    // From "[Group] Comet Tail Express - 03 [720p].mkv", the expected search is the title between
    // the group tag and the episode number, "Comet Tail Express".
    const QString video = media.filePath(QStringLiteral("[Group] Comet Tail Express - 03 [720p].mkv"));
    ASSERT_TRUE(makeTestVideo(video));

    ProgramRunner program(data.path(), runtime.path(), config.path());
    const QString url = svc.baseUrl().toString();
    // All three URLs point at the local service, so every request the program makes is recorded in
    // svc.requests().
    program.start({QStringLiteral("--profile"), QStringLiteral("demo"), QStringLiteral("--service-url"), url,
                   QStringLiteral("--api-url"), url, QStringLiteral("--maker-url"), url});
    ASSERT_TRUE(program.waitForLog(QStringLiteral("running"))) << program.log();

    QProcess mpv;
    ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));
    const QString title = QStringLiteral("Add Anime and Manga to your list");
    // The result is kept rather than asserted, so the request check and the shutdown below still
    // run when the window never appears.
    const bool shown = waitUntil([&] { return !visibleWindows(program.pid(), title).isEmpty(); }, 30000);
    EXPECT_TRUE(shown) << program.log();
    // The older search interface was asked for the parsed name.
    EXPECT_TRUE(waitUntil([&] {
        for (const QJsonObject &r : svc.requests())
            if (r.value(QLatin1String("path")).toString() == QLatin1String("/api/anime/search.xml")
                && r.value(QLatin1String("target")).toString().contains(QLatin1String("q=Comet%20Tail%20Express"))
                && r.value(QLatin1String("status")).toInt() == 200)
                return true;
        return false;
    })) << program.log();
    if (shown) {
        const QString window = visibleWindows(program.pid(), title).value(0);
        xdotool({QStringLiteral("windowactivate"), window});
        // A predicate that never holds turns waitUntil into a fixed 800 ms pause.
        waitUntil([] { return false; }, 800); // let it paint
        screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-search.png"));
    }
    // mpv is killed and reaped before the program is stopped.
    mpv.kill();
    mpv.waitForFinished();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit()) << program.log();
    EXPECT_EQ(program.exitCode(), 0) << program.log();
}
