/*
 * Serves HTTP on the loopback address, one request per connection. Each accepted socket gets a
 * request reader with the current limits, an inactivity timer, and a readyRead slot that feeds the
 * reader. The slot answers reader failures itself and hands a complete request to the handler
 * along with a responder. The handler may call the responder later; it writes only once and only
 * while the socket is still connected. Every answer closes the connection; sockets past the
 * connection limit get 503 at once, and m_served counts sockets until they are destroyed.
 */
#include "platform/MiniHttpServer.h"
#include "platform/Guard.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcHttpServer, "kestrel.http.server")

namespace kestrel::platform {

HttpResponse HttpResponse::text(int status, const QByteArray &body)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

HttpResponse HttpResponse::json(int status, const QByteArray &body)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = body;
    return r;
}

// The Location header carries the URL's encoded form; no body is set.
HttpResponse HttpResponse::redirect(const QUrl &location, int status)
{
    HttpResponse r;
    r.status = status;
    r.addHeader("Location", location.toEncoded());
    return r;
}

// A dropped response makes writeResponse abort the connection without sending anything.
HttpResponse HttpResponse::dropped()
{
    HttpResponse r;
    r.drop = true;
    return r;
}

// Codes that are not listed get a phrase by class: e.g. 418 gives "Error" and 299 gives "OK".
QByteArray httpReasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return status < 400 ? "OK" : "Error";
    }
}

namespace {

// Per-connection state shared by the readyRead slot and the responder: dispatched stops further
// input from being parsed, and answered stops a second response.
struct Connection {
    Connection(qsizetype maxHeader, qsizetype maxBody) : reader(maxHeader, maxBody) {}
    HttpRequestReader reader;
    bool dispatched = false;
    bool answered = false;
};

// Any Content-Length or Connection header from the handler is skipped, because this function
// always writes its own: the real body length and close. For HEAD the body's length is still
// announced but the body is left out; e.g. a body "hi" gives Content-Length: 2. No Content-Type is
// sent with 204 or 304.
void writeResponse(QTcpSocket *socket, const HttpResponse &r, bool head)
{
    if (r.drop) {
        socket->abort();
        return;
    }
    QByteArray out;
    out.reserve(256 + (head ? 0 : r.body.size()));
    out += "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + httpReasonPhrase(r.status) + "\r\n";
    if (!r.contentType.isEmpty() && r.status != 204 && r.status != 304)
        out += "Content-Type: " + r.contentType + "\r\n";
    for (const auto &[name, value] : r.headers) {
        const QByteArray lower = name.toLower();
        if (lower == "content-length" || lower == "connection")
            continue;
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!head)
        out += r.body;
    socket->write(out);
    // disconnectFromHost lets the buffered bytes go out before the socket closes.
    socket->disconnectFromHost();
}

} // namespace

MiniHttpServer::MiniHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this,
            guard("MiniHttpServer newConnection", [this] { onNewConnection(); }));
}

MiniHttpServer::~MiniHttpServer()
{
    close();
}

// Binds only to the loopback address. A server that already listens is closed first, so calling
// this again rebinds it. Port 0 lets the system pick a port, which port() then reports.
bool MiniHttpServer::listen(quint16 port, QString *error)
{
    if (m_server->isListening())
        m_server->close();
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

bool MiniHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 MiniHttpServer::port() const
{
    return m_server->serverPort();
}

// Uses the literal IPv4 loopback address, matching the address the server listens on.
QUrl MiniHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

// Accepted sockets are children of the QTcpServer, so findChildren reaches every open connection.
// Their later deletion lowers m_served through their destroyed handlers.
void MiniHttpServer::close()
{
    m_server->close();
    const auto sockets = m_server->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket *s : sockets) {
        s->abort();
        s->deleteLater();
    }
}

void MiniHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

// Applies only to connections accepted afterwards, since each connection copies the limits into
// its own reader.
void MiniHttpServer::setLimits(qsizetype maxHeaderBytes, qsizetype maxBodyBytes)
{
    m_maxHeader = maxHeaderBytes;
    m_maxBody = maxBodyBytes;
}

