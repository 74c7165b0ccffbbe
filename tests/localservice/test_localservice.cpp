#include "LocalListService.h"
#include "support/EventWait.h"
#include "support/HttpFetch.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrel::localservice;
using kestrel::test::ensureCoreApp;
using kestrel::test::waitUntil;

namespace {

const QByteArray clientId = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const QString verifier = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-._~aaa"); // 43 characters
const QString redirect = QStringLiteral("http://127.0.0.1:7700/kestrel");

using Reply = kestrel::test::HttpReply;

class LocalServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        svc.loadSample();
        ASSERT_TRUE(svc.start());
    }

    QUrl url(const QString &pathOrUrl) const
    {
        return QUrl(pathOrUrl.startsWith(QLatin1String("http")) ? pathOrUrl : svc.baseUrl().toString() + pathOrUrl);
    }

    Reply call(const QByteArray &verb, const QString &pathOrUrl, const QByteArray &body = {},
               const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        return kestrel::test::httpFetch(nam, verb, url(pathOrUrl), body, headers);
    }

    // An API call with a bearer token granted without the browser flow.
    Reply api(const QByteArray &verb, const QString &pathOrUrl, const QByteArray &body = {})
    {
        if (token.isEmpty())
            token = svc.grantTokens().access;
        return call(verb, pathOrUrl, body, {{"Authorization", "Bearer " + token.toLatin1()}});
    }

    QString authorizePath(const QString &redirectUri, const QString &state = QStringLiteral("login")) const
    {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        q.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(clientId));
        q.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
        q.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirectUri)));
        q.addQueryItem(QStringLiteral("code_challenge"), verifier);
        q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("plain"));
        return QStringLiteral("/v1/oauth2/authorize?") + q.toString(QUrl::FullyEncoded);
    }

    static QByteArray tokenForm(const QString &grant, const QString &extra)
    {
        return "client_id=" + clientId + "&client_secret=&grant_type=" + grant.toLatin1() + extra.toLatin1();
    }

    LocalListService svc;
    QNetworkAccessManager nam;
    QString token;
};

QString queryValue(const QUrl &u, const char *key)
{
    return QUrlQuery(u).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

} // namespace

