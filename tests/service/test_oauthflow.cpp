// The OAuth2 client against the local list service: the browser login, the
// code exchange, refreshing, authorised calls and what reaches the logs.
#include "core/Settings.h"
#include "platform/MiniHttpServer.h"
#include "support/LocalServiceFixture.h"
#include "support/TestBrowser.h"

#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <limits>

using namespace kestrel;
using kestrel::test::CallbackRecord;

namespace {

// Runs the OAuth2 client against the local list service from LocalServiceTest, with a test browser
// in place of a real one so the login's redirect can be followed or held back.
class OAuthFlow : public test::LocalServiceTest {
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        browser = std::make_unique<test::TestBrowser>();
        // Set after the base SetUp, which provides api; every Login in these tests opens its URL
        // through this browser.
        api->mAuth.openBrowser = browser->opener();
    }

    // Runs the browser login to its end.
    void login()
    {
        api->Login();
        // The login counts as ended at its first callback; up to 20 s is allowed for the browser
        // round trip and the code exchange.
        ASSERT_TRUE(test::waitUntil([&] { return !calls.isEmpty(); }, 20000));
    }

    QString meUrl() const { return svc.baseUrl().toString() + QStringLiteral("/v2/users/@me"); }

    // The token endpoint becomes `server`, which answers 200 with `answer`.
    bool answerTokensWith(platform::MiniHttpServer &server, const QByteArray &answer)
    {
        // The handler holds answer by reference, so a test can change the body between refreshes
        // without installing it again; answer must outlive server, which the tests get by
        // declaring it first.
        server.setHandler([&answer](const platform::HttpRequest &, platform::MiniHttpServer::Responder respond) {
            respond(platform::HttpResponse::json(200, answer));
        });
        if (!server.listen(0))
            return false;
        // Only the token URL moves; API calls still go to the local service.
        api->mAuth.OAData.URLAuthToken = server.baseUrl().toString() + QStringLiteral("/v1/oauth2/token");
        return true;
    }

    std::unique_ptr<test::TestBrowser> browser;
};

// Every auth and refresh report names "API Callback"; crApiCallComplete with that caller is how a
// failed call is reported, while a successful call names its method, as in
// RefreshBeforeExpiryAndAfterADay.
const CallbackRecord kAuthorized{crAuthorized, QStringLiteral("API Callback")};
const CallbackRecord kAuthFailed{crAuthFailed, QStringLiteral("API Callback")};
const CallbackRecord kRefreshed{crTokenRefreshed, QStringLiteral("API Callback")};
const CallbackRecord kRefreshFailed{crRefreshFailed, QStringLiteral("API Callback")};
const CallbackRecord kCallFailed{crApiCallComplete, QStringLiteral("API Callback")};

} // namespace

