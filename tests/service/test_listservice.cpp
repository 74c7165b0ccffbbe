// The list service client against the local list service: paged list
// downloads, list-status updates and deletes, the field-wise update request
// and the older XML search.
#include "core/Settings.h"
#include "platform/MiniHttpServer.h"
#include "service/ListRequests.h"
#include "support/LocalServiceFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

using namespace kestrel;
using kestrel::localservice::Kind;
using kestrel::test::CallbackRecord;

namespace {

// The list plugins' items and the core's status display, recorded.
class RecordingHost : public IServiceHost {
public:
    // Items the list plugins would hold, keyed by numeric id; the Find methods hand out pointers
    // into these maps, so a test must fill them before the call that reads them.
    QMap<int, TAnime> anime;
    QMap<int, TManga> manga;
    QStringList events;
    // Starts at 2, and the expected event lists show 2 coming back after the busy icon 3, as in
    // "tray 2 Updated" and "tray 2 Idle".
    int icon = 2;

    // Returns null for an id the test never inserted; otherwise the pointer stays valid only until
    // the map is changed.
    const TAnime *FindAnime(int id) const override { return anime.contains(id) ? &anime.find(id).value() : nullptr; }
    const TManga *FindManga(int id) const override { return manga.contains(id) ? &manga.find(id).value() : nullptr; }
    void BusyOn() override { events << QStringLiteral("busy on"); }
    void BusyOff() override { events << QStringLiteral("busy off"); }
    int TrayIcon() const override { return icon; }
    // Keeps the new index, so a later TrayIcon() call returns it, and logs index and hint as one
    // event string.
    void SetTrayIcon(int index, const QString &hint) override
    {
        icon = index;
        events << QStringLiteral("tray %1 %2").arg(index).arg(hint);
    }
    void TaskbarBusy(bool on) override
    {
        events << (on ? QStringLiteral("taskbar on") : QStringLiteral("taskbar off"));
    }
};

// Any failed call reports this caller name, whichever API method failed.
const CallbackRecord kCallFailed{crApiCallComplete, QStringLiteral("API Callback")};
// Both the anime and the manga list downloads report this same caller name, as the MangaList test
// expects.
const CallbackRecord kListDone{crApiCallComplete, QStringLiteral("Api_GetUserAList")};

// The exact fields parameter the anime download must send; it is compared after full URL decoding,
// so the braces and commas match literally.
const QString kAnimeFields = QStringLiteral(
    "id,title,main_picture,alternative_titles,start_date,end_date,synopsis,mean,rank,popularity,num_list_users,"
    "num_scoring_users,nsfw,genres,created_at,updated_at,media_type,status,my_list_status,num_episodes,start_season,"
    "broadcast,source,average_episode_duration,rating,studios,favorites_info,my_list_status{status,score,"
    "num_watched_episodes,is_rewatching,start_date,finish_date,priority,num_times_rewatched,rewatch_value,tags,"
    "comments,updated_at}");

class ListService : public test::LocalServiceTest {
protected:
    // Tokens are granted before each test, so list calls go straight to the service without any
    // authorization step.
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        api->Host = &host;
        grantTokens();
    }

    // A reference into the service's own state: edits here change what the next request is served.
    QMap<int, QJsonObject> &serviceList(Kind kind) { return svc.state().list(kind, svc.userName()); }

    // Each logged request to the anime list path is one page request, in order.
    QList<QJsonObject> listPages() const { return requestsTo(QStringLiteral("/v2/users/@me/animelist")); }

    // Every entry's status as the service holds it.
    void expectStatusesMatch()
    {
        const auto &list = serviceList(Kind::Anime);
        // An ASSERT here only leaves this helper, so the calling test goes on after a size
        // mismatch.
        ASSERT_EQ(api->AList.size(), std::size_t(list.size()));
        for (auto it = list.begin(); it != list.end(); ++it) {
            // The local list is keyed by the decimal string of the service's integer id.
            const auto found = api->AList.find(QString::number(it.key()));
            ASSERT_NE(found, api->AList.end()) << it.key();
            const TAnimeEntry &e = *found->second;
            EXPECT_TRUE(e.MyList);
            // The service stores status as a name, such as "on_hold"; CodeFromName maps it to the
            // local numeric code.
            EXPECT_EQ(e.User.status, CodeFromName(AnimeListStatusNames, it->value("status").toString())) << it.key();
            EXPECT_EQ(e.User.score, it->value("score").toInt()) << it.key();
            EXPECT_EQ(e.User.num_watched_episodes, it->value("num_episodes_watched").toInt()) << it.key();
        }
    }

