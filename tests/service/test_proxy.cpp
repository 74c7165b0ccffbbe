// The proxy settings: a small HTTP proxy on loopback sees the version check
// and a cover download, with the credentials, when the proxy is on, and
// nothing when it is off. The SOCKS form for sockets.
#include "core/Events.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "service/Pictures.h"
#include "service/Proxy.h"
#include "service/VersionCheck.h"
#include "support/EventRecorder.h"
#include "support/LocalServiceFixture.h"
#include "support/QtPrinters.h"

#include <QBuffer>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrel;

namespace {

// Reads absolute-form requests and answers them itself. With a user set it
// asks for Basic credentials first, as proxies do.
class LoopbackProxy : public QObject {
public:
    // One received request: its first line with the carriage return trimmed, and the
    // Proxy-Authorization value, empty when that header was absent.
    struct Seen {
        QByteArray requestLine;
        QByteArray proxyAuthorization;
    };

    QByteArray user; // "name:password", empty: no authentication
    // Produces the body for an authorised request from its target, the absolute URL in the request
    // line. It may change the content type from text/plain and must be set before a request
    // arrives.
    std::function<QByteArray(const QByteArray &target, QByteArray *contentType)> answer;
    // Every complete request head received, in order, including those refused with 407.
    QList<Seen> seen;