TEST_F(OAuthFlow, FullLoginThroughTheBrowser)
{
    // Read before the login so LastTokenRefresh can be checked against it.
    const qint64 before = now();
    login();
    EXPECT_EQ(calls, QList<CallbackRecord>{kAuthorized});
    EXPECT_TRUE(api->AuthReady);
    // Stage 2 after the code exchange, against stage 1 while the browser is still out.
    EXPECT_EQ(api->mAuth.AuthStage, 2);
    EXPECT_EQ(lastResult().HTTPCode, 200);

    // The browser went through the authorization page to the listener.
    ASSERT_TRUE(test::waitUntil([&] { return browser->finished == 1; }));
    EXPECT_EQ(browser->status, 200);
    EXPECT_EQ(browser->finalUrl.path(), QStringLiteral("/kestrel"));
    EXPECT_EQ(QString::fromUtf8(browser->page), AuthPageHtml());
    // The listener is closed once the answer has come.
    EXPECT_FALSE(api->mAuth.AuthRunning());

    const QList<QJsonObject> authorize = requestsTo(QStringLiteral("/v1/oauth2/authorize"));
    ASSERT_EQ(authorize.size(), 1);
    // The service answered the authorization request with a redirect, which the browser followed
    // to the listener.
    EXPECT_EQ(authorize[0].value("status").toInt(), 302);
    const QList<QJsonObject> token = requestsTo(QStringLiteral("/v1/oauth2/token"));
    ASSERT_EQ(token.size(), 1);
    EXPECT_EQ(form(token[0], "grant_type"), QStringLiteral("authorization_code"));
    EXPECT_EQ(form(token[0], "client_id"), QString::fromLatin1(kClientId));
    EXPECT_FALSE(form(token[0], "code").isEmpty());
    EXPECT_FALSE(form(token[0], "code_verifier").isEmpty());
    // The code exchange must repeat the exact redirect URI the listener used.
    EXPECT_EQ(form(token[0], "redirect_uri"), api->mAuth.redirectUri());
    // The service notes whether the verifier matched the challenge; only the part before the first
    // ';' is compared.
    EXPECT_EQ(token[0].value("note").toString().section(QLatin1Char(';'), 0, 0),
              QStringLiteral("code_verifier matches code_challenge"));
    EXPECT_EQ(token[0].value("status").toInt(), 200);

    // The tokens are kept, due an hour early (the service gives 3600 s: half of it).
    const ROAResponse &t = api->mAuth.Tokens;
    EXPECT_FALSE(t.access_token.isEmpty());
    EXPECT_FALSE(t.refresh_token.isEmpty());
    EXPECT_EQ(t.token_type, QStringLiteral("Bearer"));
    EXPECT_EQ(t.expires_in, 3600);
    EXPECT_GE(t.LastTokenRefresh, before);
    EXPECT_EQ(t.TokenRefreshTime, t.LastTokenRefresh + 1800);

    // The application core stores them in the settings, and a new run restores them.
    QTemporaryDir dir;
    TSettings settings(dir.path());
    // StoreTokens copies four values into the settings, and RestoreTokens on a fresh TMALApi is
    // enough to make it ready.
    api->StoreTokens(settings);
    EXPECT_EQ(settings.Sys_AccessToken, t.access_token);
    EXPECT_EQ(settings.Sys_RefToken, t.refresh_token);
    EXPECT_EQ(settings.Sys_AccTokenExpires, t.TokenRefreshTime);
    EXPECT_EQ(settings.Sys_AccTokenLastRef, t.LastTokenRefresh);
    TMALApi next(endpoints);
    next.RestoreTokens(settings);
    EXPECT_TRUE(next.AuthReady);
    // The restored token is used as it is: the call goes through and the token endpoint still has
    // only the login's one request.
    EXPECT_TRUE(next.Api_GetUserInfo());
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/oauth2/token")).size() == 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/v2/users/@me")).last().value("auth").toString(), QStringLiteral("Bearer"));
}

TEST_F(OAuthFlow, DeniedAuthorizationFailsTheLogin)
{
    // The service refuses at the authorization page, so the listener gets the error and no code is
    // ever exchanged.
    svc.faults().denyAuthorization = true;
    login();
    EXPECT_EQ(calls, QList<CallbackRecord>{kAuthFailed});
    EXPECT_EQ(lastResult().ErrorMsg, QStringLiteral("access_denied"));
    EXPECT_FALSE(api->AuthReady);
    EXPECT_TRUE(requestsTo(QStringLiteral("/v1/oauth2/token")).isEmpty());
}

TEST_F(OAuthFlow, TimeoutWhenTheBrowserNeverComesBack)
{
    browser->fetch = false;
    // The browser never fetches, so only the 300 ms timeout can end the login.
    api->mAuth.AuthTimeoutMs = 300;
    login();
    EXPECT_EQ(calls, (QList<CallbackRecord>{CallbackRecord{crAuthTimeout, QStringLiteral("API Callback")}}));
    EXPECT_EQ(lastResult().ErrorMsg, QStringLiteral("User didn't authorise in time"));
    EXPECT_EQ(lastResult().HTTPCode, 0);
}

TEST_F(OAuthFlow, AServiceThatCannotBeReachedEndsTheLoginAtOnce)
{
    // A port nothing listens on: the login says so instead of waiting for a
    // browser that can never come back.
    platform::MiniHttpServer gone;
    // Listening and then closing gives a port that nothing holds.
    ASSERT_TRUE(gone.listen(0));
    const QString dead = gone.baseUrl().toString() + QStringLiteral("/v1/oauth2/authorize");
    gone.close();
    api->mAuth.OAData.URLAuth = dead;
    // A long timeout, so the login must fail at once because the service cannot be reached, not
    // because of the timer.
    api->mAuth.AuthTimeoutMs = 120000;
    login();
    EXPECT_EQ(calls, QList<CallbackRecord>{kAuthFailed});
    EXPECT_TRUE(lastResult().ErrorMsg.contains(QStringLiteral("cannot be reached")))
        << lastResult().ErrorMsg.toStdString();
    EXPECT_FALSE(api->mAuth.AuthRunning());
    // No browser is opened for a service that cannot be reached.
    EXPECT_TRUE(browser->opened.isEmpty());
}

