/*
 * Moves and copies files and folders so that an existing target is never replaced. A rename is
 * tried first. When the target is on another file system, the data is copied with copyFileVerified
 * or copyTree and checked byte for byte by sameContents, and only then is the source removed. Each
 * failure stops the operation and fills an optional *error through setError.
 */
#include "platform/FileOps.h"
#include "platform/Processes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel::platform {

namespace {

// Lets every helper accept a null error pointer.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Recreates the folder `from` under `to`, recursing into subfolders. Symbolic links are recreated
// with their targets as they stand, and regular files are copied with verification. It stops at
// the first failure and leaves what it copied for the caller to remove.
bool copyTree(const QString &from, const QString &to, QString *error)
{
    if (!QDir().mkpath(to)) {
        setError(error, QStringLiteral("Cannot create %1").arg(to));
        return false;
    }
    const QDir src(from);
    // Hidden and system entries are included so the copy is complete; . and .. are skipped, or the
    // folder would recurse into itself.
    const auto entries = src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &fi : entries) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        // Checked before isDir, since isDir follows a link and would copy a linked folder's
        // contents.
        if (fi.isSymLink()) {
            if (!QFile::link(fi.symLinkTarget(), target)) {
                setError(error, QStringLiteral("Cannot copy link %1").arg(fi.filePath()));
                return false;
            }
        } else if (fi.isDir()) {
            if (!copyTree(fi.filePath(), target, error))
                return false;
        } else if (!copyFileVerified(fi.filePath(), target, error)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool sameContents(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    // Different sizes settle it without reading.
    if (fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        // Both are read in 64 KiB blocks; equal sizes mean both files reach their end together.
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

bool copyFileVerified(const QString &source, const QString &target, QString *error)
{
    // Refused up front, so the target is never touched.
    if (QFileInfo::exists(target)) {
        setError(error, QStringLiteral("%1 already exists").arg(target));
        return false;
    }
    if (!QFile::copy(source, target)) {
        setError(error, QStringLiteral("Cannot copy %1 to %2").arg(source, target));
        return false;
    }
    if (!sameContents(source, target)) {
        // A copy that differs is deleted, so no bad file stays under the target name.
        QFile::remove(target);
        setError(error, QStringLiteral("The copy of %1 differs from the original").arg(source));
        return false;
    }
    return true;
}

QString safeFileName(const QString &stem, const QString &tail)
{
    static const QString forbidden = QStringLiteral("/\\:*?<>|\"");
    QString name;
    name.reserve(stem.size());
    for (const QChar c : stem) {
        // Control characters become blanks so the words on either side stay apart; simplified()
        // then collapses the runs.
        if (c.category() == QChar::Other_Control || c == QChar(0x7f))
            name += QLatin1Char(' ');
        else if (!forbidden.contains(c))
            name += c;
    }
    name = name.simplified();
    // Dropping leading dots keeps the name from being hidden or being . or ..; the trim after it
    // removes blanks that followed the dots.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    // Example: a 4-byte tail leaves 251 bytes for the stem; a tail of 255 bytes or more leaves
    // none.
    const qsizetype room = kMaxFileNameBytes - tail.toUtf8().size();
    if (room <= 0)
        return {};
    // Cut whole code points (and never half of a surrogate pair).
    while (name.toUtf8().size() > room) {
        // Chopping one UTF-16 unit may remove just a low surrogate; its high surrogate is then
        // last and goes too, so whole code points go.
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    name = name.trimmed();
    // A tail alone still gives a name: stem "..." with tail ".txt" gives ".txt".
    if (name.isEmpty() && tail.isEmpty())
        return {};
    return name + tail;
}

bool renameNoReplace(const QString &from, const QString &to, QString *error, bool *crossDevice)
{
    if (crossDevice)
        *crossDevice = false;
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the kernel fail with EEXIST rather than replace the target, even one
    // created after any earlier check.
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // A file system without the flag: a hard link fails on an existing
        // target just the same; then the old name goes.
        struct stat st {};
        // Folders cannot be hard-linked, so for them the fallback is skipped and the first error
        // is reported.
        if (::lstat(src.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (::link(src.constData(), dst.constData()) == 0) {
                if (::unlink(src.constData()) == 0)
                    return true;
                // If the old name cannot be removed, the new link is taken back so the file keeps
                // one name, and unlink's errno is reported.
                err = errno;
                ::unlink(dst.constData());
            } else {
                err = errno;
            }
        }
    }
    // EXDEV tells the caller that only a copy can move the file.
    if (err == EXDEV && crossDevice)
        *crossDevice = true;
    if (err == EEXIST)
        setError(error, QStringLiteral("%1 already exists").arg(to));
    else
        setError(
            error,
            QStringLiteral("Cannot rename %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(err))));
    return false;
}

bool moveFileNoReplace(const QString &from, const QString &to, QString *error)
{
    const QFileInfo info(from);
    if (!info.isFile()) {
        setError(error, QStringLiteral("%1 does not exist").arg(from));
        return false;
    }
    // isSymLink also catches a dangling link, which exists() reports as missing.
    if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) {
        setError(error, QStringLiteral("%1 already exists").arg(to));
        return false;
    }
    // A file that IsOpenForWriting reports as still open for writing is refused before anything
    // moves.
    if (IsOpenForWriting(from)) {
        setError(error, QStringLiteral("%1 is still being written").arg(from));
        return false;
    }
    bool crossDevice = false;
    if (renameNoReplace(from, to, error, &crossDevice))
        return true;
    // Only a cross-device failure goes on to copying; any other failure keeps renameNoReplace's
    // message.
    if (!crossDevice)
        return false;
    if (!copyFileVerified(from, to, error))
        return false;
    if (!QFile::remove(from)) {
        // Keep one file, not two.
        QFile::remove(to);
        setError(error, QStringLiteral("Cannot remove %1 after copying it").arg(from));
        return false;
    }
    return true;
}

bool moveFolderInto(const QString &source, const QString &targetParent, QString *newPath, QString *error)
{
    QString src = QDir::cleanPath(source);
    const QFileInfo info(src);
    if (!info.isDir()) {
        setError(error, QStringLiteral("%1 is not a folder").arg(source));
        return false;
    }
    const QString target = QDir::cleanPath(targetParent) + QLatin1Char('/') + info.fileName();
    // *newPath is set before the checks, so it names the intended folder even when the move fails.
    if (newPath)
        *newPath = target;
    if (QFileInfo::exists(target)) {
        setError(error, QStringLiteral("%1 already exists").arg(target));
        return false;
    }
    // Creating the parent first lets a folder move into a place that does not exist yet.
    if (!QDir().mkpath(QDir::cleanPath(targetParent))) {
        setError(error, QStringLiteral("Cannot create %1").arg(targetParent));
        return false;
    }
    // When rename fails for any reason, the copy path is tried.
    if (QDir().rename(src, target))
        return true;
    // Another device: copy, verify, then remove the source.
    if (!copyTree(src, target, error)) {
        // A partial copy is removed so the source stays the only copy.
        QDir(target).removeRecursively();
        return false;
    }
    // If the source cannot be fully removed, the complete copy stays at target, and the error says
    // both exist.
    if (!QDir(src).removeRecursively()) {
        setError(error, QStringLiteral("Copied, but could not remove %1").arg(src));
        return false;
    }
    return true;
}

} // namespace kestrel::platform
