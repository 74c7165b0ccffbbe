/*
 * Runs blocking HTTP exchanges for tests. httpFetch sends one request through a
 * QNetworkAccessManager and spins the event loop until the reply finishes. rawExchange writes
 * bytes to a loopback socket and gathers everything the server sends back until it closes the
 * connection.
 */
#include "support/HttpFetch.h"

#include "support/EventWait.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace kestrel::test {

QJsonObject HttpReply::json() const
{
    // Yields an empty object when the body does not parse as a JSON object.
    return QJsonDocument::fromJson(body).object();
}

HttpReply httpFetch(QNetworkAccessManager &nam, const QByteArray &verb, const QUrl &url, const QByteArray &body,
                    const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest req(url);
    // Manual redirects make a 3xx response come back as it is, so tests can inspect it.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    for (const auto &[name, value] : headers)
        req.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(req, verb, body));
    HttpReply r;
    // Allows 30 seconds. On timeout, status stays 0 and the unfinished reply is deleted by the
    // unique_ptr.
    if (!waitUntil([&] { return reply->isFinished(); }, 30000)) {
        r.error = QNetworkReply::TimeoutError;
        return r;
    }
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->error();
    r.body = reply->readAll();
    // Names are lower-cased so lookups don't depend on the server's casing; a repeated header
    // keeps only its last value.
    for (const auto &[name, value] : reply->rawHeaderPairs())
        r.headers.insert(name.toLower(), value);
    return r;
}

QByteArray rawExchange(quint16 port, const QByteArray &bytes, qsizetype piece)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(s.waitForConnected(10000)); // the server may answer and close at once
    QByteArray got;
    // A piece of zero or less sends all bytes in one write.
    if (piece <= 0)
        piece = bytes.size();
    for (qsizetype i = 0; i < bytes.size() && s.state() == QAbstractSocket::ConnectedState; i += piece) {
        s.write(bytes.mid(i, piece));
        s.flush();
        if (i + piece < bytes.size())
            waitUntil([] { return false; }, 1); // the server reads this piece alone
        got += s.readAll();
    }
    EXPECT_TRUE(waitUntil([&] {
        got += s.readAll();
        return s.state() == QAbstractSocket::UnconnectedState;
    }));
    // Adds anything that arrived after the last read inside the wait.
    return got + s.readAll();
}

} // namespace kestrel::test
