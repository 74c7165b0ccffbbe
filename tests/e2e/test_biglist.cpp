// The real program with a list of 50,000 entries made by the local list
// service: after the login the main window shows the whole list, page by
// page, a file that mpv plays is still recognised among all of them and its
// episode reaches the list; the next start shows the same list from the
// cache before any download.
#include "LocalListService.h"
#include "core/Settings.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/HttpFetch.h"
#include "support/Players.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

constexpr int kEntries = 50000;
constexpr int kCartographer = 14301; // on the sample list: watching, 4 of 25 watched

// Entries of the user's anime list with that service status.
int listedWith(localservice::LocalListService &svc, const char *status)
{
    int n = 0;
    for (const QJsonObject &st : svc.state().list(localservice::Kind::Anime, svc.userName()))
        n += st.value(QLatin1String("status")).toString() == QLatin1String(status);
    return n;
}

} // namespace

TEST(BigListE2E, FiftyThousandEntriesShownRecognisedAndUpdated)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    QNetworkAccessManager nam;
    const HttpReply filled = httpFetch(nam, "POST", QUrl(svc.baseUrl().toString() + QStringLiteral("/_admin/fill")),
                                       QJsonDocument(QJsonObject{{"kind", "anime"}, {"count", kEntries}}).toJson(),
                                       {{"Content-Type", "application/json"}});
    ASSERT_EQ(filled.status, 200) << filled.body.toStdString();
    ASSERT_EQ(filled.json().value("count").toInt(), kEntries);
    const int watching = listedWith(svc, "watching");
    ASSERT_GT(watching, kEntries / 6);

    QTemporaryDir data, runtime, config, videoDir;
    const QString video = videoDir.filePath(QStringLiteral("[Group] The Quiet Cartographer - 05 [720p].mkv"));
    ASSERT_TRUE(makeTestVideo(video));
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), ProgramRunner::watchMpvAndUpdateAtOnce));
    const QString rows = QStringLiteral("rows %1").arg(watching);
    {
        ProgramRunner program(data.path(), runtime.path(), config.path());
        program.startDemo(svc.baseUrl().toString());
        ASSERT_TRUE(program.waitForLog(QStringLiteral("logged in as \"demo\""), 60000)) << program.log();
        // Every entry is on the list, the watching ones on the first page.
        ASSERT_TRUE(program.waitForLog(QStringLiteral("anime list ready: %1 items shown").arg(kEntries), 240000))
            << program.log();
        ASSERT_TRUE(program.waitForLog(QStringLiteral("rendered Alist Parsed Event page 0 ") + rows, 60000))
            << program.log();
        EXPECT_FALSE(visibleWindows(program.pid(), QStringLiteral("[User: demo]")).isEmpty());

        QProcess mpv;
        ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));
        const bool updated = program.waitForLog(QStringLiteral("The Quiet Cartographer: updated (Episode: 5)"), 120000);
        mpv.kill();
        mpv.waitForFinished();
        ASSERT_TRUE(updated) << program.log();
        EXPECT_EQ(svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt(), 5);
        program.signal(SIGTERM);
        ASSERT_TRUE(program.waitForExit(120000)) << program.log();
        EXPECT_EQ(program.exitCode(), 0) << program.log();
    }
    EXPECT_EQ(ProgramRunner::cachedAnime(data.path(), QStringLiteral("demo")), kEntries);

    // The next start draws the list from the cache, before the login's download.
    svc.faults().delayMs = 5000;
    const int downloads = ProgramRunner::animeListDownloads(svc);
    ProgramRunner again(data.path(), runtime.path(), config.path());
    again.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(again.waitForLog(QStringLiteral("rendered Alist Parsed Event page 0 ") + rows, 120000)) << again.log();
    EXPECT_EQ(ProgramRunner::animeListDownloads(svc), downloads);
    again.signal(SIGTERM);
    ASSERT_TRUE(again.waitForExit(120000)) << again.log();
}