TEST_F(OAuthFlow, FailedCodeExchangeKeepsNoRefreshTimes)
{
    // The first token request fails with the given status; a 200 without tokens must also fail,
    // with its own message.
    const struct {
        int status;
        const char *error;
    } cases[] = {
        {500, "Internal Server Error: internal_server_error"},
        {200, "Error in data response: error"}, // a 200 answer without tokens
    };
    for (const auto &c : cases) {
        // Each case logs in again on the same api, so calls is reset first.
        calls.clear();
        svc.faults().failNext(1, c.status, QStringLiteral("/v1/oauth2/token"));
        login();
        EXPECT_EQ(calls, QList<CallbackRecord>{kAuthFailed}) << c.status;
        EXPECT_EQ(lastResult().ErrorMsg, QString::fromLatin1(c.error));
        // A failed exchange leaves both refresh times at 0.
        EXPECT_EQ(api->mAuth.Tokens.TokenRefreshTime, 0);
        EXPECT_EQ(api->mAuth.Tokens.LastTokenRefresh, 0);
        EXPECT_FALSE(api->AuthReady);
    }
}

TEST_F(OAuthFlow, RefreshBeforeExpiryAndAfterADay)
{
    // Offsets in seconds around now(): a refresh due 30 s ahead is already refreshed while one
    // 3000 s ahead is not, and a last refresh 86401 s back forces a refresh even though the
    // refresh time is far off.
    const struct {
        const char *name;
        qint64 refreshIn;
        qint64 lastRefreshAgo;
        bool refreshes;
    } cases[] = {
        {"fresh", 3000, 0, false},
        {"due within a minute", 30, 0, true},
        {"past due", -10, 0, true},
        {"refreshed over a day ago", 100000, 86401, true},
        {"nothing stored", -now(), now(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        grantTokens(c.refreshIn, c.lastRefreshAgo);
        calls.clear();
        // Cleared so only this call's token and /v2/users/@me requests are counted.
        svc.clearRequests();
        const QString oldRefresh = api->mAuth.Tokens.refresh_token;
        EXPECT_TRUE(api->Api_GetUserInfo());
        const QList<QJsonObject> token = requestsTo(QStringLiteral("/v1/oauth2/token"));
        const QList<QJsonObject> me = requestsTo(QStringLiteral("/v2/users/@me"));
        ASSERT_EQ(me.size(), 1);
        EXPECT_EQ(me[0].value("status").toInt(), 200);
        if (!c.refreshes) {
            EXPECT_TRUE(token.isEmpty());
            EXPECT_EQ(calls,
                      (QList<CallbackRecord>{CallbackRecord{crApiCallComplete, QStringLiteral("Api_GetUserInfo")}}));
            continue;
        }
        ASSERT_EQ(token.size(), 1);
        EXPECT_EQ(form(token[0], "grant_type"), QStringLiteral("refresh_token"));
        // The call carries the token the refresh gave.
        static const QRegularExpression issued(QStringLiteral("token #(\\d+) issued"));
        const auto m = issued.match(token[0].value("note").toString());
        ASSERT_TRUE(m.hasMatch()) << token[0].value("note").toString();
        EXPECT_EQ(me[0].value("token").toInt(), m.captured(1).toInt());
        // Each refresh also hands out a new refresh token.
        EXPECT_NE(api->mAuth.Tokens.refresh_token, oldRefresh);
        EXPECT_GE(api->mAuth.Tokens.LastTokenRefresh, now() - 5);
        EXPECT_EQ(calls, (QList<CallbackRecord>{kRefreshed, {crApiCallComplete, QStringLiteral("Api_GetUserInfo")}}));
    }
}

TEST_F(OAuthFlow, ShortTokenLifetimesStillWork)
{
    // For each lifetime, even 30 s, the refreshed token is due strictly between now and now +
    // lifetime, and a second call still works.
    for (int lifetime : {3720, 3600, 100, 30}) {
        SCOPED_TRACE(lifetime);
        svc.setTokenLifetime(lifetime);
        grantTokens(-1); // due: the refresh brings a token of that lifetime
        const TApiResult first = api->Api_GetUserInfo();
        ASSERT_TRUE(first) << first.Response.ErrorMsg;
        EXPECT_EQ(api->mAuth.Tokens.expires_in, lifetime);
        EXPECT_GT(api->mAuth.Tokens.TokenRefreshTime, now());
        EXPECT_LT(api->mAuth.Tokens.TokenRefreshTime, now() + lifetime);
        const TApiResult second = api->Api_GetUserInfo();
        EXPECT_TRUE(second) << second.Response.ErrorMsg;
    }
    svc.setTokenLifetime(31 * 86400);
    grantTokens(-1);
    ASSERT_TRUE(api->Api_GetUserInfo());
    // Worked example: a lifetime of 31 * 86400 s puts the refresh 3660 s before the token ends,
    // not at half its lifetime.
    EXPECT_EQ(api->mAuth.Tokens.TokenRefreshTime, api->mAuth.Tokens.LastTokenRefresh + 31 * 86400 - 3660);
}

TEST_F(OAuthFlow, RefusedTokenIsRefreshedOnceAndTheCallRepeated)
{
    grantTokens();
    // The service stops accepting its tokens, so the first call gets 401.
    svc.expireTokens();
    const TApiResult repeated = api->Api_GetUserInfo();
    EXPECT_TRUE(repeated) << repeated.Response.ErrorMsg;
    const QList<QJsonObject> me = requestsTo(QStringLiteral("/v2/users/@me"));
    // One 401 brings one refresh and one repeat of the call: two /v2/users/@me requests, the first
    // answered 401 and the second 200.
    ASSERT_EQ(me.size(), 2);
    EXPECT_EQ(me[0].value("status").toInt(), 401);
    EXPECT_EQ(me[1].value("status").toInt(), 200);
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/oauth2/token")).size(), 1);
    EXPECT_EQ(calls, (QList<CallbackRecord>{kRefreshed, {crApiCallComplete, QStringLiteral("Api_GetUserInfo")}}));

    // A token refused again after the refresh: one retry only.
    calls.clear();
    svc.clearRequests();
    // Both the call and its repeat get 401: no second refresh follows, the call fails with the
    // service's message and the login is no longer ready.
    svc.faults().failNext(2, 401, QStringLiteral("/v2/users"));
    const TApiResult refused = api->Api_GetUserInfo();
    EXPECT_FALSE(refused);
    EXPECT_EQ(requestsTo(QStringLiteral("/v2/users/@me")).size(), 2);
    EXPECT_EQ(refused.Response.HTTPCode, 401);
    EXPECT_EQ(refused.Response.ErrorMsg, QStringLiteral("Unauthorized: invalid_token"));
    EXPECT_EQ(calls, (QList<CallbackRecord>{kRefreshed, kCallFailed}));
    EXPECT_FALSE(api->AuthReady);
}

TEST_F(OAuthFlow, FailedRefreshStopsTheCall)
{
    grantTokens(-1, 0);
    const qint64 lastRefresh = api->mAuth.Tokens.LastTokenRefresh;
    // A refresh token the service does not know makes the due refresh fail.
    api->mAuth.Tokens.refresh_token = QStringLiteral("unknown");
    const TApiResult result = api->Api_GetUserInfo();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.Response.ErrorMsg, QStringLiteral("Error during token refresh"));
    // Once the refresh fails, the call itself is never sent.
    EXPECT_TRUE(requestsTo(QStringLiteral("/v2/")).isEmpty());
    EXPECT_EQ(calls, QList<CallbackRecord>{kRefreshFailed});
    // TokenRefreshTime drops to 0 while the last refresh time and the refresh token are kept.
    EXPECT_EQ(api->mAuth.Tokens.TokenRefreshTime, 0);
    EXPECT_EQ(api->mAuth.Tokens.LastTokenRefresh, lastRefresh);
    EXPECT_EQ(api->mAuth.Tokens.refresh_token, QStringLiteral("unknown"));
    EXPECT_FALSE(api->AuthReady);
}

TEST_F(OAuthFlow, UnreadableTokenAnswerKeepsTheOldTokens)
{
    // A token endpoint that answers 200 with nothing usable.
    QByteArray answer;
    platform::MiniHttpServer tokenServer;
    ASSERT_TRUE(answerTokensWith(tokenServer, answer));
    // Not JSON, an empty object, an empty access token and a JSON array: each must fail the
    // refresh.
    for (const char *body : {"<html>busy</html>", "{}", R"({"access_token": "", "refresh_token": "new"})", "[1]"}) {
        SCOPED_TRACE(body);
        answer = body;
        grantTokens(-1, 0);
        const ROAResponse before = api->mAuth.Tokens;
        calls.clear();
        // RefreshToken is called directly, outside any API call, and still reports through the
        // callback.
        EXPECT_FALSE(api->mAuth.RefreshToken());
        EXPECT_EQ(calls, QList<CallbackRecord>{kRefreshFailed});
        EXPECT_EQ(api->mAuth.Tokens.access_token, before.access_token);
        EXPECT_EQ(api->mAuth.Tokens.refresh_token, before.refresh_token);
        // The old tokens stay, but the refresh time is cleared to 0.
        EXPECT_EQ(api->mAuth.Tokens.TokenRefreshTime, 0);
        EXPECT_TRUE(lastResult().ErrorMsg.startsWith(QStringLiteral("Error in data response")));
    }
    // A new access token without a new refresh token keeps the old refresh token.
    answer = R"({"token_type": "Bearer", "expires_in": 86400, "access_token": "fresh"})";
    const QString oldRefresh = api->mAuth.Tokens.refresh_token;
    EXPECT_TRUE(api->mAuth.RefreshToken());
    EXPECT_EQ(api->mAuth.Tokens.access_token, QStringLiteral("fresh"));
    EXPECT_EQ(api->mAuth.Tokens.refresh_token, oldRefresh);
}

// A lifetime no clock can add is read as missing: the token is refreshed at
// once instead of never.
TEST_F(OAuthFlow, CallsSucceedOnlyWithStatus200)
{
    // A first successful call leaves the token fresh, so no refresh mixes into the failing cases.
    grantTokens();
    ASSERT_TRUE(api->Api_GetUserInfo());
    // 201 fails too: only 200 counts as success, and a dropped connection reports code 0.
    const struct {
        const char *name;
        int status; // 0: the connection drops
        int expectedCode;
    } cases[] = {{"201", 201, 201}, {"500", 500, 500}, {"429", 429, 429}, {"dropped", 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        if (c.status)
            svc.faults().failNext(1, c.status, QStringLiteral("/v2/users"));
        else // every time: the network layer tries a dropped request again
            svc.faults().dropNext(-1, QStringLiteral("/v2/users"));
        const TApiResult result = api->Api_GetUserInfo();
        EXPECT_FALSE(result);
        // Cleared straight after the call, because the drop rule applies to every request and
        // would spoil the next case.
        svc.faults().clear();
        EXPECT_FALSE(result.Response.Success);
        EXPECT_EQ(result.Response.HTTPCode, c.expectedCode);
        EXPECT_FALSE(result.Response.ErrorMsg.isEmpty());
        EXPECT_EQ(calls, QList<CallbackRecord>{kCallFailed});
        EXPECT_TRUE(api->AuthReady); // a failed call is not a failed login
    }
}

TEST_F(OAuthFlow, RequestUrlsAndBodies)
{
    grantTokens();
    const QString base = svc.baseUrl().toString();
    // GET params become the query, and an empty one adds no '?'; PATCH sends them as a form body;
    // DELETE sends them in neither place, since its target has no query and it has no form.
    const struct {
        CallTypes type;
        QString url;
        QByteArray params;
        const char *target;
        const char *method;
    } cases[] = {
        {callGET, base + QStringLiteral("/v2/users/@me"), "fields=name", "/v2/users/@me?fields=name", "GET"},
        {callGET, base + QStringLiteral("/v2/users/@me"), "", "/v2/users/@me", "GET"},
        {callPATCH, base + QStringLiteral("/v2/anime/1/my_list_status"), "score=5", "/v2/anime/1/my_list_status",
         "PATCH"},
        {callDELETE, base + QStringLiteral("/v2/anime/1/my_list_status"), "score=5", "/v2/anime/1/my_list_status",
         "DELETE"},
    };
    for (const auto &c : cases) {
        svc.clearRequests();
        // Called on mAuth directly, with a form content type.
        api->mAuth.ApiCall(c.url, c.params, c.type, "application/x-www-form-urlencoded");
        ASSERT_EQ(svc.requests().size(), 1);
        const QJsonObject r = svc.requests()[0];
        EXPECT_EQ(r.value("target").toString(), QString::fromLatin1(c.target));
        EXPECT_EQ(r.value("method").toString(), QString::fromLatin1(c.method));
        EXPECT_EQ(r.value("auth").toString(), QStringLiteral("Bearer"));
        const bool hasBody = c.type == callPATCH;
        EXPECT_EQ(r.contains("form"), hasBody) << c.method;
    }
}

namespace {
// A Qt message handler can be called from any thread, so the collected lines are guarded by a
// mutex.
QMutex g_logMutex;
QStringList g_log;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_logMutex);
    g_log.append(message);
}
} // namespace

