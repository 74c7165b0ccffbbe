// The list on the service is the user's: what another device changed there
// survives the updates that waited in the queue, an engine restart and a
// program restart; a waiting episode the service is already past is not
// sent; every change carries its own fields only; anime and manga take the
// same road (deleting drops what waited); a refused client ends the login.
#include "core/AppState.h"
#include "service/OnlineModule.h"
#include "support/ScriptedDialogs.h"
#include "support/UpdateEngineRig.h"

using namespace kestrel;
using namespace kestrel::test;
using kestrel::localservice::Kind;

namespace {

const QString kTitle = QStringLiteral("The Quiet Cartographer");

// One entry of either kind and the progress change made on it.
struct Entry {
    ListKind kind;
    int id = 0;
    QString title;
    int next = 0; // the episode or chapter after the last one done
};

enum class Restart { Engine, Program };

class ServiceTruth : public UpdateEngine {
protected:
    void SetUp() override
    {
        UpdateEngine::SetUp();
        if (HasFatalFailure())
            return;
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            sent.append({e.code, e.v1, e.v2, e.st1, e.label});
            if (e.code == ev::TrayNotify)
                noticeTexts.append(e.st1 + QStringLiteral(": ") + e.st2);
        };
    }
    void TearDown() override
    {
        // The plugins go before the program's client they point at.
        endCase();
        UpdateEngine::TearDown();
    }

    Entry anime() const { return {ListKind::Anime, kCartographer, kTitle, 5}; }
    // A manga being read, with chapters left, from the service's list.
    Entry manga()
    {
        EXPECT_TRUE(api->Api_GetUserMList(QStringLiteral("@me")));
        for (const auto &[key, e] : api->MList)
            if (e->MyList && e->User.status == 1 && e->User.num_chapters_read > 0
                && e->num_chapters > e->User.num_chapters_read + 3)
                return {ListKind::Manga, key.toInt(), e->title, e->User.num_chapters_read + 1};
        ADD_FAILURE() << "no manga to read in the sample";
        return {};
    }

    static QString prefix(ListKind kind)
    {
        return kind == ListKind::Manga ? QStringLiteral("/v2/manga/") : QStringLiteral("/v2/anime/");
    }
    QJsonObject &onService(const Entry &e)
    {
        return svc.state().list(e.kind == ListKind::Manga ? Kind::Manga : Kind::Anime, svc.userName())[e.id];
    }
    int progressOnService(const Entry &e)
    {
        return onService(e).value(e.kind == ListKind::Manga ? "num_chapters_read" : "num_episodes_watched").toInt();
    }
    // Sets the progress of e to ep, from the list views.
    void setProgress(const Entry &e, int ep)
    {
        engine.SendEvent(e.kind == ListKind::Manga ? ev::UpdateChapterRequest : ev::UpdateEpisodeRequest, e.id, 0, ep,
                         e.title, {}, {}, "test");
    }
    // The progress of e made while the service fails: it waits in the queue.
    void queueProgress(const Entry &e, int ep)
    {
        updates()->retryBaseMs = updates()->retryMaxMs = 60000; // only the test retries
        svc.faults().failNext(1, 503, prefix(e.kind));
        setProgress(e, ep);
        ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
        const TQueuedUpdate &waiting = updates()->QueuedUpdates().first();
        ASSERT_EQ(e.kind == ListKind::Manga ? waiting.manga.Chapter : waiting.fields.Episode, QString::number(ep));
    }
    // The PATCH requests of e the service received.
    QList<QJsonObject> patchesOf(const Entry &e)
    {
        return patches(prefix(e.kind) + QString::number(e.id) + QLatin1Char('/'));
    }
    // The notices about e that the engine sent.
    int noticesAbout(const Entry &e) const
    {
        int n = 0;
        for (const Ev &ev : engineEvents())
            if (ev.code == ev::TrayNotify && ev.st1 == e.title)
                ++n;
        return n;
    }

