// The update engine with the real plugin engine, the anime list plugin
// loaded from the local list service, and a now-playing stand-in: the
// modes, the countdown, the episode, score and status rules with their
// events, and the queue that keeps what the service did not take.
#include <ctime>
#include "core/AppState.h"
#include "service/OnlineModule.h"
#include "support/ScriptedDialogs.h"
#include "support/UpdateEngineRig.h"

#include <QJsonArray>

using namespace kestrel;
using namespace kestrel::test;
using kestrel::localservice::Kind;

namespace {

// ---- the episode rules, at once

TEST_F(UpdateEngine, EpisodeRulesSendTheirEventsInOrder)
{
    // d[0] is the text the start- and finish-date events carry in the table below.
    const QStringList d = todayParts();
    // Each case starts the engine anew; a watchedBefore below 0 keeps the sample's count,
    // otherwise it is written into the service item before start() so the downloaded list has it.
    const struct Case {
        const char *name;
        int id;
        int watchedBefore; // -1: as in the sample
        int ep;
        QList<Ev> after6038; // the events after the update request
        const char *status;
        int watched;
        // A literal date, empty, or "today", which the date lambda below turns into today().
        const char *startDate;
        const char *finishDate;
    } cases[] = {
        {"watching",
         kCartographer,
         -1,
         5,
         {{6032, kCartographer, 5, "The Quiet Cartographer", "Plug MalUpdates Ep Updated"}},
         "watching",
         5,
         "2024-02-23",
         ""},
        {"first episode: watching and start date",
         kSnowfield,
         -1,
         1,
         {{6032, kSnowfield, 1, "Snowfield Dispatch", "Plug MalUpdates Ep Updated"},
          {6035, kSnowfield, 0, d[0], "Plug MalUpdates SDate Updated"},
          {6034, kSnowfield, 1, "Snowfield Dispatch", "Plug MalUpdates Status Updated WT"}},
         "watching",
         1,
         "today",
         ""},
        {"last episode with a score: completed and finish date",
         kIronMeadow,
         12,
         13,
         {{6032, kIronMeadow, 13, "Iron Meadow", "Plug MalUpdates Ep Updated"},
          {6036, kIronMeadow, 0, d[0], "Plug MalUpdates EDate Updated"},
          {6034, kIronMeadow, 2, "Iron Meadow", "Plug MalUpdates Status Updated CP"}},
         "completed",
         13,
         "2024-07-23",
         "today"},
        {"last episode without a score: the score notice, finish date, still watching",
         kPaperMoon,
         -1,
         26,
         {{17026, 1, 0, "Score pending for Paper Moon Radio", "Plug MalUpdates Tray please set score"},
          {6032, kPaperMoon, 26, "Paper Moon Radio", "Plug MalUpdates Ep Updated"},
          {6036, kPaperMoon, 0, d[0], "Plug MalUpdates EDate Updated"}},
         "watching",
         26,
         "2024-09-21",
         "today"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For Iron Meadow the count goes from 12 to 13, so the played episode is the last one.
        if (c.watchedBefore >= 0)
            serviceItem(c.id).insert("num_episodes_watched", c.watchedBefore);
        start();
        // Read from the list after start(), since the expected texts are built from the list's
        // title.
        const QString title = list()->AnimeInfobyID_series_title(c.id);
        play(c.id, c.ep);
        // Every sent update begins with the status-window event and the update-request event
        // carrying the list's my_id; the case's own events follow in order.
        QList<Ev> expected{{17025, 0, 0, QStringLiteral("Updating %1 #%2").arg(title).arg(c.ep),
                            "Plug MalUpdates Req Status Window Scheduler"},
                           {6038, c.id, list()->AnimeInfobyID_my_id(c.id), title, "Plug MalUpdates Req Update Ep"}};
        expected += c.after6038;
        EXPECT_EQ(engineEvents(), expected);
        // One PATCH per played episode, even when status and dates change too: all fields travel
        // in one request.
        ASSERT_EQ(patches().size(), 1);
        const QJsonObject st = *svc.animeListStatus(c.id);
        EXPECT_EQ(st.value("status").toString(), QLatin1String(c.status));
        EXPECT_EQ(st.value("num_episodes_watched").toInt(), c.watched);
        // Maps the "today" marker to the local date; other texts are used as they are.
        auto date = [](const char *x) {
            return QLatin1String(x) == QLatin1String("today") ? today() : QString::fromLatin1(x);
        };
        EXPECT_EQ(st.value("start_date").toString(), date(c.startDate));
        EXPECT_EQ(st.value("finish_date").toString(), date(c.finishDate));
        // The list item follows the confirmations.
        EXPECT_EQ(list()->AnimeInfobyID_my_watched_episodes(c.id), c.watched);
        // The last status line names the episode that was confirmed.
        EXPECT_EQ(statusLines.last(), title + QStringLiteral(": updated (Episode: %1)").arg(c.ep));
        // A confirmed update leaves nothing waiting in the queue.
        EXPECT_TRUE(updates()->QueuedUpdates().isEmpty());
        // Stopped so the next case can start() the engine again.
        stop();
    }
}

TEST_F(UpdateEngine, EpisodesThatAreNotSent)
{
    // Each case plays one episode against Cartographer at 4 watched; sent says whether a PATCH and
    // any engine event must follow.
    const struct Case {
        const char *name;
        int ep;
        bool raw;
        bool checkRange;
        bool disableRaws;
        bool sent;
    } cases[] = {
        {"already watched", 4, false, true, true, false},
        {"beyond the episode count", 26, false, false, true, false},
        {"not the next one, range checked", 7, false, true, true, false},
        {"not the next one, range not checked", 7, false, false, true, true},
        {"raw, raws disabled", 5, true, true, true, false},
        {"raw, raws allowed", 5, true, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both options are set per case, so a case never inherits the previous one's settings.
        settings->PlgOpt_MALUpdates_CheckEpisodeRange = c.checkRange;
        settings->PlgOpt_MALUpdates_DisableRaws = c.disableRaws;
        // Reset on each pass: episode 5 is the next one, 4 is already watched, and 7 skips two.
        serviceItem(kCartographer).insert("num_episodes_watched", 4);
        start();
        play(kCartographer, c.ep, c.raw);
        // An episode that is not sent yields neither a PATCH nor any engine event.
        EXPECT_EQ(patches().size(), c.sent ? 1 : 0);
        EXPECT_EQ(engineEvents().isEmpty(), !c.sent);
        stop();
    }
    // With NeverUpdate on, even the plain next episode, 5, is not sent.
    settings->PlgOpt_MALUpdates_NeverUpdate = true;
    start();
    play(kCartographer, 5);
    EXPECT_TRUE(patches().isEmpty());
}

// ---- score and status requests

TEST_F(UpdateEngine, StatusAndScoreRequests)
{
    const QStringList d = todayParts();
    start();
    // Re-watching a completed series: episodes back to 0, status kept.
    engine.SendEvent(ev::UpdateStatusRequest, kNeonDrift, 0, 9, QStringLiteral("Neon Drift: Second Lap"), {}, {},
                     "test");
    // With the value 9 on a completed series the service keeps completed, the episodes go back to
    // 0 and is_rewatching is set, reported as a status event and then an episode event.
    EXPECT_EQ(engineEvents(),
              (QList<Ev>{{6034, kNeonDrift, 9, "Neon Drift: Second Lap", "Plug MalUpdates Status Updated Status"},
                         {6032, kNeonDrift, 0, "Neon Drift: Second Lap", "Plug MalUpdates Ep Updated EPC 3"}}));
    QJsonObject st = *svc.animeListStatus(kNeonDrift);
    EXPECT_EQ(st.value("status").toString(), QLatin1String("completed"));
    EXPECT_EQ(st.value("num_episodes_watched").toInt(), 0);
    EXPECT_TRUE(st.value("is_rewatching").toBool());
    // The request form sends values as strings, so the flag goes as the text "true".
    EXPECT_EQ(patches().first().value("form").toObject().value("is_rewatching").toString(), QLatin1String("true"));

    // Completing without a score only shows the notice.
    sent.clear();
    svc.clearRequests();
    // Paper Moon has no score, so the completing status only raises the score notice and no PATCH
    // is sent.
    engine.SendEvent(ev::UpdateStatusRequest, kPaperMoon, 0, 2, QStringLiteral("Paper Moon Radio"), {}, {}, "test");
    EXPECT_EQ(
        engineEvents(),
        (QList<Ev>{{17026, 1, 0, "Score pending for Paper Moon Radio", "Plug MalUpdates Tray please set score"}}));
    EXPECT_TRUE(patches().isEmpty());

    // A score for a series whose episodes are all watched completes it.
    sent.clear();
    // Episode 26 is sent first, so every episode is watched when the score arrives.
    engine.SendEvent(ev::UpdateEpisodeRequest, kPaperMoon, 0, 26, QStringLiteral("Paper Moon Radio"), {}, {}, "test");
    sent.clear();
    engine.SendEvent(ev::UpdateScoreRequest, kPaperMoon, 0, 8, QStringLiteral("Paper Moon Radio"), {}, {}, "test");
    // The score completes the series within one request: score, then finish date, then status, in
    // that order.
    EXPECT_EQ(engineEvents(),
              (QList<Ev>{{6033, kPaperMoon, 8, "Paper Moon Radio", "Plug MalUpdates Score Updated"},
                         {6036, kPaperMoon, 0, d[0], "Plug MalUpdates EDate Updated 2"},
                         {6034, kPaperMoon, 2, "Paper Moon Radio", "Plug MalUpdates Status Updated CP 2"}}));
    st = *svc.animeListStatus(kPaperMoon);
    EXPECT_EQ(st.value("status").toString(), QLatin1String("completed"));
    EXPECT_EQ(st.value("score").toInt(), 8);
    // The list keeps the status as the number 2 where the service says completed.
    EXPECT_EQ(list()->AnimeInfobyID_my_status(kPaperMoon), 2);

    // Tags reach the service, the rest stays.
    svc.clearRequests();
    engine.SendEvent(ev::UpdateTagsRequest, kPaperMoon, 0, 0, QStringLiteral("x"), {}, {}, "test");
    EXPECT_EQ(patches().size(), 1);
    st = *svc.animeListStatus(kPaperMoon);
    EXPECT_EQ(st.value("tags").toArray(), QJsonArray{"x"});
    // The tag request leaves the score set before at 8.
    EXPECT_EQ(st.value("score").toInt(), 8);
}

TEST_F(UpdateEngine, AddAndDelete)
{
    start();
    engine.SendEvent(ev::AddAnimeRequest, 1217, 6, 26, QStringLiteral("x"), QStringLiteral("TV"), {}, "test");
    // 1217 is on the list already; an id of the catalogue that is not:
    const QList<Ev> added = engineEvents();
    ASSERT_FALSE(added.isEmpty());
    // Only the first event is checked; the list refresh that follows raises its own event later.
    EXPECT_EQ(added.first(), (Ev{6026, 1217, 6, "x", "Plug MalUpdates Anime Added"}));
    list()->WaitForRefresh(); // the list is downloaded again; its event comes on its own turn
    sent.clear();
    // The request passes no title; the deleted event takes the title from the list.
    engine.SendEvent(ev::DeleteAnimeRequest, kCartographer, 0, 0, {}, {}, {}, "test");
    EXPECT_EQ(engineEvents().first(),
              (Ev{6028, kCartographer, 0, "The Quiet Cartographer", "plug mal updates anime deleted"}));
    // The entry leaves both the service and the client's list.
    EXPECT_FALSE(svc.animeListStatus(kCartographer).has_value());
    EXPECT_FALSE(list()->IsADBidValid(kCartographer));
    list()->WaitForRefresh();
    // A second delete fails: the notice.
    sent.clear();
    // The id is no longer on the service, so this delete fails and raises the tray notice.
    engine.SendEvent(ev::DeleteAnimeRequest, kCartographer, 0, 0, {}, {}, {}, "test");
    ASSERT_FALSE(engineEvents().isEmpty());
    EXPECT_EQ(engineEvents().first(),
              (Ev{17026, 1, 0, "Anime delete call failed", "Plug MalUpdates Tray anime delete failed"}));
}

// ---- the countdown

TEST_F(UpdateEngine, ScheduledUpdateIsSentWhenTheCountdownEnds)
{
    setMode(Scheduled);
    // A five-minute delay, that is 300 one-second ticks of the countdown.
    settings->PlgOpt_MALUpdates_TrackBarUpdateDelay = 5;
    start();
    play(kCartographer, 5);
    const QString title = QStringLiteral("The Quiet Cartographer");
    EXPECT_EQ(engineEvents(),
              (QList<Ev>{{17025, 0, 0, "Updating " + title + " #5 in 5 minutes",
                          "Plug MalUpdates Req Status Window Scheduler 2"},
                         {6045, kCartographer, 5, title, "Plug MalUpdates Update Scheduled"}}));
    // Right after scheduling: pending, flagged in now-playing, the timer running and the bar at 0.
    EXPECT_TRUE(updates()->UpdatePending());
    EXPECT_TRUE(nowPlaying()->NowPlaySet.ScheduledUpdate);
    EXPECT_TRUE(updates()->TimerUpdateProgress->isActive());
    EXPECT_EQ(bar, 0);
    // 297 ticks bring Counter from 300 down to 3, and the bar shows 3 * 100 / 300 = 1; nothing is
    // sent yet.
    for (int i = 0; i < 297; ++i)
        updates()->CountdownTick();
    EXPECT_TRUE(patches().isEmpty());
    EXPECT_EQ(updates()->Counter, 3);
    EXPECT_EQ(bar, 1);
    updates()->CountdownTick(); // 298 seconds: 2 * 100 / 300 = 0
    ASSERT_EQ(patches().size(), 1);
    EXPECT_FALSE(updates()->UpdatePending());
    EXPECT_FALSE(nowPlaying()->NowPlaySet.ScheduledUpdate);
    EXPECT_FALSE(updates()->TimerUpdateProgress->isActive());
    // The bar goes to -1 once the update is sent.
    EXPECT_EQ(bar, -1);
    EXPECT_EQ(svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt(), 5);
}

TEST_F(UpdateEngine, PlaybackChangeCancelsOrSendsByMode)
{
    // Scheduled drops the pending update on a new or absent media; Smart sends it at once.
    const struct Case {
        Mode mode;
        int event;
        int patches;
    } cases[] = {
        {Scheduled, ev::NewMedia, 0},
        {Scheduled, ev::NoMedia, 0},
        {Smart, ev::NoMedia, 1},
        {Smart, ev::NewMedia, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.event);
        setMode(c.mode);
        // Reset before each start(), so episode 5 is the next one every time.
        serviceItem(kCartographer).insert("num_episodes_watched", 4);
        start();
        play(kCartographer, 5);
        ASSERT_TRUE(updates()->UpdatePending());
        if (c.mode == Smart) {
            EXPECT_EQ(statusLines.last(),
                      QStringLiteral("Updating The Quiet Cartographer #5 in: Auto (player closed)"));
        }
        // Another file starting or playback ending while Cartographer episode 5 waits.
        engine.SendEvent(c.event, 0, 0, 0, QStringLiteral("Other"), QStringLiteral("1"), QStringLiteral("Other 01.mkv"),
                         "test");
        EXPECT_FALSE(updates()->UpdatePending());
        EXPECT_EQ(patches().size(), c.patches);
        // 400 more ticks show that a dropped or already sent update is not sent later.
        for (int i = 0; i < 400; ++i)
            updates()->CountdownTick();
        EXPECT_EQ(patches().size(), c.patches);
        stop();
    }
}

TEST_F(UpdateEngine, CancelAndUpdateNowFromTheBar)
{
    setMode(Scheduled);
    start();
    play(kCartographer, 5);
    // Cancelling leaves nothing pending and names the episode in the status line.
    engine.SendSimpleEvent(ev::CancelSchedule, "test");
    EXPECT_FALSE(updates()->UpdatePending());
    EXPECT_EQ(statusLines.last(), QStringLiteral("Update Cancelled: The Quiet Cartographer # 5"));
    EXPECT_TRUE(patches().isEmpty());

    // MatchFound takes the episode before the id, the reverse of the update requests; this
    // schedules Cartographer episode 5 again.
    engine.SendEvent(ev::MatchFound, 5, kCartographer, 0, QStringLiteral("The Quiet Cartographer"), {}, {}, "test");
    ASSERT_TRUE(updates()->UpdatePending());
    // A manual change meanwhile is made at once; the pending texts come back.
    engine.SendEvent(ev::UpdateScoreRequest, kSnowfield, 0, 6, QStringLiteral("Snowfield Dispatch"), {}, {}, "test");
    EXPECT_EQ(statusLines.last(), QStringLiteral("Snowfield Dispatch: updated (Score: 6)"));
    // The manual score's line shows first; the pending countdown's text then comes back, so
    // waitUntil polls for it.
    ASSERT_TRUE(test::waitUntil(
        [&] { return statusLines.last() == QStringLiteral("Updating The Quiet Cartographer #5 in 5 minutes"); }));
    EXPECT_TRUE(updates()->UpdatePending());
    // The one PATCH so far is the manual score; episode 5 still waits.
    EXPECT_EQ(patches().size(), 1);
    // Sends the pending episode at once and ends the countdown.
    engine.SendSimpleEvent(ev::ForceUpdateNow, "test");
    EXPECT_EQ(patches().size(), 2);
    EXPECT_FALSE(updates()->UpdatePending());
}

TEST_F(UpdateEngine, APendingUpdateIsKeptAtLogOffAndUnload)
{
    const struct {
        Mode mode;
        bool logOff; // else the engine is unloaded, as when the program ends
    } cases[] = {{Scheduled, true}, {Smart, true}, {Scheduled, false}, {Smart, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.logOff);
        setMode(c.mode);
        // Each case starts from an empty queue.
        QFile::remove(dir.filePath(QStringLiteral("UpdateQueue.json")));
        start();
        updates()->retryBaseMs = updates()->retryMaxMs = 60000; // only the test retries
        play(kCartographer, 5);
        ASSERT_TRUE(updates()->UpdatePending());
        // Loaded again while the episode plays, the engine takes it again.
        if (c.logOff)
            engine.SendSimpleEvent(ev::LoggingOff, "test");
        else
            restartEngine();
        // Compared against logOff: nothing is pending after log off, while the restarted engine is
        // pending again.
        EXPECT_NE(updates()->UpdatePending(), c.logOff);
        EXPECT_TRUE(patches().isEmpty());
        // In both cases the pending episode is written to the queue, its Status left as
        // kUnchanged, and nothing reaches the service.
        ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
        EXPECT_EQ(updates()->QueuedUpdates().first().fields.Episode, QStringLiteral("5"));
        EXPECT_EQ(updates()->QueuedUpdates().first().fields.Status, kUnchanged);
        // Sending the waiting entry brings Cartographer to 5 watched.
        updates()->RetryQueue(true);
        EXPECT_EQ(svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt(), 5);
        // Reset so that episode 5 is next again in the following case.
        serviceItem(kCartographer).insert("num_episodes_watched", 4);
        stop();
    }
}

TEST_F(UpdateEngine, LoadedWhileAnEpisodePlaysTakesIt)
{
    start();
    // While unloaded the engine sends nothing for the playback; loading it while the episode plays
    // sends it at once.
    engine.UnloadPlugin(PlugMALUpdates);
    play(kCartographer, 5);
    EXPECT_TRUE(patches().isEmpty());
    engine.LoadPlugin(PlugMALUpdates);
    EXPECT_EQ(patches().size(), 1);
}

// ---- the queue

TEST_F(UpdateEngine, FailedUpdateWaitsInTheQueueAcrossARestart)
{
    start();
    // A count of -1 keeps every matching request failing until faults().clear().
    svc.faults().failNext(-1, 500, QStringLiteral("/v2/anime/"));
    play(kCartographer, 5);
    EXPECT_EQ(engineEvents().last(),
              (Ev{6048, kCartographer, 0, "The Quiet Cartographer", "Plug MalUpdates Update Failed Ep"}));
    // The list stays at 4 because the service never confirmed 5.
    EXPECT_EQ(list()->AnimeInfobyID_my_watched_episodes(kCartographer), 4);
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    QJsonObject file = queueFile();
    const QJsonObject entry = file.value("updates").toArray().first().toObject();
    EXPECT_EQ(entry.value("id").toInt(), kCartographer);
    EXPECT_EQ(entry.value("fields").toObject().value("Episode").toString(), QLatin1String("5"));
    // 500 is a passing failure, so the entry is queued for retry, not stuck.
    EXPECT_FALSE(entry.value("stuck").toBool());

    // The retries while the service fails keep it, with a growing delay.
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo(QStringLiteral("/v2/anime/14301")).size() >= 3; }));
    EXPECT_FALSE(updates()->QueuedUpdates().isEmpty());
    EXPECT_GE(updates()->QueuedUpdates().first().attempts, 3);

