#pragma once
// List updates that could not be sent yet, kept in the profile until
// the service takes them. Updates of one entry merge into one; each entry
// has its own retry time, so one that keeps failing holds back no other.
#include "service/ListRequests.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace kestrel {

enum class ListKind { Anime, Manga };

struct TQueuedUpdate {
    ListKind kind = ListKind::Anime;
    int id = 0;
    QString title;
    // Of the entry's kind, only the fields that are not kUnchanged are sent.
    AnimeUpdateType fields;
    MangaUpdateType manga;
    int attempts = 0;  // failed tries so far
    QDateTime nextTry; // UTC; invalid: at the next chance
    QString lastError;
    bool stuck = false; // refused for good: waits until the user drops it
    int revision = 0;   // grows with every merge; not kept in the file
};

// A change of one list entry: of no field yet, or of the fields u sets.
TQueuedUpdate ListChange(ListKind kind, int id, const QString &title);
TQueuedUpdate ListChange(int id, const QString &title, const AnimeUpdateType &u);
TQueuedUpdate ListChange(int id, const QString &title, const MangaUpdateType &u);
// The progress a change sets: the episode of anime, the chapter of manga;
// kUnchanged when it sets none.
const QString &ProgressField(const TQueuedUpdate &e);
// The re-watch (re-read) flag a change sets.
const QString &RepeatField(const TQueuedUpdate &e);
// Clears the progress of a change and what an update of the progress
// derives: the status, the dates, the repeat flag and, of manga, the volumes.
void DropProgress(TQueuedUpdate &e);

// Why a request failed, from its HTTP status (0: no answer, -1: not sent)
// and the client's error text.
enum class FailureKind { Passing, Permanent };
FailureKind ClassifyFailure(int httpStatus, const QString &error);
// A short text for the user: "no answer from the service", "HTTP 404: the
// entry does not exist on the service", ...
QString DescribeFailure(int httpStatus, const QString &error);

// The fields that differ from kUnchanged, by name ("Episode", "Status", ...).
QList<QPair<QString, QString>> ChangedFields(const AnimeUpdateType &u);
QList<QPair<QString, QString>> ChangedFields(const MangaUpdateType &u);
// Those of the entry's kind.
QList<QPair<QString, QString>> ChangedFields(const TQueuedUpdate &e);
// Copies every changed field of `from` onto `into`.
void MergeFields(AnimeUpdateType &into, const AnimeUpdateType &from);
void MergeFields(MangaUpdateType &into, const MangaUpdateType &from);
// True when no field but MalID is set.
bool NoFields(const AnimeUpdateType &u);
bool NoFields(const MangaUpdateType &u);
bool NoFields(const TQueuedUpdate &e);

class TUpdateQueue {
public:
    static constexpr const char *FileName = "UpdateQueue.json";

    explicit TUpdateQueue(QString filePath = {});

    // A file that cannot be read, or of another shape or version, is set
    // aside as "<name>.bad.N" and the queue starts empty; false then, with
    // *error. One that cannot be set aside is never saved over.
    bool load(QString *error = nullptr);
    // Written private to the user (0600).
    bool save(QString *error = nullptr) const;
    QString filePath() const { return m_path; }

    const QList<TQueuedUpdate> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    TQueuedUpdate *find(int id, ListKind kind = ListKind::Anime);
    // Adds u to the entry of its kind and id (later fields win) or appends
    // a new one.
    TQueuedUpdate &merge(int id, const QString &title, const AnimeUpdateType &u);
    TQueuedUpdate &merge(int id, const QString &title, const MangaUpdateType &u);
    TQueuedUpdate &merge(const TQueuedUpdate &change);
    void remove(int id, ListKind kind = ListKind::Anime);
    // The service took `sent`, a copy of the entry at `revision`: the entry
    // goes, unless fields were merged into it meanwhile. Those stay, due at
    // once; the fields that still hold what was sent go.
    void acknowledge(int id, int revision, const TQueuedUpdate &sent);
    // A later change that the service took made these fields of the
    // waiting entry stale: they are dropped, and an entry left without fields goes.
    void supersede(int id, const AnimeUpdateType &u);
    void supersede(int id, const MangaUpdateType &u);
    void supersede(const TQueuedUpdate &change);

    // The wait after `failures` failed tries: base, 2 base, 4 base ... max.
    static qint64 retryDelayMs(int failures, qint64 baseMs, qint64 maxMs);

private:
    bool setAside(const QString &why, QString *error);
    // The entry of kind and id, new when missing, one revision on.
    TQueuedUpdate &entry(int id, ListKind kind, const QString &title);
    void dropIfEmpty(int id, ListKind kind);

    QString m_path;
    bool m_saveBlocked = false;
    QList<TQueuedUpdate> m_entries;
};

} // namespace kestrel