TEST_F(OAuthFlow, TokensNeverReachTheLogs)
{
    // Turns on every kestrel logging category so its debug output reaches the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("kestrel.*=true"));
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    QStringList debugLines;
    // Lines sent to FAddDebug are collected too; more than ten are required, so the check cannot
    // pass on an empty log.
    api->FAddDebug = [&](const QString &txt, quint8, bool) { debugLines.append(txt); };

    login();
    const ROAResponse first = api->mAuth.Tokens;
    const QByteArray verifier = api->mAuth.verifier();
    // Three token paths pass through the log: the login's code exchange, a refresh that is due,
    // and a refresh after the token is refused.
    api->mAuth.Tokens.TokenRefreshTime = 0; // the next call refreshes
    EXPECT_TRUE(api->Api_GetUserInfo());
    svc.expireTokens();
    EXPECT_TRUE(api->Api_GetUserInfo());
    // The previous handler is restored before checking, so later output is not collected.
    qInstallMessageHandler(previous);

    QStringList all = debugLines;
    {
        QMutexLocker lock(&g_logMutex);
        all += g_log;
    }
    EXPECT_GT(debugLines.size(), 10);
    const QString text = all.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("Auth starts:")));
    // Neither token pair, from before or after the refreshes, nor the verifier may appear
    // anywhere.
    for (const QString &secret : {first.access_token, first.refresh_token, api->mAuth.Tokens.access_token,
                                  api->mAuth.Tokens.refresh_token, QString::fromLatin1(verifier)})
        EXPECT_FALSE(text.contains(secret)) << "a secret was logged";
    // code= may appear only as code=***; any other text after it counts as a logged code.
    static const QRegularExpression code(QStringLiteral("\\bcode=(?!\\*\\*\\*)"));
    EXPECT_FALSE(code.match(text).hasMatch()) << text;
}

