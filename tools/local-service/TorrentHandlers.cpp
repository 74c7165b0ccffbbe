// Sample torrent feeds in both dialects, made from the catalogue: the next
// episode of every series the user is watching, an episode already
// watched, a raw, a batch and a series that is not on the list; and the
// torrent files their links name.
#include "Handlers.h"

#include <QCryptographicHash>
#include <QUrl>

namespace kestrel::localservice {

namespace {

struct Release {
    int id = 0;
    int episode = 0;
    int variant = 0; // 0 the release, 1 a raw, 2 a batch, 3 an .avi of the release
    QString title;
    QString name() const
    {
        const QString ep = QStringLiteral("%1").arg(episode, 2, 10, QLatin1Char('0'));
        switch (variant) {
        case 1: return QStringLiteral("[RawGroup] %1 - %2 [1080p][RAW].mp4").arg(title, ep);
        case 2: return QStringLiteral("[Kestrel-Subs] %1 - %2 [1080p] (Batch)").arg(title, ep);
        case 3: return QStringLiteral("[Kestrel-Subs] %1 - %2 [480p].avi").arg(title, ep);
        default: return QStringLiteral("[Kestrel-Subs] %1 - %2 [720p].mkv").arg(title, ep);
        }
    }
    QString slug() const { return QStringLiteral("%1-%2-%3").arg(id).arg(episode).arg(variant); }
};

QString escapeXml(QString s)
{
    return s.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

QList<Release> releases(const ServiceState &state, bool raws)
{
    QList<Release> out;
    if (state.users.isEmpty())
        return out;
    const QMap<int, QJsonObject> *list = state.findList(Kind::Anime, state.users.first().name);
    if (!list)
        return out;
    for (auto it = list->begin(); it != list->end(); ++it) {
        const QJsonObject cat = state.anime.value(it.key());
        const QString title = cat.value("title").toString();
        const int total = cat.value("num_episodes").toInt();
        const int watched = it->value("num_episodes_watched").toInt();
        if (title.isEmpty() || it->value("status").toString() != QLatin1String("watching"))
            continue;
        if (raws) {
            out.append({it.key(), watched + 1, 1, title});
            continue;
        }
        if (total == 0 || watched < total) {
            out.append({it.key(), watched + 1, 0, title});
            out.append({it.key(), watched + 1, 3, title});
        }
        if (watched > 0)
            out.append({it.key(), watched, 0, title});
        out.append({it.key(), watched + 1, 2, title});
    }
    for (auto it = state.anime.begin(); it != state.anime.end() && !raws; ++it) {
        if (!list->contains(it.key())) {
            out.append({it.key(), 1, 0, it->value("title").toString()});
            break;
        }
    }
    return out;
}

QByteArray bencodeString(const QByteArray &s)
{
    return QByteArray::number(s.size()) + ':' + s;
}

// kind: 0 the anime feed, 1 the raws, -1 a category the sample leaves empty.
HttpResponse feed(const RequestContext &ctx, int source, int kind)
{
    QString items;
    for (const Release &r : kind < 0 ? QList<Release>() : releases(ctx.state, kind == 1)) {
        const QString link = ctx.base + QStringLiteral("/torrents/") + r.slug() + QStringLiteral(".torrent");
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(r.name().toUtf8(), QCryptographicHash::Sha1).toHex());
        const QString magnet = QStringLiteral("magnet:?xt=urn:btih:") + hash + QStringLiteral("&dn=")
            + QString::fromLatin1(QUrl::toPercentEncoding(r.name()));
        const QString size = QStringLiteral("%1MB").arg(200 + r.id % 300);
        QString description;
        if (source == 1)
            description = QStringLiteral("<a href=\"%1\">Torrent Link</a> | <a href=\"%2\">Magnet Link</a><br />Size: "
                                         "%3<br />Comment: sample")
                              .arg(escapeXml(link), escapeXml(magnet), size);
        else
            description = QStringLiteral("5 seeder(s), 1 leecher(s), 40 downloads - %1 - A+ - Trusted").arg(size);
        items += QStringLiteral("<item>\n<title>%1</title>\n<link>%2</link>\n<description>%3</description>\n</item>\n")
                     .arg(escapeXml(r.name()), escapeXml(link), escapeXml(description));
    }
    HttpResponse resp = HttpResponse::text(
        200,
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
                       "<title>Local torrent index</title>\n%1</channel>\n</rss>\n")
            .arg(items)
            .toUtf8());
    resp.contentType = "application/rss+xml; charset=utf-8";
    return resp;
}

std::optional<HttpResponse> torrentFile(const RequestContext &ctx, const QString &slug)
{
    const QStringList parts = slug.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    Release r{parts[0].toInt(), parts[1].toInt(), parts[2].toInt(),
              ctx.state.anime.value(parts[0].toInt()).value("title").toString()};
    if (r.title.isEmpty())
        return std::nullopt;
    const QByteArray name = r.name().toUtf8();
    const QByteArray body = "d" + bencodeString("announce") + bencodeString((ctx.base + "/announce").toUtf8())
        + bencodeString("info") + "d" + bencodeString("length") + "i367001600e" + bencodeString("name")
        + bencodeString(name) + bencodeString("piece length") + "i262144e" + bencodeString("pieces")
        + bencodeString(QCryptographicHash::hash(name, QCryptographicHash::Sha1)) + "ee";
    HttpResponse resp = HttpResponse::text(200, body);
    resp.contentType = "application/x-bittorrent";
    return resp;
}

} // namespace

std::optional<HttpResponse> handleTorrents(const HttpRequest &req, RequestContext &ctx)
{
    if (req.path == QLatin1String("/rss.php")) {
        const QString filter = req.queryValue(QStringLiteral("filter"));
        ctx.note = QStringLiteral("feed 1 filter ") + filter;
        return feed(ctx, 1, filter == QLatin1String("1") ? 0 : filter == QLatin1String("7") ? 1 : -1);
    }
    if (req.path == QLatin1String("/") && req.queryValue(QStringLiteral("page")) == QLatin1String("rss")) {
        const QString c = req.queryValue(QStringLiteral("c"));
        ctx.note = QStringLiteral("feed 2 c ") + c;
        return feed(ctx, 2, c == QLatin1String("1_2") ? 0 : c == QLatin1String("1_4") ? 1 : -1);
    }
    if (req.path.startsWith(QLatin1String("/torrents/")) && req.path.endsWith(QLatin1String(".torrent")))
        return torrentFile(ctx, req.path.mid(10).chopped(8));
    return std::nullopt;
}

} // namespace kestrel::localservice
