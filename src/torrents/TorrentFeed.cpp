/*
 * Turns the body of a torrent index feed into items. readItems pulls the title, link and
 * description of each item element out of the XML, and ParseFeed cleans each title for its feed
 * dialect, parses it into a name and episode, takes the size (and, for source 1, a magnet link)
 * from the description, rewrites the link and drops items whose link was already seen. The seen
 * list is passed in and grows, so several feeds of one check can share it. EnabledFeeds builds the
 * feed URLs from the settings, and the remaining helpers derive the extension, the type name and
 * the title as the item writes it.
 */
#include "torrents/TorrentFeed.h"

#include "core/Settings.h"
#include "media/NameParser.h"
#include "media/ReleaseName.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace kestrel {

namespace {

// The texts of one item element as read, before any dialect-specific cleanup.
struct RawItem {
    QString title, link, description;
};

// The "item" elements with their title, link and description texts.
QList<RawItem> readItems(const QByteArray &body, bool latin1)
{
    QList<RawItem> items;
    QXmlStreamReader xml;
    // On the Latin-1 pass the XML declaration is cut, so its encoding attribute does not apply to
    // text that is already decoded.
    if (latin1) {
        // Read as Latin-1 whatever the declaration says.
        QString text = QString::fromLatin1(body);
        static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
        text.remove(declaration);
        xml.addData(text);
    } else {
        xml.addData(body);
    }
    // Points at the item being filled; it is null outside an item element, so title, link or
    // description elements of the channel itself are ignored.
    RawItem *current = nullptr;
    // Reading stops after kMaxFeedItems items, even when the document goes on.
    while (!xml.atEnd() && items.size() < kMaxFeedItems) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == QLatin1String("item")) {
                items.append(RawItem{});
                current = &items.last();
            } else if (current
                       && (name == QLatin1String("title") || name == QLatin1String("link")
                           || name == QLatin1String("description"))) {
                // Takes the element's whole text, including text inside child elements; this also
                // consumes its end tag.
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (name == QLatin1String("title"))
                    current->title = text;
                else if (name == QLatin1String("link"))
                    current->link = text;
                else
                    current->description = text;
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("item")) {
            current = nullptr;
        }
    }
    // A broken document keeps the items read before the fault; a last item
    // cut short is left out.
    if (xml.hasError() && current)
        items.removeLast();
    // Only one retry: when the document failed before giving any item, for a reason other than
    // ending early, it is read again as Latin-1. The retry passes latin1 as true, so it cannot
    // recurse further.
    if (xml.hasError() && items.isEmpty() && !latin1 && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return readItems(body, true);
    return items;
}

// Returns the text strictly between the first from and the next to after it, or empty when either
// is missing. Example: between("9 downloads - 350 MiB - A+", " downloads - ", " - A+") gives "350
// MiB".
QString between(const QString &text, const QString &from, const QString &to)
{
    const qsizetype a = text.indexOf(from);
    if (a < 0)
        return {};
    const qsizetype start = a + from.size();
    const qsizetype b = text.indexOf(to, start);
    if (b < 0)
        return {};
    return text.mid(start, b - start);
}

