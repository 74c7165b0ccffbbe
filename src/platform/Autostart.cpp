#include "platform/Autostart.h"

#include "platform/AppId.h"
#include "platform/FileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrel::platform {

namespace {

QString autostartDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/");
}

bool removeEntry(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile file(path);
    if (file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

// Older versions wrote their entry under this name; it goes when the entry is
// written or removed, so that the program never starts twice.
bool removeOlderEntry(QString *error)
{
    const QString path = autostartDir() + QStringLiteral("kestrel.desktop");
    QByteArray bytes;
    if (!QFileInfo(path).isFile() || !readFile(path, &bytes) || !bytes.contains("\nName=Kestrel 2\n"))
        return true;
    return removeEntry(path, error);
}

} // namespace

QString autostartFilePath()
{
    return autostartDir() + appDesktopFileName();
}

QString autostartEntryText(const QString &exePath)
{
    QFile source(QStringLiteral(":/platform/") + appDesktopFileName());
    source.open(QIODevice::ReadOnly);
    QString entry;
    for (const QString &line : QString::fromUtf8(source.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("Exec=")))
            entry += QStringLiteral("Exec=") + desktopExecArgument(exePath);
        else
            entry += line;
        entry += u'\n';
    }
    return entry + QStringLiteral("X-GNOME-Autostart-enabled=true\n");
}

QString desktopExecArgument(const QString &arg)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%'; // "%%" is a literal percent sign
        quoted += c;
    }
    quoted += u'"';

    QString value;
    value.reserve(quoted.size() + 8);
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\': value += QLatin1String("\\\\"); break;
        case u'\n': value += QLatin1String("\\n"); break;
        case u'\t': value += QLatin1String("\\t"); break;
        case u'\r': value += QLatin1String("\\r"); break;
        default: value += c;
        }
    }
    return value;
}

bool setAutostart(bool enabled, const QString &exePath, QString *error)
{
    const QString path = autostartFilePath();
    if (!removeOlderEntry(error))
        return false;
    if (enabled)
        return writeFileAtomic(path, encodeText(autostartEntryText(exePath)), error);
    return removeEntry(path, error);
}

} // namespace kestrel::platform
