#include "platform/MiniHttpServer.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcHttpServer, "kestrel.http.server")

namespace kestrel::platform {

QByteArray HttpRequest::header(const QByteArray &name) const
{
    return headers.value(name.toLower());
}

QString HttpRequest::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QUrlQuery HttpRequest::form() const
{
    return parseUrlEncoded(body);
}

QString HttpRequest::formValue(const QString &key) const
{
    return form().queryItemValue(key, QUrl::FullyDecoded);
}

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

HttpResponse HttpResponse::redirect(const QUrl &location, int status)
{
    HttpResponse r;
    r.status = status;
    r.addHeader("Location", location.toEncoded());
    return r;
}

HttpResponse HttpResponse::dropped()
{
    HttpResponse r;
    r.drop = true;
    return r;
}

QUrlQuery parseUrlEncoded(const QByteArray &encoded)
{
    QByteArray text = encoded;
    text.replace('+', "%20");
    QUrlQuery q;
    q.setQuery(QString::fromUtf8(text));
    return q;
}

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

struct Connection {
    QByteArray buffer;
    HttpRequest request;
    bool haveHeaders = false;
    bool dispatched = false;
    bool answered = false;
    qsizetype bodyLength = 0;
};

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray &s)
{
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (!isTokenChar(c))
            return false;
    return true;
}

// Position just past the blank line that ends the header block, or -1.
qsizetype headerEnd(const QByteArray &buf)
{
    for (qsizetype i = buf.indexOf('\n'); i >= 0; i = buf.indexOf('\n', i + 1)) {
        if (i + 1 < buf.size() && buf[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buf.size() && buf[i + 1] == '\r' && buf[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

// Fills the request from the header block; returns 0 or an error status.
int parseHead(const QByteArray &head, HttpRequest *req, qsizetype maxBody, qsizetype *bodyLength)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return 400;
    const QList<QByteArray> parts = lines.first().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[2].startsWith("HTTP/1."))
        return 400;
    req->method = parts[0];
    QByteArray target = parts[1];
    req->target = target;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/'))
        return 400;
    const qsizetype q = target.indexOf('?');
    const QByteArray rawPath = q < 0 ? target : target.left(q);
    req->path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0)
        req->query = parseUrlEncoded(target.mid(q + 1));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return 400;
        const QByteArray name = line.left(colon).toLower();
        if (!isToken(name))
            return 400;
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto it = req->headers.find(name);
        if (it == req->headers.end())
            req->headers.insert(name, value);
        else if (name == "content-length") {
            if (it.value() != value)
                return 400;
        } else
            it.value() += ", " + value;
    }
    const QByteArray te = req->header("transfer-encoding");
    if (!te.isEmpty() && te.toLower() != "identity")
        return 501;
    *bodyLength = 0;
    if (req->headers.contains("content-length")) {
        const QByteArray cl = req->header("content-length");
        bool ok = !cl.isEmpty();
        for (char c : cl)
            ok = ok && c >= '0' && c <= '9';
        const qlonglong n = ok ? cl.toLongLong(&ok) : -1;
        if (!ok || cl.size() > 18)
            return cl.size() > 18 && ok ? 413 : 400;
        if (n > maxBody)
            return 413;
        *bodyLength = qsizetype(n);
    }
    return 0;
}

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
    socket->disconnectFromHost();
}

} // namespace

MiniHttpServer::MiniHttpServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &MiniHttpServer::onNewConnection);
}

MiniHttpServer::~MiniHttpServer()
{
    close();
}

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

QUrl MiniHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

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

void MiniHttpServer::setLimits(qsizetype maxHeaderBytes, qsizetype maxBodyBytes)
{
    m_maxHeader = maxHeaderBytes;
    m_maxBody = maxBodyBytes;
}

void MiniHttpServer::setConnectionTimeout(int ms)
{
    m_timeoutMs = ms;
}

int MiniHttpServer::openConnections() const
{
    int n = 0;
    for (QTcpSocket *s : m_server->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        n += s->state() != QAbstractSocket::UnconnectedState;
    return n;
}

void MiniHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto conn = std::make_shared<Connection>();
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        timer->setObjectName(QStringLiteral("timeout"));
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(m_timeoutMs);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, conn] {
            if (conn->dispatched) {
                socket->readAll(); // one request per connection
                return;
            }
            conn->buffer += socket->readAll();
            auto fail = [&](int status) {
                conn->dispatched = conn->answered = true;
                HttpResponse r = HttpResponse::text(status, httpReasonPhrase(status) + "\n");
                writeResponse(socket, r, false);
            };
            if (!conn->haveHeaders) {
                while (conn->buffer.startsWith("\r\n") || conn->buffer.startsWith("\n"))
                    conn->buffer.remove(0, conn->buffer.startsWith('\r') ? 2 : 1);
                const qsizetype end = headerEnd(conn->buffer);
                if (end < 0) {
                    if (conn->buffer.size() > m_maxHeader)
                        fail(431);
                    return;
                }
                if (end > m_maxHeader)
                    return fail(431);
                conn->request.peer = socket->peerAddress();
                if (int status = parseHead(conn->buffer.left(end), &conn->request, m_maxBody, &conn->bodyLength))
                    return fail(status);
                conn->buffer.remove(0, end);
                conn->haveHeaders = true;
                if (conn->buffer.size() < conn->bodyLength
                    && conn->request.header("expect").toLower() == "100-continue")
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            if (conn->buffer.size() < conn->bodyLength)
                return;
            conn->request.body = conn->buffer.left(conn->bodyLength);
            conn->buffer.clear();
            conn->dispatched = true;

            const bool head = conn->request.method == "HEAD";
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
            try {
                m_handler(conn->request, respond);
            } catch (const std::exception &e) {
                qCWarning(lcHttpServer) << "handler failed:" << e.what();
                respond(HttpResponse::text(500, "Internal Server Error\n"));
            } catch (...) {
                qCWarning(lcHttpServer) << "handler failed";
                respond(HttpResponse::text(500, "Internal Server Error\n"));
            }
        });
    }
}

} // namespace kestrel::platform