TEST_F(OAuthFlow, OutlandishStoredTimesAndLifetimesAreClamped)
{
    // Times from a damaged settings file: the token is refreshed and works.
    const struct {
        const char *name;
        qint64 refreshTime;
        qint64 lastRefresh;
    } stored[] = {
        {"last refresh at the minimum", now() + 3000, std::numeric_limits<qint64>::min()},
        {"last refresh just above it", now() + 3000, std::numeric_limits<qint64>::min() + 1},
        {"last refresh at the maximum", now() + 3000, std::numeric_limits<qint64>::max()},
        {"refresh time at the minimum", std::numeric_limits<qint64>::min(), now()},
    };
    for (const auto &c : stored) {
        SCOPED_TRACE(c.name);
        grantTokens();
        api->mAuth.Tokens.TokenRefreshTime = c.refreshTime;
        api->mAuth.Tokens.LastTokenRefresh = c.lastRefresh;
        // Each of these stored pairs must count as due, so none can push the refresh away.
        EXPECT_TRUE(api->mAuth.RefRequired());
        EXPECT_TRUE(api->Api_GetUserInfo());
        // The refresh then stores a current last refresh time.
        EXPECT_GE(api->mAuth.Tokens.LastTokenRefresh, now() - 5);
    }

    // Lifetimes the token endpoint should never give.
    QByteArray answer;
    platform::MiniHttpServer tokenServer;
    ASSERT_TRUE(answerTokensWith(tokenServer, answer));
    // Very large integer lifetimes are capped and leave the token not due; a lifetime that is not
    // an integer, is negative or is zero makes it due at once.
    const struct {
        const char *expiresIn;
        bool dueAtOnce;
    } lifetimes[] = {
        {"9223372036854775807", false},
        {"9223372036854775000", false},
        {"4611686018427387904", false},
        {"1e300", true},
        {"-9223372036854775807", true},
        {"-1", true},
        {"0", true},
    };
    for (const auto &c : lifetimes) {
        SCOPED_TRACE(c.expiresIn);
        answer = QByteArray(R"({"token_type": "Bearer", "access_token": "fresh", "expires_in": )") + c.expiresIn + '}';
        grantTokens(-1, 0);
        ASSERT_TRUE(api->mAuth.RefreshToken());
        // Whatever the lifetime, the refresh time lies between the last refresh and 20 years from
        // now.
        EXPECT_GE(api->mAuth.Tokens.TokenRefreshTime, api->mAuth.Tokens.LastTokenRefresh);
        EXPECT_LE(api->mAuth.Tokens.TokenRefreshTime, now() + 20LL * 365 * 86400);
        EXPECT_EQ(api->mAuth.RefRequired(), c.dueAtOnce);
    }
}

