#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrel::platform {

namespace {
QString stripExe(QString name)
{
    name = QFileInfo(name).fileName().toLower();
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    return name;
}

QString readSmall(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.read(4096));
}
} // namespace

bool ExeNameMatches(const QString &exeName, const QString &candidate)
{
    const QString want = stripExe(exeName);
    return !want.isEmpty() && stripExe(candidate) == want;
}

bool IsProcessRunning(const QString &exeName)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QString base = QStringLiteral("/proc/") + pid;
        if (ExeNameMatches(exeName, readSmall(base + QStringLiteral("/comm")).trimmed()))
            return true;
        if (ExeNameMatches(exeName, QFileInfo(base + QStringLiteral("/exe")).symLinkTarget()))
            return true;
        const QString cmdline = readSmall(base + QStringLiteral("/cmdline"));
        if (ExeNameMatches(exeName, cmdline.section(QChar(0), 0, 0)))
            return true;
    }
    return false;
}

} // namespace kestrel::platform