TEST_F(LocalServiceTest, LoginByAuthorizeRedirectTokenExchangeAndRefresh)
{
    const Reply auth = call("GET", authorizePath(redirect, QStringLiteral("a b&c")));
    ASSERT_EQ(auth.status, 302);
    const QUrl location(QString::fromLatin1(auth.headers.value("location")));
    EXPECT_EQ(location.adjusted(QUrl::RemoveQuery), QUrl(redirect));
    EXPECT_EQ(queryValue(location, "state"), QStringLiteral("a b&c"));
    const QString code = queryValue(location, "code");
    ASSERT_FALSE(code.isEmpty());

    const QString common = QStringLiteral("&code=%1&redirect_uri=%2&code_verifier=")
                               .arg(code, QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
    const Reply wrong =
        call("POST", QStringLiteral("/v1/oauth2/token"),
             tokenForm(QStringLiteral("authorization_code"), common + QStringLiteral("x").repeated(43)));
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.json().value("error").toString(), QStringLiteral("invalid_grant"));

    const Reply granted = call("POST", QStringLiteral("/v1/oauth2/token"),
                               tokenForm(QStringLiteral("authorization_code"), common + verifier));
    ASSERT_EQ(granted.status, 200) << granted.body.constData();
    const QJsonObject tokens = granted.json();
    EXPECT_EQ(tokens.value("token_type").toString(), QStringLiteral("Bearer"));
    EXPECT_EQ(tokens.value("expires_in").toInt(), 3600);
    const QString access = tokens.value("access_token").toString();
    const QString refresh = tokens.value("refresh_token").toString();
    ASSERT_FALSE(access.isEmpty());
    ASSERT_FALSE(refresh.isEmpty());

    const Reply reused = call("POST", QStringLiteral("/v1/oauth2/token"),
                              tokenForm(QStringLiteral("authorization_code"), common + verifier));
    EXPECT_EQ(reused.status, 400) << "a code is good for one exchange";

    const Reply me = call("GET", QStringLiteral("/v2/users/@me?fields=anime_statistics"), {},
                          {{"Authorization", "Bearer " + access.toLatin1()}});
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.json().value("name").toString(), QStringLiteral("demo"));
    EXPECT_GT(me.json().value("anime_statistics").toObject().value("num_items").toInt(), 0);

    const QString refreshForm = QStringLiteral("&refresh_token=") + refresh;
    const Reply renewed =
        call("POST", QStringLiteral("/v1/oauth2/token"), tokenForm(QStringLiteral("refresh_token"), refreshForm));
    ASSERT_EQ(renewed.status, 200);
    const QString access2 = renewed.json().value("access_token").toString();
    EXPECT_NE(access2, access);
    EXPECT_EQ(call("POST", QStringLiteral("/v1/oauth2/token"), tokenForm(QStringLiteral("refresh_token"), refreshForm))
                  .status,
              400)
        << "a refresh token is good once";
    EXPECT_EQ(
        call("GET", QStringLiteral("/v2/users/@me"), {}, {{"Authorization", "Bearer " + access2.toLatin1()}}).status,
        200);

    // The log shows the token's issue number and the outcome, never a secret.
    const QList<QJsonObject> log = svc.requests();
    ASSERT_GE(log.size(), 6);
    EXPECT_EQ(log[1].value("note").toString(), QStringLiteral("code_verifier does not match code_challenge"));
    EXPECT_TRUE(log[2].value("note").toString().startsWith(QLatin1String("code_verifier matches code_challenge")));
    EXPECT_EQ(log[2].value("form").toObject().value("grant_type").toString(), QStringLiteral("authorization_code"));
    EXPECT_EQ(log[2].value("form").toObject().value("code_verifier").toString(), QStringLiteral("(hidden)"));
    EXPECT_EQ(log.last().value("auth").toString(), QStringLiteral("Bearer"));
    EXPECT_EQ(log.last().value("token").toInt(), 2);
    QByteArray all;
    for (const QJsonObject &e : log)
        all += QJsonDocument(e).toJson();
    for (const QString &secret : {access, refresh, access2, code, verifier})
        EXPECT_FALSE(all.contains(secret.toLatin1())) << qPrintable(secret);
}

TEST_F(LocalServiceTest, AuthorizeRefusesForeignRedirectsAndReportsErrorsToTheListener)
{
    for (const char *bad : {"https://127.0.0.1:7700/kestrel", "http://example.com/kestrel",
                            "http://127.0.0.1.example.com/kestrel", "kestrel", ""}) {
        const Reply r = call("GET", authorizePath(QString::fromLatin1(bad)));
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_FALSE(r.headers.contains("location")) << bad;
    }
    EXPECT_EQ(call("GET", authorizePath(QStringLiteral("http://localhost:7700/kestrel"))).status, 302);

    svc.faults().denyAuthorization = true;
    const Reply denied = call("GET", authorizePath(redirect));
    ASSERT_EQ(denied.status, 302);
    const QUrl location(QString::fromLatin1(denied.headers.value("location")));
    EXPECT_EQ(queryValue(location, "error"), QStringLiteral("access_denied"));
    EXPECT_EQ(queryValue(location, "state"), QStringLiteral("login"));
    EXPECT_FALSE(QUrlQuery(location).hasQueryItem(QStringLiteral("code")));
}

