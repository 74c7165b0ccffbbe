// The browser login's loopback listener: the authorization URL, the page,
// refused and stray requests, the timeout and a taken port.
#include "platform/MiniHttpServer.h"
#include "service/MalApi.h"
#include "support/EventWait.h"
#include "support/HttpFetch.h"
#include "support/QtPrinters.h"
#include "support/TestBrowser.h"

#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace kestrel;

namespace {

// The fixture points only the authorization URL at its own site, so these three addresses only
// have to let a TMALApi be built; no test here checks what they answer.
TEndpoints unusedEndpoints()
{
    TEndpoints e;
    e.serviceUrl = QStringLiteral("http://127.0.0.1:9");
    e.apiUrl = QStringLiteral("http://127.0.0.1:9");
    e.makerUrl = QStringLiteral("http://127.0.0.1:9");
    return e;
}

class LoginListener : public testing::Test {
protected:
    // Makes sure a core application exists, once for the whole suite, before any fixture builds
    // its servers and sockets.
    static void SetUpTestSuite() { test::ensureCoreApp(); }
    void SetUp() override
    {
        // The service's web host only has to answer: the login checks that first.
        site.setHandler([](const platform::HttpRequest &, platform::MiniHttpServer::Responder respond) {
            respond(platform::HttpResponse::text(404, "Not Found"));
        });
        ASSERT_TRUE(site.listen(0));
        // Both the authorization URL and ServerPort must be set before a test calls Login;
        // ServerPort "0" still gives the listener a real port, as the first test checks that the
        // redirect port is not 0.
        api.mAuth.OAData.URLAuth = site.baseUrl().toString() + QStringLiteral("/v1/oauth2/authorize");
        api.mAuth.ServerPort = QStringLiteral("0");
        api.mAuth.openBrowser = browser.opener();
        // Each callback appends to all three lists together, so index i of reasons, callers and
        // results belongs to one report, and an empty reasons list means no callback came.
        api.FAuthCallback = [this](CallbackReasons reason, const QString &caller, const RResponseVars &result) {
            reasons.append(reason);
            callers.append(caller);
            results.append(result);
        };
    }

