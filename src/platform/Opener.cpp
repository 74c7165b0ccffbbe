#include "platform/Opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>

namespace kestrel::platform {

namespace {
UrlOpener &customOpener()
{
    static UrlOpener opener;
    return opener;
}
} // namespace

void setUrlOpener(UrlOpener opener)
{
    customOpener() = std::move(opener);
}

bool openUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (customOpener())
        return customOpener()(url);
    const QString browser = qEnvironmentVariable("BROWSER");
    if (!browser.isEmpty()) {
        // $BROWSER may list several programs separated by ':'; the first that starts wins.
        for (const QString &cmd : browser.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            QStringList parts = QProcess::splitCommand(cmd);
            if (parts.isEmpty())
                continue;
            const QString program = parts.takeFirst();
            bool replaced = false;
            for (QString &p : parts)
                if (p.contains(QStringLiteral("%s"))) {
                    p.replace(QStringLiteral("%s"), url.toString(QUrl::FullyEncoded));
                    replaced = true;
                }
            if (!replaced)
                parts << url.toString(QUrl::FullyEncoded);
            if (QProcess::startDetached(program, parts))
                return true;
        }
    }
    return QDesktopServices::openUrl(url);
}

} // namespace kestrel::platform
