/*
 * Finds a song's Last.fm page by fetching the site's search page and taking the first track link
 * from it. LastFmSearchUrl builds the query, and LastFmTrackPath scans the raw HTML for the first
 * track cell. TLastFmLookup runs one request at a time: Find drops any running reply, collects the
 * body under a size cap, and calls done once from the finished handler. m_reply is the shared
 * state that busy reads; it is cleared on finish or drop.
 */
#include "chat/LastFmLookup.h"

#include "service/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace kestrel {

namespace {

constexpr qsizetype kMaxPath = 2048;

} // namespace

QUrl LastFmSearchUrl(const QString &site, const QString &track)
{
    // Percent-encoding turns blanks into "%20", which then become "+". For example, "A B&C"
    // becomes "A+B%26C".
    QByteArray q = QUrl::toPercentEncoding(track);
    q.replace("%20", "+");
    QString base = site;
    // Trailing slashes are trimmed, so a site ending in "/" does not produce "//search".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl::fromEncoded(base.toUtf8() + "/search?m=all&q=" + q, QUrl::StrictMode);
}

QString LastFmTrackPath(const QByteArray &page)
{
    // A plain byte scan, not an HTML parse. The quote is looked for after "<a href=", whose 8
    // characters are skipped, and paths longer than kMaxPath are rejected.
    const qsizetype cell = page.indexOf(R"(<td class="subject track">)");
    if (cell < 0)
        return {};
    const qsizetype link = page.indexOf("<a href=", cell);
    if (link < 0)
        return {};
    const qsizetype open = page.indexOf('"', link + 8);
    const qsizetype close = open < 0 ? -1 : page.indexOf('"', open + 1);
    if (close < 0 || close - open - 1 > kMaxPath)
        return {};
    QString path = QString::fromUtf8(page.mid(open + 1, close - open - 1));
    // "&amp;" is decoded because it appears that way inside HTML attributes.
    path.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // A path on the site only: no other host, no blanks or control characters.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")))
        return {};
    for (const QChar c : std::as_const(path))
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('\\'))
            return {};
    return path;
}

TLastFmLookup::TLastFmLookup(QString site) : m_site(std::move(site)), m_nam(std::make_unique<QNetworkAccessManager>())
{
    while (m_site.endsWith(QLatin1Char('/')))
        m_site.chop(1);
    // Redirects are followed only within the same origin.
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

TLastFmLookup::~TLastFmLookup()
{
    drop();
}

void TLastFmLookup::drop()
{
    if (QNetworkReply *r = m_reply.data()) {
        // Disconnecting first keeps the finished handler from calling done, so a dropped lookup
        // stays unanswered.
        r->disconnect();
        r->abort();
        r->deleteLater();
    }
    m_reply.clear();
}

void TLastFmLookup::Find(const QString &track, Done done)
{
    drop();
    QNetworkReply *reply = m_nam->get(NetworkRequest(LastFmSearchUrl(m_site, track), timeoutMs));
    m_reply = reply;
    auto page = std::make_shared<QByteArray>();
    auto tooBig = std::make_shared<bool>(false);
    // Chunks are appended up to the cap. Once over it, tooBig is set and the reply aborted, so the
    // finished handler reports the size rather than the abort error.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, page, tooBig, cap = maxPageBytes] {
        if (*tooBig)
            return;
        if (!AppendCapped(*page, *reply, cap)) {
            *tooBig = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, page, tooBig, done = std::move(done)] {
        reply->deleteLater();
        // Cleared before done runs, so busy() is already false inside the callback.
        m_reply.clear();
        TLastFmAnswer answer;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*tooBig) {
            answer.error = QStringLiteral("The Last.fm page is too large");
        } else if (reply->error() != QNetworkReply::NoError || status != 200) {
            // A nonzero status such as 404 gives "Last.fm answered 404"; with no HTTP status, the
            // network error text is used.
            answer.error = status ? QStringLiteral("Last.fm answered %1").arg(status) : reply->errorString();
        } else {
            // Picks up any data that remains after the last readyRead.
            if (!AppendCapped(*page, *reply, maxPageBytes)) {
                answer.error = QStringLiteral("The Last.fm page is too large");
            } else {
                answer.ok = true;
                const QString path = LastFmTrackPath(*page);
                // ok with an empty url means the search listed no track.
                if (!path.isEmpty())
                    answer.url = m_site + path;
            }
        }
        if (done)
            done(answer);
    });
}

} // namespace kestrel
