/*
 * Turns what the maker's statistics and the service's friends page return into the plain records
 * of the misc/tools lists. ParseMostWatched walks an XML answer into two totals and numbered rows,
 * ParseFriendNames cuts names out of the friends page's HTML by a fixed marker, and
 * ReadFriendWatching fills one friend's row from a single statistics answer. None of them keeps
 * state between calls; the now-playing plugin calls the second on the friends page and then the
 * third once per friend.
 */
#include "nowplaying/PlayStats.h"

#include "lists/AnimeListText.h"

#include <QXmlStreamReader>

namespace kestrel {

namespace {

// Each friend's entry starts with this cell; the name is the text of the link that follows it.
const QString kFriendMarker = QStringLiteral("<td valign=\"top\" class=\"borderClass\"><strong><a");

} // namespace

MostWatchedStats ParseMostWatched(const QByteArray &body)
{
    MostWatchedStats out;
    QXmlStreamReader xml(body);
    // row, url and name hold the fields of the row being read; they are reset at each row start,
    // so a row lacking url or name gets empty values rather than those of the previous row.
    MostWatchedRow row;
    QString url, name;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto n = xml.name();
            if (n == QLatin1String("row")) {
                row = {};
                url.clear();
                name.clear();
            } else if (n == QLatin1String("totalwatched")) {
                // Totals are read wherever they appear; a later element of the same name
                // overwrites an earlier one.
                out.totalWatched = xml.readElementText();
            } else if (n == QLatin1String("totalanime")) {
                out.totalAnime = xml.readElementText();
            } else if (n == QLatin1String("url")) {
                url = xml.readElementText();
            } else if (n == QLatin1String("name")) {
                name = xml.readElementText();
            } else if (n == QLatin1String("watched")) {
                row.watched = xml.readElementText();
            } else if (n == QLatin1String("now")) {
                row.now = xml.readElementText();
            } else if (n == QLatin1String("chat")) {
                row.chat = xml.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("row")) {
            // At the row's end the id is the url text after its first '=': "page?id=42" gives
            // "42", and a url without '=' is kept whole.
            const qsizetype eq = url.indexOf(QLatin1Char('='));
            row.id = eq < 0 ? url : url.mid(eq + 1);
            // The rank comes from the rows already kept, so the third row named "X" becomes "#3
            // X".
            row.anime = QStringLiteral("#%1 %2").arg(out.rows.size() + 1).arg(name);
            out.rows.append(row);
        }
    }
    return out;
}

QStringList ParseFriendNames(const QString &page)
{
    QStringList names;
    QString text = page;
    for (;;) {
        const qsizetype at = text.indexOf(kFriendMarker);
        if (at < 0)
            break;
        // The marker and one more character go, then everything up to the first '>', so the text
        // left starts at the link's text; the name runs to the next '<', or to the end if there is
        // none. The loop stops when no marker or no '>' remains.
        text.remove(0, at + kFriendMarker.size() + 1);
        const qsizetype gt = text.indexOf(QLatin1Char('>'));
        if (gt < 0)
            break;
        text.remove(0, gt + 1);
        const qsizetype lt = text.indexOf(QLatin1Char('<'));
        names << DecodeHtmlEntities(lt < 0 ? text : text.left(lt));
    }
    return names;
}

void ReadFriendWatching(FriendRow &row, int status, const QString &answer, const std::function<bool(int id)> &inList)
{
    // Checks run in this order: a non-200 status gives "error" whatever the answer says. For
    // "123#Name#5" the id is "123", anime "Name", episode "5"; "123#A#1#2" keeps "1#2" as the
    // episode. inList is "Yes" only when the id parses as an integer, a callback is given and it
    // returns true.
    if (status != 200) {
        row.anime = QStringLiteral("error");
    } else if (answer.contains(QLatin1String("private"))) {
        row.anime = QStringLiteral("private");
    } else if (!answer.isEmpty()) {
        const QStringList parts = answer.split(QLatin1Char('#'));
        const QString id = parts.value(0);
        bool isNumber = false;
        const int animeId = id.toInt(&isNumber);
        row.id = id;
        row.anime = parts.value(1);
        row.episode = parts.size() > 2 ? parts.mid(2).join(QLatin1Char('#')) : QString();
        row.inList = isNumber && inList && inList(animeId) ? QStringLiteral("Yes") : QStringLiteral("No");
    } else {
        row.anime = QStringLiteral("no data");
    }
}

} // namespace kestrel
