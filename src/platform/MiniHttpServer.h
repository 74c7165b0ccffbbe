#pragma once
// A small HTTP/1.1 server on the loopback address: one request per
// connection, answered with "Connection: close". Used by the OAuth2 redirect
// listener and by the local list service.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace kestrel::platform {

struct HttpRequest {
    QByteArray method;              // as sent, e.g. "GET"
    QByteArray target;              // the raw request target, e.g. "/a%20b?x=1"
    QString path;                   // percent-decoded path without the query
    QUrlQuery query;                // read values with QUrl::FullyDecoded, or queryValue()
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray &name) const;
    QString queryValue(const QString &key) const;
    // The body as application/x-www-form-urlencoded ('+' is a space).
    QUrlQuery form() const;
    QString formValue(const QString &key) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool drop = false; // close the connection without answering

    void addHeader(const QByteArray &name, const QByteArray &value) { headers.append(qMakePair(name, value)); }

    static HttpResponse text(int status, const QByteArray &body);
    static HttpResponse json(int status, const QByteArray &body);
    static HttpResponse redirect(const QUrl &location, int status = 302);
    static HttpResponse dropped();
};

// Parses "a=b&c=d" with '+' as space; values read with QUrl::FullyDecoded.
QUrlQuery parseUrlEncoded(const QByteArray &encoded);

// "OK", "Not Found", ... for the codes the program uses.
QByteArray httpReasonPhrase(int status);

class MiniHttpServer : public QObject {
    Q_OBJECT
public:
    using Responder = std::function<void(HttpResponse)>;
    // The handler runs on the server's thread. It may call respond at once,
    // later (from the same thread) or never; a second call is ignored, and a
    // call after the connection is gone does nothing.
    using Handler = std::function<void(const HttpRequest &, Responder respond)>;

    explicit MiniHttpServer(QObject *parent = nullptr);
    ~MiniHttpServer() override;

    // Binds 127.0.0.1 only; port 0 picks a free port.
    bool listen(quint16 port = 0, QString *error = nullptr);
    bool isListening() const;
    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:PORT
    // Stops listening and drops every open connection.
    void close();

    void setHandler(Handler handler);
    void setLimits(qsizetype maxHeaderBytes, qsizetype maxBodyBytes);
    // A connection without a complete request, or whose answer is not given
    // within this time, is dropped.
    void setConnectionTimeout(int ms);
    int openConnections() const;

private:
    void onNewConnection();

    QTcpServer *m_server;
    Handler m_handler;
    qsizetype m_maxHeader = 64 * 1024;
    qsizetype m_maxBody = 16 * 1024 * 1024;
    int m_timeoutMs = 30000;
};

} // namespace kestrel::platform