    // A restart of the engine reads the queue; the service answers again.
    restartEngine();
    // The restarted engine reads the entry back from the file.
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    sent.clear();
    svc.faults().clear();
    // No RetryQueue call: with faults cleared the engine sends the entry by itself.
    ASSERT_TRUE(test::waitUntil([&] { return updates()->QueuedUpdates().isEmpty(); }));
    // Sending the waiting entries ends with a tray notice after the episode event.
    EXPECT_EQ(engineEvents(),
              (QList<Ev>{{6032, kCartographer, 5, "The Quiet Cartographer", "Plug MalUpdates Ep Updated"},
                         {17026, 1, 0, "List updates sent", "Plug MalUpdates Tray waiting updates sent"}}));
    const QJsonObject st = *svc.animeListStatus(kCartographer);
    EXPECT_EQ(st.value("num_episodes_watched").toInt(), 5);
    EXPECT_EQ(st.value("status").toString(), QLatin1String("watching"));
    // The sample's start date and score are kept, since only the episode was queued.
    EXPECT_EQ(st.value("start_date").toString(), QLatin1String("2024-02-23"));
    EXPECT_EQ(st.value("score").toInt(), 7);
    EXPECT_EQ(list()->AnimeInfobyID_my_watched_episodes(kCartographer), 5);
    EXPECT_TRUE(queueFile().value("updates").toArray().isEmpty());
}

