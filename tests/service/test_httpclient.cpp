// The blocking HTTP client against a real loopback server: methods and
// bodies, the answer cap, the timeout, broken connections, foreign
// redirects and requests made while another waits.
#include "platform/MiniHttpServer.h"
#include "service/HttpClient.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrel;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::MiniHttpServer;

namespace {

// The server listens on a port the system picks. It records every request in seen before passing
// it to handler, or answers 200 "hello" when no handler is set.
class HttpClientTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApp(); }
    void SetUp() override
    {
        server.setHandler([this](const HttpRequest &r, MiniHttpServer::Responder respond) {
            seen.append(r);
            if (handler)
                handler(r, respond);
            else
                respond(HttpResponse::text(200, "hello"));
        });
        ASSERT_TRUE(server.listen(0));
    }

    QUrl url(const QString &path) const { return QUrl(server.baseUrl().toString() + path); }

    MiniHttpServer server;
    QList<HttpRequest> seen;
    MiniHttpServer::Handler handler;
    THttpClient client;
};

} // namespace

// DELETE is sent without its body. A content type is set only when there is a body. The server
// finds the header by its lowercase name.
TEST_F(HttpClientTest, MethodsCarryTheirBodies)
{
    const struct {
        QByteArray method;
        QByteArray body;
        QByteArray sentBody;
    } cases[] = {
        {"GET", "", ""},           {"POST", "a=1", "a=1"},
        {"PUT", "b=2", "b=2"},     {"PATCH", "status=watching", "status=watching"},
        {"DELETE", "ignored", ""},
    };
    for (const auto &c : cases) {
        seen.clear();
        THttpRequest request;
        request.method = c.method;
        request.url = url(QStringLiteral("/x?q=1"));
        request.body = c.body;
        if (!c.body.isEmpty())
            request.contentType = "application/x-www-form-urlencoded";
        request.headers.append({QByteArray("X-Test"), QByteArray("yes")});
        const THttpResponse r = client.send(request);
        EXPECT_EQ(r.status, 200) << c.method.constData() << r.error;
        EXPECT_EQ(r.body, QByteArray("hello"));
        EXPECT_EQ(r.reason, QStringLiteral("OK"));
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].method, c.method);
        EXPECT_EQ(seen[0].body, c.sentBody) << c.method.constData();
        EXPECT_EQ(seen[0].header("x-test"), QByteArray("yes"));
        EXPECT_EQ(seen[0].queryValue(QStringLiteral("q")), QStringLiteral("1"));
    }
}

// An error status is still an answer: status, body and headers are kept and error stays empty.
TEST_F(HttpClientTest, ErrorStatusesAreAnswers)
{
    handler = [](const HttpRequest &, MiniHttpServer::Responder respond) {
        respond(HttpResponse::json(401, R"({"error":"invalid_token"})"));
    };
    THttpRequest request;
    request.url = url(QStringLiteral("/v2/x"));
    const THttpResponse r = client.send(request);
    EXPECT_EQ(r.status, 401);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.body, QByteArray(R"({"error":"invalid_token"})"));
    EXPECT_EQ(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
}

// A 300000-byte body over a 100000-byte cap gives status 0, no body and an error saying it is
// larger. A cap equal to the body's size lets it through.
TEST_F(HttpClientTest, AnswerLargerThanTheCapIsRefused)
{
    handler = [](const HttpRequest &, MiniHttpServer::Responder respond) {
        respond(HttpResponse::text(200, QByteArray(300000, 'x')));
    };
    client.maxAnswerBytes = 100000;
    THttpRequest request;
    request.url = url(QStringLiteral("/big"));
    const THttpResponse r = client.send(request);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_TRUE(r.error.contains(QStringLiteral("larger"))) << r.error;

    client.maxAnswerBytes = 300000;
    EXPECT_EQ(client.send(request).status, 200);
}

// The handler never responds, so only the 200 ms timeout ends the wait, with status 0 and an
// error.
TEST_F(HttpClientTest, NoAnswerEndsAtTheTimeout)
{
    handler = [](const HttpRequest &, MiniHttpServer::Responder) {}; // never answers
    client.timeoutMs = 200;
    THttpRequest request;
    request.url = url(QStringLiteral("/slow"));
    const THttpResponse r = client.send(request);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.isEmpty());
}

// A dropped connection and a closed server both give status 0 with an error text.
TEST_F(HttpClientTest, BrokenConnectionsAreNoAnswer)
{
    handler = [](const HttpRequest &, MiniHttpServer::Responder respond) { respond(HttpResponse::dropped()); };
    THttpRequest request;
    request.url = url(QStringLiteral("/drop"));
    THttpResponse r = client.send(request);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.isEmpty());

    server.close();
    r = client.send(request);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.isEmpty());
}

