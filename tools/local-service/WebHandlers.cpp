// The list service's web host: the older XML search with Basic
// authentication, the ajax fragments and pages the program reads, and the
// cover pictures.
#include "CoverArt.h"
#include "Handlers.h"

#include <QLocale>
#include <QRegularExpression>

namespace kestrel::localservice {

namespace {

// Wraps a text response and relabels it as UTF-8 HTML. Every page and error response in this file
// is built through here.
HttpResponse html(int status, const QString &body)
{
    HttpResponse r = HttpResponse::text(status, body.toUtf8());
    r.contentType = "text/html; charset=utf-8";
    return r;
}

// Builds a 200 page whose heading repeats the title in the <title> element, because %1 appears
// twice. Both title and text are HTML-escaped, so callers may pass raw catalogue text or raw path
// text.
HttpResponse simplePage(const QString &title, const QString &text)
{
    return html(
        200,
        QStringLiteral(
            "<!DOCTYPE html>\n<html><head><title>%1</title></head>\n<body><h1>%1</h1>\n<p>%2</p>\n</body></html>\n")
            .arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
}

// toHtmlEscaped covers &, <, > and double quotes, and the extra replace turns single quotes into
// &apos;, so all five XML special characters are escaped.
QString xmlEscape(const QString &s)
{
    QString out = s.toHtmlEscaped();
    return out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
}

// Pads a partial date to the YYYY-MM-DD shape with zero fields: "2001-04" becomes "2001-04-00" and
// "2001" becomes "2001-00-00". An empty string, or one of any other length, becomes "0000-00-00".
// A ten-character string is passed through without being checked.
QString oldDate(const QString &apiDate)
{
    if (apiDate.size() == 10)
        return apiDate;
    if (apiDate.size() == 7)
        return apiDate + QLatin1String("-00");
    if (apiDate.size() == 4)
        return apiDate + QLatin1String("-00-00");
    return QStringLiteral("0000-00-00");
}

// Maps a lower-case media type to its display name using the table for the given kind. A type
// missing from that table yields "Unknown", and so does a type that only the other kind's table
// holds.
QString oldTypeName(Kind kind, const QString &mediaType)
{
    static const QMap<QString, QString> anime{{"tv", "TV"},           {"ova", "OVA"}, {"movie", "Movie"},
                                              {"special", "Special"}, {"ona", "ONA"}, {"music", "Music"}};
    static const QMap<QString, QString> manga{
        {"manga", "Manga"},   {"novel", "Novel"},   {"one_shot", "One-shot"}, {"doujinshi", "Doujinshi"},
        {"manhwa", "Manhwa"}, {"manhua", "Manhua"}, {"oel", "OEL"},           {"light_novel", "Light Novel"}};
    return (kind == Kind::Anime ? anime : manga).value(mediaType, QStringLiteral("Unknown"));
}

// One table serves both anime and manga statuses. An unknown status yields an empty string, so
// callers emit an empty element or an empty field.
QString oldStatusName(const QString &status)
{
    static const QMap<QString, QString> names{
        {"finished_airing", "Finished Airing"}, {"currently_airing", "Currently Airing"},
        {"not_yet_aired", "Not yet aired"},     {"finished", "Finished"},
        {"currently_publishing", "Publishing"}, {"not_yet_published", "Not yet published"}};
    return names.value(status);
}

// The user of a valid Basic authorization header, or empty.
QString basicUser(const HttpRequest &req, const ServiceState &state)
{
    // The scheme word must be non-empty and equal "basic" in any case. The remainder is
    // base64-decoded and split at the first colon, so a password may contain colons, while an
    // empty user name (colon at position 0) is refused. A user whose stored password is empty can
    // never authenticate.
    const QByteArray auth = req.header("authorization");
    const qsizetype space = auth.indexOf(' ');
    if (space <= 0 || auth.left(space).toLower() != "basic")
        return {};
    const QString pair = QString::fromUtf8(QByteArray::fromBase64(auth.mid(space + 1).trimmed()));
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const User *u = state.user(pair.left(colon));
    return u && !u->password.isEmpty() && u->password == pair.mid(colon + 1) ? u->name : QString();
}

HttpResponse legacySearch(const HttpRequest &req, RequestContext &ctx, Kind kind)
{
    // The search needs valid Basic credentials. Without them it answers 401 with a challenge
    // header and records the refusal in ctx.note.
    const QString user = basicUser(req, ctx.state);
    if (user.isEmpty()) {
        ctx.note = QStringLiteral("basic authentication refused");
        HttpResponse r = HttpResponse::text(401, "Invalid credentials");
        r.addHeader("WWW-Authenticate", "Basic realm=\"myanimelist.net\"");
        return r;
    }
    // An empty or all-blank q stops the loop before its first pass, so the response is 204.
    const QString q = req.queryValue(QStringLiteral("q")).trimmed();
    // Only the exact value "true" hides entries. mine is null when the user has no list of this
    // kind, and then nothing is hidden.
    const bool hideMine = req.queryValue(QStringLiteral("hidemylist")) == QLatin1String("true");
    const auto *mine = ctx.state.findList(kind, user);
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
                      QStringLiteral("<%1>").arg(kindName(kind))};
    int found = 0;
    const auto &cat = ctx.state.catalogue(kind);
    // An entry matches when q is a case-insensitive substring of its title, its English title or
    // any of its synonyms.
    for (auto it = cat.begin(); it != cat.end() && !q.isEmpty(); ++it) {
        const QJsonObject &n = it.value();
        const QJsonObject alt = n.value("alternative_titles").toObject();
        QStringList synonyms;
        for (const QJsonValue &s : alt.value("synonyms").toArray())
            synonyms << s.toString();
        const QStringList names = QStringList{n.value("title").toString(), alt.value("en").toString()} + synonyms;
        if (!std::any_of(names.begin(), names.end(),
                         [&](const QString &s) { return s.contains(q, Qt::CaseInsensitive); }))
            continue;
        if (hideMine && mine && mine->contains(it.key()))
            continue;
        ++found;
        // Each field becomes one indented element with an XML-escaped value. Numbers are formatted
        // first; for example, a mean of 8.5 becomes "8.50".
        auto add = [&](const char *tag, const QString &value) {
            lines << QStringLiteral("    <%1>%2</%1>").arg(QLatin1String(tag), xmlEscape(value));
        };
        lines << QStringLiteral("  <entry>");
        add("id", QString::number(it.key()));
        add("title", n.value("title").toString());
        add("english", alt.value("en").toString());
        add("synonyms", synonyms.join(QLatin1String("; ")));
        // Anime entries carry an episode count, and manga entries carry chapters and volumes. A
        // missing count prints as 0.
        if (kind == Kind::Anime) {
            add("episodes", QString::number(n.value("num_episodes").toInt()));
        } else {
            add("chapters", QString::number(n.value("num_chapters").toInt()));
            add("volumes", QString::number(n.value("num_volumes").toInt()));
        }
        add("score", QString::number(n.value("mean").toDouble(), 'f', 2));
        add("type", oldTypeName(kind, n.value("media_type").toString()));
        add("status", oldStatusName(n.value("status").toString()));
        add("start_date", oldDate(n.value("start_date").toString()));
        add("end_date", oldDate(n.value("end_date").toString()));
        add("synopsis", n.value("synopsis").toString());
        add("image", absoluteUrl(ctx, n.value("main_picture").toObject().value("medium").toString()));
        lines << QStringLiteral("  </entry>");
    }
    ctx.note = QStringLiteral("%1 found for %2").arg(found).arg(user);
    // With no matches the answer is 204 with an empty body rather than an empty root element. The
    // closing root tag is only added on the 200 path.
    if (!found)
        return HttpResponse::text(204, {});
    lines << QStringLiteral("</%1>").arg(kindName(kind));
    HttpResponse r = HttpResponse::text(200, lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    r.contentType = "text/xml; charset=utf-8";
    return r;
}

// The hover box of an anime on the service's web pages.
HttpResponse animeHover(const HttpRequest &req, RequestContext &ctx)
{
    const QString type = req.queryValue(QStringLiteral("t"));
    // Only the t values "69" and "64" are served: "69" returns a fixed word, "64" builds the box,
    // and anything else is 400.
    if (type == QLatin1String("69"))
        return html(200, QStringLiteral("Watching"));
    if (type != QLatin1String("64"))
        return html(400, QStringLiteral("<div>Unknown request</div>\n"));
    // A non-numeric id parses as 0, so it gets 404 unless the catalogue holds id 0.
    const int id = req.queryValue(QStringLiteral("id")).toInt();
    if (!ctx.state.anime.contains(id))
        return html(404, QStringLiteral("<div>No anime found</div>\n"));
    const QJsonObject n = ctx.state.anime.value(id);
    // A fixed English US locale gives the same thousands separators on any host; for example,
    // 12345 becomes "12,345".
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    QStringList genres;
    for (const QJsonValue &g : n.value("genres").toArray())
        genres << g.toObject().value("name").toString();
    // A mean of zero or less, which includes a missing mean, shows N/A instead of a score.
    const double mean = n.value("mean").toDouble();
    const QString score = mean > 0
        ? QStringLiteral("%1 <small>(scored by %2 users)</small>")
              .arg(QString::number(mean, 'f', 2), en.toString(n.value("num_scoring_users").toInt()))
        : QStringLiteral("N/A <small>(Not enough votes)</small>");
    // The year is the first four characters of start_date. A missing date leaves it empty, and the
    // " (year)" suffix is omitted.
    const QString year = n.value("start_date").toString().left(4);
    QString out;
    out += QStringLiteral("<div class=\"hoverinfo_wrap\">\n<div class=\"hoverinfo-contaner\">\n");
    // Each chained arg fills the lowest remaining placeholder, so base, id, escaped title and year
    // land in %1 to %4 in that order.
    out += QStringLiteral("<a class=\"hovertitle\" href=\"%1/anime/%2\">%3%4</a>\n")
               .arg(ctx.base)
               .arg(id)
               .arg(n.value("title").toString().toHtmlEscaped(),
                    year.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(year));
    out += QStringLiteral("<div style=\"margin-bottom: 10px;\">%1</div>\n")
               .arg(n.value("synopsis").toString().toHtmlEscaped());
    out += QStringLiteral("<div class=\"spaceit\"><span class=\"dark_text\">Genres:</span> %1</div>\n")
               .arg(genres.join(QLatin1String(", ")).toHtmlEscaped());
    // Status and type are not escaped; they come only from the fixed tables above.
    out += QStringLiteral("<div class=\"spaceit\"><span class=\"dark_text\">Status:</span> %1</div>\n")
               .arg(oldStatusName(n.value("status").toString()));
    out += QStringLiteral("<div class=\"spaceit\"><span class=\"dark_text\">Type:</span> %1</div>\n")
               .arg(oldTypeName(Kind::Anime, n.value("media_type").toString()));
    // An episode count of 0, which includes a missing count, shows "Unknown".
    out += QStringLiteral("<div class=\"spaceit\"><span class=\"dark_text\">Episodes:</span> %1</div>\n")
               .arg(n.value("num_episodes").toInt() ? QString::number(n.value("num_episodes").toInt())
                                                    : QStringLiteral("Unknown"));
    out += QStringLiteral("<div class=\"spaceit\"><span class=\"dark_text\">Score:</span> %1</div>\n").arg(score);
    // Rank and popularity print as #0 when they are missing.
    out += QStringLiteral("<div class=\"spaceit\"><span class=\"dark_text\">Ranked:</span> #%1</div>\n")
               .arg(n.value("rank").toInt());
    out += QStringLiteral("<div class=\"spaceit\"><span class=\"dark_text\">Popularity:</span> #%1</div>\n")
               .arg(n.value("popularity").toInt());
    out += QStringLiteral("<div class=\"spaceit\"><span class=\"dark_text\">Members:</span> %1</div>\n")
               .arg(en.toString(n.value("num_list_users").toInt()));
    out += QStringLiteral("</div>\n</div>\n");
    ctx.note = QStringLiteral("hover box of %1").arg(id);
    return html(200, out);
}

HttpResponse friendsPage(RequestContext &ctx)
{
    QString rows;
    // Rows come from the friends stored under ctx.approveUser, one row per friend, and an empty
    // list gives an empty table. Each escaped name fills %2 twice, once as the profile link's last
    // segment and once as the link text.
    for (const QJsonValue &f : ctx.state.friends.value(ctx.approveUser)) {
        const QString name = f.toObject().value("name").toString().toHtmlEscaped();
        rows += QStringLiteral(
                    "<tr>\n<td valign=\"top\" class=\"borderClass\"><strong><a href=\"%1/profile/%2\">%2</a></strong>"
                    "<br><span class=\"fn-grey2\">Last online recently</span></td>\n</tr>\n")
                    .arg(ctx.base, name);
    }
    return html(
        200,
        QStringLiteral(
            "<!DOCTYPE html>\n<html><head><title>%1's Friends</title></head><body>\n"
            "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\">\n%2</table>\n</body></html>\n")
            .arg(ctx.approveUser.toHtmlEscaped(), rows));
}

HttpResponse picture(const HttpRequest &req, RequestContext &ctx)
{
    // The path must name anime, manga or userimages, an id of one to nine digits so that it fits
    // in an int, and an optional "l" before ".jpg". For example, "/images/anime/42l.jpg" gives dir
    // "anime", id 42 and a non-empty third capture.
    static const QRegularExpression shape(QStringLiteral("^/images/(anime|manga|userimages)/(\\d{1,9})(l?)\\.jpg$"));
    const auto m = shape.match(req.path);
    if (!m.hasMatch())
        return html(404, QStringLiteral("Not Found\n"));
    const QString dir = m.captured(1);
    const int id = m.captured(2).toInt();
    // A user picture exists for any user with that id. Anime and manga pictures exist only for ids
    // in that kind's catalogue.
    const bool known = dir == QLatin1String("userimages")
        ? std::any_of(ctx.state.users.begin(), ctx.state.users.end(), [&](const User &u) { return u.id == id; })
        : ctx.state.catalogue(dir == QLatin1String("anime") ? Kind::Anime : Kind::Manga).contains(id);
    if (!known)
        return html(404, QStringLiteral("Not Found\n"));
    HttpResponse r;
    r.contentType = "image/jpeg";
    // coverJpeg receives true for manga and user pictures, false for anime, and whether the "l"
    // suffix was present.
    r.body = coverJpeg(dir != QLatin1String("anime"), id, !m.captured(3).isEmpty());
    // Clients may cache each picture for one day, which is 86400 seconds.
    r.addHeader("Cache-Control", "max-age=86400");
    return r;
}

} // namespace

std::optional<HttpResponse> handleWeb(const HttpRequest &req, RequestContext &ctx)
{
    // Routes are tried in order, and the function returns no response when none matches. Only the
    // XML search restricts the method, to GET or HEAD with 405 otherwise; every other route
    // answers any method.
    const QString &path = req.path;
    const bool get = req.method == "GET" || req.method == "HEAD";
    if (path == QLatin1String("/api/anime/search.xml") || path == QLatin1String("/api/manga/search.xml"))
        return get ? legacySearch(req, ctx, path.startsWith(QLatin1String("/api/anime")) ? Kind::Anime : Kind::Manga)
                   : html(405, QStringLiteral("Method Not Allowed\n"));
    if (path == QLatin1String("/includes/ajax.inc.php"))
        return animeHover(req, ctx);
    if (path == QLatin1String("/myfriends.php"))
        return friendsPage(ctx);
    if (path.startsWith(QLatin1String("/images/")))
        return picture(req, ctx);
    // Title pages accept any suffix after the id, such as "/anime/5/Some_Title". The page shows
    // the entry's title and synopsis, and an unknown id gives 404.
    static const QRegularExpression titlePage(QStringLiteral("^/(anime|manga)/(\\d{1,9})(/.*)?$"));
    if (const auto m = titlePage.match(path); m.hasMatch()) {
        const Kind kind = m.captured(1) == QLatin1String("anime") ? Kind::Anime : Kind::Manga;
        const QJsonObject n = ctx.state.catalogue(kind).value(m.captured(2).toInt());
        if (n.isEmpty())
            return html(404, QStringLiteral("Not Found\n"));
        return simplePage(n.value("title").toString(), n.value("synopsis").toString());
    }
    // Any list or profile path gets a placeholder page titled with the rest of the path; for
    // example, "/profile/demo" is titled "demo". simplePage escapes that title.
    for (const char *prefix : {"/animelist/", "/mangalist/", "/profile/"})
        if (path.startsWith(QLatin1String(prefix)))
            return simplePage(path.mid(qsizetype(strlen(prefix))), QStringLiteral("A page of the list service."));
    return std::nullopt;
}

} // namespace kestrel::localservice