    RecordingHost host;
};

} // namespace

// With a page limit of 1000, 2500 entries need pages at offsets 0, 1000 and 2000, so there are
// three requests.
TEST_F(ListService, ListOf2500EntriesArrivesInThreePages)
{
    svc.fillList(Kind::Anime, 2500);
    const TApiResult result = api->Api_GetUserAList(QStringLiteral("@me"));
    ASSERT_TRUE(result) << result.Response.ErrorMsg;
    EXPECT_EQ(calls, QList<CallbackRecord>{kListDone});
    // A completed list download reports command 10.
    EXPECT_EQ(result.Command, 10);
    EXPECT_EQ(api->AList.size(), 2500u);
    expectStatusesMatch();

    const QList<QJsonObject> pages = listPages();
    ASSERT_EQ(pages.size(), 3);
    // Everything after the first '?' in the logged target is the query string.
    const QUrlQuery first(pages[0].value("target").toString().section(QLatin1Char('?'), 1));
    EXPECT_EQ(first.queryItemValue(QStringLiteral("fields"), QUrl::FullyDecoded), kAnimeFields);
    EXPECT_EQ(first.queryItemValue(QStringLiteral("nsfw")), QStringLiteral("1"));
    EXPECT_EQ(first.queryItemValue(QStringLiteral("limit")), QStringLiteral("1000"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].value("status").toInt(), 200);
        EXPECT_EQ(pages[i].value("auth").toString(), QStringLiteral("Bearer"));
        // The first page carries no offset, which gives an empty string. Pages 2 and 3 carry
        // "1000" and "2000" (i * 1000).
        EXPECT_EQ(pages[i].value("query").toObject().value("offset").toString(),
                  i ? QString::number(i * 1000) : QString());
    }
    // The full fields of the sample arrive: a title, the season and the user's tags.
    const TAnimeEntry &e = *api->AList.at(QStringLiteral("2123"));
    EXPECT_EQ(e.title, QStringLiteral("The Lantern Keeper's Apprentice"));
    EXPECT_EQ(e.num_episodes, 12);
    EXPECT_EQ(e.User.tags, QStringLiteral("weekend, comfy"));
    EXPECT_EQ(e.User.start_date, QDate(2024, 12, 17));
    EXPECT_FALSE(e.genres.isEmpty());
    EXPECT_NE(e.start_season_year, 0);
}

// Entry 2123 must keep its object address across two downloads, so the update happens in place.
// Its genres must also stay equal after the second download.
TEST_F(ListService, RecordsAreUpdatedInPlaceAndDeletedEntriesDropped)
{
    svc.fillList(Kind::Anime, 1500);
    ASSERT_TRUE(api->Api_GetUserAList(QStringLiteral("@me")));
    const TAnimeEntry *kept = api->AList.at(QStringLiteral("2123")).get();
    const QString genres = kept->genres;
    // The highest id is removed from the service before the second download.
    const int deleted = serviceList(Kind::Anime).lastKey();
    ASSERT_TRUE(api->AList.count(QString::number(deleted)));

    serviceList(Kind::Anime).remove(deleted);
    serviceList(Kind::Anime)[2123].insert("score", 3);
    ASSERT_TRUE(api->Api_GetUserAList(QStringLiteral("@me")));
    EXPECT_EQ(api->AList.count(QString::number(deleted)), 0u);
    // Same pointer as before, so no new entry object was made for 2123.
    EXPECT_EQ(api->AList.at(QStringLiteral("2123")).get(), kept);
    EXPECT_EQ(kept->User.score, 3);
    EXPECT_EQ(kept->genres, genres);
    expectStatusesMatch();
}