TEST_F(UpdateEngine, FailedScoreAndStatusChangesWaitToo)
{
    start();
    updates()->retryBaseMs = updates()->retryMaxMs = 60000; // only the test retries
    // Every anime request fails with 503 until faults().clear().
    svc.faults().failNext(-1, 503, QStringLiteral("/v2/anime/"));
    engine.SendEvent(ev::UpdateScoreRequest, kCartographer, 0, 9, QStringLiteral("The Quiet Cartographer"), {}, {},
                     "test");
    engine.SendEvent(ev::UpdateStatusRequest, kCartographer, 0, 3, QStringLiteral("The Quiet Cartographer"), {}, {},
                     "test");
    EXPECT_EQ(engineEvents(),
              (QList<Ev>{{6048, kCartographer, 0, "The Quiet Cartographer", "Plug MalUpdates Update Failed Score"},
                         {6048, kCartographer, 0, "The Quiet Cartographer", "Plug MalUpdates Update Failed Status"}}));
    EXPECT_EQ(list()->AnimeInfobyID_my_score(kCartographer), 7);
    // The failed score and the failed status of one item are merged into one entry.
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    EXPECT_EQ(updates()->QueuedUpdates().first().fields.Score, QStringLiteral("9"));
    EXPECT_EQ(updates()->QueuedUpdates().first().fields.Status, QStringLiteral("3"));

    sent.clear();
    svc.faults().clear();
    svc.clearRequests();
    updates()->RetryQueue(true);
    // The merged entry goes as a single PATCH carrying both fields.
    EXPECT_EQ(patches().size(), 1);
    EXPECT_TRUE(updates()->QueuedUpdates().isEmpty());
    EXPECT_EQ(engineEvents(),
              (QList<Ev>{{6033, kCartographer, 9, "The Quiet Cartographer", "Plug MalUpdates Score Updated"},
                         {6034, kCartographer, 3, "The Quiet Cartographer", "Plug MalUpdates Status Updated Status"},
                         {17026, 1, 0, "List updates sent", "Plug MalUpdates Tray waiting updates sent"}}));
    const QJsonObject st = *svc.animeListStatus(kCartographer);
    EXPECT_EQ(st.value("score").toInt(), 9);
    // Status 3 is on_hold on the service and stays 3 in the list.
    EXPECT_EQ(st.value("status").toString(), QLatin1String("on_hold"));
    EXPECT_EQ(list()->AnimeInfobyID_my_score(kCartographer), 9);
    EXPECT_EQ(list()->AnimeInfobyID_my_status(kCartographer), 3);
}

