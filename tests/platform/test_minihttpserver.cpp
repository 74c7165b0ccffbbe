/*
 * Runs a local HTTP server on loopback and checks what its handler receives and what clients get
 * back. Each fixture test starts the server listening, installs a handler that sees a decoded
 * HttpRequest, and answers through a Responder that may be called at once, later, or not at all.
 * Requests come from a QNetworkAccessManager or from raw bytes sent with rawExchange, so malformed
 * input can reach the server too. HttpRequestReader, the incremental parser, is also driven on its
 * own with requests cut into pieces of several sizes. Limits on header and body size, the
 * connection cap and the idle timeout are set per test before the requests that exercise them.
 */
#include "platform/MiniHttpServer.h"
#include "support/EventWait.h"
#include "support/HttpFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrel::platform;
using kestrel::test::ensureCoreApp;
using kestrel::test::waitUntil;
using Fetched = kestrel::test::HttpReply;
using kestrel::test::httpFetch;
using kestrel::test::rawExchange;

namespace {

// Every request carries X-Custom-Thing so the case-insensitivity checks have a header to look up.
// Content-Type is added only when one is given.
Fetched fetch(QNetworkAccessManager &nam, const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
              const QByteArray &contentType = {})
{
    QList<QPair<QByteArray, QByteArray>> headers{{"X-Custom-Thing", "Value 1"}};
    if (!contentType.isEmpty())
        headers.append({"Content-Type", contentType});
    return httpFetch(nam, verb, url, body, headers);
}

// Each test gets a server that is already listening. listen() takes no port here, and url() reads
// the chosen address back from baseUrl().
class MiniHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        ASSERT_TRUE(server.listen());
    }
    // Joins the path and query to the base as plain text, so percent escapes written in a test
    // reach the server as written.
    QUrl url(const QString &pathAndQuery) const { return QUrl(server.baseUrl().toString() + pathAndQuery); }
    MiniHttpServer server;
    QNetworkAccessManager nam;
};

} // namespace

