/*
 * Builds the program and arguments that hand a release to the torrent client, and checks and
 * places downloaded torrent files. TorrentClientCommand reads the client setting as either a
 * client folder or a command line. TorrentClientFound and HandOverCommand both start from it, and
 * HandOverCommand fills the {folder} and {torrent} placeholders. IsBencodedTorrent checks a
 * downloaded body through the recursive readValue, SafeTorrentFileName and FreeTorrentFilePath
 * choose where it is written, and RemoveOldTorrentFiles clears aged files from that folder.
 */
#include "torrents/TorrentHandOver.h"

#include "core/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kestrel {

namespace {

// One bencoded value at pos; false when malformed. Depth is bounded.
bool readValue(const QByteArray &b, qsizetype &pos, int depth)
{
    // Nesting beyond 64 levels is refused, so deep input cannot exhaust the stack.
    if (pos >= b.size() || depth > 64)
        return false;
    const char c = b[pos];
    if (c == 'i') {
        // An integer runs up to the next 'e', which must not follow the 'i' directly; the
        // characters between are not checked as digits.
        const qsizetype end = b.indexOf('e', pos + 1);
        if (end < 0 || end == pos + 1)
            return false;
        pos = end + 1;
        return true;
    }
    if (c == 'l' || c == 'd') {
        ++pos;
        while (pos < b.size() && b[pos] != 'e') {
            // In a dictionary each key must be a string, so it starts with a digit, and each key
            // is followed by exactly one value.
            if (c == 'd' && (b[pos] < '0' || b[pos] > '9'))
                return false; // keys are strings
            if (!readValue(b, pos, depth + 1))
                return false;
            if (c == 'd' && !readValue(b, pos, depth + 1))
                return false;
        }
        // Running off the end before the closing 'e' means the list or dictionary was cut short.
        if (pos >= b.size())
            return false;
        ++pos;
        return true;
    }
    if (c >= '0' && c <= '9') {
        const qsizetype colon = b.indexOf(':', pos);
        // A string is a decimal length of at most 12 digits, a colon and then that many bytes, all
        // of which must lie inside the body.
        if (colon < 0 || colon - pos > 12)
            return false;
        bool ok = false;
        const qint64 len = b.mid(pos, colon - pos).toLongLong(&ok);
        if (!ok || len < 0 || len > b.size() - colon - 1)
            return false;
        pos = colon + 1 + len;
        return true;
    }
    return false;
}

} // namespace

QStringList TorrentClientCommand(const TSettings &s)
{
    // Gives nothing when the client switch is off, even if a path is stored.
    if (!s.PlgOpt_Torrents_uTorrentSet)
        return {};
    const QString text = s.PlgOpt_Torrents_uTorrentPath.trimmed();
    const QFileInfo folder(text);
    // For a folder setting, a native executable is tried first, then the Windows .exe run through
    // "wine"; a folder with neither gives no command.
    if (!text.isEmpty() && folder.isDir()) {
        // The folder of uTorrent: its native server, or the Windows build
        // under Wine; it takes "/directory <folder> <torrent>".
        const QDir dir(folder.absoluteFilePath());
        if (QFileInfo(dir.filePath(QStringLiteral("utorrent"))).isExecutable())
            return {dir.filePath(QStringLiteral("utorrent")), QStringLiteral("/directory"), QStringLiteral("{folder}"),
                    QStringLiteral("{torrent}")};
        if (dir.exists(QStringLiteral("uTorrent.exe")))
            return {QStringLiteral("wine"), dir.filePath(QStringLiteral("uTorrent.exe")), QStringLiteral("/directory"),
                    QStringLiteral("{folder}"), QStringLiteral("{torrent}")};
        return {};
    }
    // Any other setting is split like a command line, honouring quotes.
    return QProcess::splitCommand(text);
}

bool TorrentClientFound(const TSettings &s)
{
    const QStringList command = TorrentClientCommand(s);
    if (command.isEmpty())
        return false;
    // An absolute program path must be an executable file; a bare name is searched on PATH.
    const QFileInfo program(command.first());
    if (program.isAbsolute())
        return program.isFile() && program.isExecutable();
    return !QStandardPaths::findExecutable(command.first()).isEmpty();
}

