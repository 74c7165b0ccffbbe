/*
 * Reads one HTTP/1.x request from bytes that arrive in pieces. feed collects bytes until
 * findHeaderEnd finds the blank line. parseHead then checks the request line and headers and takes
 * the body length from Content-Length, and feed collects exactly that many body bytes. The reader
 * ends in Complete, or in Failed with an HTTP status in m_status. HttpRequest's accessors read
 * what parseHead filled in: headers by lower-case name, the query, and the url-encoded form body.
 */
#include "platform/HttpRequestReader.h"

#include <QList>
#include <QUrl>
#include <algorithm>

namespace kestrel::platform {

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // Names are stored lower-cased, so the lookup lower-cases too; a missing header gives an empty
    // array.
    return headers.value(name.toLower());
}

QString HttpRequest::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QUrlQuery HttpRequest::form() const
{
    // The form is parsed again on each call, and formValue calls it once per key.
    return parseUrlEncoded(body);
}

QString HttpRequest::formValue(const QString &key) const
{
    return form().queryItemValue(key, QUrl::FullyDecoded);
}

QUrlQuery parseUrlEncoded(const QByteArray &encoded)
{
    QByteArray text = encoded;
    // In form encoding '+' means a blank, so it becomes %20 before QUrlQuery decodes while an
    // encoded %2B stays a plus. Example: "a=b+c" gives a = "b c".
    text.replace('+', "%20");
    QUrlQuery q;
    q.setQuery(QString::fromUtf8(text));
    return q;
}

namespace {

bool isTokenChar(char c)
{
    // The characters an HTTP token may hold.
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

// Fills the request from the header block; returns 0 or an error status.
int parseHead(const QByteArray &head, HttpRequest *req, qsizetype maxBody, qsizetype *bodyLength)
{
    // Lines may end in LF or CR LF.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    // The blank line that ends the block leaves empty items at the end.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return 400;
    const QList<QByteArray> parts = lines.first().split(' ');
    // The request line must split on single spaces into exactly three parts: "GET / HTTP/1.1"
    // passes, but two spaces between the parts fail.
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
    // Only the path is percent-decoded here; the query goes raw to parseUrlEncoded.
    req->path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0)
        req->query = parseUrlEncoded(target.mid(q + 1));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one starting with a colon, gives 400; indented continuation
        // lines are refused this way too.
        if (colon <= 0)
            return 400;
        const QByteArray name = line.left(colon).toLower();
        if (!isToken(name))
            return 400;
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated headers are joined with ", ", but repeated Content-Length values must be
        // identical or the request gets 400.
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
    // Any transfer coding other than identity, chunked included, gets 501; bodies are read only by
    // Content-Length.
    if (!te.isEmpty() && te.toLower() != "identity")
        return 501;
    *bodyLength = 0;
    // Without Content-Length the body length stays 0.
    if (req->headers.contains("content-length")) {
        const QByteArray cl = req->header("content-length");
        // Only plain digits are accepted; an empty value, a sign or a blank gives 400.
        bool ok = !cl.isEmpty();
        for (char c : cl)
            ok = ok && c >= '0' && c <= '9';
        const qlonglong n = ok ? cl.toLongLong(&ok) : -1;
        // A value longer than 18 digits is refused: 413 when it still fit qlonglong, 400 when it
        // did not.
        if (!ok || cl.size() > 18)
            return cl.size() > 18 && ok ? 413 : 400;
        if (n > maxBody)
            return 413;
        *bodyLength = qsizetype(n);
    }
    return 0;
}

} // namespace

HttpRequestReader::HttpRequestReader(qsizetype maxHeaderBytes, qsizetype maxBodyBytes)
    : m_maxHeader(maxHeaderBytes), m_maxBody(maxBodyBytes)
{}

HttpRequestReader::State HttpRequestReader::fail(int status)
{
    // The buffer is dropped, and later feed calls return Failed at once.
    m_status = status;
    m_buffer.clear();
    return m_state = State::Failed;
}

bool HttpRequestReader::takeContinueRequest()
{
    // True once per request, then false, so the caller sends a single 100 Continue.
    return std::exchange(m_continue, false);
}

// Position just past the blank line that ends the header block, or -1. The
// scan goes on where the last one stopped, so a header sent in many small
// pieces is read once.
qsizetype HttpRequestReader::findHeaderEnd()
{
    const QByteArray &buf = m_buffer;
    for (qsizetype i = buf.indexOf('\n', m_scanned); i >= 0; i = buf.indexOf('\n', i + 1)) {
        // LF LF ends the block.
        if (i + 1 < buf.size() && buf[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buf.size() && buf[i + 1] == '\r' && buf[i + 2] == '\n')
            return i + 3;
        // A break too near the end to decide: the next scan resumes at it. Example: a buffer
        // ending in "\r\n\r" stops at that LF.
        if (i + 2 >= buf.size()) {
            m_scanned = i; // what follows this line break is still to come
            return -1;
        }
    }
    // No line break is left to check, so everything is scanned.
    m_scanned = buf.size();
    return -1;
}

HttpRequestReader::State HttpRequestReader::feed(QByteArrayView bytes)
{
    // After Complete or Failed, further bytes are ignored.
    if (m_state != State::NeedMore)
        return m_state;
    if (!m_haveHeaders) {
        m_buffer.append(bytes);
        // Blank lines before the request line are skipped.
        qsizetype blank = 0;
        for (;;) {
            if (m_buffer.size() > blank && m_buffer[blank] == '\n')
                blank += 1;
            else if (m_buffer.size() > blank + 1 && m_buffer[blank] == '\r' && m_buffer[blank + 1] == '\n')
                blank += 2;
            else
                break;
        }
        if (blank > 0) {
            m_buffer.remove(0, blank);
            // m_scanned indexes the buffer, so it moves back by the bytes removed.
            m_scanned = std::max<qsizetype>(0, m_scanned - blank);
        }
        const qsizetype end = findHeaderEnd();
        // With no end yet, a buffer over the limit gets 431; otherwise the reader waits for more.
        if (end < 0)
            return m_buffer.size() > m_maxHeader ? fail(431) : m_state;
        // The limit counts the blank line too.
        if (end > m_maxHeader)
            return fail(431);
        if (int status = parseHead(m_buffer.left(end), &m_request, m_maxBody, &m_bodyLength))
            return fail(status);
        // Whatever follows the header block is the start of the body.
        m_buffer.remove(0, end);
        m_haveHeaders = true;
        // 100 Continue is only wanted while body bytes are still missing.
        m_continue = m_buffer.size() < m_bodyLength && m_request.header("expect").toLower() == "100-continue";
    } else {
        // Bytes past the body are never kept: one request per connection.
        m_buffer.append(bytes.first(std::min<qsizetype>(bytes.size(), m_bodyLength - m_buffer.size())));
    }
    // A body that arrived along with the headers completes in the same call.
    if (m_buffer.size() < m_bodyLength)
        return m_state;
    // left() drops any bytes past the body that came in the same piece as the headers.
    m_request.body = m_buffer.left(m_bodyLength);
    m_buffer.clear();
    return m_state = State::Complete;
}

} // namespace kestrel::platform
