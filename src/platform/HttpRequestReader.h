#pragma once
// An HTTP/1.1 request read from the bytes of one connection as they arrive:
// the request line, the header block and a Content-Length body, within the
// limits its server sets.
#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QUrlQuery>

namespace kestrel::platform {

struct HttpRequest {
    QByteArray method;                    // as sent, e.g. "GET"
    QByteArray target;                    // the raw request target, e.g. "/a%20b?x=1"
    QString path;                         // percent-decoded path without the query
    QUrlQuery query;                      // read values with QUrl::FullyDecoded, or queryValue()
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray &name) const;
    QString queryValue(const QString &key) const;
    // The body as application/x-www-form-urlencoded ('+' is a space).
    QUrlQuery form() const;
    QString formValue(const QString &key) const;
};

// Parses "a=b&c=d" with '+' as space; values read with QUrl::FullyDecoded.
QUrlQuery parseUrlEncoded(const QByteArray &encoded);

class HttpRequestReader {
public:
    enum class State { NeedMore, Complete, Failed };

    HttpRequestReader(qsizetype maxHeaderBytes, qsizetype maxBodyBytes);

    // Takes the next bytes. Once complete or failed, further bytes are ignored.
    State feed(QByteArrayView bytes);
    State state() const { return m_state; }
    // The status to answer a failed request with (400, 413, 431, 501).
    int errorStatus() const { return m_status; }
    // True once, right after a header block that asks for "100-continue"
    // while its body has yet to come.
    bool takeContinueRequest();

    HttpRequest &request() { return m_request; }
    const HttpRequest &request() const { return m_request; }

private:
    State fail(int status);
    qsizetype findHeaderEnd();

    qsizetype m_maxHeader;
    qsizetype m_maxBody;
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // the header end is not before this
    bool m_haveHeaders = false;
    bool m_continue = false;
    qsizetype m_bodyLength = 0;
    State m_state = State::NeedMore;
    int m_status = 0;
    HttpRequest m_request;
};

} // namespace kestrel::platform