// The first anchor whose target is a magnet link.
QString magnetOf(const QString &description)
{
    // Only a double-quoted href whose value starts with "magnet:" matches, in any letter case; the
    // value is captured up to the closing quote.
    static const QRegularExpression href(QStringLiteral("href\\s*=\\s*\"(magnet:[^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = href.match(description);
    // An attribute of HTML: "&amp;" stands for "&".
    return m.hasMatch() ? m.captured(1).replace(QLatin1String("&amp;"), QLatin1String("&")) : QString();
}

} // namespace

// A non-empty override replaces both hosts; otherwise the defaults of TorrentHosts stay.
TorrentHosts TorrentHostsFromEnvironment()
{
    TorrentHosts hosts;
    const QString url = TorrentIndexOverride();
    if (!url.isEmpty())
        hosts.first = hosts.second = url;
    return hosts;
}

QList<TorrentPack> EnabledFeeds(const TSettings &s, const TorrentHosts &hosts)
{
    QList<TorrentPack> feeds;
    // Appends host plus path, with its category and dialect number, only when on is true.
    const auto add = [&](bool on, const QString &host, const char *path, const char *type, int source) {
        if (on)
            feeds.append({host + QLatin1String(path), QLatin1String(type), source});
    };
    // Each host's extra categories also depend on that host's own switch, so turning a host off
    // drops all of its feeds. The second host has no Hentai feed.
    const bool first = s.PlgOpt_Torrents_RSSAnime;
    add(first, hosts.first, "/rss.php?filter=1&zwnj=0&entries=450", "Anime", 1);
    add(first && s.PlgOpt_Torrents_RSSRaw, hosts.first, "/rss.php?filter=7&zwnj=0&entries=450", "Raw", 1);
    add(first && s.PlgOpt_Torrents_RSSNonEng, hosts.first, "/rss.php?filter=10&zwnj=0&entries=450", "Non-Eng", 1);
    add(first && s.PlgOpt_Torrents_RSSHentai, hosts.first, "/rss.php?filter=12&zwnj=0&entries=450", "Hentai", 1);
    const bool second = s.PlgOpt_Torrents_RSSAnimeSuki;
    add(second, hosts.second, "/?page=rss&c=1_2&f=0", "Anime", 2);
    add(second && s.PlgOpt_Torrents_RSSRaw, hosts.second, "/?page=rss&c=1_4&f=0", "Raw", 2);
    add(second && s.PlgOpt_Torrents_RSSNonEng, hosts.second, "/?page=rss&c=1_3&f=0", "Non-Eng", 2);
    return feeds;
}

QList<TTRSS> ParseFeed(const QByteArray &body, const TorrentPack &feed, QStringList &seenLinks,
                       const NameParserOptions &parser)
{
    QList<TTRSS> out;
    // A body over kMaxFeedBytes yields no items, and seenLinks is left unchanged.
    if (body.size() > kMaxFeedBytes)
        return out;
    // A set copy for fast lookups. It grows together with seenLinks, so later calls also see this
    // feed's links.
    QSet<QString> seen(seenLinks.cbegin(), seenLinks.cend());
    for (const RawItem &raw : readItems(body, false)) {
        TTRSS t;
        QString title = raw.title;
        QString link = raw.link;
        // Source 2 titles carry numeric character references that are still escaped, and its links
        // carry a stray "#38;"; both are undone here.
        if (feed.Source == 2) {
            title.replace(QLatin1String("&#39;"), QLatin1String("'"))
                .replace(QLatin1String("&#40;"), QLatin1String("("))
                .replace(QLatin1String("&#41;"), QLatin1String(")"));
            link.remove(QLatin1String("#38;"));
        }
        title.remove(QLatin1Char('\\'));
        NameEpSet set = ParseMediaName(title, parser);
        // Web releases ("Title.S02E05.1080p.x265") read the second way; the
        // first keeps "S02E" in the title and takes "265" for the episode.
        const ReleaseName release = ParseReleaseName(title);
        // The release-name reading wins when it found a title and a positive episode, and either
        // it states a season or the first parser gave no name or no positive episode. It then sets
        // the name, episode and season and resets the unnumbered flag and the episode count.
        if (!release.title.isEmpty() && SeriesEpisode(release) > 0
            && (release.season >= 1 || set.Name.isEmpty() || set.Ep.toInt() <= 0)) {
            set.Name = CleanTitle(release.title);
            set.Ep = QString::number(release.episode);
            set.UnNumbered = false;
            set.MaxEps = -1;
            t.Season = release.season;
        }
        // An item whose title parses to no name is dropped before its link is recorded as seen.
        if (set.Name.isEmpty())
            continue;
        t.Name = set.Name;
        t.Title = TitleAsWritten(title, set.Name);
        if (feed.Source == 2) {
            t.FSize = between(raw.description, QStringLiteral(" downloads - "), QStringLiteral(" - A+"));
        } else {
            // Source 1: the size follows "<br />Size: " (12 characters) up to the next tag, so
            // "…<br />Size: 350 MiB<br />…" gives "350 MiB". Without the marker, the whole
            // description is kept.
            const qsizetype at = raw.description.indexOf(QLatin1String("<br />Size: "));
            t.FSize = at < 0 ? raw.description : raw.description.mid(at + 12).section(QLatin1Char('<'), 0, 0);
            t.Magnet = magnetOf(raw.description);
        }
        // The file name is the cleaned title; ".torrent" is appended only when the title does not
        // already contain it anywhere.
        t.TorrentFilename = title;
        if (!t.TorrentFilename.contains(QLatin1String(".torrent"), Qt::CaseInsensitive))
            t.TorrentFilename += QStringLiteral(".torrent");
        t.Episode = set.Ep.toInt();
        t.UnNumbered = set.UnNumbered;
        t.MaxEps = set.MaxEps;
        t.TorrentURL = RewriteTorrentLink(link);
        t.Cat = feed.TypeName;
        t.RawTTName = QString(title).replace(QLatin1Char('_'), QLatin1Char(' '));
        t.Extension = TorrentExtension(title);
        // Duplicates are judged by the rewritten link, so two spellings that rewrite to the same
        // link count as one.
        if (seen.contains(t.TorrentURL))
            continue;
        seen.insert(t.TorrentURL);
        seenLinks.append(t.TorrentURL);
        out.append(t);
    }
    return out;
}

QString RewriteTorrentLink(const QString &link)
{
    QString out = link;
    // On the listed older hosts a "torrentinfo" page link becomes a download link by swapping that
    // word, and on the other named host an "action=details" link does the same; hosts are matched
    // by case-insensitive substring.
    static const QStringList olderSecondHosts = {QStringLiteral("nyaatorrents.info"), QStringLiteral("nyaa.eu"),
                                                 QStringLiteral("nyaa.se")};
    const auto names = [&](const QString &host) { return out.contains(host, Qt::CaseInsensitive); };
    if (std::any_of(olderSecondHosts.begin(), olderSecondHosts.end(), names)
        && out.contains(QLatin1String("torrentinfo"), Qt::CaseInsensitive))
        out.replace(QLatin1String("torrentinfo"), QLatin1String("download"), Qt::CaseInsensitive);
    if (names(QStringLiteral("anirena.com")) && out.contains(QLatin1String("action=details"), Qt::CaseInsensitive))
        out.replace(QLatin1String("details"), QLatin1String("download"), Qt::CaseInsensitive);
    // Applied last, to every link, whether or not it was rewritten.
    out.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    return out;
}

QString TorrentExtension(const QString &title)
{
    QString t = title;
    t.remove(QLatin1String(".torrent"), Qt::CaseInsensitive);
    // After every ".torrent" is stripped, the extension is whatever follows the last dot. "Show -
    // 05.mkv.torrent" gives "mkv", while "Show - 05.zip" and "Show v2." give empty.
    const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == t.size() - 1)
        return {};
    const QString ext = t.mid(dot + 1).toLower();
    static const QStringList video =
        QStringLiteral("avi mpg mp4 rmvb mkv mov ogm divx vob wmv flv rm 3gp").split(QLatin1Char(' '));
    return video.contains(ext) ? ext : QString();
}