// With 2500 entries the first page holds the lowest ids and the third the highest. A score change
// is made on page 1 and a removal on page 3 before a download whose second page fails.
TEST_F(ListService, FailureOnPage2KeepsPage1AndRemovesNothing)
{
    svc.fillList(Kind::Anime, 2500);
    ASSERT_TRUE(api->Api_GetUserAList(QStringLiteral("@me")));
    auto &list = serviceList(Kind::Anime);
    const int onPage1 = list.firstKey();
    const int onPage3 = list.lastKey();
    list[onPage1].insert("score", 1);
    list.remove(onPage3);
    // Only the requests and callbacks of the failing download are counted.
    svc.clearRequests();
    calls.clear();

    // The second list request fails.
    QObject::connect(&svc, &localservice::LocalListService::requestLogged, &svc, [&](const QJsonObject &r) {
        // Fires when the first anime list page is logged, so the injected 500 hits the second
        // page. Later pages never reach this branch.
        if (r.value("path").toString().endsWith(QLatin1String("/animelist")) && listPages().size() == 1)
            svc.faults().failNext(1, 500, QStringLiteral("/v2/users/@me/animelist"));
    });
    const TApiResult result = api->Api_GetUserAList(QStringLiteral("@me"));
    EXPECT_FALSE(result);
    // The download stops after the failed second page, and no third page is asked for.
    EXPECT_EQ(listPages().size(), 2);
    EXPECT_EQ(calls, QList<CallbackRecord>{kCallFailed});
    EXPECT_EQ(result.Response.HTTPCode, 500);
    EXPECT_EQ(result.Response.ErrorMsg, QStringLiteral("Internal Server Error: internal_server_error"));
    // Page 1's data is applied before the failure, so the new score 1 is kept.
    EXPECT_EQ(api->AList.at(QString::number(onPage1))->User.score, 1);
    EXPECT_EQ(api->AList.size(), 2500u);
    // The entry removed from the service stays local, because entries are only dropped after a
    // complete download.
    EXPECT_EQ(api->AList.count(QString::number(onPage3)), 1u);
    // A 500 leaves the client's authorization in place.
    EXPECT_TRUE(api->AuthReady);
}

// 1200 entries fill two pages of 1000. The service compresses every answer, and the client must
// both ask for gzip and decode it.
TEST_F(ListService, GzipAnswersAreRead)
{
    svc.fillList(Kind::Anime, 1200);
    svc.faults().gzip = localservice::Faults::Gzip::Always;
    const TApiResult result = api->Api_GetUserAList(QStringLiteral("@me"));
    ASSERT_TRUE(result) << result.Response.ErrorMsg;
    EXPECT_EQ(api->AList.size(), 1200u);
    const QList<QJsonObject> pages = listPages();
    ASSERT_EQ(pages.size(), 2);
    for (const QJsonObject &p : pages) {
        EXPECT_TRUE(p.value("gzip").toBool());
        EXPECT_TRUE(p.value("accept_encoding").toString().contains(QStringLiteral("gzip")));
    }
    expectStatusesMatch();
}

// No fillList call here: the service's default manga list is compared entry by entry with the
// downloaded one.
TEST_F(ListService, MangaList)
{
    ASSERT_TRUE(api->Api_GetUserMList(QStringLiteral("@me")));
    EXPECT_EQ(calls, QList<CallbackRecord>{kListDone});
    const auto &list = serviceList(Kind::Manga);
    ASSERT_EQ(api->MList.size(), std::size_t(list.size()));
    for (auto it = list.begin(); it != list.end(); ++it) {
        const TMangaEntry &m = *api->MList.at(QString::number(it.key()));
        EXPECT_EQ(m.User.status, CodeFromName(MangaListStatusNames, it->value("status").toString()));
        EXPECT_EQ(m.User.num_chapters_read, it->value("num_chapters_read").toInt());
        EXPECT_FALSE(m.title.isEmpty());
    }
    const QUrlQuery q(
        requestsTo(QStringLiteral("/v2/users/@me/mangalist"))[0].value("target").toString().section('?', 1));
    EXPECT_TRUE(q.queryItemValue(QStringLiteral("fields"), QUrl::FullyDecoded)
                    .contains(QStringLiteral("num_chapters,authors,")));
}

namespace {
// The ids of one list page.
QSet<QString> idsOnPage(const QByteArray &body)
{
    // Takes data[].node.id from a page body. A body that is not a JSON object gives an empty set.
    QSet<QString> ids;
    for (const QJsonValue &v : QJsonDocument::fromJson(body).object().value("data").toArray())
        ids.insert(QString::number(v.toObject().value("node").toObject().value("id").toInteger()));
    return ids;
}

// Works on any map with integer keys, turning them into the same decimal strings the client's
// lists use.
template <class Map> QSet<QString> idsOf(const Map &list)
{
    QSet<QString> ids;
    for (auto it = list.begin(); it != list.end(); ++it)
        ids.insert(QString::number(it.key()));
    return ids;
}
} // namespace