TEST_F(UpdateEngine, ServiceDownThenBack)
{
    start();
    // The service is restarted on the same port, so the engine's endpoints reach it again.
    const quint16 port = svc.port();
    svc.stop();
    play(kSnowfield, 1);
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    // With no connection at all, lastError begins with this fixed text.
    EXPECT_EQ(updates()->QueuedUpdates().first().lastError.left(26), QStringLiteral("no answer from the service"));
    ASSERT_TRUE(svc.start(port));
    // No RetryQueue call: the engine's own retries send the entry once the service answers.
    ASSERT_TRUE(test::waitUntil([&] { return updates()->QueuedUpdates().isEmpty(); }));
    const QJsonObject st = *svc.animeListStatus(kSnowfield);
    EXPECT_EQ(st.value("num_episodes_watched").toInt(), 1);
    EXPECT_EQ(st.value("status").toString(), QLatin1String("watching"));
    // Episode 1 also brought watching and today's start date, all carried in the queued entry.
    EXPECT_EQ(st.value("start_date").toString(), today());
}

TEST_F(UpdateEngine, ARefreshWithNoAnswerKeepsTheLoginAndTheQueueSendsOnceTheServiceIsBack)
{
    // The program's login, with tokens an earlier run stored.
    test::ScriptedDialogs shell;
    // An online module on the same engine and settings with a scripted shell; showLoginState
    // records the last login state shown.
    TAppState state;
    TOnlineModule online(shell, engine, *settings, state, endpoints);
    int shown = -1;
    online.showLoginState = [&](int s) { shown = s; };
    const auto t = svc.grantTokens();
    settings->Sys_AccessToken = t.access;
    settings->Sys_RefToken = t.refresh;
    // Tokens stored as if by an earlier run, with an expiry 3000 after now().
    settings->Sys_AccTokenExpires = now() + 3000;
    settings->Sys_AccTokenLastRef = now();
    online.api().ApplySettings(*settings);
    online.api().RestoreTokens(*settings);
    online.api().Host = servicesHost.get();
    start();
    // The update engine uses this module's API and login state, so its requests go through that
    // login.
    updates()->host.api = [&] { return &online.api(); };
    updates()->host.loggedIn = [&] { return online.loginComplete(); };
    online.CoreLogin();
    ASSERT_TRUE(test::waitUntil([&] { return online.loginComplete(); }));

    // The token is due and the service gone (offline, just woken up).
    online.api().mAuth.Tokens.TokenRefreshTime = 0;
    // The port is kept so the service can come back where the API expects it.
    const quint16 port = svc.port();
    svc.stop();
    play(kSnowfield, 1);
    // The refresh gets no answer: the update is queued, yet the login stays complete, AuthReady
    // stays true, the stored refresh token is unchanged and state 5 is shown.
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    EXPECT_TRUE(online.loginComplete());
    EXPECT_TRUE(online.api().AuthReady);
    EXPECT_EQ(settings->Sys_RefToken, t.refresh);
    EXPECT_EQ(shown, 5);

    // Once the service is back the queue empties by itself and the shown state returns to 1.
    ASSERT_TRUE(svc.start(port));
    ASSERT_TRUE(test::waitUntil([&] { return updates()->QueuedUpdates().isEmpty(); }));
    EXPECT_EQ(svc.animeListStatus(kSnowfield)->value("num_episodes_watched").toInt(), 1);
    EXPECT_TRUE(online.loginComplete());
    EXPECT_EQ(shown, 1);
}