    LoopbackProxy()
    {
        // Each accepted socket is parented to the proxy and feeds read on every readyRead; it is
        // deleted later once the client disconnects.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Loopback only; port 0 lets the system pick a free port, which port() reads back.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void read(QTcpSocket *s)
    {
        // Bytes collect per socket until the blank line that ends the head, since a head may
        // arrive over several reads; any body after it is not read.
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Lines are copied out before the entry is removed, as buffer refers into the hash.
        // Splitting on '\n' leaves '\r' at each line's end, which trimmed removes.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        m_buffers.remove(s);
        Seen request{lines.value(0).trimmed(), {}};
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            // Header names match case-insensitively; only Proxy-Authorization is kept.
            if (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization")
                request.proxyAuthorization = line.mid(colon + 1).trimmed();
        }
        seen.append(request);
        QByteArray head, body, type = "text/plain";
        // With a user set, anything but "Basic " plus the Base64 of "name:password" gets a 407
        // challenge: for "a:b" the expected value is "Basic YTpi".
        if (!user.isEmpty() && request.proxyAuthorization != "Basic " + user.toBase64()) {
            head = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n";
        } else {
            // Element 1 of "GET <target> HTTP/1.1" is the target.
            body = answer(request.requestLine.split(' ').value(1), &type);
            head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n";
        }
        s->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Connection: close and the disconnect end each connection after one answer, so a retry
        // arrives on a new connection with a fresh buffer.
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A 120 by 160 JPEG of one colour, which the proxy serves as the cover.
QByteArray jpeg()
{
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

class ProxyTest : public test::LocalServiceSettingsTest {
protected:
    void SetUp() override
    {
        LocalServiceSettingsTest::SetUp();
        ASSERT_TRUE(proxy.listen());
        // A target ending in /ver gets a version document naming kBuildNumber; any other target
        // gets the cover bytes.
        proxy.answer = [this](const QByteArray &target, QByteArray *type) {
            if (target.endsWith("/ver")) {
                *type = "text/xml";
                return QStringLiteral("<version><appver>%1</appver></version>").arg(kBuildNumber).toUtf8();
            }
            *type = "image/jpeg";
            return cover;
        };
    }

    // Writes the five proxy settings and makes the proxy demand matching credentials. With an
    // empty user it asks for none and the password goes unused.
    void useProxy(bool on, const QString &user, const QString &password)
    {
        settings->Opt_System_UseProxy = on;
        settings->Opt_System_ProxyAddress = QStringLiteral("127.0.0.1");
        settings->Opt_System_ProxyPort = QString::number(proxy.port());
        settings->Opt_System_ProxyUser = user;
        settings->Opt_System_ProxyPass = password;
        // The password follows the first colon, so one that itself contains a colon, as in the
        // first case, must still match.
        proxy.user = user.isEmpty() ? QByteArray() : (user + QLatin1Char(':') + password).toUtf8();
    }

    // How many requests the local service logged under the path prefix; "/" counts all of them.
    qsizetype serviceRequests(const QString &prefix) const { return requestsTo(prefix).size(); }

    LoopbackProxy proxy;
    QByteArray cover = jpeg();
};

} // namespace

TEST_F(ProxyTest, RequestsGoThroughTheProxyWithItsCredentials)
{
    // The cases are proxy on with credentials, on without a user, and off with credentials still
    // filled in, which must then be ignored.
    const struct {
        const char *what;
        bool on;
        QString user;
        QString password;
    } cases[] = {
        {"on, with credentials", true, QStringLiteral("alice"), QStringLiteral("s3cr:et")},
        {"on, no user", true, QString(), QStringLiteral("ignored")},
        {"off", false, QStringLiteral("alice"), QStringLiteral("s3cr:et")},
    };
    const int animeId = svc.state().catalogue(localservice::Kind::Anime).firstKey();
    const QString coverUrl = svc.baseUrl().toString() + QStringLiteral("/images/anime/%1.jpg").arg(animeId);
    // A client sends the full URL in its request line when talking to a proxy, so these are the
    // lines the proxy should see.
    const QByteArray verLine = "GET " + svc.baseUrl().toString().toUtf8() + "/ver HTTP/1.1";
    const QByteArray coverLine = "GET " + coverUrl.toUtf8() + " HTTP/1.1";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        proxy.seen.clear();
        svc.clearRequests();
        // The checker and downloader are built after the settings change, each case with its own.
        useProxy(c.on, c.user, c.password);
        test::EventRecorder recorder;

        TVersionChecker checker(recorder.sink(), *settings, endpoints);
        int finished = 0;
        // Check runs asynchronously; the wait ends once checkFinished has fired.
        QObject::connect(&checker, &TVersionChecker::checkFinished, [&] { ++finished; });
        ASSERT_TRUE(checker.Check(true));
        ASSERT_TRUE(test::waitUntil([&] { return finished == 1; }));
        TPictureDownloader pictures(recorder.sink(), *settings, endpoints);
        ASSERT_TRUE(pictures.DownloadPicture(dir.filePath(QStringLiteral("Pictures")), coverUrl, animeId));
        // The single expected event is a TrayNotify; the cover download adds none when it
        // succeeds.
        ASSERT_EQ(recorder.events.size(), 1);
        EXPECT_EQ(recorder.events[0].code, ev::TrayNotify);

        // With the proxy off, the proxy sees nothing and the local service logs one version
        // request and one cover request.
        if (!c.on) {
            EXPECT_TRUE(proxy.seen.isEmpty());
            EXPECT_EQ(serviceRequests(QStringLiteral("/ver")), 1);
            EXPECT_EQ(serviceRequests(QStringLiteral("/images/")), 1);
            continue;
        }
        // With it on, the local service logs nothing at all, because the proxy answered both
        // requests itself.
        EXPECT_EQ(serviceRequests(QStringLiteral("/")), 0);
        const QByteArray credentials =
            c.user.isEmpty() ? QByteArray() : "Basic " + (c.user + ':' + c.password).toUtf8().toBase64();
        // The last request for each line is checked, since with a user set an attempt without the
        // header may get 407 and be repeated. Without a user the header must stay empty.
        for (const QByteArray &line : {verLine, coverLine}) {
            QList<LoopbackProxy::Seen> forLine;
            for (const auto &s : proxy.seen)
                if (s.requestLine == line)
                    forLine.append(s);
            ASSERT_FALSE(forLine.isEmpty()) << line.constData();
            EXPECT_EQ(forLine.last().proxyAuthorization, credentials) << line.constData();
        }
    }
}

// From the same settings the access manager gets an HTTP proxy and the socket a SOCKS5 proxy, both
// on the same host and with the port text read as a number. With the proxy off both get NoProxy,
// whatever the address and user.
TEST(ProxySettings, HttpAndSocksForms)
{
    QTemporaryDir dir;
    TSettings settings(dir.path());
    const struct {
        bool on;
        const char *address;
        const char *port;
        const char *user;
        QNetworkProxy http;
        QNetworkProxy socks;
    } cases[] = {
        {false, "10.0.0.1", "8080", "", QNetworkProxy(QNetworkProxy::NoProxy), QNetworkProxy(QNetworkProxy::NoProxy)},
        {true, "10.0.0.1", "8080", "", QNetworkProxy(QNetworkProxy::HttpProxy, "10.0.0.1", 8080),
         QNetworkProxy(QNetworkProxy::Socks5Proxy, "10.0.0.1", 8080)},
        {true, "proxy.lan", "1080", "bob", QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.lan", 1080, "bob", "pw"),
         QNetworkProxy(QNetworkProxy::Socks5Proxy, "proxy.lan", 1080, "bob", "pw")},
        {false, "proxy.lan", "1080", "bob", QNetworkProxy(QNetworkProxy::NoProxy),
         QNetworkProxy(QNetworkProxy::NoProxy)},
    };
    QNetworkAccessManager nam;
    QTcpSocket socket;
    for (const auto &c : cases) {
        settings.Opt_System_UseProxy = c.on;
        settings.Opt_System_ProxyAddress = QString::fromLatin1(c.address);
        settings.Opt_System_ProxyPort = QString::fromLatin1(c.port);
        settings.Opt_System_ProxyUser = QString::fromLatin1(c.user);
        // The password is always filled in, yet without a user the socket's expected password is
        // empty.
        settings.Opt_System_ProxyPass = QStringLiteral("pw");
        // Applied after each other: turning the proxy off takes effect too.
        ApplyProxySettings(nam, settings);
        ApplyProxySettings(socket, settings);
        EXPECT_EQ(nam.proxy(), c.http) << c.address << c.on;
        EXPECT_EQ(socket.proxy(), c.socks) << c.address << c.on;
        // User and password are compared on their own as well as through the equality above.
        EXPECT_EQ(nam.proxy().user(), c.http.user());
        EXPECT_EQ(socket.proxy().password(), c.socks.password());
    }
}
