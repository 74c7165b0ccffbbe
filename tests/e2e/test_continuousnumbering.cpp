// Continuous numbering end to end: the program fetches the local list
// service's rule file, a real mpv plays episode 27 of a 26-episode series,
// and the sequel's entry gets episode 1.
#include "LocalListService.h"
#include "core/Settings.h"
#include "support/EventWait.h"
#include "support/Players.h"
#include "support/ProgramRunner.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

TEST(ContinuousNumbering, EpisodePastTheSeasonEndReachesTheSequel)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    // The sample: Starlight Courier (1217, 26 episodes) is watched, its
    // sequel Return Route (54004) is planned.
    ASSERT_EQ(svc.animeListStatus(54004)->value("num_episodes_watched").toInt(), 0);

    QTemporaryDir data, runtime, config, videos;
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), ProgramRunner::watchMpvAndUpdateAtOnce));
    const QString video = videos.filePath(QStringLiteral("[Grp] Starlight Courier - 27 [720p].mkv"));
    ASSERT_TRUE(makeTestVideo(video));

    ProgramRunner program(data.path(), runtime.path(), config.path());
    // The relation rules are served by the local service; waiting for both "rules fetched" and
    // "anime list ready" before mpv starts keeps playback from racing the rule and list downloads.
    program.setEnvironment(QStringLiteral("KESTREL_RELATIONS_URL"),
                           svc.baseUrl().toString() + QStringLiteral("/anime-relations.txt"));
    program.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("rules fetched"), 60000)) << program.log().toStdString();
    ASSERT_TRUE(program.waitForLog(QStringLiteral("anime list ready"), 60000)) << program.log().toStdString();

    QProcess mpv;
    ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));
    // Success is the service recording a 200 answer on the sequel's list-status path. mpv is
    // killed whether or not that came, and before the assertion, so no player outlives a failed
    // wait.
    const bool sent = waitUntil(
        [&] {
            for (const QJsonObject &r : svc.requests())
                if (r.value("path").toString() == QLatin1String("/v2/anime/54004/my_list_status")
                    && r.value("status").toInt() == 200)
                    return true;
            return false;
        },
        60000);
    mpv.kill();
    mpv.waitForFinished();
    ASSERT_TRUE(sent) << program.log().toStdString();
    // Episode 27 is one past the 26 the sample gives the first series, so 27 - 26 = 1 lands on the
    // sequel's first episode, as the log line checked below spells out.
    EXPECT_EQ(svc.animeListStatus(54004)->value("num_episodes_watched").toInt(), 1);
    EXPECT_EQ(svc.animeListStatus(1217)->value("num_episodes_watched").toInt(), 19);
    EXPECT_TRUE(program.log().contains(QStringLiteral("continuous numbering: 1217 27 -> 54004 1")))
        << program.log().toStdString();
    // SIGTERM asks the program to quit, and waitForExit bounds that at 60 seconds.
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForExit(60000));
}
