#pragma once
// Every file below a folder with its bytes, by relative path: what tests of
// renames and moves compare before and after.
#include "playnext/FolderWalk.h"

#include <QDir>
#include <QFile>
#include <QMap>

namespace kestrel::test {

inline QMap<QString, QByteArray> filesBelow(const QString &root)
{
    QMap<QString, QByteArray> out;
    QStringList found;
    FindFilesOptions all;
    all.videoOnly = false;
    FindFiles(found, root, all);
    for (const QString &f : found) {
        QFile file(f);
        out.insert(QDir(root).relativeFilePath(f), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return out;
}

} // namespace kestrel::test
