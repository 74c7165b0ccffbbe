/*
 * Compares folder paths after QDir::cleanPath, ignoring case, and finds the series-folder line
 * whose decoded id matches.
 */
#include "playnext/PlayNextFolders.h"

#include "lists/PlgAnimeList.h"

#include <QDir>

Q_LOGGING_CATEGORY(lcPlayNext, "kestrel.playnext")

namespace kestrel {

bool SameFolder(const QString &a, const QString &b)
{
    // An empty path equals only another empty path, so an unset stored folder never matches a real
    // one.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

bool IsRootFolder(const QStringList &roots, const QString &folder)
{
    for (const QString &root : roots)
        if (SameFolder(root, folder))
            return true;
    return false;
}

qsizetype FolderLineIndex(const QStringList &lines, int id)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int lineId = 0;
        QString folder;
        // Lines that fail to decode are skipped.
        if (TPlgAnimeList::DecodePlayNextFolder(lines[i], lineId, folder) && lineId == id)
            return i;
    }
    return -1;
}

} // namespace kestrel