    // The redirect the service would send the browser to.
    static QUrl redirectFor(const QUrl &authUrl, const QString &query)
    {
        const QUrlQuery q(authUrl);
        QUrl target(q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        target.setQuery(query);
        return target;
    }
    static QString stateOf(const QUrl &authUrl)
    {
        // The state the login put in the authorization URL; the listener takes an answer only when
        // it carries this value back, as the forged-state test shows.
        return QUrlQuery(authUrl).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }

    // What the last callback reported.
    RResponseVars lastResult() const { return results.isEmpty() ? RResponseVars{} : results.last(); }

    test::TestBrowser browser;
    platform::MiniHttpServer site;
    TMALApi api{unusedEndpoints()};
    QList<CallbackReasons> reasons;
    QStringList callers;
    QList<RResponseVars> results;
};

} // namespace

TEST_F(LoginListener, AuthorizationUrlCarriesAFreshVerifier)
{
    // With fetch off, the test browser only records the URL in opened, so nothing reaches the
    // listener and each login stays at stage 1, waiting.
    browser.fetch = false;
    QSet<QByteArray> verifiers;
    for (int i = 0; i < 3; ++i) {
        // Login is called again while one is still running; each call must open a new URL with a
        // new verifier, which the three distinct entries in the set at the end confirm.
        api.Login();
        ASSERT_EQ(browser.opened.size(), i + 1);
        const QUrl url = browser.opened.last();
        const QUrlQuery q(url);
        const QByteArray verifier = api.mAuth.verifier();
        EXPECT_EQ(verifier.size(), 43);
        for (char c : verifier)
            EXPECT_NE(std::strchr(kVerifierAlphabet, c), nullptr) << c;
        verifiers.insert(verifier);
        EXPECT_EQ(url.path(), QStringLiteral("/v1/oauth2/authorize"));
        EXPECT_EQ(q.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
        EXPECT_EQ(q.queryItemValue(QStringLiteral("client_id")), QString::fromLatin1(kClientId));
        // With the plain method the challenge sent is the verifier itself.
        EXPECT_EQ(q.queryItemValue(QStringLiteral("code_challenge")), QString::fromLatin1(verifier));
        EXPECT_EQ(q.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("plain"));
        EXPECT_GE(stateOf(url).size(), 16);
        const QUrl redirect(q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(redirect.path(), QStringLiteral("/kestrel"));
        EXPECT_NE(redirect.port(), 0);
        // In the encoded URL the redirect URI must stay escaped, ':' as %3A and '/' as %2F.
        EXPECT_TRUE(url.toEncoded().contains("redirect_uri=http%3A%2F%2F127.0.0.1%3A"));
        EXPECT_TRUE(api.mAuth.AuthRunning());
        EXPECT_EQ(api.mAuth.AuthStage, 1);
    }
    EXPECT_EQ(verifiers.size(), 3);
    // Cancelling ends the login without a callback: reasons is still empty after it.
    api.mAuth.CancelAuth();
    EXPECT_TRUE(reasons.isEmpty());
}

TEST_F(LoginListener, TakenPortFailsTheLoginAtOnce)
{
    // Holding a loopback port open and naming it as ServerPort makes the listener fail to bind;
    // reasons is checked straight after Login, so the failure must be reported before Login
    // returns, and no browser is opened.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    api.mAuth.ServerPort = QString::number(squatter.serverPort());
    api.Login();
    ASSERT_EQ(reasons, QList<CallbackReasons>{crAuthFailed});
    EXPECT_EQ(callers, QStringList{QStringLiteral("API Callback")});
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(api.mAuth.AuthRunning());
    EXPECT_FALSE(api.AuthReady);
    // No HTTP exchange took place, so the code is 0; the message names the port that was taken.
    EXPECT_EQ(lastResult().HTTPCode, 0);
    EXPECT_TRUE(lastResult().ErrorMsg.contains(api.mAuth.ServerPort)) << lastResult().ErrorMsg;
    EXPECT_TRUE(lastResult().ErrorMsg.contains(QStringLiteral("not available"))) << lastResult().ErrorMsg;
}

TEST_F(LoginListener, StrayRequestsGetNotFoundAndTheTimeoutStillComes)
{
    browser.fetch = false;
    // Shortened so the wait below sees the timeout callback.
    api.mAuth.AuthTimeoutMs = 400;
    api.Login();
    ASSERT_EQ(browser.opened.size(), 1);
    // Kept for after the timeout, to show the listener no longer answers there.
    const QUrl kestrel = redirectFor(browser.opened[0], QStringLiteral("x=1"));
    QUrl other = kestrel;
    other.setPath(QStringLiteral("/favicon.ico"));
    // The right state and a code, but on another path: the path alone must decide, so this gets
    // 404 and the login keeps running.
    other.setQuery(QStringLiteral("code=abc&state=") + stateOf(browser.opened[0]));
    browser.get(other);
    ASSERT_TRUE(test::waitUntil([&] { return browser.finished == 1; }));
    EXPECT_EQ(browser.status, 404);
    EXPECT_TRUE(reasons.isEmpty());

    ASSERT_TRUE(test::waitUntil([&] { return !reasons.isEmpty(); }));
    EXPECT_EQ(reasons, QList<CallbackReasons>{crAuthTimeout});
    EXPECT_EQ(lastResult().ErrorMsg, QStringLiteral("User didn't authorise in time"));
    EXPECT_EQ(lastResult().HTTPCode, 0);
    EXPECT_FALSE(lastResult().Success);
    EXPECT_FALSE(api.mAuth.AuthRunning());
    // The listener is gone.
    browser.get(kestrel);
    ASSERT_TRUE(test::waitUntil([&] { return browser.finished == 2; }));
    // Status 0 means no HTTP answer at all: the listener's port is closed.
    EXPECT_EQ(browser.status, 0);
}

TEST_F(LoginListener, DeniedAccessShowsThePageAndFails)
{
    // The browser skips the service and goes straight to the redirect it would get: an
    // access_denied error carrying the genuine state.
    browser.rewrite = [](const QUrl &auth) {
        return redirectFor(auth, QStringLiteral("error=access_denied&state=") + stateOf(auth));
    };
    api.Login();
    // The callback and the browser's page can finish in either order, so each gets its own wait.
    ASSERT_TRUE(test::waitUntil([&] { return !reasons.isEmpty(); }));
    EXPECT_EQ(reasons, QList<CallbackReasons>{crAuthFailed});
    EXPECT_EQ(lastResult().ErrorMsg, QStringLiteral("access_denied"));
    EXPECT_EQ(lastResult().HTTPCode, 0);
    // The result's Body holds the query the listener received.
    EXPECT_TRUE(lastResult().Body.contains("error=access_denied"));
    ASSERT_TRUE(test::waitUntil([&] { return browser.finished == 1; }));
    EXPECT_EQ(browser.status, 200);
    // The same completion page is served on a refusal as on success.
    EXPECT_EQ(QString::fromUtf8(browser.page), AuthPageHtml());
    EXPECT_TRUE(
        browser.page.contains("<center>MAL Authentication process complete, you can close this window now.</center>"));
    EXPECT_FALSE(api.mAuth.AuthRunning());
}

TEST_F(LoginListener, AnswerWithAnotherStateIsRefusedAndTheLoginWaitsOn)
{
    // A code with a state that was never issued is refused with 400 and no callback, and the
    // listener keeps waiting; the second request, with the real state, then ends the login.
    browser.rewrite = [](const QUrl &auth) { return redirectFor(auth, QStringLiteral("code=abc&state=forged")); };
    api.Login();
    ASSERT_TRUE(test::waitUntil([&] { return browser.finished == 1; }));
    EXPECT_EQ(browser.status, 400);
    EXPECT_TRUE(reasons.isEmpty());
    EXPECT_TRUE(api.mAuth.AuthRunning());

    browser.get(
        redirectFor(browser.opened[0], QStringLiteral("error=access_denied&state=") + stateOf(browser.opened[0])));
    ASSERT_TRUE(test::waitUntil([&] { return !reasons.isEmpty(); }));
    EXPECT_EQ(reasons, QList<CallbackReasons>{crAuthFailed});
    EXPECT_EQ(lastResult().ErrorMsg, QStringLiteral("access_denied"));
}

// The listener takes what a browser's redirect needs and no more: a header
// sent in many small pieces is read, a longer one and more connections are
// refused, and the login waits on.
TEST_F(LoginListener, ListenerRefusesLongHeadersAndManyConnections)
{
    browser.fetch = false;
    api.Login();
    ASSERT_EQ(browser.opened.size(), 1);
    // The listener's port is read from the redirect URI inside the opened URL.
    const quint16 port = quint16(redirectFor(browser.opened[0], {}).port());
    // A 200-byte User-Agent to a stray path still gets the normal 404, so a header of that size is
    // read in full.
    QByteArray got = test::rawExchange(
        port, "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: " + QByteArray(200, 'b') + "\r\n\r\n", 4);
    EXPECT_TRUE(got.startsWith("HTTP/1.1 404 ")) << got.left(40).constData();
    // The Cookie alone is kListenerMaxBytes long, so together with the request line the header is
    // over the limit and gets 431.
    got = test::rawExchange(port,
                            "GET /kestrel HTTP/1.1\r\nCookie: " + QByteArray(TOA::kListenerMaxBytes, 'c') + "\r\n\r\n");
    EXPECT_TRUE(got.startsWith("HTTP/1.1 431 ")) << got.left(40).constData();

    // More connections than kListenerMaxConnections, none of them sending anything: exactly the 8
    // beyond the limit must get 503, while the rest stay open.
    const int tries = TOA::kListenerMaxConnections + 8;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < tries; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    // readAll returns only bytes not read before, so each poll appends to that socket's answer.
    QList<QByteArray> answers(tries);
    auto refused = [&] {
        int n = 0;
        for (int i = 0; i < tries; ++i) {
            answers[i] += sockets[i]->readAll();
            n += answers[i].startsWith("HTTP/1.1 503 ");
        }
        return n;
    };
    EXPECT_TRUE(test::waitUntil([&] { return refused() == tries - TOA::kListenerMaxConnections; }));
    // Checked again after the wait, so a count that went past the expected number would fail.
    EXPECT_EQ(refused(), tries - TOA::kListenerMaxConnections);
    EXPECT_TRUE(reasons.isEmpty());
    EXPECT_TRUE(api.mAuth.AuthRunning());
    // Stops the listener while its connections are still open, before the fixture is torn down.
    api.mAuth.CancelAuth();
}