TEST_F(OAuthFlow, OnlyARefusedRefreshTokenOrClientEndsTheLogin)
{
    // Transient failures (no answer, 500, 503 and 429) keep the login ready; a refusal of the
    // refresh token or of the client id sets LoginRefused and ends the login; the refresh token is
    // kept in every case.
    const struct {
        const char *name;
        int status;          // of the token endpoint; 0: no answer
        const char *refusal; // the service's error: for the token, or for the client id
        bool stillReady;
    } cases[] = {
        {"no answer", 0, nullptr, true},
        {"500", 500, nullptr, true},
        {"503", 503, nullptr, true},
        {"429", 429, nullptr, true},
        {"invalid_grant", 400, "invalid_grant", false},
        {"invalid_client: the client id revoked", 401, "invalid_client", false},
        {"unauthorized_client: no refresh for the client", 400, "unauthorized_client", false},
    };
    // Kept so the stopped service can start again on the same port, which the api's URLs name.
    const quint16 port = svc.port();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        grantTokens(-1, 0);
        const QString refusal = QString::fromLatin1(c.refusal);
        // invalid_grant comes from a refresh token the service does not know; the client refusals
        // come from the service's refusedClients table.
        if (refusal == QLatin1String("invalid_grant"))
            api->mAuth.Tokens.refresh_token = QStringLiteral("unknown");
        else if (!refusal.isEmpty())
            svc.state().refusedClients.insert(api->mAuth.OAData.ClientID, refusal);
        const QString refresh = api->mAuth.Tokens.refresh_token;
        if (c.status == 0)
            svc.stop();
        else if (refusal.isEmpty())
            svc.faults().failNext(1, c.status, QStringLiteral("/v1/oauth2/token"));
        calls.clear();
        EXPECT_FALSE(api->Api_GetUserInfo());
        EXPECT_EQ(calls, QList<CallbackRecord>{kRefreshFailed});
        // HTTPCode is the token endpoint's status, or 0 when there was no answer.
        EXPECT_EQ(lastResult().HTTPCode, c.status);
        EXPECT_EQ(lastResult().LoginRefused, !c.stillReady);
        EXPECT_EQ(api->AuthReady, c.stillReady);
        EXPECT_EQ(api->mAuth.Tokens.refresh_token, refresh);
        // Undone before the next case, which uses the same client id.
        svc.state().refusedClients.clear();
        if (c.status == 0) {
            ASSERT_TRUE(svc.start(port));
        }
        // The next call refreshes again; a refresh that works makes the login ready.
        if (c.stillReady) {
            EXPECT_TRUE(api->Api_GetUserInfo());
            EXPECT_TRUE(api->AuthReady);
        }
    }
}