TEST_F(UpdateEngine, UpdatesOfOneEntryMerge)
{
    // Failed updates leave the list at 0, so episode 2 would not count as next after the
    // unconfirmed 1; with the range check off it is still sent.
    settings->PlgOpt_MALUpdates_CheckEpisodeRange = false;
    start();
    updates()->retryBaseMs = updates()->retryMaxMs = 60000; // only the test retries
    svc.faults().failNext(-1, 503, QStringLiteral("/v2/anime/"));
    play(kSnowfield, 1); // watching and start date
    play(kSnowfield, 2);
    // Both failures merge into one entry: episode 2 replaces 1, while the status and start date
    // from episode 1 stay.
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    const TQueuedUpdate &e = updates()->QueuedUpdates().first();
    EXPECT_EQ(e.fields.Episode, QStringLiteral("2"));
    EXPECT_EQ(e.fields.Status, QStringLiteral("1"));
    EXPECT_EQ(e.fields.DateStart, today());
    svc.faults().clear();
    svc.clearRequests();
    updates()->RetryQueue(true);
    // The merged entry goes as one PATCH.
    EXPECT_EQ(patches().size(), 1);
    EXPECT_TRUE(updates()->QueuedUpdates().isEmpty());
    const QJsonObject st = *svc.animeListStatus(kSnowfield);
    EXPECT_EQ(st.value("num_episodes_watched").toInt(), 2);
    EXPECT_EQ(st.value("start_date").toString(), today());
}

