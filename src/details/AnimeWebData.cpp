/*
 * Fetches an anime's information fragment from the service's web site and cuts four fields out of
 * its HTML. TAnimeWebReader builds the request and sets the proxy and gzip options. It hands the
 * body of a 200 answer to ParseLiveInfo, which runs cut over the page with one shared position.
 */
#include "details/AnimeWebData.h"

#include "core/Settings.h"
#include "lists/AnimeListText.h"
#include "service/Proxy.h"

#include <QUrlQuery>

namespace kestrel {

namespace {

// The text after start up to end, searching from *pos; *pos moves past it.
QString cut(const QString &page, const QString &start, const QString &end, qsizetype *pos)
{
    // When start is missing, *pos stays put and the field is empty, so the next field searches
    // from the same place.
    const qsizetype s = page.indexOf(start, *pos);
    if (s < 0)
        return {};
    const qsizetype from = s + start.size();
    qsizetype e = page.indexOf(end, from);
    // A missing end makes the field run to the end of the page, and *pos moves there, so every
    // later field comes out empty.
    if (e < 0)
        e = page.size();
    *pos = e;
    return DecodeHtmlEntities(page.mid(from, e - from)).trimmed();
}

} // namespace

std::optional<LiveInfoSet> ParseLiveInfo(const QString &page)
{
    if (page.contains(QLatin1String("Not enough votes")))
        return std::nullopt;
    LiveInfoSet info;
    qsizetype pos = 0;
    // The fields are read in page order, each search starting where the previous one ended. A
    // marker that appears only before that point is not found, and its field reads empty.
    info.Synopsis = cut(page, QStringLiteral("10px;\">"), QStringLiteral("<"), &pos);
    info.Genres = cut(page, QStringLiteral("<span class=\"dark_text\">Genres:</span>"), QStringLiteral("<"), &pos);
    info.GlobalScore =
        cut(page, QStringLiteral("<span class=\"dark_text\">Score:</span>"), QStringLiteral("<small>"), &pos);
    info.Members = cut(page, QStringLiteral("<span class=\"dark_text\">Members:</span>"), QStringLiteral("<"), &pos);
    return info;
}

TAnimeWebReader::TAnimeWebReader(const TSettings &settings, TEndpoints endpoints, int timeoutMs, qint64 maxBytes)
    : m_settings(settings), m_endpoints(std::move(endpoints))
{
    m_web.timeoutMs = timeoutMs;
    m_web.maxAnswerBytes = maxBytes;
    ApplyProxySettings(m_web, m_settings);
}

RAnimeWebData TAnimeWebReader::read(int animeId)
{
    QUrl url = m_endpoints.service(QStringLiteral("/includes/ajax.inc.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("t"), QStringLiteral("64"));
    q.addQueryItem(QStringLiteral("id"), QString::number(animeId));
    url.setQuery(q);
    THttpRequest req;
    req.url = url;
    req.headers = {{"User-Agent", ClientKey}, {"Referer", m_endpoints.makerUrl.toUtf8()}};
    ApplyProxySettings(m_web, m_settings);
    const bool askGzip = m_settings.Opt_System_UseGzip2 && m_gzip;
    m_web.gzip = askGzip;
    const THttpResponse r = m_web.send(req);
    // A status of 0 means no answer, so it never turns gzip off. Any other answer whose header
    // values never mention gzip sets m_gzip to false, and nothing here sets it back for the life
    // of the reader.
    if (askGzip && r.status != 0) {
        bool gz = false;
        for (const auto &h : r.headers)
            gz = gz || h.second.contains("gzip");
        if (!gz)
            m_gzip = false;
    }
    RAnimeWebData out;
    out.status = r.status;
    // Any other status leaves info empty. A 200 page that says "Not enough votes" also leaves it
    // empty.
    if (r.status == 200)
        out.info = ParseLiveInfo(QString::fromUtf8(r.body));
    return out;
}

} // namespace kestrel
