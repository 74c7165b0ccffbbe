#pragma once
// Finding the folders of many anime at once: the folders below a root, the
// title a folder's name gives, and the list entry that title matches.
#include <QString>
#include <QStringList>

namespace kestrel {

struct FindFilesControl;
class TPlgRecognition;

// Every folder below `root` (not `root` itself) whose name does not begin
// with ".", each folder's sub-folders in name order before the next level.
// Links are followed, but a folder reached twice is listed once.
QStringList CollectFolders(const QString &root, const FindFilesControl &control);

// The title a folder's name stands for: "[Grp] Some_Show (2012)" gives
// "Some Show"; a cleaned title, empty when none.
QString FolderTitle(const QString &folderName);

// The anime id a cleaned folder title matches, -1 when none. The strict scan
// takes exact and near-exact matches only; the full scan also matches by
// significant words among the ids in `shownIds` (the rows of the window).
int MatchFolderTitle(TPlgRecognition &matcher, const QString &title, bool fullScan, const QStringList &shownIds);

} // namespace kestrel