TEST_F(LocalServiceTest, ListOf2500ArrivesInThreePagesFollowingNext)
{
    svc.fillList(Kind::Anime, 2500);
    QString next = QStringLiteral("/v2/users/@me/animelist?fields=id,title,num_episodes,my_list_status"
                                  "%7Bstatus,score,num_watched_episodes,tags%7D&nsfw=1&limit=1000");
    QList<int> pageSizes;
    QSet<int> ids;
    while (!next.isEmpty()) {
        const Reply r = api("GET", next);
        ASSERT_EQ(r.status, 200) << r.body.left(200).constData();
        const QJsonArray data = r.json().value("data").toArray();
        pageSizes.append(int(data.size()));
        for (const QJsonValue &e : data) {
            const QJsonObject node = e.toObject().value("node").toObject();
            ids.insert(node.value("id").toInt());
            EXPECT_TRUE(e.toObject().value("list_status").toObject().contains("status"));
            EXPECT_TRUE(node.value("my_list_status").toObject().contains("tags"));
            EXPECT_FALSE(node.value("my_list_status").toObject().contains("comments"));
        }
        next = r.json().value("paging").toObject().value("next").toString();
        if (!next.isEmpty()) {
            const QUrl u(next);
            EXPECT_EQ(u.host(), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(u.port(), svc.port());
            EXPECT_EQ(u.path(), QStringLiteral("/v2/users/@me/animelist"));
            EXPECT_EQ(queryValue(u, "nsfw"), QStringLiteral("1"));
        }
        ASSERT_LE(pageSizes.size(), 3);
    }
    EXPECT_EQ(pageSizes, (QList<int>{1000, 1000, 500}));
    EXPECT_EQ(ids.size(), 2500);

    const Reply byName = api("GET", QStringLiteral("/v2/users/demo/animelist?offset=2450"));
    EXPECT_EQ(byName.json().value("data").toArray().size(), 50) << "the default page holds 100";
    EXPECT_FALSE(byName.json().value("paging").toObject().contains("next"));
    EXPECT_TRUE(byName.json().value("paging").toObject().contains("previous"));
    for (const char *bad : {"?limit=1001", "?limit=0", "?limit=x", "?offset=-1", "?status=reading", "?sort=best"})
        EXPECT_EQ(api("GET", QStringLiteral("/v2/users/@me/animelist") + QLatin1String(bad)).status, 400) << bad;
    EXPECT_EQ(api("GET", QStringLiteral("/v2/users/nobody/animelist")).status, 404);
}

TEST_F(LocalServiceTest, ListStatusChangesAreValidatedLikeTheService)
{
    const int onList = svc.state().animeLists.value(QStringLiteral("demo")).firstKey();
    int offList = 0;
    for (int id : svc.state().anime.keys())
        if (!svc.animeListStatus(id))
            offList = id;
    ASSERT_GT(offList, 0);
    const int manga = svc.state().mangaLists.value(QStringLiteral("demo")).firstKey();
    const QString animePath = QStringLiteral("/v2/anime/%1/my_list_status");
    const QString mangaPath = QStringLiteral("/v2/manga/%1/my_list_status");

    const struct {
        QString path;
        int id;
        QByteArray form;
        int status;
        const char *key; // checked in the answer when status is 200
        QJsonValue value;
    } cases[] = {
        {animePath, onList, "status=completed&is_rewatching=false&score=9&num_watched_episodes=1", 200, "score", 9},
        {animePath, onList, "num_watched_episodes=0&start_date=2021-03-05&finish_date=", 200, "start_date",
         "2021-03-05"},
        {animePath, onList, "tags=one,%20two%20,,three&comments=fine%20%26%20good", 200, "comments", "fine & good"},
        {animePath, onList, "is_rewatching=1&priority=2&rewatch_value=5", 200, "is_rewatching", true},
        {animePath, onList, "num_watched_episodes=100000", 200, "num_episodes_watched", QJsonValue()},
        {animePath, onList, "status=reading", 400, nullptr, {}},
        {animePath, onList, "status=Watching", 400, nullptr, {}},
        {animePath, onList, "score=11", 400, nullptr, {}},
        {animePath, onList, "score=-1", 400, nullptr, {}},
        {animePath, onList, "score=", 400, nullptr, {}},
        {animePath, onList, "num_watched_episodes=-1", 400, nullptr, {}},
        {animePath, onList, "is_rewatching=True", 400, nullptr, {}},
        {animePath, onList, "priority=3", 400, nullptr, {}},
        {animePath, onList, "start_date=2021-3-5", 400, nullptr, {}},
        {animePath, onList, "finish_date=2021-02-30", 400, nullptr, {}},
        {animePath, offList, "status=plan_to_watch", 200, "status", "plan_to_watch"},
        {animePath, 99999999, "status=watching", 404, nullptr, {}},
        {mangaPath, manga, "status=reading&is_rereading=true&num_volumes_read=1&num_chapters_read=3", 200,
         "num_chapters_read", 3},
        {mangaPath, manga, "status=watching", 400, nullptr, {}},
        {mangaPath, manga, "reread_value=6", 400, nullptr, {}},
    };
    for (const auto &c : cases) {
        const QString where = c.path.arg(c.id) + QLatin1Char(' ') + QString::fromLatin1(c.form);
        const Reply r = api("PATCH", c.path.arg(c.id), c.form);
        ASSERT_EQ(r.status, c.status) << qPrintable(where) << r.body.constData();
        if (c.status == 400) {
            EXPECT_EQ(r.json().value("error").toString(), QStringLiteral("bad_request")) << qPrintable(where);
        }
        if (c.key && !c.value.isNull()) {
            EXPECT_EQ(r.json().value(QLatin1String(c.key)), c.value) << qPrintable(where);
        }
    }
    // What the table left behind.
    const QJsonObject st = *svc.animeListStatus(onList);
    EXPECT_EQ(st.value("status").toString(), QStringLiteral("completed"));
    EXPECT_EQ(st.value("tags").toArray(), (QJsonArray{"one", "two", "three"}));
    EXPECT_EQ(st.value("finish_date").toString(), QString());
    EXPECT_EQ(st.value("num_episodes_watched").toInt(), svc.state().anime.value(onList).value("num_episodes").toInt())
        << "progress stops at the episode count";
    EXPECT_EQ(svc.mangaListStatus(manga)->value("is_rereading").toBool(), true);
    EXPECT_TRUE(svc.animeListStatus(offList).has_value());

    EXPECT_EQ(api("DELETE", animePath.arg(offList)).status, 200);
    EXPECT_FALSE(svc.animeListStatus(offList).has_value());
    EXPECT_EQ(api("DELETE", animePath.arg(offList)).status, 404);
    EXPECT_EQ(api("GET", animePath.arg(onList)).status, 405);
}

TEST_F(LocalServiceTest, MissingOrExpiredTokenIsRefused)
{
    EXPECT_EQ(call("GET", QStringLiteral("/v2/users/@me")).status, 401);
    EXPECT_EQ(call("GET", QStringLiteral("/v2/users/@me"), {}, {{"Authorization", "Bearer nonsense"}}).json(),
              (QJsonObject{{"error", "invalid_token"}}));
    ASSERT_EQ(api("GET", QStringLiteral("/v2/users/@me")).status, 200);
    svc.expireTokens();
    const Reply expired = api("GET", QStringLiteral("/v2/users/@me"));
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json(), (QJsonObject{{"error", "invalid_token"}}));
    EXPECT_EQ(svc.requests().last().value("note").toString(), QStringLiteral("expired token"));

    // Over the admin path, as for a service run as a process.
    token.clear();
    ASSERT_EQ(api("GET", QStringLiteral("/v2/users/@me")).status, 200);
    ASSERT_EQ(call("POST", QStringLiteral("/_admin/faults"), R"({"expire_tokens": true})").status, 200);
    EXPECT_EQ(api("GET", QStringLiteral("/v2/users/@me")).status, 401);
}