TorrentCommand HandOverCommand(const TSettings &s, const QString &target, bool magnet, const QString &folder,
                               const QString &workDir)
{
    TorrentCommand c;
    const QStringList client = TorrentClientCommand(s);
    // Without a client, the target goes to xdg-open, and the diagnostic takes the form of kind 4.
    if (client.isEmpty()) {
        c.program = QStringLiteral("xdg-open");
        c.args = {target};
        c.workDir = workDir;
        c.diagnostic = QStringLiteral("Params(4)=") + target + QStringLiteral(" ### uPath = ") + workDir;
        return c;
    }
    c.program = client.first();
    const QFileInfo clientFolder(s.PlgOpt_Torrents_uTorrentPath.trimmed());
    // The working folder is the client folder when the setting is one. Otherwise it is the
    // program's own folder when its path is absolute, and the caller's workDir when it is not.
    c.workDir = clientFolder.isDir()        ? clientFolder.absoluteFilePath()
        : QFileInfo(c.program).isAbsolute() ? QFileInfo(c.program).absolutePath()
                                            : workDir;
    bool placed = false;
    bool lastIsOption = false; // the argument before is an option of the command itself
    for (qsizetype i = 1; i < client.size(); ++i) {
        QString arg = client[i];
        // Example with an empty folder and "-w {folder} {torrent}": "-w" is appended and marked as
        // an option, then "{folder}" removes it again, and only the target remains.
        // "--dir={folder}" is simply skipped, and so is "/directory".
        if (folder.isEmpty() && (arg.contains(QLatin1String("{folder}")) || arg == QLatin1String("/directory"))) {
            // The client's own folder: "-w {folder}" goes whole, "--dir={folder}" alone.
            if (arg == QLatin1String("{folder}") && lastIsOption)
                c.args.removeLast();
            lastIsOption = false;
            continue;
        }
        const bool placeholder = arg.contains(QLatin1String("{folder}")) || arg.contains(QLatin1String("{torrent}"));
        // An argument counts as an option when it starts with '-', is longer than one character,
        // is not "--" and holds no placeholder. Only then can a bare "{folder}" after it take it
        // out.
        lastIsOption = !placeholder && arg.size() > 1 && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("--");
        arg.replace(QLatin1String("{folder}"), folder);
        if (arg.contains(QLatin1String("{torrent}"))) {
            arg.replace(QLatin1String("{torrent}"), target);
            placed = true;
        }
        c.args.append(arg);
    }
    // Without a {torrent} placeholder, the target goes last.
    if (!placed)
        c.args.append(target);
    // kind is 1 for a folder with a magnet link and 2 for a folder with a file; 3 and 4 are the
    // same two cases without a folder.
    const int kind = !folder.isEmpty() ? (magnet ? 1 : 2) : (magnet ? 3 : 4);
    c.diagnostic = QStringLiteral("Params(%1)=").arg(kind) + c.args.join(QLatin1Char(' '))
        + QStringLiteral(" ### uPath = ") + c.workDir;
    return c;
}

bool IsBencodedTorrent(const QByteArray &body)
{
    // The whole body must be exactly one dictionary; any bytes after it fail the pos check.
    if (!body.startsWith('d'))
        return false;
    qsizetype pos = 0;
    return readValue(body, pos, 0) && pos == body.size();
}

QString SafeTorrentFileName(const QString &name)
{
    QString out;
    for (const QChar ch : name) {
        // Example: "../a/b.torrent" becomes ".._a_b.torrent". The leading dots are then stripped
        // and the suffix removed, and ".torrent" is added back, giving "_a_b.torrent".
        if (ch.category() == QChar::Other_Control || ch == QLatin1Char('/') || ch == QLatin1Char('\\'))
            out += QLatin1Char('_');
        else
            out += ch;
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    if (out.endsWith(QLatin1String(".torrent"), Qt::CaseInsensitive))
        out.chop(8);
    // The name is shortened one QChar at a time until it is at most 190 UTF-8 bytes, before
    // ".torrent" is added.
    while (out.toUtf8().size() > 190)
        out.chop(1);
    if (out.isEmpty())
        out = QStringLiteral("release");
    return out + QStringLiteral(".torrent");
}

QString FreeTorrentFilePath(const QString &folder, const QString &name)
{
    const QString file = SafeTorrentFileName(name);
    const QString base = file.chopped(8); // ".torrent"
    const QDir dir(folder);
    QString path = dir.filePath(file);
    // A dangling symlink reports that it does not exist, so isSymLink is checked as well.
    // Numbering starts at 2: "Show.torrent", then "Show (2).torrent", then "Show (3).torrent".
    for (int n = 2; QFileInfo(path).exists() || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).torrent").arg(base).arg(n));
    return path;
}

int RemoveOldTorrentFiles(const QString &folder, const QDateTime &before)
{
    int removed = 0;
    // Hidden and system entries are included. Only successful removals are counted; a file that
    // cannot be removed is skipped.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.torrent")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : files)
        if (f.lastModified() < before && QFile::remove(f.filePath()))
            ++removed;
    return removed;
}

} // namespace kestrel
