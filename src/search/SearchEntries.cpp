/*
 * Turns search answers into TSearchEntry rows. The older interface's text is cut into `entry`
 * elements. Each one is escaped for HTML-only references and read by its own XML reader, so a bad
 * entry drops only itself. The REST answer is read as JSON, and its media types, statuses and
 * dates are turned into the same display forms. Both paths cut synopses with CutSynopsis and get
 * the season through SeasonFromDateText.
 */
#include "search/SearchEntries.h"

#include "lists/AnimeListText.h"
#include "service/ListRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QXmlStreamReader>

namespace kestrel {

namespace {

QString cut(const QString &text, qsizetype keep, qsizetype limit)
{
    // Anime example: a text of 801 characters becomes its first 797 plus "...", 800 in all; a text
    // of 800 or fewer stays whole.
    if (text.size() <= limit)
        return text;
    QString out = text.left(keep);
    // Never end on half of a surrogate pair.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out + QStringLiteral("...");
}

bool validId(const QString &id)
{
    // The placeholder passes as it stands; toLongLong and IsDigits must both accept any other id.
    if (id == QLatin1String("-1"))
        return true;
    bool ok = false;
    const qlonglong n = id.toLongLong(&ok);
    return ok && n > 0 && n <= 0x7fffffff && IsDigits(id);
}

// HTML's named references (and stray ampersands) are not XML: they are
// escaped so that the reader passes them on for the entity decoding.
QString escapeForeignReferences(QStringView xml)
{
    QString out;
    out.reserve(xml.size());
    for (qsizetype i = 0; i < xml.size(); ++i) {
        const QChar c = xml.at(i);
        if (c != QLatin1Char('&')) {
            out.append(c);
            continue;
        }
        // A reference name is at most 32 letters, digits or '#' and must end in ';'; otherwise
        // name stays empty and the ampersand is escaped. Example: "&eacute;" becomes
        // "&amp;eacute;", "&amp;" and "&#39;" stay as they are, and "R&D" becomes "R&amp;D".
        qsizetype j = i + 1;
        while (j < xml.size() && j - i <= 32 && (xml.at(j).isLetterOrNumber() || xml.at(j) == QLatin1Char('#')))
            ++j;
        const QStringView name =
            j < xml.size() && xml.at(j) == QLatin1Char(';') ? xml.mid(i + 1, j - i - 1) : QStringView();
        const bool xmlRef = name == QLatin1String("amp") || name == QLatin1String("lt") || name == QLatin1String("gt")
            || name == QLatin1String("quot") || name == QLatin1String("apos")
            || (name.size() > 1 && name.at(0) == QLatin1Char('#'));
        out.append(xmlRef ? QStringLiteral("&") : QStringLiteral("&amp;"));
    }
    return out;
}

// One `entry` element, read on its own so that a broken one does not stop
// the rest.
bool readEntry(QStringView xml, bool manga, TSearchEntry &e)
{
    const QString text = escapeForeignReferences(xml);
    QXmlStreamReader r(text);
    if (!r.readNextStartElement() || r.name() != QLatin1String("entry"))
        return false;
    QMap<QString, QString> fields;
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        // IncludeChildElements keeps the text of any nested markup; a field that appears twice
        // keeps its last value, since insert replaces.
        fields.insert(name, r.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    // After the children the reader must stand on the closing entry tag with no error; a truncated
    // or malformed entry is rejected whole.
    if (r.hasError() || !r.isEndElement() || r.name() != QLatin1String("entry"))
        return false;
    e.id = fields.value(QStringLiteral("id")).trimmed();
    if (!validId(e.id))
        return false;
    e.name = DecodeHtmlEntities(fields.value(QStringLiteral("title")));
    e.type = fields.value(QStringLiteral("type"));
    if (manga) {
        e.chapters = fields.value(QStringLiteral("chapters"));
        e.volumes = fields.value(QStringLiteral("volumes"));
    } else {
        e.episodes = fields.value(QStringLiteral("episodes"));
    }
    e.score = fields.value(QStringLiteral("score"));
    e.season = SeasonFromDateText(fields.value(QStringLiteral("start_date")));
    e.status = fields.value(QStringLiteral("status"));
    e.image = fields.value(QStringLiteral("image"));
    // Titles and synopses are entity-decoded here; the escaping above left their HTML references
    // intact for this step.
    e.synopsis = CutSynopsis(DecodeHtmlEntities(fields.value(QStringLiteral("synopsis"))), manga);
    return true;
}

// "2010-10-20", "2010-10" or "2010" as "yyyy-mm-dd" with zeros for the unknown.
QString fullDate(const QString &date)
{
    // Example: "2010-10" becomes "2010-10-00"; any length other than 4, 7 or 10, an empty date
    // included, gives "0000-00-00".
    if (date.size() == 7)
        return date + QStringLiteral("-00");
    if (date.size() == 4)
        return date + QStringLiteral("-00-00");
    return date.size() == 10 ? date : QStringLiteral("0000-00-00");
}

QString typeName(bool manga, const QString &mediaType)
{
    static const QMap<QString, QString> anime{{"tv", "TV"},           {"ova", "OVA"}, {"movie", "Movie"},
                                              {"special", "Special"}, {"ona", "ONA"}, {"music", "Music"}};
    static const QMap<QString, QString> books{
        {"manga", "Manga"},   {"novel", "Novel"},   {"one_shot", "One-shot"}, {"doujinshi", "Doujinshi"},
        {"manhwa", "Manhwa"}, {"manhua", "Manhua"}, {"oel", "OEL"},           {"light_novel", "Light Novel"}};
    // A known media type gets its display name, an unknown one gets "Unknown", and an absent one
    // stays empty.
    return (manga ? books : anime).value(mediaType, mediaType.isEmpty() ? QString() : QStringLiteral("Unknown"));
}

QString statusName(const QString &status)
{
    static const QMap<QString, QString> names{{"finished_airing", "Finished Airing"},
                                              {"currently_airing", "Currently Airing"},
                                              {"not_yet_aired", "Not yet aired"},
                                              {"finished", "Finished"},
                                              {"currently_publishing", "Publishing"},
                                              {"not_yet_published", "Not yet published"},
                                              {"on_hiatus", "On Hiatus"},
                                              {"discontinued", "Discontinued"}};
    // A status that is not in the table is shown as its raw value.
    return names.value(status, status);
}

QString count(const QJsonValue &v)
{
    // A missing or null count reads as 0 and is shown as "0".
    return QString::number(v.toInteger());
}

} // namespace

QString CutSynopsis(const QString &text, bool manga)
{
    return manga ? cut(text, 347, 350) : cut(text, 797, 800);
}

QList<TSearchEntry> ReadSearchEntries(const QString &answer, bool manga)
{
    QString text = answer;
    // Drops the line break that follows each escaped "/>" in the answer before the entries are cut
    // out.
    text.replace(QStringLiteral("/&gt;\r\n"), QStringLiteral("/&gt;"));
    QList<TSearchEntry> out;
    const QString open = QStringLiteral("<entry");
    const QString close = QStringLiteral("</entry>");
    qsizetype pos = 0;
    while ((pos = text.indexOf(open, pos)) >= 0) {
        const qsizetype after = pos + open.size();
        // The tag name must end right after "entry", so "<entryX>" is skipped. At the very end of
        // the text the search for the close tag below fails and ends the loop.
        if (after < text.size() && text.at(after) != QLatin1Char('>') && !text.at(after).isSpace()) {
            pos = after; // <entryX>
            continue;
        }
        const qsizetype end = text.indexOf(close, after);
        // An entry without its closing tag ends the reading, and no later text is looked at.
        if (end < 0)
            break;
        TSearchEntry e;
        // The slice runs from "<entry" through "</entry>"; an unreadable entry is skipped and the
        // search goes on after it.
        if (readEntry(QStringView(text).mid(pos, end + close.size() - pos), manga, e))
            out.append(e);
        pos = end + close.size();
    }
    return out;
}

bool ReadApiSearchPage(const QByteArray &body, bool manga, QList<TSearchEntry> &entries)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    // A missing "data" array yields no rows but still returns success; entries is appended to, not
    // cleared.
    for (const QJsonValue &v : doc.object().value(QLatin1String("data")).toArray()) {
        const QJsonObject n = v.toObject().value(QLatin1String("node")).toObject();
        TSearchEntry e;
        const qint64 id = n.value(QLatin1String("id")).toInteger();
        // Ids outside 1..0x7fffffff are dropped, the same range validId allows for the older
        // interface.
        if (id < 1 || id > 0x7fffffff)
            continue;
        e.id = QString::number(id);
        e.name = n.value(QLatin1String("title")).toString();
        e.type = typeName(manga, n.value(QLatin1String("media_type")).toString());
        if (manga) {
            e.chapters = count(n.value(QLatin1String("num_chapters")));
            e.volumes = count(n.value(QLatin1String("num_volumes")));
        } else {
            e.episodes = count(n.value(QLatin1String("num_episodes")));
        }
        e.score = QString::number(n.value(QLatin1String("mean")).toDouble(), 'f', 2);
        e.season = SeasonFromDateText(fullDate(n.value(QLatin1String("start_date")).toString()));
        e.status = statusName(n.value(QLatin1String("status")).toString());
        e.image = n.value(QLatin1String("main_picture")).toObject().value(QLatin1String("medium")).toString();
        e.synopsis = CutSynopsis(n.value(QLatin1String("synopsis")).toString(), manga);
        entries.append(e);
    }
    return true;
}

QString ApiSearchFields(bool manga)
{
    return manga
        ? QStringLiteral("id,title,main_picture,media_type,num_chapters,num_volumes,mean,start_date,status,synopsis")
        : QStringLiteral("id,title,main_picture,media_type,num_episodes,mean,start_date,status,synopsis");
}

} // namespace kestrel
