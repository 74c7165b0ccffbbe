// The maker's web service: version file, installer, season index and files,
// statistics and the reports the program posts.
#include "Handlers.h"

#include <QDate>
#include <QLocale>

namespace kestrel::localservice {

namespace {

// Builds a 200 answer from the text as UTF-8 and then replaces the content type, so the XML
// answers pass their own type while plain text keeps the default.
HttpResponse textAnswer(const QString &text, const QByteArray &type = "text/plain; charset=utf-8")
{
    HttpResponse r = HttpResponse::text(200, text.toUtf8());
    r.contentType = type;
    return r;
}

// A word's position is its place within the year, and seasonNames uses that index as the low part
// of its sort key, so the order must stay winter, spring, summer, fall.
const QStringList seasonWords{"winter", "spring", "summer", "fall"};

// "Spring 2021" for a node's start_season, or empty.
QString seasonName(const QJsonObject &node)
{
    const QJsonObject s = node.value("start_season").toObject();
    const QString word = s.value("season").toString();
    const int year = s.value("year").toInt();
    // Only the four lower-case words count, and the year must be positive. A capitalised "Spring"
    // or a missing or zero year gives an empty name, and every caller skips such nodes.
    if (!seasonWords.contains(word) || year <= 0)
        return {};
    // Capitalises only the first letter and appends the year: "spring" with 2021 gives "Spring
    // 2021", the same name seasonFile matches against.
    return word.left(1).toUpper() + word.mid(1) + QLatin1Char(' ') + QString::number(year);
}

// Lists each distinct season that any anime starts in, newest first. This is the order the season
// index serves.
QStringList seasonNames(const ServiceState &state)
{
    QList<QPair<int, QString>> found;
    for (const QJsonObject &n : state.anime) {
        const QString name = seasonName(n);
        // Key is year times four plus the word's index, so fall 2020 is 2020*4+3 = 8083 and winter
        // 2021 is 8084, which keeps seasons in order across years.
        const int order = n.value("start_season").toObject().value("year").toInt() * 4
            + int(seasonWords.indexOf(n.value("start_season").toObject().value("season").toString()));
        // Compares the key and the name as a pair, so a season is listed once however many titles
        // share it.
        if (!name.isEmpty() && !found.contains(qMakePair(order, name)))
            found.append({order, name});
    }
    // Sorts by key, largest first, so the most recent season comes first in the index.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList names;
    for (const auto &f : found)
        names << f.second;
    return names;
}

// "Apr 5, 2021", "Jul 2021", "2021" or "?".
QString airingDate(const QString &apiDate)
{
    // The locale is fixed to US English so month abbreviations do not follow the machine's
    // language.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // The format is chosen by length. "2021-04-05" gives "Apr 5, 2021". "2021-07" has "-01"
    // appended so it parses, and gives "Jul 2021". "2021" is returned as is. An empty, unparsable
    // or other-length value gives "?".
    if (apiDate.size() == 10) {
        const QDate d = QDate::fromString(apiDate, Qt::ISODate);
        return d.isValid() ? en.toString(d, QStringLiteral("MMM d, yyyy")) : QStringLiteral("?");
    }
    if (apiDate.size() == 7) {
        const QDate d = QDate::fromString(apiDate + QLatin1String("-01"), Qt::ISODate);
        return d.isValid() ? en.toString(d, QStringLiteral("MMM yyyy")) : QStringLiteral("?");
    }
    return apiDate.size() == 4 ? apiDate : QStringLiteral("?");
}

QString seasonType(const QString &mediaType)
{
    static const QMap<QString, QString> names{{"tv", "TV"},           {"ova", "OVA"}, {"movie", "Movie"},
                                              {"special", "Special"}, {"ona", "ONA"}, {"music", "Music"}};
    // An unknown or empty media type falls back to "TV".
    return names.value(mediaType, QStringLiteral("TV"));
}

// The season reader takes values raw, so markup characters are left out.
QString raw(QString s)
{
    // Strips every angle bracket, so a title "A<B>" is written as "AB"; other characters pass
    // unchanged.
    return s.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
}

// Writes the XML for one season, named as in the index (e.g. "Spring 2021"), from every anime
// whose start season matches. It answers 404 when no title matches.
HttpResponse seasonFile(RequestContext &ctx, const QString &name)
{
    QList<QJsonObject> items;
    for (const QJsonObject &n : ctx.state.anime)
        if (seasonName(n) == name)
            items.append(n);
    if (items.isEmpty())
        return HttpResponse::text(404, "Not Found\n");
    QMap<QString, int> counts;
    QString last;
    QString body;
    for (const QJsonObject &n : items) {
        const QString type = seasonType(n.value("media_type").toString());
        ++counts[type];
        // ISO dates compare as strings in date order, so keeping the larger ten-character prefix
        // yields the latest update day. It stays empty when no title has updated_at.
        last = std::max(last, n.value("updated_at").toString().left(10));
        QStringList genres;
        for (const QJsonValue &g : n.value("genres").toArray())
            genres << g.toObject().value("name").toString();
        const int seconds = n.value("average_episode_duration").toInt();
        const int episodes = n.value("num_episodes").toInt();
        body += QStringLiteral("<anime>\n");
        auto add = [&](const char *tag, const QString &value) {
            body += QStringLiteral("<%1>%2</%1>\n").arg(QLatin1String(tag), raw(value));
        };
        add("MalID", QString::number(n.value("id").toInt()));
        add("Title", n.value("title").toString());
        add("Synopsis", n.value("synopsis").toString());
        add("AType", type);
        add("ImgUrl", absoluteUrl(ctx, n.value("main_picture").toObject().value("large").toString()));
        add("AirDate", airingDate(n.value("start_date").toString()));
        add("AirEndDate", airingDate(n.value("end_date").toString()));
        // A zero or missing episode count is written as "?".
        add("Episodes", episodes ? QString::number(episodes) : QStringLiteral("?"));
        add("HasRelatedAnime",
            n.value("related_anime").toArray().isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes"));
        // Rounds seconds to the nearest minute: 1410 s gives (1410+30)/60 = 24 min. Zero or
        // missing gives "?".
        add("Duration", seconds ? QStringLiteral("%1 min").arg((seconds + 30) / 60) : QStringLiteral("?"));
        add("Genres", genres.join(QLatin1String(", ")));
        body += QStringLiteral("</anime>\n");
    }
    QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Season>\n<SeasonData>\n");
    // The header always carries these five type counts. A type with no titles reads 0, because
    // QMap::value defaults to 0.
    for (const char *type : {"TV", "OVA", "Continuing OVA", "Movie", "Special"})
        head += QStringLiteral("<%1>%2</%1>\n").arg(QLatin1String(type)).arg(counts.value(QLatin1String(type)));
    head += QStringLiteral("<Complete>100%</Complete>\n<LastModify>%1</LastModify>\n</SeasonData>\n").arg(last);
    // The note is what the request log shows for this answer.
    ctx.note = QStringLiteral("%1 titles").arg(items.size());
    return textAnswer(head + body + QStringLiteral("</Season>\n"), "text/xml; charset=utf-8");
}

HttpResponse stats(const HttpRequest &req, RequestContext &ctx)
{
    if (req.query.hasQueryItem(QStringLiteral("mostwatchedxml"))) {
        // Row count is clamped to 1..100. A non-numeric value reads as 0 and so becomes 1.
        const int count = std::clamp(req.queryValue(QStringLiteral("mostwatchedxml")).toInt(), 1, 100);
        QList<QJsonObject> all = ctx.state.anime.values();
        // Stable sort, most list users first, so ties keep the state's own order.
        std::stable_sort(all.begin(), all.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value("num_list_users").toInt() > b.value("num_list_users").toInt();
        });
        qint64 total = 0;
        QString rows;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QJsonObject &n = all[i];
            const int id = n.value("id").toInt();
            // Watched is list users divided by ten, rounded down: 1234 gives 123.
            const int watched = n.value("num_list_users").toInt() / 10;
            // The total sums every title, not only the rows written out.
            total += watched;
            if (i < count)
                rows += QStringLiteral("<row><url>%1/anime.php?id=%2</url><name>%3</name><watched>%4</watched>"
                                       "<now>%5</now><chat>%6</chat></row>\n")
                            .arg(ctx.base)
                            .arg(id)
                            .arg(n.value("title").toString().toHtmlEscaped())
                            .arg(watched)
                            .arg(id % 17)
                            .arg(id % 3);
        }
        return textAnswer(
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<stats>\n<miscdata><totalwatched>%1</totalwatched>"
                "<totalanime>%2</totalanime></miscdata>\n%3</stats>\n")
                .arg(total)
                .arg(all.size())
                .arg(rows),
            "text/xml; charset=utf-8");
    }
    if (req.query.hasQueryItem(QStringLiteral("userwatching"))) {
        const QString name = req.queryValue(QStringLiteral("userwatching"));
        // Searches every friends list and answers with the first friend of that name. An unknown
        // name gets an empty 200 answer.
        for (const QJsonArray &list : ctx.state.friends)
            for (const QJsonValue &f : list)
                if (f.toObject().value("name").toString() == name)
                    return textAnswer(f.toObject().value("watching").toString());
        return textAnswer(QString());
    }
    // A request with neither query key is taken as a statistics post and answered "OK".
    ctx.note = QStringLiteral("statistics accepted");
    return textAnswer(QStringLiteral("OK"));
}

} // namespace

