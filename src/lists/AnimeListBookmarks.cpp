// The list plugin's episode bookmarks and play-next folders: one line each
// in the settings, "[|id|][|episode|][|comment|]" and "[|id|][|folder|]".
#include "lists/PlgAnimeList.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "lists/AnimeListText.h"

namespace kestrel {

namespace {

// One "[|value|]" segment off the front of rest.
bool readSegment(QString &rest, QString &value)
{
    // The value runs up to the next "|]" after the first two characters: rest "[|12|][|3|]" gives
    // value "12" and leaves "[|3|]".
    const qsizetype open = rest.indexOf(QLatin1String("[|"));
    const qsizetype close = rest.indexOf(QLatin1String("|]"));
    if (open < 0 || close < 0 || close < open)
        return false;
    rest.remove(0, 2);
    const qsizetype end = rest.indexOf(QLatin1String("|]"));
    value = rest.left(end);
    rest.remove(0, end + 2);
    return true;
}

bool readIntSegment(QString &rest, int &value)
{
    QString text;
    if (!readSegment(rest, text))
        return false;
    bool ok = false;
    // Spaces around the number are allowed; text that is not a whole int makes the read fail.
    value = text.trimmed().toInt(&ok);
    return ok;
}

QString stripLineBreaks(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace

// All three segments must read. The outputs are reset first, so a failed decode leaves zeros or
// whatever was read before the failing segment.
bool TPlgAnimeList::DecodeAnimeBookmarkStorage(const QString &item, int &AnID, int &Ep, QString &comment)
{
    if (item.isEmpty())
        return false;
    AnID = 0;
    Ep = 0;
    comment.clear();
    QString rest = item;
    return readIntSegment(rest, AnID) && readIntSegment(rest, Ep) && readSegment(rest, comment);
}

bool TPlgAnimeList::DecodePlayNextFolder(const QString &item, int &AnID, QString &folder)
{
    QString rest = item;
    return !item.isEmpty() && readIntSegment(rest, AnID) && readSegment(rest, folder);
}

QString TPlgAnimeList::EncodeAnimeBookmark(int AnID, int Ep, const QString &comment)
{
    // Line breaks become spaces because each bookmark is one settings line, and "|]" is removed
    // because it would end the comment segment early.
    QString c = stripLineBreaks(comment);
    // Repeated because one replacement can form a new "|]": "|]]" becomes "|]" and then "|".
    while (c.contains(QLatin1String("|]")))
        c.replace(QLatin1String("|]"), QLatin1String("|"));
    return QStringLiteral("[|%1|][|%2|][|%3|]").arg(AnID).arg(Ep).arg(c);
}

QString TPlgAnimeList::EncodePlayNextFolder(int AnID, const QString &folder)
{
    // A folder that cannot be stored without breaking the segments gives an empty string instead
    // of a line.
    if (folder.isEmpty() || folder.contains(QLatin1Char('\r')) || folder.contains(QLatin1Char('\n'))
        || folder.contains(QLatin1String("|]")) || folder.contains(QLatin1String("[|")))
        return {};
    return QStringLiteral("[|%1|][|%2|]").arg(AnID).arg(folder);
}

void TPlgAnimeList::AddOrUpdateAnimeBookmark(int ID, int Ep)
{
    FinishCacheLoad();
    if (!host.shell)
        return;
    IShell &dlg = *host.shell;
    if (!m_engine.PluginActive(PlugAnimePanels)) {
        dlg.message(QStringLiteral("Animelist plugin is disabled."));
        return;
    }
    QStringList &lines = m_settings.PlgAnimeListBookmarks;
    qsizetype found = -1;
    QString comment;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int id = 0, ep = 0;
        QString c;
        // The first line with this id and episode supplies the comment offered for editing and the
        // slot to overwrite.
        if (DecodeAnimeBookmarkStorage(lines[i], id, ep, c) && id == ID && ep == Ep) {
            found = i;
            comment = c;
            break;
        }
    }
    const QString title = QStringLiteral("Add or update bookmark");
    QString epText = QString::number(Ep);
    if (!dlg.inputText(title, QStringLiteral("Episode"), &epText))
        return;
    if (!dlg.inputText(title, QStringLiteral("Comments"), &comment))
        return;
    epText = epText.trimmed();
    // At most nine digits keeps toInt within int range (999999999); an episode that fails the
    // check drops the edit without a message.
    if (!IsDigits(epText) || epText.size() > 9)
        return;
    const int newEp = epText.toInt();
    const QString line = EncodeAnimeBookmark(ID, newEp, comment);
    // A changed episode rewrites the found line, so the bookmark moves rather than being copied.
    if (found < 0)
        lines.append(line);
    else
        lines[found] = line;
    m_settings.SaveSettings(true, 4);
    int id = 0, ep = 0;
    QString stored;
    // Decoded back so the event carries the comment as stored, after line breaks and "|]" were
    // replaced.
    DecodeAnimeBookmarkStorage(line, id, ep, stored);
    m_engine.SendEvent(ev::BookmarkChanged, ID, newEp, 0, stored, {}, {}, "BookmarkChanged");
}

std::vector<TPlgAnimeList::BookmarkRow> TPlgAnimeList::BookmarkRows() const
{
    std::vector<BookmarkRow> rows;
    for (const QString &line : m_settings.PlgAnimeListBookmarks) {
        int id = 0, ep = 0;
        QString comment;
        if (!DecodeAnimeBookmarkStorage(line, id, ep, comment))
            continue;
        // An invalid id still gives a row, titled "Invalid Entry" with no comment, with the stored
        // id in its last field.
        if (IsADBidValid(id))
            rows.push_back({id, AnimeInfobyID_series_title(id), ep, comment, id});
        else
            rows.push_back({-1, QStringLiteral("Invalid Entry"), ep, QString(), id});
    }
    return rows;
}

void TPlgAnimeList::DeleteBookmark(int AnID, int Ep)
{
    FinishCacheLoad();
    QStringList &lines = m_settings.PlgAnimeListBookmarks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int id = 0, ep = 0;
        QString c;
        // Only the first match is removed; the settings are saved and the event sent only when a
        // match was found.
        if (DecodeAnimeBookmarkStorage(lines[i], id, ep, c) && id == AnID && ep == Ep) {
            lines.removeAt(i);
            m_settings.SaveSettings(true, 4);
            m_engine.SendEvent(ev::BookmarkDeleted, AnID, Ep, 0, {}, {}, {}, "BookmarkDeleted");
            return;
        }
    }
}

void TPlgAnimeList::ApplyPlayNextFolders()
{
    for (const QString &line : m_settings.PlgPlayNextFolders) {
        int id = 0;
        QString folder;
        if (!DecodePlayNextFolder(line, id, folder))
            continue;
        // Lines that fail to decode or name no item are skipped; a later line for the same id
        // overwrites an earlier one.
        if (TAnime *a = item(id))
            a->pd_AnimeFolder = folder;
    }
}

} // namespace kestrel