TEST_F(UpdateEngine, ALaterAcceptedUpdateReplacesARefusedOne)
{
    start();
    // 400 on this item is a permanent failure, so the entry is marked stuck.
    svc.faults().failNext(1, 400, QStringLiteral("/v2/anime/14301/"));
    play(kCartographer, 5);
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    ASSERT_TRUE(updates()->QueuedUpdates().first().stuck);
    engine.SendEvent(ev::UpdateEpisodeRequest, kCartographer, 0, 6, QStringLiteral("The Quiet Cartographer"), {}, {},
                     "test");
    // An accepted later episode of the same item drops the stuck entry.
    EXPECT_TRUE(updates()->QueuedUpdates().isEmpty());
    EXPECT_EQ(svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt(), 6);
}

TEST_F(UpdateEngine, ACountdownEndingDuringARetryKeepsBothEpisodes)
{
    setMode(Scheduled);
    settings->PlgOpt_MALUpdates_CheckEpisodeRange = false;
    // A one-minute delay, so 60 ticks always end the countdown; the loops stop early once it is
    // sent.
    settings->PlgOpt_MALUpdates_TrackBarUpdateDelay = 1;
    start();
    svc.faults().failNext(1, 500, QStringLiteral("/v2/anime/"));
    play(kCartographer, 5);
    // The single 500 fails episode 5, which lands in the queue.
    for (int i = 0; i < 60 && updates()->UpdatePending(); ++i)
        updates()->CountdownTick();
    ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
    // The list is still at 4, and with the range check off episode 6 is scheduled anyway.
    play(kCartographer, 6);
    ASSERT_TRUE(updates()->UpdatePending());

    // The retry of episode 5 waits for its answer; meanwhile the countdown
    // of episode 6 ends, and the service fails the next request.
    svc.clearRequests();
    // Anime requests are answered 300 ms late, so the retry of 5 is still waiting when the
    // countdown of 6 ends.
    svc.faults().delayMs = 300;
    svc.faults().delayPrefix = QStringLiteral("/v2/anime/");
    bool first = true;
    // On the first PATCH, the retry of 5, one 503 is armed and the countdown of 6 is ended on the
    // next turn of the event loop.
    QObject::connect(&svc, &localservice::LocalListService::requestLogged, &svc, [&](const QJsonObject &r) {
        if (!first || r.value("method").toString() != QLatin1String("PATCH"))
            return;
        first = false;
        svc.faults().failNext(1, 503, QStringLiteral("/v2/anime/"));
        QTimer::singleShot(0, &svc, [&] {
            for (int i = 0; i < 60 && updates()->UpdatePending(); ++i)
                updates()->CountdownTick();
        });
    });
    updates()->RetryQueue(true);
    // The failed 6 goes through the queue, so both episodes finally arrive in order.
    ASSERT_TRUE(test::waitUntil([&] {
        return updates()->QueuedUpdates().isEmpty()
            && svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt() == 6;
    })) << patches().size()
        << " requests";
    // The first PATCH sent 5 and the last sent 6; neither episode was lost to the other.
    EXPECT_EQ(form(patches().first(), "num_watched_episodes"), QStringLiteral("5"));
    EXPECT_EQ(form(patches().last(), "num_watched_episodes"), QStringLiteral("6"));
    EXPECT_EQ(list()->AnimeInfobyID_my_watched_episodes(kCartographer), 6);
}