TEST_F(LocalServiceTest, GzipWhenAskedForcedOrNever)
{
    const QString path = QStringLiteral("/v2/users/@me/animelist?fields=synopsis");
    const struct {
        Faults::Gzip mode;
        bool ask;
        bool gzipped;
    } cases[] = {
        {Faults::Gzip::WhenAsked, true, true},
        {Faults::Gzip::WhenAsked, false, false},
        {Faults::Gzip::Always, false, true},
        {Faults::Gzip::Never, true, false},
    };
    for (const auto &c : cases) {
        svc.faults().gzip = c.mode;
        // Asking by hand leaves the answer compressed, as it came.
        const Reply r = call("GET", path, {},
                             {{"Authorization", "Bearer " + svc.grantTokens().access.toLatin1()},
                              {"Accept-Encoding", c.ask ? "gzip" : "identity"}});
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.headers.value("content-encoding") == "gzip", c.gzipped) << int(c.mode) << c.ask;
        EXPECT_EQ(r.body.startsWith("\x1f\x8b"), c.gzipped) << int(c.mode) << c.ask;
    }
    // A client that asks on its own gets the list back whole.
    svc.faults().gzip = Faults::Gzip::WhenAsked;
    const Reply plain = api("GET", path);
    EXPECT_EQ(plain.json().value("data").toArray().size(), 32);
    EXPECT_TRUE(svc.requests().last().value("gzip").toBool());
}

