/*
 * Lists files below a folder by depth-first recursion, name-sorted files before name-sorted
 * sub-folders. One Walk carries the output list, options, controls and the folders already entered
 * across the recursion; its done flag ends every level once a stop-at-first match is found.
 */
#include "playnext/FolderWalk.h"

#include "media/NameParser.h"

#include <QDir>
#include <QFileInfo>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace kestrel {

bool IsVideoFile(const QString &fileName)
{
    static const QStringList kVideo{"avi",  "mpg", "mp4", "rmvb", "mkv", "mov", "ogm",
                                    "divx", "vob", "wmv", "flv",  "rm",  "3gp"};
    // Only the part after the last dot counts: "a.b.MKV" gives "MKV", which matches; a name ending
    // in a dot never does.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return kVideo.contains(fileName.mid(dot + 1), Qt::CaseInsensitive);
}

namespace {

struct Walk {
    QStringList &list;
    const FindFilesOptions &opt;
    const FindFilesControl &ctl;
    std::set<std::pair<dev_t, ino_t>> visited;
    bool done = false;

    bool cancelled() const { return ctl.cancel && ctl.cancel->load(std::memory_order_relaxed); }

    // False when the folder was seen before or cannot be read.
    bool firstVisit(const QString &folder)
    {
        // stat follows symbolic links, so a link to a folder yields the target's device and inode,
        // and a second route there is caught by the set.
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        return visited.insert({st.st_dev, st.st_ino}).second;
    }

    void run(const QString &folder)
    {
        if (done || cancelled())
            return;
        // The callback runs before the repeat check, so it also sees folders that are then
        // skipped.
        if (ctl.entering)
            ctl.entering(folder);
        if (cancelled() || !firstVisit(folder))
            return;
        const QDir dir(folder);
        const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &f : files) {
            if (cancelled())
                return;
            // Counted before the mask and video tests, so rejected files count too.
            if (ctl.filesSeen)
                ctl.filesSeen->fetch_add(1, std::memory_order_relaxed);
            const QString name = f.fileName();
            if (!opt.mask.isEmpty() && name != opt.mask)
                continue;
            if (opt.stopAtFirst) {
                list.append(f.filePath());
                done = true;
                return;
            }
            if (!opt.videoOnly || IsVideoFile(name))
                list.append(f.filePath());
        }
        if (opt.noRecursion)
            return;
        const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &sub : subs) {
            if (done || cancelled())
                return;
            if (!sub.startsWith(u'.'))
                run(dir.filePath(sub));
        }
    }
};

} // namespace

bool FindFiles(QStringList &list, const QString &folder, const FindFilesOptions &options,
               const FindFilesControl &control)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // The visited set starts empty on each call, so two calls can walk one folder twice; the list
    // is appended to, never cleared, and a cancelled walk still returns true.
    Walk walk{list, options, control, {}};
    walk.run(folder);
    return true;
}

void DropRaws(QStringList &files)
{
    files.removeIf([](const QString &path) { return IsRawRelease(QFileInfo(path).fileName()); });
}

} // namespace kestrel
