#pragma once
// The batch window's file work: renaming files after the pattern or with the
// anime's tag, removing tags, moving files into a folder, and undoing the
// last batch of each kind. Every step is logged; a batch stops at the first
// file it could not rename or move, and what it did stays undoable.
#include "files/EpisodeRename.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrel {

struct TBatchLogLine {
    enum Kind { Success, Failure, Skipped, Note };
    Kind kind = Note;
    QString word;   // "# Rename successful: "
    QString source; // may be empty
    QString target; // shown after " -> " when not empty
};

struct TBatchResult {
    QList<TBatchLogLine> log;
    int errors = 0;
    bool stopped = false; // a failure ended the batch early
};

// One rename or move, as the undo knows it.
struct TUndoPair {
    QString oldPath;
    QString newPath;
    bool operator==(const TUndoPair &) const = default;
};

struct TBatchAnime {
    int id = 0;
    QString title;
    int episodes = 0;
};

class TFileBatch {
public:
    // Renames `files` (names in `folder`), each with the episode its name
    // gives.
    TBatchResult renameFiles(const QString &folder, const QStringList &files, const TBatchAnime &anime, bool tagOnly,
                             const QString &pattern);
    TBatchResult removeTags(const QString &folder, const QStringList &files);
    TBatchResult moveFiles(const QString &folder, const QStringList &files, const QString &target);
    // Moves every file of the last batch back, in the order of the batch.
    // A failure stops; what was not undone stays in the list.
    TBatchResult undoRenames();
    TBatchResult undoMoves();

    const QList<TUndoPair> &renameUndo() const { return m_renames; }
    const QList<TUndoPair> &moveUndo() const { return m_moves; }

private:
    TBatchResult undo(QList<TUndoPair> &list, bool renames);

    QList<TUndoPair> m_renames; // renames and tag removals
    QList<TUndoPair> m_moves;
};

} // namespace kestrel