TEST_F(LocalServiceTest, FaultsFailDropAndDelay)
{
    const QString me = QStringLiteral("/v2/users/@me");
    const struct {
        int status;
        const char *error;
    } failures[] = {
        {401, "invalid_token"}, {403, "forbidden"}, {429, "too_many_requests"}, {500, "internal_server_error"}};
    for (const auto &f : failures) {
        svc.faults().failNext(1, f.status, QStringLiteral("/v2/"));
        const Reply r = api("GET", me);
        EXPECT_EQ(r.status, f.status);
        EXPECT_EQ(r.json().value("error").toString(), QLatin1String(f.error));
        EXPECT_EQ(svc.requests().last().value("fault").toString(), QStringLiteral("fail"));
        EXPECT_EQ(api("GET", me).status, 200) << "only the next request fails";
    }

    svc.faults().failNext(1, 500, QStringLiteral("/ver"));
    EXPECT_EQ(api("GET", me).status, 200) << "other paths pass";
    EXPECT_EQ(call("GET", QStringLiteral("/ver")).status, 500);

    // Network access repeats a GET once when the connection drops unanswered.
    svc.faults().dropNext(-1, QStringLiteral("/ver"));
    const Reply dropped = call("GET", QStringLiteral("/ver"));
    EXPECT_EQ(dropped.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(dropped.status, 0);
    EXPECT_EQ(svc.requests().last().value("fault").toString(), QStringLiteral("drop"));
    svc.faults().rules.clear();
    EXPECT_EQ(call("GET", QStringLiteral("/ver")).status, 200);

    // Steered over the admin path: fail twice with 429, then a delay.
    ASSERT_EQ(call("POST", QStringLiteral("/_admin/faults"),
                   R"({"fail": [{"path": "/v2/users", "status": 429, "count": 2}], "delay_ms": 50})")
                  .status,
              200);
    EXPECT_EQ(api("GET", me).status, 429);
    EXPECT_EQ(api("GET", me).status, 429);
    EXPECT_EQ(api("GET", me).status, 200);
    EXPECT_EQ(svc.requests().last().value("fault").toString(), QStringLiteral("delay"));
    EXPECT_EQ(call("POST", QStringLiteral("/_admin/faults"), R"({"gzip": "sometimes"})").status, 400);
    const Reply cleared = call("POST", QStringLiteral("/_admin/faults"), R"({"clear": true})");
    EXPECT_EQ(cleared.json().value("delay_ms").toInt(), 0);
    EXPECT_TRUE(cleared.json().value("fail").toArray().isEmpty());
}

TEST_F(LocalServiceTest, OlderXmlSearchNeedsBasicAuthentication)
{
    const QByteArray good = "Basic " + QByteArray("demo:demo").toBase64();
    const QList<QPair<QByteArray, QByteArray>> browserish{
        {"User-Agent", "rhm-cyylznn-7C2E9A41D0B3F6587E1C4A92D5B8F036"}, {"Referer", "http://maker.example/"}};
    EXPECT_EQ(call("GET", QStringLiteral("/api/anime/search.xml?q=moss")).status, 401);
    const Reply wrong = call("GET", QStringLiteral("/api/anime/search.xml?q=moss"), {},
                             {{"Authorization", "Basic " + QByteArray("demo:nope").toBase64()}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_TRUE(wrong.headers.value("www-authenticate").startsWith("Basic"));

    const Reply found = call("GET", QStringLiteral("/api/anime/search.xml?q=moss%20%26"), {},
                             browserish + QList<QPair<QByteArray, QByteArray>>{{"Authorization", good}});
    ASSERT_EQ(found.status, 200);
    EXPECT_TRUE(found.body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<anime>\n  <entry>\n"));
    EXPECT_TRUE(found.body.contains("<title>Moss &amp; Stone</title>"));
    EXPECT_TRUE(found.body.contains("<image>" + svc.baseUrl().toEncoded() + "/images/anime/"));
    const QJsonObject logged = svc.requests().last();
    EXPECT_EQ(logged.value("auth").toString(), QStringLiteral("Basic"));
    EXPECT_EQ(logged.value("auth_user").toString(), QStringLiteral("demo"));
    EXPECT_EQ(logged.value("user_agent").toString(), QStringLiteral("rhm-cyylznn-7C2E9A41D0B3F6587E1C4A92D5B8F036"));
    EXPECT_EQ(logged.value("referer").toString(), QStringLiteral("http://maker.example/"));
    EXPECT_FALSE(QJsonDocument(logged).toJson().contains(good.mid(6)));

    // A title on the list is found, and hidden when asked.
    const QString title = svc.state()
                              .manga.value(svc.state().mangaLists.value(QStringLiteral("demo")).firstKey())
                              .value("title")
                              .toString();
    const QString query =
        QStringLiteral("/api/manga/search.xml?q=") + QString::fromLatin1(QUrl::toPercentEncoding(title));
    EXPECT_EQ(call("GET", query, {}, {{"Authorization", good}}).body.count("<entry>"), 1);
    EXPECT_EQ(call("GET", query + QStringLiteral("&hidemylist=true"), {}, {{"Authorization", good}}).status, 204);
    EXPECT_EQ(call("GET", QStringLiteral("/api/manga/search.xml?q=zzzz"), {}, {{"Authorization", good}}).status, 204);
}

TEST_F(LocalServiceTest, WebPagesAndMakerServiceAnswer)
{
    const int id = svc.state().anime.firstKey();
    const Reply hover = call("GET", QStringLiteral("/includes/ajax.inc.php?t=64&id=%1").arg(id));
    ASSERT_EQ(hover.status, 200);
    for (const char *marker :
         {"10px;\">", "<span class=\"dark_text\">Genres:</span>", "<span class=\"dark_text\">Score:</span>", "<small>",
          "<span class=\"dark_text\">Members:</span>"})
        EXPECT_TRUE(hover.body.contains(marker)) << marker;

    const Reply ver = call("GET", QStringLiteral("/ver"));
    EXPECT_EQ(ver.body.count("<version>"), 1);
    EXPECT_TRUE(ver.body.contains("<appver>29017</appver>"));

    const QList<QByteArray> seasons =
        call("GET", QStringLiteral("/Kestrel/Seasons/index.txt")).body.trimmed().split('\n');
    ASSERT_GT(seasons.size(), 5);
    const Reply season =
        call("GET", QStringLiteral("/Kestrel/Seasons/") + QString::fromUtf8(seasons.last().trimmed()) + ".xml");
    ASSERT_EQ(season.status, 200);
    EXPECT_TRUE(season.body.contains("<SeasonData>") && season.body.contains("<Continuing OVA>"));
    EXPECT_TRUE(season.body.contains("<anime>\n<MalID>"));

    const Reply picture = call("GET", QStringLiteral("/images/anime/%1l.jpg").arg(id));
    EXPECT_EQ(picture.headers.value("content-type"), "image/jpeg");
    EXPECT_EQ(QImage::fromData(picture.body, "JPEG").size(), QSize(450, 640));
    EXPECT_EQ(call("GET", QStringLiteral("/images/anime/1.jpg")).status, 404);

    EXPECT_EQ(call("GET", QStringLiteral("/apps/stats.php?mostwatchedxml=5")).body.count("<row>"), 5);
    EXPECT_EQ(call("GET", QStringLiteral("/apps/stats.php?userwatching=kenji_k")).body, "private");
    EXPECT_TRUE(call("GET", QStringLiteral("/myfriends.php?o=5"))
                    .body.contains("<td valign=\"top\" class=\"borderClass\"><strong><a"));
    EXPECT_EQ(call("POST", QStringLiteral("/Kestrel/rec.php"), "addline=1%2C2%2Cname").status, 200);
    EXPECT_EQ(svc.requests().last().value("form").toObject().value("addline").toString(), QStringLiteral("1,2,name"));
}

TEST_F(LocalServiceTest, SampleAndStateFileAndLogFile)
{
    const ServiceState &s = svc.state();
    EXPECT_GE(s.anime.size(), 40);
    EXPECT_GE(s.manga.size(), 20);
    QSet<QString> animeStatuses, mangaStatuses;
    for (const QJsonObject &st : s.animeLists.value(QStringLiteral("demo")))
        animeStatuses.insert(st.value("status").toString());
    for (const QJsonObject &st : s.mangaLists.value(QStringLiteral("demo")))
        mangaStatuses.insert(st.value("status").toString());
    EXPECT_EQ(animeStatuses.size(), 5);
    EXPECT_EQ(mangaStatuses.size(), 5);

    QTemporaryDir dir;
    const QString stateFile = dir.filePath(QStringLiteral("state.json"));
    const QString logFile = dir.filePath(QStringLiteral("log.jsonl"));
    svc.setStateFile(stateFile);
    ASSERT_TRUE(svc.setLogFile(logFile));
    const int id = s.animeLists.value(QStringLiteral("demo")).lastKey();
    ASSERT_EQ(api("PATCH", QStringLiteral("/v2/anime/%1/my_list_status").arg(id), "score=3").status, 200);

    ServiceState reread;
    ASSERT_TRUE(reread.load(stateFile));
    EXPECT_EQ(reread.animeLists.value(QStringLiteral("demo")).value(id).value("score").toInt(), 3);
    EXPECT_EQ(reread.tokens.size(), 1);

    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object().value("form").toObject().value("score").toString(),
              QStringLiteral("3"));
    EXPECT_FALSE(lines[0].contains(token.toLatin1()));
}

TEST(LocalServiceProgram, PrintsItsUrlServesTheSampleAndStopsOnSigterm)
{
    ensureCoreApp();
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral(KESTREL_BIN_DIR "/kestrel-local-service"),
            {"--sample", "--state", dir.filePath("s.json"), "--port", "0", "--user", "someone"});
    ASSERT_TRUE(waitUntil([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, 30000));
    const QUrl base(QString::fromUtf8(p.readLine().trimmed()));
    ASSERT_EQ(base.host(), QStringLiteral("127.0.0.1")) << p.readAllStandardError().constData();

    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(base.toString() + "/api/anime/search.xml?q=iron"));
    req.setRawHeader("Authorization", "Basic " + QByteArray("someone:demo").toBase64());
    std::unique_ptr<QNetworkReply> reply(nam.get(req));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    p.terminate();
    ASSERT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    ServiceState saved;
    ASSERT_TRUE(saved.load(dir.filePath("s.json")));
    EXPECT_TRUE(saved.user(QStringLiteral("someone")));
}

// The forum: a topic is posted as a web form and kept in the state file;
// its page offers the watch control and a poll of five options until the
// vote, which it then marks; odd requests are refused.
TEST_F(LocalServiceTest, ForumTopicsArePostedWatchedVotedAndKept)
{
    QTemporaryDir dir;
    const QString stateFile = dir.filePath(QStringLiteral("state.json"));
    svc.setStateFile(stateFile);
    const QByteArray form = "epNum=2&msg_text=%5Bb%5Dyes%5B/b%5D%20%26%20no&anime_id=1217";
    const Reply posted = call("POST", QStringLiteral("/forum/index.php?action=post&anime_id=1217"), form,
                              {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(posted.status, 200);
    EXPECT_TRUE(posted.body.contains("Your topic has been succesfully entered."));
    const QJsonObject topic = svc.state().forumTopics.last().toObject();
    EXPECT_EQ(topic.value("message").toString(), QStringLiteral("[b]yes[/b] & no"));
    const QString page = QStringLiteral("/forum/?topicid=%1").arg(topic.value("id").toInt());
    EXPECT_TRUE(posted.body.contains(page.mid(7).toLatin1() + '"'));

    const Reply shown = call("GET", page);
    EXPECT_TRUE(shown.body.contains("<span id='watchText'>Toggle Watching</span>"));
    EXPECT_EQ(shown.body.count("name=\"pollOption\" value=\""), 5);
    EXPECT_TRUE(shown.body.contains("[b]yes[/b] &amp; no"));
    EXPECT_EQ(call("GET", QStringLiteral("/includes/ajax.inc.php?t=69&topic_id=%1&timestamp=x").arg(topic.value("id").toInt()))
                  .body,
              QByteArray("Watching"));
    const QByteArray second = "pollOption=" + QByteArray::number(topic.value("id").toInt() * 10 + 2) + "&submitPoll=Vote+Now";
    ASSERT_EQ(call("POST", page, second, {{"Content-Type", "application/x-www-form-urlencoded"}}).status, 200);
    const Reply voted = call("GET", page);
    EXPECT_TRUE(voted.body.contains("4 <small>(your vote)</small>"));
    EXPECT_EQ(voted.body.count("name=\"pollOption\""), 0);

    ServiceState reread;
    ASSERT_TRUE(reread.load(stateFile));
    ASSERT_EQ(reread.forumTopics.size(), 1);
    EXPECT_EQ(reread.forumTopics.first().toObject().value("vote").toInt(), 4);
    EXPECT_TRUE(reread.forumTopics.first().toObject().value("watching").toBool());

    const struct {
        QByteArray verb;
        QString path;
        QByteArray body;
        int status;
    } refused[] = {
        {"GET", QStringLiteral("/forum/index.php?action=post&anime_id=1217"), {}, 405},
        {"POST", QStringLiteral("/forum/index.php?action=post&anime_id=999999"), form, 404},
        {"GET", QStringLiteral("/forum/?topicid=1"), {}, 404},
        {"POST", page, "pollOption=nope&submitPoll=Vote+Now", 200}, // voted already
        {"GET", QStringLiteral("/includes/ajax.inc.php?t=69&topic_id=1"), {}, 404},
    };
    for (const auto &r : refused)
        EXPECT_EQ(call(r.verb, r.path, r.body, {{"Content-Type", "application/x-www-form-urlencoded"}}).status, r.status)
            << r.path.toStdString();
    EXPECT_EQ(svc.state().forumTopics.size(), 1);
}
