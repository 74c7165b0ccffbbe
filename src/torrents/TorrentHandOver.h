#pragma once
// Handing a release to the torrent client: which program runs with which
// arguments (never through a shell), and the checks on a downloaded file.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kestrel {

class TSettings;

struct TorrentCommand {
    QString program;
    QStringList args;
    QString workDir;
    QString diagnostic; // the 11029 line
};

// The client the settings name: the folder of uTorrent (its native server,
// or uTorrent.exe under Wine), or a command: a program with optional
// arguments, where "{folder}" stands for the download folder and "{torrent}"
// for the file or magnet link (put last when not named). Without a folder an
// argument holding "{folder}" is left out, and with a "{folder}" of its own
// the option before it too ("-w {folder}"). Empty when none is set.
QStringList TorrentClientCommand(const TSettings &settings);
// Whether the client's program can be started.
bool TorrentClientFound(const TSettings &settings);

// The command for a downloaded file or a magnet link; folder is empty when
// the release goes to the client's own folder. Without a client the
// desktop's handler opens it.
TorrentCommand HandOverCommand(const TSettings &settings, const QString &target, bool magnet, const QString &folder,
                               const QString &workDir);

// A body that is one well-formed bencoded dictionary.
bool IsBencodedTorrent(const QByteArray &body);
// A file name made from a feed's text: no folders, no control characters,
// no leading dot, at most 200 bytes, ending in ".torrent".
QString SafeTorrentFileName(const QString &name);
// Where a downloaded torrent of that name goes in folder without taking the
// place of another: "Name.torrent", else "Name (2).torrent", and so on.
QString FreeTorrentFilePath(const QString &folder, const QString &name);
// Removes the torrent files of folder last changed before `before`; other
// files stay. Returns how many went.
int RemoveOldTorrentFiles(const QString &folder, const QDateTime &before);

} // namespace kestrel
