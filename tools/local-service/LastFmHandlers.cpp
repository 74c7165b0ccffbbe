// Last.fm's search page for the music announcer: a small catalogue of songs;
// a search that names one lists it first among the tracks.
#include "Handlers.h"

#include "platform/HttpRequestReader.h"

namespace kestrel::localservice {

namespace {

// Artist and title are used as they are, both for matching and for the HTML output.
struct Song {
    const char *artist;
    const char *title;
};

constexpr Song kSongs[] = {
    {"Yoko Kanno", "Tank!"},
    {"The Seatbelts", "Rush"},
    {"Hiroyuki Sawano", "Vogel im Käfig"},
    {"Kenshi Yonezu", "Lemon"},
};

// Percent-encodes the text for a link path, then writes spaces as '+'. For example, "Yoko Kanno"
// becomes "Yoko+Kanno".
QByteArray pathPart(const QString &s)
{
    QByteArray out = QUrl::toPercentEncoding(s);
    out.replace("%20", "+");
    return out;
}

// Both the query and the catalogue entries are case-folded, and the query's whitespace is
// collapsed. A song matches when the query contains both its artist and its title anywhere. The
// first match in table order wins, so "yoko kanno tank!" finds the first entry.
const Song *findSong(const QString &query)
{
    const QString q = query.simplified().toCaseFolded();
    for (const Song &s : kSongs) {
        const QString artist = QString::fromUtf8(s.artist).toCaseFolded();
        const QString title = QString::fromUtf8(s.title).toCaseFolded();
        if (q.contains(artist) && q.contains(title))
            return &s;
    }
    return nullptr;
}

} // namespace

std::optional<HttpResponse> handleLastFm(const HttpRequest &req, RequestContext &ctx)
{
    if (req.path != QLatin1String("/search") || req.method != "GET")
        return std::nullopt;
    // The query is parsed again from the raw target with parseUrlEncoded instead of being taken
    // from req.query. With no '?', it parses empty input and q is empty.
    const qsizetype mark = req.target.indexOf('?');
    const QUrlQuery query = platform::parseUrlEncoded(mark < 0 ? QByteArray() : req.target.mid(mark + 1));
    const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    ctx.note = QStringLiteral("last.fm search");
    // The query is echoed back escaped, both in the title and in the no-results line.
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>Search results for \"" + q.toHtmlEscaped().toUtf8()
        + "\" | Last.fm</title></head><body>\n";
    if (const Song *song = findSong(q)) {
        const QByteArray artist = pathPart(QString::fromUtf8(song->artist));
        page += "<table class=\"artists\"><tr><td class=\"subject artist\"><a href=\"/music/" + artist + "\">"
            + QByteArray(song->artist) + "</a></td></tr></table>\n";
        page += "<table class=\"tracks\"><tr><td class=\"subject track\">\n  <a href=\"/music/" + artist + "/_/"
            + pathPart(QString::fromUtf8(song->title)) + "\" title=\"" + QByteArray(song->title) + "\">"
            + QByteArray(song->title) + "</a></td></tr></table>\n";
    } else {
        page += "<p class=\"no-results\">No results for \"" + q.toHtmlEscaped().toUtf8() + "\".</p>\n";
    }
    page += "</body></html>\n";
    HttpResponse answer = HttpResponse::text(200, page);
    answer.contentType = "text/html; charset=utf-8";
    return answer;
}

} // namespace kestrel::localservice
