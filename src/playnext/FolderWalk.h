#pragma once
// Walks folders for the files of the play-next search and the new-episode
// scan. Safe to run off the main thread: it touches no plugin state.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace kestrel {

struct FindFilesOptions {
    QString mask;             // exact file name; empty takes every file
    bool videoOnly = true;    // only the extensions of IsVideoFile
    bool noRecursion = false; // the folder itself only
    bool stopAtFirst = false; // end the whole walk at the first match
};

// What a walk reports while it runs; all optional.
struct FindFilesControl {
    const std::atomic_bool *cancel = nullptr; // set: the walk ends soon
    std::atomic_int *filesSeen = nullptr;     // counts the files looked at
    // Runs on the walk's thread before a folder is read.
    std::function<void(const QString &folder)> entering;
};

// ".avi", ".mpg", ".mp4", ".rmvb", ".mkv", ".mov", ".ogm", ".divx", ".vob",
// ".wmv", ".flv", ".rm", ".3gp", in any case.
bool IsVideoFile(const QString &fileName);

// Appends to `list` the full paths of the matching files below `folder`:
// the folder's own files first (in name order), then each sub-folder whose
// name does not begin with "." in name order. A folder reached twice (a
// symbolic link back up the tree, two links to one place) is walked once.
// Returns false when `folder` is not an existing folder.
bool FindFiles(QStringList &list, const QString &folder, const FindFilesOptions &options,
               const FindFilesControl &control = {});

// Removes every path whose file name IsRawRelease says is a raw.
void DropRaws(QStringList &files);

} // namespace kestrel
