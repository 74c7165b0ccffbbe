#include "platform/Autostart.h"

#include "platform/FileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrel::platform {

QString autostartFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/kestrel.desktop");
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
    if (enabled) {
        const QString entry = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=Kestrel 2\n"
                                             "Exec=%1\n"
                                             "Terminal=false\n"
                                             "X-GNOME-Autostart-enabled=true\n")
                                  .arg(desktopExecArgument(exePath));
        return writeFileAtomic(path, encodeText(entry), error);
    }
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

} // namespace kestrel::platform
