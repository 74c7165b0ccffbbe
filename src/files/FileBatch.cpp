/*
 * Runs the batch window's renames, tag removals and moves one file at a time. It logs every
 * outcome and records each finished step as an old/new path pair for undo. Each new batch clears
 * its own undo list, and renames share m_renames with tag removals. A file whose episode or tag
 * cannot be identified is logged and skipped. A file that cannot be renamed or moved ends the
 * batch, so the files after it stay as they were.
 */
#include "files/FileBatch.h"

#include "media/NameParser.h"
#include "platform/FileOps.h"

#include <QDir>
#include <QFileInfo>

namespace kestrel {

namespace {

// Only Failure lines add to errors; Notes, including the stop message, do not.
void add(TBatchResult &r, TBatchLogLine::Kind kind, const QString &word, const QString &source,
         const QString &target = {})
{
    r.log.append({kind, word, source, target});
    if (kind == TBatchLogLine::Failure)
        ++r.errors;
}

// left is the number of files after the failing one. The batch is marked stopped even when left is
// 0, but then no note is logged.
void stop(TBatchResult &r, int left)
{
    r.stopped = true;
    if (left > 0)
        add(r, TBatchLogLine::Note,
            QStringLiteral("Stopped: %1 more file(s) left as they were. Undo takes back what was done.").arg(left), {});
}

} // namespace

TBatchResult TFileBatch::renameFiles(const QString &folder, const QStringList &files, const TBatchAnime &anime,
                                     bool tagOnly, const QString &pattern)
{
    TBatchResult r;
    m_renames.clear();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &file = files[i];
        // A name with no number as its episode converts to 0, and 0 or less is reported as
        // unidentified.
        const int episode = ParseMediaName(file).Ep.toInt();
        if (episode <= 0) {
            add(r, TBatchLogLine::Failure, QStringLiteral("!!! Unable to identify episode: "), file);
            continue;
        }
        QString path = QDir(folder).filePath(file);
        const QString old = path;
        QString error;
        // The braces fill TEpisodeName in field order: title, episode, animeId, episodeTotal,
        // tagOnly, pattern.
        switch (RenameEpisodeFile(path, {anime.title, episode, anime.id, anime.episodes, tagOnly, pattern}, &error)) {
        case RenameResult::NothingToDo: add(r, TBatchLogLine::Skipped, QStringLiteral("! Skipped: "), file); break;
        case RenameResult::Renamed:
            // old is the path before the call, and path is the one RenameEpisodeFile set, so undo
            // moves the file from path back to old.
            m_renames.append({old, path});
            add(r, TBatchLogLine::Success, QStringLiteral("# Rename successful: "), file, QFileInfo(path).fileName());
            break;
        case RenameResult::Failed:
            // By now path holds the name that was aimed at, so the log shows the target that
            // failed.
            add(r, TBatchLogLine::Failure, QStringLiteral("! Rename FAILED: "), file, QFileInfo(path).fileName());
            add(r, TBatchLogLine::Note, error, {});
            // Failing at index 2 of 5 files gives 5 - 2 - 1 = 2 files left untouched.
            stop(r, int(files.size() - i - 1));
            return r;
        }
    }
    return r;
}

TBatchResult TFileBatch::removeTags(const QString &folder, const QStringList &files)
{
    TBatchResult r;
    m_renames.clear();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &file = files[i];
        const NameEpSet tag = ParseMalTag(file);
        // The tag must parse with a valid episode and appear in the name, case aside, because its
        // text is cut out of the name below.
        if (tag.Ep == QLatin1String("-1") || tag.TagID.isEmpty() || !file.contains(tag.TagID, Qt::CaseInsensitive)) {
            add(r, TBatchLogLine::Failure, QStringLiteral("!!! Unable to identify Mal ID Tag: "), file);
            continue;
        }
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo(path).isFile()) {
            add(r, TBatchLogLine::Failure, QStringLiteral("! Remove Tag FAILED (Source File Error): "), file);
            stop(r, int(files.size() - i - 1));
            return r;
        }
        QString name = file;
        name.remove(tag.TagID, Qt::CaseInsensitive);
        // The extension is split off after the tag is removed. If the tag is "T", then "Show
        // T.mkv" becomes "Show .mkv", with stem "Show " and extension ".mkv".
        const QString ext = name.contains(QLatin1Char('.')) ? name.mid(name.lastIndexOf(QLatin1Char('.'))) : QString();
        name = platform::safeFileName(name.left(name.size() - ext.size()), ext);
        const QString target = QDir(folder).filePath(name);
        QString error;
        // A name that is empty or only the extension counts as a failure, and the move is not
        // tried.
        if (!name.isEmpty() && name != ext && platform::moveFileNoReplace(path, target, &error)) {
            m_renames.append({path, target});
            add(r, TBatchLogLine::Success, QStringLiteral("# Remove Tag successful: "), file, name);
            continue;
        }
        add(r, TBatchLogLine::Failure, QStringLiteral("! Remove Tag FAILED: "), file, name);
        add(r, TBatchLogLine::Note, error, {});
        stop(r, int(files.size() - i - 1));
        return r;
    }
    return r;
}