TEST(UpdateQueue, FailureKindsAndDelays)
{
    const struct {
        int status;
        FailureKind kind;
    } cases[] = {{0, FailureKind::Passing},    {-1, FailureKind::Passing},    {500, FailureKind::Passing},
                 {503, FailureKind::Passing},  {429, FailureKind::Passing},   {403, FailureKind::Passing},
                 {401, FailureKind::Passing},  {404, FailureKind::Permanent}, {400, FailureKind::Permanent},
                 {422, FailureKind::Permanent}};
    // 0, -1, 5xx, 429, 403 and 401 are passing; 400, 404 and 422 are permanent.
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyFailure(c.status, {}), c.kind) << c.status;
    // The error text decides here: -1 with an "Invalid id" text is permanent, though -1 alone is
    // passing.
    EXPECT_EQ(ClassifyFailure(-1, QStringLiteral("Invalid id: x")), FailureKind::Permanent);
    // The delay doubles with each attempt from the base: attempt 3 gives 2000 * 2 * 2 = 8000, and
    // attempt 40 is held at the 600000 cap.
    EXPECT_EQ(TUpdateQueue::retryDelayMs(1, 2000, 600000), 2000);
    EXPECT_EQ(TUpdateQueue::retryDelayMs(3, 2000, 600000), 8000);
    EXPECT_EQ(TUpdateQueue::retryDelayMs(40, 2000, 600000), 600000);

    // An unreadable file is set aside, not overwritten.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("UpdateQueue.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{broken");
    f.close();
    TUpdateQueue q(path);
    // load() fails, and the broken file is renamed to .bad.1 rather than overwritten by the next
    // save.
    EXPECT_FALSE(q.load());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bad.1")));
    AnimeUpdateType u;
    u.Episode = QStringLiteral("3");
    q.merge(7, QStringLiteral("T"), u);
    AnimeUpdateType later;
    later.Episode = QStringLiteral("4");
    later.Score = QStringLiteral("9");
    // Merging into id 7 with an empty title: episode 4 replaces 3, score 9 is added, and the title
    // T is kept.
    q.merge(7, {}, later);
    ASSERT_TRUE(q.save());
    TUpdateQueue again(path);
    ASSERT_TRUE(again.load());
    ASSERT_EQ(again.entries().size(), 1);
    EXPECT_EQ(again.entries().first().fields.Episode, QStringLiteral("4"));
    EXPECT_EQ(again.entries().first().fields.Score, QStringLiteral("9"));
    EXPECT_EQ(again.entries().first().title, QStringLiteral("T"));
    // A later accepted change makes the waiting score stale.
    AnimeUpdateType score;
    score.Score = QStringLiteral("5");
    // supersede clears each waiting field the accepted change also set, so Score goes to
    // kUnchanged though 5 differs from the waiting 9.
    again.supersede(7, score);
    EXPECT_EQ(again.entries().first().fields.Score, kUnchanged);
    // later sets Episode and Score, so the entry keeps no fields and is removed.
    again.supersede(7, later);
    EXPECT_TRUE(again.isEmpty());
}

// ---- manga

TEST_F(UpdateEngine, MangaChapterAndStatus)
{
    ASSERT_TRUE(api->Api_GetUserMList(QStringLiteral("@me")));
    start();
    // The first manga of the list with chapters to read.
    int id = 0;
    TManga m;
    // A manga on the list with some chapters read, at least two still unread, and status 1.
    for (const auto &[key, entry] : api->MList)
        if (entry->MyList && entry->num_chapters > entry->User.num_chapters_read + 1
            && entry->User.num_chapters_read > 0 && entry->User.status == 1) {
            id = key.toInt();
            break;
        }
    ASSERT_GT(id, 0);
    ASSERT_TRUE(MangaFromServiceList(*api, id, m));
    const int next = m.my_read_chapters + 1;
    // The next chapter is sent and confirmed with one chapter event.
    engine.SendEvent(ev::UpdateChapterRequest, id, 0, next, m.manga_title, {}, {}, "test");
    EXPECT_EQ(engineEvents(), (QList<Ev>{{7031, id, next, m.manga_title, "Plug MalUpdates M Chapter Updated"}}));
    EXPECT_EQ(svc.mangaListStatus(id)->value("num_chapters_read").toInt(), next);
    // The next request starts from the changed item: the chapters stay.
    engine.SendEvent(ev::UpdateVolumeRequest, id, 0, 1, m.manga_title, {}, {}, "test");
    // The volume request starts from the confirmed item, so the chapter count stays, along with
    // reading.
    EXPECT_EQ(svc.mangaListStatus(id)->value("num_chapters_read").toInt(), next);
    EXPECT_EQ(svc.mangaListStatus(id)->value("num_volumes_read").toInt(), 1);
    EXPECT_EQ(svc.mangaListStatus(id)->value("status").toString(), QStringLiteral("reading"));

    sent.clear();
    svc.faults().failNext(1, 500, QStringLiteral("/v2/manga/"));
    engine.SendEvent(ev::UpdateVolumeRequest, id, 0, 1, m.manga_title, {}, {}, "test");
    // The refused volume raises only the manga failure event.
    EXPECT_EQ(engineEvents(), (QList<Ev>{{7046, id, 0, m.manga_title, "Plug MalUpdates M Update Failed Volume"}}));
}

TEST_F(UpdateEngine, TodayIsTheLocalDateForAnimeAndManga)
{
    start();
    // 26 hours apart: the two zones never share a date.
    const QByteArray saved = qgetenv("TZ");
    // Etc/GMT-14 is UTC+14 and Etc/GMT+12 is UTC-12, with the sign inverted as in the tz database.
    QDate east[2], west[2];
    for (auto [zone, dates] : {std::pair{"Etc/GMT-14", east}, std::pair{"Etc/GMT+12", west}}) {
        qputenv("TZ", zone);
        // tzset() makes the C library read the changed TZ before today() is called.
        tzset();
        dates[0] = updates()->today();
        dates[1] = updates()->Manga()->today();
    }
    // Restores TZ, or removes it if it was unset, so later tests use the usual local zone.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
    // The two zones give different dates, and anime and manga agree within each zone.
    EXPECT_NE(east[0], west[0]);
    EXPECT_EQ(east[0], east[1]);
    EXPECT_EQ(west[0], west[1]);
}