QString AnimeTypeName(int type)
{
    static const char *const names[] = {"TV", "OVA", "Movie", "Special", "ONA", "Music Video"};
    // Types outside 1 to 6, including 0 and negatives, map to "?".
    return type >= 1 && type <= 6 ? QLatin1String(names[type - 1]) : QStringLiteral("?");
}

QString TitleAsWritten(const QString &raw, const QString &cleaned)
{
    QString text = raw;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!text.contains(QLatin1Char(' ')))
        text.replace(QLatin1Char('.'), QLatin1Char(' ')); // "Title.Name.S01E02.mkv"
    // The letters and digits, each with its place in the text; the title's
    // words are found among them whatever marks stood between.
    const auto kept = [](QChar c) { return c.isLetterOrNumber(); };
    // Worked example: raw "My_Rabbit's_Tale_-_05.mkv" becomes "My Rabbit's Tale - 05.mkv" and flat
    // becomes "MyRabbitsTale05mkv". The needle from "My Rabbits Tale" is "MyRabbitsTale", found at
    // 0 and mapped back to text positions 0 to 15, giving "My Rabbit's Tale".
    QString flat;
    QList<qsizetype> at;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (kept(text.at(i))) {
            flat += text.at(i);
            at.append(i);
        }
    QString needle;
    for (QChar c : cleaned)
        if (kept(c))
            needle += c;
    // A cleaned title with no letters or digits is returned as it is.
    if (needle.isEmpty())
        return cleaned;
    // Each case-insensitive match in the flat text is tried in turn until one stands as whole
    // words in the text.
    for (qsizetype from = flat.indexOf(needle, 0, Qt::CaseInsensitive); from >= 0;
         from = flat.indexOf(needle, from + 1, Qt::CaseInsensitive)) {
        const qsizetype first = at[from];
        qsizetype last = at[from + needle.size() - 1];
        // Whole words only: "Title" is no part of "Subtitles".
        if ((first > 0 && kept(text.at(first - 1))) || (last + 1 < text.size() && kept(text.at(last + 1))))
            continue;
        // Marks that close a title ("Rabbit??") belong to it.
        while (last + 1 < text.size() && (text.at(last + 1) == QLatin1Char('?') || text.at(last + 1) == QLatin1Char('!')))
            ++last;
        // The slice spans everything from the first to the last kept character, so apostrophes and
        // spaces inside the title come along.
        return text.mid(first, last - first + 1);
    }
    return cleaned;
}

} // namespace kestrel
