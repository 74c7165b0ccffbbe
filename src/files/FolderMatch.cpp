/*
 * Collects the subfolders of a tree and matches folder names against the anime list.
 * CollectFolders appends each folder's direct subfolders as one group, then descends into each of
 * them in name order. It shares one set of canonical paths, starting with the root, so no folder
 * is visited twice through links. FolderTitle turns a folder name into a cleaned title.
 * MatchFolderTitle tries the recognition matchers in a fixed order and returns the first id found.
 */
#include "files/FolderMatch.h"

#include "lists/PlgRecognition.h"
#include "media/NameParser.h"
#include "playnext/FolderWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace kestrel {

namespace {

void collect(QStringList &out, QSet<QString> &seen, const QString &folder, const FindFilesControl &control)
{
    // Cancel is checked on entering each folder; what was collected before it stays in out.
    if (control.cancel && control.cancel->load())
        return;
    if (control.entering)
        control.entering(folder);
    QStringList children;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString canonical = entry.canonicalFilePath();
        // Folders whose names start with a dot are skipped, as are entries with no canonical path.
        if (entry.fileName().startsWith(QLatin1Char('.')) || canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        children.append(entry.filePath());
        // Here filesSeen counts the folders found.
        if (control.filesSeen)
            ++*control.filesSeen;
    }
    // A root holding A and B, where A holds C, gives the order A, B, C.
    out += children;
    for (const QString &child : children)
        collect(out, seen, child, control);
}

} // namespace

QStringList CollectFolders(const QString &root, const FindFilesControl &control)
{
    QStringList out;
    QSet<QString> seen{QFileInfo(root).canonicalFilePath()};
    collect(out, seen, root, control);
    return out;
}

QString FolderTitle(const QString &folderName)
{
    // The appended " 1.mkv" makes the name parser read the folder name as a title. Its result then
    // loses underscores and any "[...]" or "(...)" parts before CleanTitle.
    QString name = ParseMediaName(folderName + QStringLiteral(" 1.mkv")).Name;
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    static const QRegularExpression brackets(QStringLiteral("\\[[^\\]]*\\]|\\([^)]*\\)"));
    name.remove(brackets);
    return CleanTitle(name.simplified());
}

int MatchFolderTitle(TPlgRecognition &m, const QString &title, bool fullScan, const QStringList &shownIds)
{
    if (title.isEmpty())
        return -1;
    // No watched limit, the whole list, filters off, no episode test.
    using M = int (TPlgRecognition::*)(const QString &, int, int, bool, bool, bool, int, int);
    // The four quick matchers run in this order, and the first id of 0 or more wins.
    for (M match :
         {&TPlgRecognition::Match1, &TPlgRecognition::Match2, &TPlgRecognition::Match5, &TPlgRecognition::Match6}) {
        const int id = (m.*match)(title, -1, 0, false, true, false, -1, -1);
        if (id >= 0)
            return id;
    }
    if (!fullScan)
        return -1;
    // Loose matching needs at least four characters in both the title and its significant words,
    // so a three-letter title stops here.
    const QString words = TPlgRecognition::SignificantWords(title.toLower()).trimmed();
    if (title.size() < 4 || words.size() < 4)
        return -1;
    // Match3 and Match4 take the significant words and the shown ids, and Match7 takes the whole
    // title. A result of -1 from all three means no match.
    int id = m.Match3(words, -1, 0, false, true, false, -1, -1, shownIds);
    if (id < 0)
        id = m.Match4(words, -1, 0, false, true, false, -1, -1, shownIds);
    if (id < 0)
        id = m.Match7(title, -1, 0, false, true, false, -1, -1);
    return id;
}

} // namespace kestrel