TEST_F(UpdateEngine, FailedMangaUpdatesWaitInTheSameQueue)
{
    ASSERT_TRUE(api->Api_GetUserMList(QStringLiteral("@me")));
    start();
    updates()->retryBaseMs = updates()->retryMaxMs = 60000; // only the test retries
    int id = 0;
    // A manga with more than two volumes, so volume 2 is within range.
    for (const auto &[key, entry] : api->MList)
        if (entry->MyList && entry->num_volumes > 2) {
            id = key.toInt();
            break;
        }
    ASSERT_GT(id, 0);
    TManga m;
    ASSERT_TRUE(MangaFromServiceList(*api, id, m));
    // 500 queues an entry for retry; 400 marks it stuck.
    const struct {
        int status;
        bool stuck;
    } cases[] = {{500, false}, {400, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        svc.faults().failNext(1, c.status, QStringLiteral("/v2/manga/"));
        // An anime of the same id waits beside it, apart.
        svc.faults().failNext(1, 503, QStringLiteral("/v2/anime/"));
        engine.SendEvent(ev::UpdateVolumeRequest, id, 0, 2, m.manga_title, {}, {}, "test");
        engine.SendEvent(ev::UpdateScoreRequest, kCartographer, 0, 9, QStringLiteral("The Quiet Cartographer"), {}, {},
                         "test");
        // Entries are told apart by kind as well as id; the manga entry is first, as it was queued
        // first.
        ASSERT_EQ(updates()->QueuedUpdates().size(), 2);
        const TQueuedUpdate &manga = updates()->QueuedUpdates().first();
        EXPECT_EQ(manga.kind, ListKind::Manga);
        EXPECT_EQ(manga.id, id);
        EXPECT_EQ(manga.manga.Volume, QStringLiteral("2"));
        EXPECT_EQ(manga.stuck, c.stuck);
        EXPECT_EQ(updates()->QueuedUpdates().last().kind, ListKind::Anime);
        // The file stores the kind as the text "manga".
        const QJsonObject entry = queueFile().value("updates").toArray().first().toObject();
        EXPECT_EQ(entry.value("kind").toString(), QLatin1String("manga"));
        EXPECT_EQ(entry.value("fields").toObject().value("Volume").toString(), QLatin1String("2"));

        // Read again after a restart, then sent.
        restartEngine();
        ASSERT_EQ(updates()->QueuedUpdates().size(), 2);
        EXPECT_EQ(updates()->QueuedUpdates().first().kind, ListKind::Manga);
        svc.faults().clear();
        // The stuck entry is released with RetryStuckUpdate so that RetryQueue sends it with the
        // anime entry.
        if (c.stuck)
            updates()->RetryStuckUpdate(id, ListKind::Manga);
        updates()->RetryQueue(true);
        EXPECT_TRUE(updates()->QueuedUpdates().isEmpty());
        EXPECT_EQ(svc.mangaListStatus(id)->value("num_volumes_read").toInt(), 2);
        EXPECT_EQ(svc.animeListStatus(kCartographer)->value("score").toInt(), 9);
        // The service state is reset for the next case so its volume 2 is a change again.
        svc.state().list(Kind::Manga, svc.userName())[id].insert("num_volumes_read", 0);
        serviceItem(kCartographer).insert("score", 7);
    }
}

TEST_F(UpdateEngine, AMangaUpdateMadeWhileARequestWaitsIsQueuedThenSent)
{
    ASSERT_TRUE(api->Api_GetUserMList(QStringLiteral("@me")));
    start();
    int id = 0;
    for (const auto &[key, entry] : api->MList)
        if (entry->MyList && entry->num_chapters > entry->User.num_chapters_read + 1 && entry->User.status == 1) {
            id = key.toInt();
            break;
        }
    ASSERT_GT(id, 0);
    TManga m;
    ASSERT_TRUE(MangaFromServiceList(*api, id, m));
    const int next = m.my_read_chapters + 1;

    // The anime update waits for its answer; meanwhile the user reads a chapter.
    svc.faults().delayMs = 300;
    svc.faults().delayPrefix = QStringLiteral("/v2/anime/");
    // -1 shows the delayed callback never ran.
    qsizetype queuedMeanwhile = -1;
    bool first = true;
    // On the first PATCH, while the anime request waits, the chapter request is made on the next
    // turn of the event loop and the queue size is recorded.
    QObject::connect(&svc, &localservice::LocalListService::requestLogged, &svc, [&](const QJsonObject &r) {
        if (!first || r.value("method").toString() != QLatin1String("PATCH"))
            return;
        first = false;
        QTimer::singleShot(0, &svc, [&] {
            engine.SendEvent(ev::UpdateChapterRequest, id, 0, next, m.manga_title, {}, {}, "test");
            queuedMeanwhile = updates()->QueuedUpdates().size();
        });
    });
    engine.SendEvent(ev::UpdateEpisodeRequest, kCartographer, 0, 6, QStringLiteral("The Quiet Cartographer"), {}, {},
                     "test");
    // The chapter made while the anime request waited is queued, not sent alongside it.
    EXPECT_EQ(queuedMeanwhile, 1) << "not sent across the waiting request";
    EXPECT_EQ(svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt(), 6);
    svc.faults().clear();
    // Sending the queue delivers the waiting chapter.
    updates()->RetryQueue(true);
    EXPECT_TRUE(updates()->QueuedUpdates().isEmpty());
    EXPECT_EQ(svc.mangaListStatus(id)->value("num_chapters_read").toInt(), next);
}

} // namespace