TBatchResult TFileBatch::moveFiles(const QString &folder, const QStringList &files, const QString &target)
{
    TBatchResult r;
    // Both checks come before m_moves is cleared, so a rejected target leaves the previous move
    // batch undoable.
    if (!QFileInfo(target).isDir()) {
        add(r, TBatchLogLine::Failure, QStringLiteral("Error: directory doesn't exist."), target);
        return r;
    }
    // The paths are compared after cleanPath, so "a/b/" and "a/./b" count as the same folder.
    if (QDir::cleanPath(folder) == QDir::cleanPath(target)) {
        add(r, TBatchLogLine::Failure, QStringLiteral("!!! Error: Same Folders"), {});
        return r;
    }
    m_moves.clear();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString source = QDir(folder).filePath(files[i]);
        const QString to = QDir(target).filePath(files[i]);
        // Unlike an unidentified name, a missing source file stops the whole batch.
        if (!QFileInfo(source).isFile()) {
            add(r, TBatchLogLine::Failure, QStringLiteral("! MOVE FAILED (Source File Error): "), source, target);
            stop(r, int(files.size() - i - 1));
            return r;
        }
        QString error;
        if (platform::moveFileNoReplace(source, to, &error)) {
            m_moves.append({source, to});
            add(r, TBatchLogLine::Success, QStringLiteral("# Move successful: "), source, target);
            continue;
        }
        add(r, TBatchLogLine::Failure, QStringLiteral("! MOVE FAILED: "), source, target);
        add(r, TBatchLogLine::Note, error, {});
        stop(r, int(files.size() - i - 1));
        return r;
    }
    return r;
}

TBatchResult TFileBatch::undoRenames()
{
    return undo(m_renames, true);
}

TBatchResult TFileBatch::undoMoves()
{
    return undo(m_moves, false);
}

// Works from the front of the list, so files go back in the order the batch handled them. Each
// pair is removed only once its file is back or found missing.
TBatchResult TFileBatch::undo(QList<TUndoPair> &list, bool renames)
{
    TBatchResult r;
    while (!list.isEmpty()) {
        const TUndoPair pair = list.first();
        if (!QFileInfo(pair.newPath).isFile()) {
            add(r, TBatchLogLine::Failure,
                renames ? QStringLiteral("! Undo RENAME FAILED (Source File Error): ")
                        : QStringLiteral("! Undo MOVE FAILED (Source File Error): "),
                pair.newPath, pair.oldPath);
            // Gone for good: nothing left to take back for this one.
            list.removeFirst();
            continue;
        }
        QString error;
        if (!platform::moveFileNoReplace(pair.newPath, pair.oldPath, &error)) {
            add(r, TBatchLogLine::Failure,
                renames ? QStringLiteral("! Undo REMOVE FAILED: ") : QStringLiteral("! Undo MOVE FAILED: "),
                pair.newPath, pair.oldPath);
            add(r, TBatchLogLine::Note, error, {});
            // The failed pair stays at the front of the list. With 3 pairs left and the first one
            // failing, the note says 2 more, while all 3 stay undoable.
            stop(r, int(list.size() - 1));
            return r; // the rest stays undoable
        }
        list.removeFirst();
        add(r, TBatchLogLine::Success,
            renames ? QStringLiteral("# Undo Rename successful: ") : QStringLiteral("# Undo Move successful: "),
            pair.newPath, pair.oldPath);
    }
    return r;
}

} // namespace kestrel