// A redirect to the same origin is followed. One to the other server's origin is not: that server
// counts no hit.
TEST_F(HttpClientTest, RedirectsToAnotherOriginAreNotFollowed)
{
    MiniHttpServer other;
    int otherHits = 0;
    other.setHandler([&](const HttpRequest &, MiniHttpServer::Responder respond) {
        ++otherHits;
        respond(HttpResponse::text(200, "elsewhere"));
    });
    ASSERT_TRUE(other.listen(0));
    handler = [&](const HttpRequest &r, MiniHttpServer::Responder respond) {
        if (r.path == QLatin1String("/here"))
            respond(HttpResponse::text(200, "same origin"));
        else if (r.path == QLatin1String("/local"))
            respond(HttpResponse::redirect(url(QStringLiteral("/here"))));
        else
            respond(HttpResponse::redirect(QUrl(other.baseUrl().toString() + QStringLiteral("/x"))));
    };
    THttpRequest request;
    request.url = url(QStringLiteral("/local"));
    THttpResponse r = client.send(request);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray("same origin"));

    request.url = url(QStringLiteral("/away"));
    r = client.send(request);
    EXPECT_NE(r.status, 200);
    EXPECT_EQ(otherHits, 0);
}

// The server's handler runs while the client waits, so the inner send starts while the outer one
// is open. running() then reports 2, and 0 once both have returned.
TEST_F(HttpClientTest, NestedRequestDuringAWaitGetsItsOwnAnswer)
{
    THttpResponse nested;
    bool nestedRan = false;
    int runningDuringInner = 0;
    // While the outer request waits, something delivered by the event loop
    // (here: the server's own handler) sends a request of its own.
    handler = [&](const HttpRequest &r, MiniHttpServer::Responder respond) {
        if (r.path == QLatin1String("/inner")) {
            runningDuringInner = client.running();
            respond(HttpResponse::text(200, "inner"));
            return;
        }
        THttpRequest inner;
        inner.url = url(QStringLiteral("/inner"));
        nested = client.send(inner);
        nestedRan = true;
        respond(HttpResponse::text(200, "outer"));
    };
    THttpRequest request;
    request.url = url(QStringLiteral("/outer"));
    const THttpResponse r = client.send(request);
    EXPECT_TRUE(nestedRan);
    EXPECT_EQ(nested.status, 200) << nested.error;
    EXPECT_EQ(nested.body, QByteArray("inner"));
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, QByteArray("outer"));
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(runningDuringInner, 2);
    EXPECT_EQ(client.running(), 0);
}

// The zero-delay timer fires inside the outer send's wait. The outer answer arrives while the
// inner send waits 200 ms for its answer. It is held, whole at 50000 bytes, until the inner send
// returns, so the outer send finishes second.
TEST_F(HttpClientTest, AnswerThatArrivesDuringANestedWaitIsKept)
{
    // The outer answer comes at once, the inner one late: the outer request
    // finishes while the inner one still waits, and returns after it.
    handler = [](const HttpRequest &r, MiniHttpServer::Responder respond) {
        if (r.path == QLatin1String("/late"))
            QTimer::singleShot(200, [respond] { respond(HttpResponse::text(200, "late")); });
        else
            respond(HttpResponse::text(200, QByteArray(50000, 'o')));
    };
    THttpResponse inner;
    QStringList finished;
    QTimer::singleShot(0, [&] {
        THttpRequest late;
        late.url = url(QStringLiteral("/late"));
        inner = client.send(late);
        finished << QStringLiteral("inner");
    });
    THttpRequest request;
    request.url = url(QStringLiteral("/outer"));
    const THttpResponse r = client.send(request);
    finished << QStringLiteral("outer");
    EXPECT_EQ(finished, (QStringList{"inner", "outer"}));
    EXPECT_EQ(inner.status, 200) << inner.error;
    EXPECT_EQ(inner.body, QByteArray("late"));
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, QByteArray(50000, 'o'));
    EXPECT_EQ(seen.size(), 2);
}

// With gzip off the client asks for "identity". With it on, the header names gzip.
TEST_F(HttpClientTest, WithoutGzipTheClientAsksForIdentity)
{
    THttpRequest request;
    request.url = url(QStringLiteral("/x"));
    client.gzip = false;
    client.send(request);
    client.gzip = true;
    client.send(request);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].header("accept-encoding"), QByteArray("identity"));
    EXPECT_TRUE(seen[1].header("accept-encoding").contains("gzip"));
}

// Reported header lines mask the Authorization value as "***" and leave out the query string.
TEST_F(HttpClientTest, RequestHeadersAreReportedWithoutSecrets)
{
    QString lines;
    client.onRequestHeaders = [&](const QString &l) { lines += l; };
    THttpRequest request;
    request.url = url(QStringLiteral("/x?secret=1"));
    request.headers.append({QByteArray("Authorization"), QByteArray("Bearer abc123")});
    client.send(request);
    EXPECT_TRUE(lines.contains(QStringLiteral("Authorization: ***"))) << lines;
    EXPECT_FALSE(lines.contains(QStringLiteral("abc123")));
    EXPECT_FALSE(lines.contains(QStringLiteral("secret")));
}

// Any 127.x.x.x address, ::1 and the exact host name "localhost" are loopback. A name that only
// begins with "localhost." is not.
TEST(HttpClientHelpers, LoopbackAddresses)
{
    const struct {
        const char *url;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:80/", true},
        {"http://127.8.0.1/", true},
        {"http://[::1]:8080/", true},
        {"http://localhost/", true},
        {"http://example.org/", false},
        {"http://10.0.0.1/", false},
        {"http://localhost.evil.example/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsLoopbackUrl(QUrl(QString::fromLatin1(c.url))), c.loopback) << c.url;
}
