// The road of one played episode: the real program, logged in to the local
// list service, recognises a file that a real mpv plays and writes the
// watched episode to the list, at once, after a countdown, when the player
// closes, or after a restart when the service failed or the program ended
// meanwhile.
#include "LocalListService.h"
#include "core/Settings.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/Players.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

constexpr int kCartographer = 14301; // watching, 4 of 25 watched, score 7, started 2024-02-23
const QString kTitle = QStringLiteral("The Quiet Cartographer");
const QString kStatusPath = QStringLiteral("/v2/anime/14301/my_list_status");

enum class Mode { Direct, Scheduled, Smart };

class ListUpdate : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ensureCoreApp();
        ASSERT_TRUE(videoDir.isValid());
        video = videoDir.filePath(QStringLiteral("[Group] The Quiet Cartographer - 05 [720p].mkv"));
        ASSERT_TRUE(makeTestVideo(video));
    }

    void SetUp() override
    {
        svc.loadSample();
        ASSERT_TRUE(svc.start());
    }
    void TearDown() override
    {
        stopPlayer();
        if (program) {
            program->signal(SIGTERM);
            program->waitForExit();
        }
    }

    // A profile that logs in at start, with the update mode and mpv.
    void makeProfile(Mode mode)
    {
        ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), [mode](TSettings &settings) {
            settings.PlgOpt_MALUpdates_NeverUpdate = false;
            settings.PlgOpt_MALUpdates_DirectUpdate = mode == Mode::Direct;
            settings.PlgOpt_MALUpdates_ScheduledUpdate = mode == Mode::Scheduled;
            settings.PlgOpt_MALUpdates_SmartUpdate = mode == Mode::Smart;
            settings.PlgOpt_MALUpdates_TrackBarUpdateDelay = 1;
            settings.PlgRecognitionPlayers = {QStringLiteral("24# MPV")};
        }));
    }

    // Starts the program and waits until its list is there.
    void startProgram()
    {
        program = std::make_unique<ProgramRunner>(data.path(), runtime.path(), config.path());
        program->startDemo(svc.baseUrl().toString());
        ASSERT_TRUE(program->waitForLog(QStringLiteral("logged in as \"demo\""), 60000))
            << program->log().toStdString();
        ASSERT_TRUE(program->waitForLog(QStringLiteral("anime list ready"), 60000)) << program->log().toStdString();
    }
    void stopProgram()
    {
        program->signal(SIGTERM);
        ASSERT_TRUE(program->waitForExit(60000)) << program->log().toStdString();
        EXPECT_EQ(program->exitCode(), 0) << program->log().toStdString();
        program.reset();
    }
    void startPlayer() { ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video)); }
    void stopPlayer()
    {
        if (mpv.state() != QProcess::NotRunning) {
            mpv.kill();
            mpv.waitForFinished();
        }
    }

    // The list status changes of the anime that the service logged, and those it took.
    QList<QJsonObject> patches(bool takenOnly = false) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : svc.requests())
            if (r.value("path").toString() == kStatusPath && r.value("method").toString() == QLatin1String("PATCH")
                && (!takenOnly || r.value("status").toInt() == 200))
                out.append(r);
        return out;
    }
    bool waitForPatch(int timeoutMs) const
    {
        return waitUntil([&] { return !patches(true).isEmpty(); }, timeoutMs);
    }

    // The service's state is what one watched episode 5 makes of the sample's.
    void expectEpisodeFiveOnTheService() const
    {
        const QList<QJsonObject> taken = patches(true);
        ASSERT_EQ(taken.size(), 1);
        // Only the episode goes; the service keeps the rest.
        EXPECT_EQ(taken.first().value("form").toObject(), (QJsonObject{{"num_watched_episodes", "5"}}));
        const QJsonObject st = *svc.animeListStatus(kCartographer);
        EXPECT_EQ(st.value("num_episodes_watched").toInt(), 5);
        EXPECT_EQ(st.value("status").toString(), QStringLiteral("watching"));
        EXPECT_EQ(st.value("start_date").toString(), QStringLiteral("2024-02-23"));
        EXPECT_EQ(st.value("finish_date").toString(), QString());
        EXPECT_EQ(st.value("score").toInt(), 7);
    }

    // The cache the program leaves keeps the episode.
    void expectEpisodeFiveInTheCache() const
    {
        QFile cache(data.filePath(QStringLiteral("Users/demo/alist4.xml")));
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(cache.readAll());
        const qsizetype at = xml.indexOf(QStringLiteral("<series_animedb_id>14301</series_animedb_id>"));
        ASSERT_GE(at, 0);
        const qsizetype end = xml.indexOf(QStringLiteral("</anime>"), at);
        EXPECT_TRUE(xml.mid(at, end - at).contains(QStringLiteral("<my_watched_episodes>5</my_watched_episodes>")));
    }

    QJsonArray queuedUpdates() const
    {
        QFile f(data.filePath(QStringLiteral("Users/demo/UpdateQueue.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object().value("updates").toArray();
    }

    // The queue file holds episode 5 of the anime, alone.
    void expectEpisodeFiveQueued() const
    {
        const QJsonArray queued = queuedUpdates();
        ASSERT_EQ(queued.size(), 1) << QJsonDocument(queued).toJson().toStdString();
        EXPECT_EQ(queued.first().toObject().value("id").toInt(), kCartographer);
        EXPECT_EQ(queued.first().toObject().value("fields").toObject().value("Episode").toString(),
                  QStringLiteral("5"));
    }
    // The next run sends what waited, and the queue is empty after.
    void restartAndExpectTheQueueSent()
    {
        startProgram();
        ASSERT_TRUE(waitForPatch(60000)) << program->log().toStdString();
        ASSERT_TRUE(program->waitForLog(kTitle + QStringLiteral(": updated (Episode: 5)")))
            << program->log().toStdString();
        stopProgram();
        expectEpisodeFiveOnTheService();
        EXPECT_TRUE(queuedUpdates().isEmpty());
    }

    static QTemporaryDir videoDir;
    static QString video;
    localservice::LocalListService svc;
    QTemporaryDir data, runtime, config;
    std::unique_ptr<ProgramRunner> program;
    QProcess mpv;
};

QTemporaryDir ListUpdate::videoDir;
QString ListUpdate::video;

} // namespace

TEST_F(ListUpdate, AtOnceTheEpisodeReachesTheList)
{
    makeProfile(Mode::Direct);
    startProgram();
    startPlayer();
    ASSERT_TRUE(waitForPatch(60000)) << program->log().toStdString();
    ASSERT_TRUE(program->waitForLog(kTitle + QStringLiteral(": updated (Episode: 5)"))) << program->log().toStdString();
    stopPlayer();
    stopProgram();
    expectEpisodeFiveOnTheService();
    EXPECT_EQ(patches().size(), 1);
    expectEpisodeFiveInTheCache();
}

TEST_F(ListUpdate, TheCountdownSendsIt)
{
    makeProfile(Mode::Scheduled);
    startProgram();
    startPlayer();
    ASSERT_TRUE(program->waitForLog(QStringLiteral("Updating ") + kTitle + QStringLiteral(" #5 in 1 minute"), 60000))
        << program->log().toStdString();
    EXPECT_TRUE(patches().isEmpty());
    ASSERT_TRUE(waitForPatch(120000)) << program->log().toStdString();
    stopPlayer();
    stopProgram();
    expectEpisodeFiveOnTheService();
}

TEST_F(ListUpdate, ClosingThePlayerSendsItInSmartMode)
{
    makeProfile(Mode::Smart);
    startProgram();
    startPlayer();
    ASSERT_TRUE(program->waitForLog(
        QStringLiteral("Updating ") + kTitle + QStringLiteral(" #5 in: Auto (player closed)"), 60000))
        << program->log().toStdString();
    EXPECT_TRUE(patches().isEmpty());
    stopPlayer();
    ASSERT_TRUE(waitForPatch(60000)) << program->log().toStdString();
    stopProgram();
    expectEpisodeFiveOnTheService();
}

TEST_F(ListUpdate, AFailedUpdateWaitsAndSurvivesARestart)
{
    makeProfile(Mode::Direct);
    svc.faults().failNext(-1, 500, QStringLiteral("/v2/anime/"));
    startProgram();
    startPlayer();
    ASSERT_TRUE(program->waitForLog(kTitle + QStringLiteral(": update FAILED !!"), 60000))
        << program->log().toStdString();
    stopPlayer();
    stopProgram();
    EXPECT_TRUE(patches(true).isEmpty());
    expectEpisodeFiveQueued();
    ASSERT_FALSE(HasFatalFailure());

    // The service answers again; the next run sends what waited.
    svc.faults().clear();
    restartAndExpectTheQueueSent();
    expectEpisodeFiveInTheCache();
}

TEST_F(ListUpdate, PendingUpdatesSurviveTheEndOfTheProgram)
{
    const struct {
        Mode mode;
        const char *pending;
    } cases[] = {{Mode::Smart, " #5 in: Auto (player closed)"}, {Mode::Scheduled, " #5 in 1 minute"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pending);
        svc.loadSample();
        svc.clearRequests();
        QTemporaryDir fresh;
        data.swap(fresh);
        makeProfile(c.mode);
        startProgram();
        startPlayer();
        ASSERT_TRUE(program->waitForLog(QStringLiteral("Updating ") + kTitle + QLatin1String(c.pending), 60000))
            << program->log().toStdString();
        // The session ends while the player still plays.
        stopProgram();
        stopPlayer();
        EXPECT_TRUE(patches().isEmpty());
        expectEpisodeFiveQueued();
        ASSERT_FALSE(HasFatalFailure());
        // The next run sends it once logged in.
        restartAndExpectTheQueueSent();
        ASSERT_FALSE(HasFatalFailure());
    }
}

// A modal box is open when the session ends: the box closes, the pending
// update goes to the queue and the program ends.
TEST_F(ListUpdate, SigtermWithABoxOpenQueuesThePendingUpdate)
{
    makeProfile(Mode::Scheduled);
    startProgram();
    startPlayer();
    ASSERT_TRUE(program->waitForLog(QStringLiteral("Updating ") + kTitle + QStringLiteral(" #5 in 1 minute"), 60000))
        << program->log().toStdString();
    QString main;
    ASSERT_TRUE(waitUntil(
        [&] {
            main = visibleWindows(program->pid(), QStringLiteral("Kestrel v")).value(0);
            return !main.isEmpty();
        },
        30000));
    // The main menu's "Waiting list updates..." (third from the end, above the
    // search and "Exit") opens a modal dialog.
    const qsizetype before = visibleWindows(program->pid(), QString()).size();
    bool opened = false;
    waitUntil(
        [&] {
            if (opened)
                return true;
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main}, 3000);
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("45"),
                     QStringLiteral("16"), QStringLiteral("click"), QStringLiteral("1")});
            waitUntil([] { return false; }, 800);
            xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                     QStringLiteral("Return")});
            opened = waitUntil([&] { return visibleWindows(program->pid(), QString()).size() > before; }, 5000);
            return opened;
        },
        30000);
    ASSERT_TRUE(opened) << program->log().toStdString();
    waitUntil([] { return false; }, 500);
    screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-box-at-sigterm.png"));

    program->signal(SIGTERM);
    ASSERT_TRUE(program->waitForExit(15000)) << "the box held the program: " << program->log().toStdString();
    EXPECT_EQ(program->exitCode(), 0) << program->log().toStdString();
    EXPECT_TRUE(program->log().contains(QStringLiteral("session ending"))) << program->log().toStdString();
    EXPECT_TRUE(program->log().contains(QStringLiteral("settings saved: "))) << program->log().toStdString();
    program.reset();
    stopPlayer();
    EXPECT_TRUE(patches().isEmpty());
    expectEpisodeFiveQueued();
}