// A count of 0 or less means there is no limit.
void MiniHttpServer::setMaxConnections(int count)
{
    m_maxConnections = count;
}

// Each connection's timer starts with this value when the connection is accepted, and again when
// its answer is written.
void MiniHttpServer::setConnectionTimeout(int ms)
{
    m_timeoutMs = ms;
}

int MiniHttpServer::openConnections() const
{
    return m_served;
}

void MiniHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Sockets delete themselves on disconnect, or on an error that leaves them unconnected.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket,
                guard("MiniHttpServer errorOccurred", [socket](QAbstractSocket::SocketError) {
                    if (socket->state() == QAbstractSocket::UnconnectedState)
                        socket->deleteLater();
                }));
        // Refused sockets are answered 503 and closed, and are never counted in m_served.
        if (m_maxConnections > 0 && m_served >= m_maxConnections) {
            qCWarning(lcHttpServer) << "too many connections, one refused";
            writeResponse(socket, HttpResponse::text(503, "Service Unavailable\n"), false);
            continue;
        }
        ++m_served;
        // m_served falls when the socket object is destroyed, not when it disconnects, so a socket
        // waiting for deletion still counts.
        connect(socket, &QObject::destroyed, this, guard("MiniHttpServer destroyed", [this] { --m_served; }));
        auto conn = std::make_shared<Connection>(m_maxHeader, m_maxBody);
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        timer->setObjectName(QStringLiteral("timeout"));
        connect(timer, &QTimer::timeout, socket, guard("MiniHttpServer timeout", [socket] { socket->abort(); }));
        // The timer runs from acceptance to the answer. A client that sends too slowly, or a
        // handler that never responds, gets its socket aborted after m_timeoutMs.
        timer->start(m_timeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, guard("MiniHttpServer readyRead", [this, socket, conn] {
                    if (conn->dispatched) {
                        socket->readAll(); // one request per connection
                        return;
                    }
                    HttpRequestReader &reader = conn->reader;
                    const HttpRequestReader::State state = reader.feed(socket->readAll());
                    // A failed read is answered with the reader's status, e.g. 413 for a body over
                    // the limit, and the connection is closed.
                    if (state == HttpRequestReader::State::Failed) {
                        conn->dispatched = conn->answered = true;
                        const int status = reader.errorStatus();
                        writeResponse(socket, HttpResponse::text(status, httpReasonPhrase(status) + "\n"), false);
                        return;
                    }
                    // The interim 100 Continue is written at most once: only after headers that
                    // asked for it, and while the body is still to come.
                    if (reader.takeContinueRequest())
                        socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                    if (state != HttpRequestReader::State::Complete)
                        return;
                    conn->dispatched = true;
                    // The peer address is filled in here because the reader only ever sees bytes.
                    reader.request().peer = socket->peerAddress();

                    const bool head = reader.request().method == "HEAD";
                    // The handler may keep the responder after the socket is gone. The responder
                    // therefore holds a QPointer and the shared connection state, and checks both
                    // before writing.
                    QPointer<QTcpSocket> guard(socket);
                    const int timeoutMs = m_timeoutMs;
                    Responder respond = [guard, conn, head, timeoutMs](HttpResponse r) {
                        if (!guard || conn->answered || guard->state() != QAbstractSocket::ConnectedState)
                            return;
                        conn->answered = true;
                        if (auto *t = guard->findChild<QTimer *>(QStringLiteral("timeout")))
                            t->start(timeoutMs); // time to deliver the answer
                        writeResponse(guard, r, head);
                    };
                    if (!m_handler) {
                        respond(HttpResponse::text(404, "Not Found\n"));
                        return;
                    }
                    // An exception from the handler becomes a 500, unless the handler had already
                    // responded, in which case the responder ignores the second answer.
                    try {
                        m_handler(reader.request(), respond);
                    } catch (const std::exception &e) {
                        qCWarning(lcHttpServer) << "handler failed:" << e.what();
                        respond(HttpResponse::text(500, "Internal Server Error\n"));
                    } catch (...) {
                        qCWarning(lcHttpServer) << "handler failed";
                        respond(HttpResponse::text(500, "Internal Server Error\n"));
                    }
                }));
    }
}

} // namespace kestrel::platform