// Answers the maker's paths by exact match. Any other path gives nullopt, leaving the request to
// the caller's other handlers.
std::optional<HttpResponse> handleMaker(const HttpRequest &req, RequestContext &ctx)
{
    const QString &path = req.path;
    if (path == QLatin1String("/ver"))
        return textAnswer(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<version>\n<appver>%1</appver>\n"
                                         "<DownloadURL>%2/Kestrel/Installer.exe</DownloadURL>\n</version>\n")
                              .arg(ctx.state.appVersion)
                              .arg(ctx.base),
                          "text/xml; charset=utf-8");
    if (path == QLatin1String("/Kestrel/Installer.exe")) {
        HttpResponse r = HttpResponse::text(200, "Kestrel installer stand-in of the local list service\n");
        r.contentType = "application/octet-stream";
        return r;
    }
    if (path == QLatin1String("/Kestrel/Seasons/index.txt"))
        return textAnswer(seasonNames(ctx.state).join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
    if (path.startsWith(QLatin1String("/Kestrel/Seasons/")) && path.endsWith(QLatin1String(".xml")))
        return seasonFile(ctx, path.mid(17).chopped(4));
    if (path == QLatin1String("/apps/stats.php"))
        return stats(req, ctx);
    if (path == QLatin1String("/Kestrel/rec.php")) {
        // Only POST is accepted. The body is not read, and any POST is acknowledged.
        if (req.method != "POST")
            return HttpResponse::text(405, "Method Not Allowed\n");
        ctx.note = QStringLiteral("report accepted");
        return textAnswer(QStringLiteral("OK"));
    }
    if (path == QLatin1String("/Kestrel/bugs/view_all_bug_page.php")) {
        HttpResponse r = HttpResponse::text(200,
                                            "<!DOCTYPE html>\n<html><head><title>Kestrel bugs</title></head>"
                                            "<body><p>No open reports.</p></body></html>\n");
        r.contentType = "text/html; charset=utf-8";
        return r;
    }
    return std::nullopt;
}

} // namespace kestrel::localservice
