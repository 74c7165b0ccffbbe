// The real program with a list of 50,000 entries made by the local list
// service: after the login the main window shows the whole list, the
// watching ones on its first page; a file that mpv plays is still recognised
// among all of them and its episode reaches the list; the next start shows
// the list from the cache before any download. The service runs as its own
// program, so that making and serving the list is not slowed by this
// process's allocation tracing.
#include "LocalListService.h"
#include "core/Settings.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/HttpFetch.h"
#include "support/Players.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

constexpr int kEntries = 50000;
const QString kStatusPath = QStringLiteral("/v2/anime/14301/my_list_status"); // The Quiet Cartographer

// kestrel-local-service with the sample, in a process of its own.
class ServiceProgram {
public:
    ServiceProgram()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(KESTREL_BIN_DIR "/kestrel-local-service"), {"--sample", "--port", "0"});
        if (waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 30000))
            m_url = QString::fromUtf8(m_process.readLine().trimmed());
    }
    ~ServiceProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    const QString &url() const { return m_url; }
    HttpReply admin(const QByteArray &verb, const char *path, const QJsonObject &body = {})
    {
        return httpFetch(m_nam, verb, QUrl(m_url + QLatin1String(path)),
                         body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(),
                         {{"Content-Type", "application/json"}});
    }
    // The requests the service logged whose path is path.
    QList<QJsonObject> requestsTo(const QString &path)
    {
        QList<QJsonObject> out;
        for (const QJsonValue &v : QJsonDocument::fromJson(admin("GET", "/_admin/requests").body).array())
            if (v.toObject().value("path").toString() == path)
                out.append(v.toObject());
        return out;
    }

private:
    QProcess m_process;
    QString m_url;
    QNetworkAccessManager m_nam;
};

// The entries of the first page (watching, and re-watching) of the sample
// user's list grown to count: the service's generated entries are watching
// every fifth one.
int watchingAfterFill(int count)
{
    localservice::LocalListService sample;
    sample.loadSample();
    const auto &list = sample.state().list(localservice::Kind::Anime, sample.userName());
    int watching = 0;
    for (const QJsonObject &st : list)
        watching += st.value(QLatin1String("status")).toString() == QLatin1String("watching")
            || st.value(QLatin1String("is_rewatching")).toBool();
    return watching + (count - int(list.size())) / 5;
}

} // namespace

TEST(BigListE2E, FiftyThousandEntriesShownRecognisedAndUpdated)
{
    ensureCoreApp();
    ServiceProgram svc;
    ASSERT_FALSE(svc.url().isEmpty());
    const HttpReply filled = svc.admin("POST", "/_admin/fill", {{"kind", "anime"}, {"count", kEntries}});
    ASSERT_EQ(filled.status, 200) << filled.body.toStdString();
    ASSERT_EQ(filled.json().value("count").toInt(), kEntries);
    const QString firstPage =
        QStringLiteral("rendered Alist Parsed Event page 0 rows %1").arg(watchingAfterFill(kEntries));

    QTemporaryDir data, runtime, config, videoDir;
    const QString video = videoDir.filePath(QStringLiteral("[Group] The Quiet Cartographer - 05 [720p].mkv"));
    ASSERT_TRUE(makeTestVideo(video));
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), ProgramRunner::watchMpvAndUpdateAtOnce));
    {
        ProgramRunner program(data.path(), runtime.path(), config.path());
        program.startDemo(svc.url());
        ASSERT_TRUE(program.waitForLog(QStringLiteral("logged in as \"demo\""), 60000)) << program.log();
        // Every entry is on the list, the watching ones on the first page.
        ASSERT_TRUE(program.waitForLog(QStringLiteral("anime list ready: %1 items shown").arg(kEntries), 120000))
            << program.log();
        ASSERT_TRUE(program.waitForLog(firstPage, 60000)) << program.log();
        EXPECT_FALSE(visibleWindows(program.pid(), QStringLiteral("[User: demo]")).isEmpty());

        QProcess mpv;
        ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));
        const bool updated = program.waitForLog(QStringLiteral("The Quiet Cartographer: updated (Episode: 5)"), 60000);
        mpv.kill();
        mpv.waitForFinished();
        ASSERT_TRUE(updated) << program.log();
        QList<QJsonObject> patches;
        for (const QJsonObject &r : svc.requestsTo(kStatusPath))
            if (r.value("method").toString() == QLatin1String("PATCH"))
                patches.append(r);
        ASSERT_EQ(patches.size(), 1);
        EXPECT_EQ(patches.first().value("status").toInt(), 200);
        EXPECT_EQ(patches.first().value("form").toObject(), (QJsonObject{{"num_watched_episodes", "5"}}));
        program.signal(SIGTERM);
        ASSERT_TRUE(program.waitForExit(60000)) << program.log();
        EXPECT_EQ(program.exitCode(), 0) << program.log();
    }
    EXPECT_EQ(ProgramRunner::cachedAnime(data.path(), QStringLiteral("demo")), kEntries);

    // The next start draws the list from the cache while the service is slow
    // to answer, before the login's download.
    const qsizetype downloads = svc.requestsTo(QStringLiteral("/v2/users/@me/animelist")).size();
    ASSERT_EQ(svc.admin("POST", "/_admin/faults", {{"delay_ms", 5000}}).status, 200);
    ProgramRunner again(data.path(), runtime.path(), config.path());
    again.startDemo(svc.url());
    ASSERT_TRUE(again.waitForLog(firstPage, 60000)) << again.log();
    EXPECT_EQ(svc.requestsTo(QStringLiteral("/v2/users/@me/animelist")).size(), downloads);
    again.signal(SIGTERM);
    ASSERT_TRUE(again.waitForExit(60000)) << again.log();
}
