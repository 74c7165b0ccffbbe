#pragma once
// A small HTTP/1.1 server on the loopback address: one request per
// connection, answered with "Connection: close". Used by the OAuth2 redirect
// listener and by the local list service.
#include "platform/HttpRequestReader.h"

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
    // Connections beyond this many open ones are answered 503 and closed; 0
    // (the default) takes any number.
    void setMaxConnections(int count);
    // A connection without a complete request, or whose answer is not given
    // within this time, is dropped.
    void setConnectionTimeout(int ms);
    // Connections taken and not yet gone; refused ones do not count.
    int openConnections() const;

private:
    void onNewConnection();

    QTcpServer *m_server;
    Handler m_handler;
    qsizetype m_maxHeader = 64 * 1024;
    qsizetype m_maxBody = 16 * 1024 * 1024;
    int m_timeoutMs = 30000;
    int m_maxConnections = 0;
    int m_served = 0; // connections open and not refused
};

} // namespace kestrel::platform
