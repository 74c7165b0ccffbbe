// kestrel --match end to end: a real mpv plays a release whose season only
// the release reading reads, the running program updates the list, and
// --match on the list it cached gives the same entry and episode.
#include "LocalListService.h"
#include "core/Settings.h"
#include "platform/FileUtil.h"
#include "support/EventWait.h"
#include "support/Players.h"
#include "support/ProgramRunner.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

// The program's own update to the service is the reference here. --match, run later on the profile
// alone, must name the same entry and the same episode the service took, and must leave the cached
// list file byte for byte as it was.
TEST(MatchCommand, AnswersWhatTheRunningProgramSendsForAPlayedFile)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    // The sample: Signal Lost (20940, 13 episodes) is watched up to 5.
    ASSERT_EQ(svc.animeListStatus(20940)->value("num_episodes_watched").toInt(), 5);

    QTemporaryDir data, runtime, config, videos;
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), ProgramRunner::watchMpvAndUpdateAtOnce));
    // S01E06 is one past the 5 the sample has watched, so an update the service takes moves the
    // count from 5 to 6.
    const QString name = QStringLiteral("Signal.Lost.S01E06.1080p.WEB.x264-GRP.mkv");
    const QString video = videos.filePath(name);
    ASSERT_TRUE(makeTestVideo(video));

    ProgramRunner program(data.path(), runtime.path(), config.path());
    // The program's relations download goes to a path on the local service.
    program.setEnvironment(QStringLiteral("KESTREL_RELATIONS_URL"),
                           svc.baseUrl().toString() + QStringLiteral("/anime-relations.txt"));
    program.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("anime list ready"), 60000)) << program.log().toStdString();

    QProcess mpv;
    ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));
    // Only a 200 answer on this anime's status path counts; a request the service refused would
    // not end the wait.
    const bool sent = waitUntil(
        [&] {
            for (const QJsonObject &r : svc.requests())
                if (r.value("path").toString() == QLatin1String("/v2/anime/20940/my_list_status")
                    && r.value("status").toInt() == 200)
                    return true;
            return false;
        },
        60000);
    // The player ends before the assert, so a timeout does not leave it running.
    mpv.kill();
    mpv.waitForFinished();
    ASSERT_TRUE(sent) << program.log().toStdString();
    const int watched = svc.animeListStatus(20940)->value("num_episodes_watched").toInt();
    EXPECT_EQ(watched, 6);
    // At its end the program keeps the list in the profile.
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(60000));
    const QString cache = data.filePath(QStringLiteral("Users/demo/alist4.xml"));
    ASSERT_TRUE(QFileInfo::exists(cache));
    // These bytes are the cache as the program left it; the read after --match must equal them.
    QByteArray before;
    ASSERT_TRUE(platform::readFile(cache, &before));

    QProcess match;
    // --match gets only the file name, not its path, and the same data folder and profile.
    match.start(programPath(),
                {QStringLiteral("--data-dir"), data.path(), QStringLiteral("--profile"), QStringLiteral("demo"),
                 QStringLiteral("--match"), name});
    ASSERT_TRUE(match.waitForFinished(30000));
    ASSERT_EQ(match.exitCode(), 0) << match.readAllStandardError().constData();
    // Standard output is read as one JSON object.
    const QJsonObject o = QJsonDocument::fromJson(match.readAllStandardOutput()).object();
    EXPECT_EQ(o.value("Name").toString(), name);
    EXPECT_EQ(o.value("Id").toInt(), 20940);
    EXPECT_EQ(o.value("Title").toString(), u"Signal Lost");
    // This is compared with the count the service holds, not a literal, so both paths must agree
    // on the episode.
    EXPECT_EQ(o.value("Episode").toInt(), watched);
    EXPECT_EQ(o.value("Reading").toString(), u"release");
    QByteArray after;
    ASSERT_TRUE(platform::readFile(cache, &after));
    EXPECT_EQ(after, before);
}