    // The engine is loaded again and tries what waits; or the program starts
    // again: a new client with the stored login, the anime list from its
    // cache, the login, then what waits.
    void restart(Restart how)
    {
        sent.clear();
        svc.clearRequests();
        if (how == Restart::Engine) {
            restartEngine();
            updates()->RetryQueue(true);
            return;
        }
        stop();
        const auto t = svc.grantTokens();
        settings->Sys_AccessToken = t.access;
        settings->Sys_RefToken = t.refresh;
        settings->Sys_AccTokenExpires = now() + 3000;
        settings->Sys_AccTokenLastRef = now();
        online = std::make_unique<TOnlineModule>(shell, engine, *settings, state, endpoints);
        online->showLoginState = [this](int s) { loginStates.append(s); };
        online->api().ApplySettings(*settings);
        online->api().RestoreTokens(*settings);
        online->api().Host = servicesHost.get();
        otherClient = &online->api();
        loggedIn = [this] { return online->loginComplete(); };
        engine.LoadPlugin(PlugAnimeList);
        ASSERT_FALSE(list()->CurrentAnimes.empty()) << "the list cache";
        list()->AttachOnline(online.get());
        engine.LoadPlugin(PlugNowPlaying);
        engine.LoadPlugin(PlugMALUpdates);
        online->CoreLogin();
        ASSERT_TRUE(online->loginComplete());
    }
    // The plugins and the program's client go; the next case starts afresh.
    void endCase()
    {
        stop();
        otherClient = nullptr;
        loggedIn = nullptr;
        online.reset();
    }
    void waitForTheQueue()
    {
        ASSERT_TRUE(waitUntil([&] { return updates()->QueuedUpdates().isEmpty(); }))
            << updates()->QueuedUpdates().first().lastError.toStdString();
    }

    QStringList noticeTexts; // "title: text"
    QList<int> loginStates;  // as the main window shows them
    test::ScriptedDialogs shell;
    TAppState state;
    std::unique_ptr<TOnlineModule> online;
};

TEST_F(ServiceTruth, AScoreSetOnTheServiceSurvivesAWaitingUpdateAndARestart)
{
    for (const ListKind kind : {ListKind::Anime, ListKind::Manga}) {
        for (const Restart how : {Restart::Engine, Restart::Program}) {
            SCOPED_TRACE(testing::Message() << (kind == ListKind::Manga ? "manga" : "anime") << ", restart of the "
                                            << (how == Restart::Engine ? "engine" : "program"));
            const Entry e = kind == ListKind::Manga ? manga() : anime();
            const QJsonObject before = onService(e);
            start();
            queueProgress(e, e.next);
            // Another device, the web site: score, status and dates.
            onService(e).insert("score", 9);
            onService(e).insert("status", "on_hold");
            onService(e).insert("start_date", "2023-05-06");
            restart(how);
            waitForTheQueue();
            EXPECT_EQ(progressOnService(e), e.next);
            EXPECT_EQ(onService(e).value("score").toInt(), 9);
            EXPECT_EQ(onService(e).value("status").toString(), QStringLiteral("on_hold"));
            EXPECT_EQ(onService(e).value("start_date").toString(), QStringLiteral("2023-05-06"));
            ASSERT_EQ(patchesOf(e).size(), 1);
            EXPECT_EQ(patchesOf(e).first().value("form").toObject().keys(),
                      QStringList{kind == ListKind::Manga ? "num_chapters_read" : "num_watched_episodes"});
            // Back to the sample for the next case.
            endCase();
            onService(e) = before;
        }
    }
}

