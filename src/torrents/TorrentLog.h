#pragma once
// The log of handed-over torrents, kept in "TorrentsLog2.log" in the user's
// folder: one "<LVItem>" block a row, one line a column.
#include <QDateTime>
#include <QList>
#include <QString>

namespace kestrel {

struct TorrentLogRow {
    QString Date, Anime, Episode, Torrent;
    bool operator==(const TorrentLogRow &) const = default;
};

// Rows of a log file; a missing file is an empty log, and a block that is
// cut short or malformed is skipped. Files over a few MiB are read no further.
QList<TorrentLogRow> LoadTorrentLog(const QString &file);
// Writes the whole log (private, replacing the file in one step); the error
// text on failure.
bool SaveTorrentLog(const QString &file, const QList<TorrentLogRow> &rows, QString *error = nullptr);
QString TorrentLogDate(const QDateTime &when);

} // namespace kestrel
