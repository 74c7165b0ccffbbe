#pragma once
// One HTTP request through network access, waited for in the event loop.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

namespace kestrel::test {

struct HttpReply {
    int status = 0; // 0 when no answer came
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QJsonObject json() const;
};

// Redirects are not followed. A body without a Content-Type header is sent
// as application/x-www-form-urlencoded.
HttpReply httpFetch(QNetworkAccessManager &nam, const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
                    const QList<QPair<QByteArray, QByteArray>> &headers = {});

// Sends raw bytes to a loopback port, in pieces of `piece` bytes (0: at
// once) with the event loop run between them, and returns everything the
// server writes before it closes.
QByteArray rawExchange(quint16 port, const QByteArray &bytes, qsizetype piece = 0);

} // namespace kestrel::test