// The anime request is held back 300 ms. Its log event queues a zero-delay timer that starts the
// manga download, and that timer can only run inside the event loop the anime call waits in.
TEST_F(ListService, ListAskedWhileAnotherWaitsGetsItsOwnAnswer)
{
    // The anime list answers late. Once the service has its request, the
    // manga list is asked from inside the anime request's wait.
    svc.faults().delayMs = 300;
    svc.faults().delayPrefix = QStringLiteral("/v2/users/@me/animelist");
    TApiResult manga;
    int runningBeforeManga = -1;
    QStringList finished;
    QObject::connect(&svc, &localservice::LocalListService::requestLogged, &svc, [&](const QJsonObject &r) {
        if (!r.value("path").toString().endsWith(QLatin1String("/animelist")))
            return;
        QTimer::singleShot(0, &svc, [&] {
            // A value of 1 shows the anime request is counted as running while the manga call
            // starts.
            runningBeforeManga = api->requestsRunning();
            manga = api->Api_GetUserMList(QStringLiteral("@me"));
            finished << QStringLiteral("manga");
        });
    });
    const TApiResult anime = api->Api_GetUserAList(QStringLiteral("@me"));
    finished << QStringLiteral("anime");

    EXPECT_EQ(finished, (QStringList{"manga", "anime"})); // the second request ran inside the first one's wait
    EXPECT_EQ(runningBeforeManga, 1);
    // Both counts return to zero once the nested calls finish.
    EXPECT_EQ(api->requestsRunning(), 0);
    ASSERT_TRUE(anime) << anime.Response.ErrorMsg;
    ASSERT_TRUE(manga) << manga.Response.ErrorMsg;
    EXPECT_EQ(anime.Command, 10);
    EXPECT_EQ(manga.Command, 10);
    EXPECT_EQ(calls, (QList<CallbackRecord>{kListDone, kListDone}));

    // Each request read its own answer.
    const QSet<QString> animeIds = idsOf(serviceList(Kind::Anime));
    const QSet<QString> mangaIds = idsOf(serviceList(Kind::Manga));
    // If both lists had the same ids, crossed answers could not be told apart, so the check below
    // would prove nothing.
    ASSERT_NE(animeIds, mangaIds);
    EXPECT_EQ(idsOnPage(anime.Response.Body), animeIds);
    EXPECT_EQ(idsOnPage(manga.Response.Body), mangaIds);
    expectStatusesMatch();
    ASSERT_EQ(api->MList.size(), std::size_t(mangaIds.size()));
    for (const QString &id : mangaIds)
        EXPECT_EQ(api->MList.count(id), 1u) << id;
    // Each list fits one page, so exactly one request per list means no retry or duplicate.
    EXPECT_EQ(requestsTo(QStringLiteral("/v2/users/@me/animelist")).size(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/v2/users/@me/mangalist")).size(), 1);
}

// A local server answers every request with entry 7 and a next link set per case, or with a fixed
// body when one is set. Next links that leave scheme, host or port, a page chain that never ends,
// and a body that is not JSON must all fail without removing anything.
TEST(ListPaging, NextPagesStayOnTheHostAndAreCapped)
{
    test::ensureCoreApp();
    platform::MiniHttpServer server;
    QByteArray next;
    QByteArray body;
    int requests = 0;
    // The handler reads next and body by reference, so setting them for each case changes the
    // answers of the running server.
    server.setHandler([&](const platform::HttpRequest &, platform::MiniHttpServer::Responder respond) {
        ++requests;
        respond(platform::HttpResponse::json(
            200,
            body.isEmpty() ? R"({"data": [{"node": {"id": 7, "title": "Seven"}}], "paging": {"next": ")" + next + "\"}}"
                           : body));
    });
    ASSERT_TRUE(server.listen(0));
    // A next link back to the same server and path, so paging never ends on its own.
    const QByteArray same = server.baseUrl().toEncoded() + "/v2/users/@me/animelist?offset=1";
    const QByteArray port = QByteArray::number(server.port());
    const struct {
        const char *name;
        QByteArray next;
        QByteArray body;
        int requests;
        const char *error;
    } cases[] = {
        {"other host", "http://localhost:" + port + "/v2/users/@me/animelist?offset=1", "", 1,
         "The next list page is on another host: http://localhost:"},
        {"other scheme", "https://127.0.0.1:" + port + "/v2/x", "", 1, "The next list page is on another host: https"},
        {"other port", "http://127.0.0.1:1/v2/x", "", 1, "The next list page is on another host: http://127.0.0.1:1"},
        {"endless", same, "", 3, "The list has more than 3 pages"},
        {"not JSON", "", "<html>maintenance</html>", 1, "Error in data response"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TEndpoints e;
        e.apiUrl = server.baseUrl().toString();
        TMALApi api(e);
        // Caps the pages read in one download; the endless case relies on it.
        api.MaxListPages = 3;
        api.mAuth.Tokens.access_token = QStringLiteral("t");
        api.mAuth.Tokens.refresh_token = QStringLiteral("r");
        // The token refresh time lies 10000 seconds ahead, so no refresh request is made before
        // the list request.
        api.mAuth.Tokens.TokenRefreshTime = QDateTime::currentSecsSinceEpoch() + 10000;
        api.mAuth.Tokens.LastTokenRefresh = QDateTime::currentSecsSinceEpoch();
        // A local entry that the server never lists. A failed download must leave it in place.
        api.AList[QStringLiteral("99")] = std::make_unique<TAnimeEntry>();
        QList<CallbackRecord> calls;
        api.FAuthCallback = [&](CallbackReasons r, const QString &caller, const RResponseVars &) {
            calls.append({r, caller});
        };
        next = c.next;
        body = c.body;
        requests = 0;
        const TApiResult result = api.Api_GetUserAList(QStringLiteral("@me"));
        EXPECT_FALSE(result);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(calls, QList<CallbackRecord>{kCallFailed});
        EXPECT_TRUE(result.Response.ErrorMsg.startsWith(QString::fromLatin1(c.error))) << result.Response.ErrorMsg;
        EXPECT_EQ(api.AList.count(QStringLiteral("99")), 1u); // nothing removed
        // Entry 7 comes from the first page, and it is merged even though a later check fails the
        // download.
        EXPECT_EQ(api.AList.count(QStringLiteral("7")), c.body.isEmpty() ? 1u : 0u);
    }
}

// The local item holds many fields, but the request sets only the episode. Only that episode is
// sent, and values another device changed on the service survive.
TEST_F(ListService, AnEpisodeUpdateSendsTheEpisodeOnlyAndTheServiceKeepsTheRest)
{
    TAnime item;
    item.series_animedb_id = 2123;
    item.my_status = 1;
    item.my_score = 8;
    item.my_watched_episodes = 6;
    item.my_rewatching = true;
    item.my_start_date = QDate(2024, 12, 17);
    item.my_finish_date = QDate(2025, 1, 5);
    item.my_tags = QStringLiteral("weekend, comfy");
    host.anime.insert(2123, item);
    // Another device set the score and the dates meanwhile.
    QJsonObject &there = serviceList(Kind::Anime)[2123];
    there.insert("score", 9);
    there.insert("start_date", "2024-12-20");
    there.insert("status", "on_hold");

    AnimeUpdateType request;
    request.MalID = QStringLiteral("2123");
    request.Episode = QStringLiteral("7");
    QString error;
    TApiResult result;
    // In this file's calls, 0 selects anime and 1 manga; as action, 0 updates, 1 adds and 2
    // deletes, as the expected requests show.
    ASSERT_TRUE(RequestListUpdate(*api, 0, 0, request, MangaUpdateType(), error, &result)) << result.Response.ErrorMsg;
    EXPECT_TRUE(error.isEmpty());
    // A completed anime update reports command 11.
    EXPECT_EQ(result.Command, 11);
    EXPECT_EQ(calls, (QList<CallbackRecord>{{crApiCallComplete, QStringLiteral("Api_UpdateAnimeEntry")}}));

    const QList<QJsonObject> patches = requestsTo(QStringLiteral("/v2/anime/2123/my_list_status"));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0].value("method").toString(), QStringLiteral("PATCH"));
    EXPECT_EQ(patches[0].value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    // A form with the one field: nothing from the local item, such as score 8 or the dates, is
    // sent.
    EXPECT_EQ(patches[0].value("form").toObject(), (QJsonObject{{"num_watched_episodes", "7"}}));
    const QJsonObject stored = *svc.animeListStatus(2123);
    EXPECT_EQ(stored.value("num_episodes_watched").toInt(), 7);
    EXPECT_EQ(stored.value("score").toInt(), 9);
    EXPECT_EQ(stored.value("start_date").toString(), QStringLiteral("2024-12-20"));
    EXPECT_EQ(stored.value("status").toString(), QStringLiteral("on_hold"));

    // The busy state is set up in this order and taken down in this order. The tray hint changes
    // from "Updating..." to "Updated".
    EXPECT_EQ(
        host.events,
        (QStringList{"busy on", "tray 3 Updating...", "taskbar on", "tray 2 Updated", "busy off", "taskbar off"}));
}

// Each case starts from a request with only the id set, then sets some fields. The form sent must
// hold just the fields the request sets, whatever the local item holds.
TEST_F(ListService, UpdateRequestFields)
{
    TAnime item;
    item.my_status = 2;
    item.my_score = 5;
    item.my_watched_episodes = 12;
    host.anime.insert(2123, item);
    const auto base = [] {
        AnimeUpdateType r;
        r.MalID = QStringLiteral("2123");
        return r;
    };
    // Only what the request sets is sent, whatever the list item holds.
    const struct {
        const char *name;
        std::function<void(AnimeUpdateType &)> set;
        QJsonObject form;
    } cases[] = {
        {"nothing", [](AnimeUpdateType &) {}, {}},
        {"status and score",
         [](AnimeUpdateType &r) {
             r.Status = "3";
             r.Score = "9";
         },
         {{"status", "on_hold"}, {"score", "9"}}},
        {"rewatching", [](AnimeUpdateType &r) { r.EnableRewatching = "1"; }, {{"is_rewatching", "true"}}},
        {"unreadable values",
         [](AnimeUpdateType &r) {
             r.Score = "high";
             r.EnableRewatching = "maybe";
         },
         {}},
        {"dates",
         [](AnimeUpdateType &r) {
             r.DateStart = "2020-05-06";
             // A date with year and month only gets day 01, so "2020-07" becomes "2020-07-01".
             r.DateFinish = "2020-07";
         },
         {{"start_date", "2020-05-06"}, {"finish_date", "2020-07-01"}}},
        {"rewatch toggles are no list status", [](AnimeUpdateType &r) { r.Status = "9"; }, {}},
        {"fields the interface does not carry",
         [](AnimeUpdateType &r) {
             r.FansubGroup = "g";
             r.Priority = "2";
         },
         {}},
        {"tags, when asked", [](AnimeUpdateType &r) { r.Tags = "x, y z"; }, {{"tags", "x,y z"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        svc.clearRequests();
        AnimeUpdateType r = base();
        c.set(r);
        QString error;
        TApiResult result;
        EXPECT_TRUE(RequestListUpdate(*api, 0, 0, r, MangaUpdateType(), error, &result)) << result.Response.ErrorMsg;
        // The prefix covers every anime request, and requests were cleared for this case.
        const QList<QJsonObject> patches = requestsTo(QStringLiteral("/v2/anime/"));
        ASSERT_EQ(patches.size(), 1);
        EXPECT_EQ(patches[0].value("form").toObject(), c.form);
    }
}

// Adding (action 1) sends a full starting record: status code 6 becomes plan_to_watch, with
// rewatching false and zero score and episodes. The service then holds the new entry.
TEST_F(ListService, AddingAnAnimeNotOnTheList)
{
    ASSERT_FALSE(svc.animeListStatus(4272));
    AnimeUpdateType request;
    request.MalID = QStringLiteral("4272");
    request.Status = QStringLiteral("6");
    QString error;
    ASSERT_TRUE(RequestListUpdate(*api, 0, 1, request, MangaUpdateType(), error));
    const QList<QJsonObject> patches = requestsTo(QStringLiteral("/v2/anime/4272/my_list_status"));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(
        patches[0].value("form").toObject(),
        (QJsonObject{
            {"status", "plan_to_watch"}, {"is_rewatching", "false"}, {"score", "0"}, {"num_watched_episodes", "0"}}));
    ASSERT_TRUE(svc.animeListStatus(4272));
    EXPECT_EQ(svc.animeListStatus(4272)->value("status").toString(), QStringLiteral("plan_to_watch"));
}

// A delete reports command 13 and sends DELETE with no form. The local entry stays until the next
// download, which no longer lists it.
TEST_F(ListService, DeleteThenTheNextDownloadDropsTheEntry)
{
    ASSERT_TRUE(api->Api_GetUserAList(QStringLiteral("@me")));
    ASSERT_EQ(api->AList.count(QStringLiteral("2123")), 1u);
    calls.clear();
    AnimeUpdateType request;
    request.MalID = QStringLiteral("2123");
    QString error;
    TApiResult result;
    ASSERT_TRUE(RequestListUpdate(*api, 0, 2, request, MangaUpdateType(), error, &result));
    EXPECT_EQ(result.Command, 13);
    EXPECT_EQ(calls, (QList<CallbackRecord>{{crApiCallComplete, QStringLiteral("Api_DeleteUserAnime")}}));
    const QList<QJsonObject> deletes = requestsTo(QStringLiteral("/v2/anime/2123/my_list_status"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].value("method").toString(), QStringLiteral("DELETE"));
    EXPECT_FALSE(deletes[0].contains("form"));
    EXPECT_FALSE(svc.animeListStatus(2123));
    EXPECT_EQ(api->AList.count(QStringLiteral("2123")), 1u); // until the next download
    ASSERT_TRUE(api->Api_GetUserAList(QStringLiteral("@me")));
    EXPECT_EQ(api->AList.count(QStringLiteral("2123")), 0u);
}

// Each case must fail with "Update Failed", report the failed callback and end by taking down the
// busy state. Ids that cannot form a valid path are rejected before any request is sent, so zero
// requests are made.
TEST_F(ListService, FailedUpdatesAndDeletes)
{
    const struct {
        const char *name;
        int action;
        const char *id;
        int requests;
        int command;
    } cases[] = {
        {"unknown anime", 0, "999999999", 1, 11},
        {"delete what is not listed", 2, "4272", 1, 13},
        {"not an id", 0, "12/../../users", 0, 11},
        {"delete not an id", 2, "", 0, 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        svc.clearRequests();
        calls.clear();
        host.events.clear();
        AnimeUpdateType request;
        request.MalID = QString::fromLatin1(c.id);
        QString error;
        TApiResult result;
        EXPECT_FALSE(RequestListUpdate(*api, 0, c.action, request, MangaUpdateType(), error, &result));
        EXPECT_EQ(error, QStringLiteral("Update Failed"));
        EXPECT_EQ(result.Command, c.command);
        EXPECT_EQ(requestsTo(QStringLiteral("/v2/")).size(), c.requests);
        EXPECT_EQ(calls, QList<CallbackRecord>{kCallFailed});
        // The busy state is taken down even when no request was made.
        EXPECT_EQ(host.events.last(), QStringLiteral("taskbar off"));
        EXPECT_TRUE(host.events.contains(QStringLiteral("busy off")));
    }
}

// The manga update sends only the chapter and reports command 21. The delete that follows reports
// 33 and removes the service's entry.
TEST_F(ListService, MangaChapterUpdate)
{
    const int id = serviceList(Kind::Manga).firstKey();
    TManga item;
    item.my_status = 1;
    item.my_score = 7;
    item.my_read_volumes = 2;
    item.my_read_chapters = 10;
    host.manga.insert(id, item);
    MangaUpdateType request;
    request.MalID = QString::number(id);
    request.Chapter = QStringLiteral("11");
    QString error;
    TApiResult result;
    // Kind 1 selects the manga request; the anime request passed is empty.
    ASSERT_TRUE(RequestListUpdate(*api, 1, 0, AnimeUpdateType(), request, error, &result)) << result.Response.ErrorMsg;
    EXPECT_EQ(result.Command, 21);
    EXPECT_EQ(calls, (QList<CallbackRecord>{{crApiCallComplete, QStringLiteral("Api_UpdateMangaEntry")}}));
    const QList<QJsonObject> patches = requestsTo(QStringLiteral("/v2/manga/"));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0].value("form").toObject(), (QJsonObject{{"num_chapters_read", "11"}}));

    calls.clear();
    ASSERT_TRUE(RequestListUpdate(*api, 1, 2, AnimeUpdateType(), request, error, &result));
    EXPECT_EQ(result.Command, 33);
    EXPECT_EQ(calls, (QList<CallbackRecord>{{crApiCallComplete, QStringLiteral("Api_DeleteUserManga")}}));
    EXPECT_FALSE(svc.mangaListStatus(id));
}

// The older search uses basic auth from the settings' user and password. It sends the client key
// as user agent and the service base with a trailing slash as referer, and replaces the caller's
// lines with the XML answer.
TEST_F(ListService, LegacySearchSendsBasicAuthTheClientKeyAndTheReferrer)
{
    QTemporaryDir dir;
    TSettings settings(dir.path());
    settings.Opt_System_UserBox = QStringLiteral("demo");
    settings.PasswordBox_Text = QStringLiteral("demo");
    api->ApplySettings(settings);

    QStringList lines{QStringLiteral("old")};
    QString error;
    ASSERT_TRUE(LegacySearch(*api, false, QStringLiteral("Lantern"), lines, false, error)) << error;
    // The earlier "old" line is gone: the answer replaced the list.
    EXPECT_EQ(lines.value(0), QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("<title>The Lantern Keeper")));
    const QList<QJsonObject> searches = requestsTo(QStringLiteral("/api/anime/search.xml"));
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].value("auth").toString(), QStringLiteral("Basic"));
    EXPECT_EQ(searches[0].value("auth_user").toString(), QStringLiteral("demo"));
    EXPECT_EQ(searches[0].value("user_agent").toString(), QString::fromLatin1(ClientKey));
    EXPECT_EQ(searches[0].value("referer").toString(), svc.baseUrl().toString() + QLatin1Char('/'));
    EXPECT_EQ(searches[0].value("status").toInt(), 200);
    EXPECT_EQ(host.events,
              (QStringList{"busy on", "tray 3 Searching...", "taskbar on", "tray 2 Idle", "busy off", "taskbar off"}));

    // Manga, hiding the user's own titles, and a query that needs encoding.
    // Nothing found: the service answers 204, which is no failure.
    EXPECT_TRUE(LegacySearch(*api, true, QStringLiteral("rock & roll"), lines, true, error));
    // An empty 204 answer still clears the lines.
    EXPECT_TRUE(lines.isEmpty());
    const QList<QJsonObject> manga = requestsTo(QStringLiteral("/api/manga/search.xml"));
    ASSERT_EQ(manga.size(), 1);
    EXPECT_EQ(manga[0].value("target").toString(),
              QStringLiteral("/api/manga/search.xml?q=rock%20%26%20roll&hidemylist=true"));

    // A wrong password: the answer is no XML.
    settings.PasswordBox_Text = QStringLiteral("wrong");
    host.events.clear();
    EXPECT_FALSE(LegacySearch(*api, false, QStringLiteral("Lantern"), lines, false, error));
    EXPECT_EQ(error, QStringLiteral("Search Failed"));
    // The fifth recorded event is "busy off", so the busy state is taken down after a failed
    // search too.
    EXPECT_EQ(host.events.value(4), QStringLiteral("busy off"));

    // The service gone: the transport's message.
    svc.stop();
    EXPECT_FALSE(LegacySearch(*api, false, QStringLiteral("Lantern"), lines, false, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(error, QStringLiteral("Search Failed"));
}

// A plain-http service that is not on loopback is refused before any request. The caller's lines
// are untouched and no busy state is entered.
TEST(LegacySearchTransport, PasswordsTravelOnlyOverHttpsOrLoopback)
{
    test::ensureCoreApp();
    TEndpoints e;
    e.serviceUrl = QStringLiteral("http://service.invalid");
    TMALApi api(e);
    RecordingHost host;
    api.Host = &host;
    QStringList lines{QStringLiteral("kept")};
    QString error;
    EXPECT_FALSE(LegacySearch(api, false, QStringLiteral("x"), lines, false, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Search refused"))) << error;
    EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});
    // An empty event list shows the refusal came before BusyOn.
    EXPECT_TRUE(host.events.isEmpty()); // no request was made
}