TEST_F(MiniHttpServerTest, GetWithQueryIsDecodedAndHeadersAreCaseInsensitive)
{
    HttpRequest seen;
    server.setHandler([&](const HttpRequest &req, MiniHttpServer::Responder respond) {
        seen = req;
        HttpResponse r = HttpResponse::json(201, "{\"ok\":true}");
        r.addHeader("X-Answer", "42");
        respond(r);
    });
    // Decoding traced through this URL: "%20" gives a space in the path, and "+" gives a space in
    // the query ("one two"). "%C3%A9%2B%26" gives "é+&", so an encoded plus stays a plus. "empty="
    // still gives a query item, with an empty value.
    const Fetched f = fetch(nam, "GET", url("/a%20b/@me?q=one+two&x=%C3%A9%2B%26&empty="));
    EXPECT_EQ(f.status, 201);
    EXPECT_EQ(f.body, "{\"ok\":true}");
    EXPECT_EQ(f.headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(f.headers.value("x-answer"), "42");
    // The server closes every connection after one answer, and it says so in each response.
    EXPECT_EQ(f.headers.value("connection"), "close");

    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, QStringLiteral("/a b/@me"));
    EXPECT_EQ(seen.queryValue(QStringLiteral("q")), QStringLiteral("one two"));
    EXPECT_EQ(seen.queryValue(QStringLiteral("x")), QStringLiteral("é+&"));
    EXPECT_TRUE(seen.query.hasQueryItem(QStringLiteral("empty")));
    // Lookup ignores case, and the raw headers map is keyed in lower case.
    EXPECT_EQ(seen.header("X-CUSTOM-THING"), "Value 1");
    EXPECT_EQ(seen.headers.value("x-custom-thing"), "Value 1");
    EXPECT_EQ(seen.peer, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(server.baseUrl().host(), QStringLiteral("127.0.0.1"));
}

TEST_F(MiniHttpServerTest, PostFormBodyAndRedirect)
{
    HttpRequest seen;
    server.setHandler([&](const HttpRequest &req, MiniHttpServer::Responder respond) {
        seen = req;
        respond(HttpResponse::redirect(QUrl(QStringLiteral("http://127.0.0.1:1/cb?code=a%20b&state=s"))));
    });
    const Fetched f = fetch(nam, "POST", url("/token"), "grant_type=authorization_code&code=x%2By+z&tags=a%2Cb",
                            "application/x-www-form-urlencoded");
    EXPECT_EQ(f.status, 302);
    EXPECT_EQ(f.headers.value("location"), "http://127.0.0.1:1/cb?code=a%20b&state=s");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.formValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    // Form decoding follows the same rules as the query. "x%2By+z" becomes "x+y z", because "+"
    // means a space and "%2B" means a plus. "a%2Cb" becomes "a,b".
    EXPECT_EQ(seen.formValue(QStringLiteral("code")), QStringLiteral("x+y z"));
    EXPECT_EQ(seen.formValue(QStringLiteral("tags")), QStringLiteral("a,b"));
}

TEST_F(MiniHttpServerTest, MalformedOrOversizedRequestsAreRefused)
{
    // The limits line up with the cases below: a 2000-byte header is refused with 431, and
    // Content-Length 101 is refused with 413, while 100 would be allowed.
    server.setLimits(1024, 100);
    int handled = 0;
    server.setHandler([&](const HttpRequest &, MiniHttpServer::Responder respond) {
        ++handled;
        respond(HttpResponse::text(200, "fine"));
    });
    // Only the first two cases reach the handler, and a bare LF is accepted as a line end. The
    // last case never ends its header block, so its refusal has to come from the size limit, not
    // from parsing.
    const struct {
        const char *name;
        QByteArray request;
        QByteArray statusLine;
    } cases[] = {
        {"good", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
        {"bare LF", "GET / HTTP/1.1\nHost: x\n\n", "HTTP/1.1 200 OK"},
        {"no version", "GET /\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"not a path", "GET abc HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"bad header", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"bad length", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         "HTTP/1.1 400 Bad Request"},
        {"body too big", "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"headers too big", "GET / HTTP/1.1\r\nX: " + QByteArray(2000, 'a'),
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    int expectHandled = 0;
    for (const auto &c : cases) {
        const QByteArray got = rawExchange(server.port(), c.request);
        EXPECT_EQ(got.left(got.indexOf("\r\n")), c.statusLine) << c.name;
        EXPECT_TRUE(got.contains("\r\nConnection: close\r\n")) << c.name;
        // A bool adds 0 or 1, so only the 200 cases are counted as handled. Refused requests must
        // never reach the handler.
        expectHandled += c.statusLine.endsWith("200 OK");
    }
    EXPECT_EQ(handled, expectHandled);
}

TEST_F(MiniHttpServerTest, BodyArrivingInPiecesIsReadWhole)
{
    QByteArray body;
    server.setHandler([&](const HttpRequest &req, MiniHttpServer::Responder respond) {
        body = req.body;
        respond(HttpResponse::text(200, "ok"));
    });
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    // The header name is split across two writes. The server must keep partial bytes until a whole
    // line arrives.
    s.write("PUT /x HTTP/1.1\r\nContent-Le");
    s.flush();
    // The condition is never true, so this just runs the event loop for 50 ms. That gives the
    // server time to read each piece as a separate chunk.
    waitUntil([] { return false; }, 50); // let the server read a first piece
    s.write("ngth: 6\r\n\r\nabc");
    s.flush();
    waitUntil([] { return false; }, 50);
    // Only 3 of the 6 body bytes have arrived, so the handler must not have been called yet.
    EXPECT_TRUE(body.isEmpty());
    s.write("def");
    // Once "def" completes the body, the handler answers and the server closes the socket. The
    // test waits on that close rather than on the reply.
    ASSERT_TRUE(waitUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(body, "abcdef");
}

TEST_F(MiniHttpServerTest, LateAnswerDropAndTimeout)
{
    // The Responder is a copyable callable. Keeping it lets the test answer after the handler has
    // returned.
    MiniHttpServer::Responder pending;
    server.setHandler([&](const HttpRequest &req, MiniHttpServer::Responder respond) {
        if (req.path == QLatin1String("/late"))
            pending = respond;
        else if (req.path == QLatin1String("/drop"))
            respond(HttpResponse::dropped());
        // "/never": no answer at all
    });

    QNetworkRequest lateReq(url(QStringLiteral("/late")));
    std::unique_ptr<QNetworkReply> late(nam.get(lateReq));
    ASSERT_TRUE(waitUntil([&] { return bool(pending); }));
    EXPECT_FALSE(late->isFinished());
    pending(HttpResponse::text(200, "later"));
    pending(HttpResponse::text(500, "ignored second answer"));
    ASSERT_TRUE(waitUntil([&] { return late->isFinished(); }));
    EXPECT_EQ(late->readAll(), "later");
    EXPECT_EQ(late->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    // A dropped answer closes the connection without a status line, so the client sees an error
    // and no status.
    const Fetched dropped = fetch(nam, "GET", url(QStringLiteral("/drop")));
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    EXPECT_EQ(dropped.status, 0);

    // The handler never answers "/never". After 100 ms the server closes the connection without
    // writing anything, and its connection count goes back to zero.
    server.setConnectionTimeout(100);
    const QByteArray never = rawExchange(server.port(), "GET /never HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(never.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(MiniHttpServerTest, AnswerAfterCloseDoesNothingAndTakenPortFails)
{
    MiniHttpServer::Responder pending;
    server.setHandler([&](const HttpRequest &, MiniHttpServer::Responder respond) { pending = respond; });
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(url(QStringLiteral("/x")))));
    ASSERT_TRUE(waitUntil([&] { return bool(pending); }));

    MiniHttpServer other;
    QString error;
    // The port is still held by the fixture's server, so a second listen on it fails and fills in
    // the error text.
    EXPECT_FALSE(other.listen(server.port(), &error));
    EXPECT_FALSE(error.isEmpty());

    // The request is still waiting when the server closes. Calling the stored Responder afterwards
    // writes nothing, and the client ends with an error.
    server.close();
    EXPECT_FALSE(server.isListening());
    pending(HttpResponse::text(200, "too late"));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
}

// The reader gets the same request however the bytes are cut, and refuses a
// header block beyond its limit however slowly it comes.
TEST(HttpRequestReader, RequestCutIntoPiecesOfAnySize)
{
    // This request starts with an empty line, which is skipped before the request line. It has a
    // bare LF after Host, a 300-byte header and a 5-byte body. Piece sizes run from 1 byte each to
    // the whole request at once.
    const QByteArray request = "\r\nPOST /a%20b?x=1&y=two+words HTTP/1.1\r\nHost: h\nX-Long: " + QByteArray(300, 'v')
        + "\r\nContent-Length: 5\r\n\r\nhello";
    for (qsizetype piece : {1, 2, 3, 7, 64, 1000}) {
        HttpRequestReader reader(1024, 100);
        HttpRequestReader::State state = HttpRequestReader::State::NeedMore;
        for (qsizetype i = 0; i < request.size(); i += piece) {
            // Before each feed the state must still be NeedMore. A reader that reported Complete
            // or Failed early would be caught here.
            EXPECT_EQ(state, HttpRequestReader::State::NeedMore) << piece << " at " << i;
            state = reader.feed(request.mid(i, piece));
        }
        ASSERT_EQ(state, HttpRequestReader::State::Complete) << piece;
        const HttpRequest &r = reader.request();
        EXPECT_EQ(r.method, "POST") << piece;
        EXPECT_EQ(r.path, QStringLiteral("/a b")) << piece;
        EXPECT_EQ(r.queryValue(QStringLiteral("y")), QStringLiteral("two words")) << piece;
        EXPECT_EQ(r.header("host"), "h") << piece;
        EXPECT_EQ(r.header("x-long").size(), 300) << piece;
        EXPECT_EQ(r.body, "hello") << piece;
    }
    for (qsizetype piece : {1, 5, 4096}) {
        HttpRequestReader reader(1024, 100);
        // The header line never ends. With a 1024-byte header limit the reader must fail with 431
        // whether bytes come one at a time or 4096 at once. The loop stops feeding once the state
        // leaves NeedMore.
        const QByteArray endless = "GET / HTTP/1.1\r\nX: " + QByteArray(4096, 'a');
        for (qsizetype i = 0; i < endless.size() && reader.state() == HttpRequestReader::State::NeedMore; i += piece)
            reader.feed(endless.mid(i, piece));
        EXPECT_EQ(reader.state(), HttpRequestReader::State::Failed) << piece;
        EXPECT_EQ(reader.errorStatus(), 431) << piece;
    }
}

TEST_F(MiniHttpServerTest, ConnectionsBeyondTheCapAreRefused)
{
    server.setMaxConnections(2);
    server.setHandler(
        [](const HttpRequest &, MiniHttpServer::Responder respond) { respond(HttpResponse::text(200, "fine")); });
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Two sockets connect and send nothing. They fill both slots of the cap without ever being
    // served.
    for (int i = 0; i < 2; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
    }
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 2; }));
    const QByteArray refused = rawExchange(server.port(), "GET / HTTP/1.1\r\n\r\n");
    // A third connection beyond the cap of 2 is answered 503 instead of being queued.
    EXPECT_EQ(refused.left(refused.indexOf("\r\n")), "HTTP/1.1 503 Service Unavailable");
    // Destroying the idle sockets closes them, which frees the slots. After that a new request is
    // served normally.
    idle.clear();
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    const QByteArray served = rawExchange(server.port(), "GET / HTTP/1.1\r\n\r\n", 3);
    EXPECT_EQ(served.left(served.indexOf("\r\n")), "HTTP/1.1 200 OK");
}
