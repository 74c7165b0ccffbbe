#include "platform/FileOps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace kestrel::platform {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool copyTree(const QString &from, const QString &to, QString *error)
{
    if (!QDir().mkpath(to)) {
        setError(error, QStringLiteral("Cannot create %1").arg(to));
        return false;
    }
    const QDir src(from);
    const auto entries = src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &fi : entries) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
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
    if (fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

bool copyFileVerified(const QString &source, const QString &target, QString *error)
{
    if (QFileInfo::exists(target)) {
        setError(error, QStringLiteral("%1 already exists").arg(target));
        return false;
    }
    if (!QFile::copy(source, target)) {
        setError(error, QStringLiteral("Cannot copy %1 to %2").arg(source, target));
        return false;
    }
    if (!sameContents(source, target)) {
        QFile::remove(target);
        setError(error, QStringLiteral("The copy of %1 differs from the original").arg(source));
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
    if (newPath)
        *newPath = target;
    if (QFileInfo::exists(target)) {
        setError(error, QStringLiteral("%1 already exists").arg(target));
        return false;
    }
    if (!QDir().mkpath(QDir::cleanPath(targetParent))) {
        setError(error, QStringLiteral("Cannot create %1").arg(targetParent));
        return false;
    }
    if (QDir().rename(src, target))
        return true;
    // Another device: copy, verify, then remove the source.
    if (!copyTree(src, target, error)) {
        QDir(target).removeRecursively();
        return false;
    }
    if (!QDir(src).removeRecursively()) {
        setError(error, QStringLiteral("Copied, but could not remove %1").arg(src));
        return false;
    }
    return true;
}

} // namespace kestrel::platform