TEST_F(ServiceTruth, AWaitingEpisodeTheServiceIsPastIsDroppedWithOneNotice)
{
    const struct Case {
        const char *name;
        ListKind kind;
        Restart how;
        bool repeating; // the entry is being re-watched (re-read) on the service
        bool sent;
    } cases[] = {
        {"anime, program restart", ListKind::Anime, Restart::Program, false, false},
        {"anime, engine restart", ListKind::Anime, Restart::Engine, false, false},
        {"anime re-watched: sent", ListKind::Anime, Restart::Program, true, true},
        {"manga, program restart", ListKind::Manga, Restart::Program, false, false},
        {"manga, engine restart", ListKind::Manga, Restart::Engine, false, false},
        {"manga re-read: sent", ListKind::Manga, Restart::Engine, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool isManga = c.kind == ListKind::Manga;
        const Entry e = isManga ? manga() : anime();
        const QJsonObject before = onService(e);
        start();
        queueProgress(e, e.next);
        // The user's score of the same entry waits beside it.
        svc.faults().failNext(1, 503, prefix(e.kind));
        engine.SendEvent(isManga ? ev::UpdateMangaScoreRequest : ev::UpdateScoreRequest, e.id, 0, 6, e.title, {}, {},
                         "test");
        ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
        // Read or watched further on another device.
        const int further = e.next + 2;
        onService(e).insert(isManga ? "num_chapters_read" : "num_episodes_watched", further);
        onService(e).insert(isManga ? "is_rereading" : "is_rewatching", c.repeating);
        restart(c.how);
        waitForTheQueue();
        EXPECT_EQ(progressOnService(e), c.sent ? e.next : further);
        EXPECT_EQ(onService(e).value("score").toInt(), 6) << "the rest of the waiting update goes";
        const QString notice = (isManga ? QStringLiteral("Already at chapter %1 on the service")
                                        : QStringLiteral("Already at episode %1 on the service"))
                                   .arg(further);
        EXPECT_EQ(noticesAbout(e), c.sent ? 0 : 1);
        if (!c.sent) {
            EXPECT_TRUE(noticeTexts.contains(e.title + QStringLiteral(": ") + notice))
                << noticeTexts.join('\n').toStdString();
            ASSERT_EQ(patchesOf(e).size(), 1);
            EXPECT_EQ(patchesOf(e).first().value("form").toObject(), (QJsonObject{{"score", "6"}}));
        }
        // Told once: nothing more when the queue is tried again.
        updates()->RetryQueue(true);
        EXPECT_EQ(noticesAbout(e), c.sent ? 0 : 1);
        endCase();
        onService(e) = before;
        noticeTexts.clear();
    }
}

TEST_F(ServiceTruth, DeletingAnEntryDropsItsWaitingUpdate)
{
    for (const ListKind kind : {ListKind::Anime, ListKind::Manga}) {
        SCOPED_TRACE(kind == ListKind::Manga ? "manga" : "anime");
        const Entry e = kind == ListKind::Manga ? manga() : anime();
        start();
        queueProgress(e, e.next);
        sent.clear();
        engine.SendEvent(kind == ListKind::Manga ? ev::DeleteMangaRequest : ev::DeleteAnimeRequest, e.id, 0, 0, {}, {},
                         {}, "test");
        EXPECT_TRUE(updates()->QueuedUpdates().isEmpty());
        EXPECT_TRUE(queueFile().value("updates").toArray().isEmpty());
        ASSERT_FALSE(engineEvents().isEmpty());
        EXPECT_EQ(engineEvents().first().code, kind == ListKind::Manga ? ev::MangaDeleted : ev::AnimeDeleted);
        // Nothing is left to be refused later.
        svc.clearRequests();
        updates()->RetryQueue(true);
        EXPECT_TRUE(patchesOf(e).isEmpty());
        EXPECT_EQ(noticesAbout(e), 0);
        stop();
    }
}

TEST_F(ServiceTruth, EveryChangeSendsItsOwnFieldsOnly)
{
    const Entry m = manga();
    start();
    const struct Case {
        const char *name;
        int code;
        int id;
        int value;
        QString text; // the tags
        QStringList fields;
    } cases[] = {
        {"an episode", ev::UpdateEpisodeRequest, kCartographer, 5, {}, {"num_watched_episodes"}},
        {"the first episode: watching from today",
         ev::UpdateEpisodeRequest,
         kSnowfield,
         1,
         {},
         {"num_watched_episodes", "start_date", "status"}},
        {"a score", ev::UpdateScoreRequest, kCartographer, 8, {}, {"score"}},
        {"a status", ev::UpdateStatusRequest, kCartographer, 3, {}, {"status"}},
        {"tags", ev::UpdateTagsRequest, kCartographer, 0, QStringLiteral("a, b"), {"tags"}},
        {"a chapter", ev::UpdateChapterRequest, m.id, m.next, {}, {"num_chapters_read"}},
        {"a volume", ev::UpdateVolumeRequest, m.id, 1, {}, {"num_volumes_read"}},
        {"a manga score", ev::UpdateMangaScoreRequest, m.id, 4, {}, {"score"}},
        {"manga tags", ev::UpdateMangaTagsRequest, m.id, 0, QStringLiteral("c"), {"tags"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        svc.clearRequests();
        const bool tags = c.code == ev::UpdateTagsRequest || c.code == ev::UpdateMangaTagsRequest;
        const QString title = c.id == m.id ? m.title : QStringLiteral("x");
        // The tag requests carry the tags in st1 and the title in st2.
        engine.SendEvent(c.code, c.id, 0, c.value, tags ? c.text : title, tags ? title : QString(), {}, "test");
        const QList<QJsonObject> sentNow = requestsTo(QStringLiteral("/v2/"));
        ASSERT_EQ(sentNow.size(), 1);
        EXPECT_EQ(sentNow.first().value("method").toString(), QStringLiteral("PATCH"));
        EXPECT_EQ(sentNow.first().value("form").toObject().keys(), c.fields);
    }
}

TEST_F(ServiceTruth, ARefusedClientEndsTheLoginAndTheQueueWaits)
{
    for (const char *refusal : {"invalid_client", "unauthorized_client"}) {
        SCOPED_TRACE(refusal);
        start();
        restart(Restart::Program);
        updates()->retryBaseMs = updates()->retryMaxMs = 50;
        // The client id was revoked; the token is due.
        svc.state().refusedClients.insert(online->api().mAuth.OAData.ClientID, QLatin1String(refusal));
        online->api().mAuth.Tokens.TokenRefreshTime = 0;
        setProgress(anime(), 5);
        ASSERT_EQ(updates()->QueuedUpdates().size(), 1);
        EXPECT_FALSE(online->api().AuthReady);
        EXPECT_FALSE(online->loginComplete());
        EXPECT_EQ(loginStates.value(loginStates.size() - 1), 2) << "\"Login failed.\": the user logs in again";
        // The update waits for that login instead of asking the service again and again.
        const qsizetype asked = requestsTo(QStringLiteral("/v1/oauth2/token")).size();
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(requestsTo(QStringLiteral("/v1/oauth2/token")).size(), asked);
        EXPECT_EQ(updates()->QueuedUpdates().size(), 1);
        svc.state().refusedClients.clear();
        endCase();
    }
}

} // namespace

TEST_F(ServiceTruth, AnOutageIsToldWhenUpdatesStartToWaitAndWhenTheyWentThroughNotAtEveryRetry)
{
    const Entry e = anime();
    start();
    restart(Restart::Program);
    sent.clear();
    loginStates.clear();
    updates()->retryBaseMs = updates()->retryMaxMs = 50;
    svc.faults().failNext(-1, 503, QStringLiteral("/v2/"));
    setProgress(e, e.next);
    // Several retries while the service does not answer.
    const QString entryPath = prefix(e.kind) + QString::number(e.id);
    const auto triesOf = [&] {
        const QList<QJsonObject> all = svc.requests();
        return std::count_if(all.begin(), all.end(),
                             [&](const QJsonObject &r) { return r.value("path").toString().startsWith(entryPath); });
    };
    ASSERT_TRUE(waitUntil([&] { return triesOf() >= 4; }));
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto &s) { return s.code == ev::UpdateFailed; }), 1);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto &s) { return s.code == ev::NetworkError; }), 0);
    EXPECT_TRUE(noticeTexts.isEmpty()) << noticeTexts.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(loginStates.isEmpty());
    EXPECT_EQ(loginStates.last(), 5); // "Network Error."

    svc.faults().clear();
    waitForTheQueue();
    EXPECT_EQ(progressOnService(e), e.next);
    EXPECT_EQ(noticeTexts,
              QStringList{"List updates sent: The service answers again: the updates that waited went through."});
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto &s) { return s.code == ev::UpdateFailed; }), 1);
    EXPECT_EQ(loginStates.last(), 1) << "the red label goes once the service answers";
}
