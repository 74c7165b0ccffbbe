/*
 * Opens URLs either through the programs listed in $BROWSER or through the desktop's handler, and
 * builds an opener that fetches loopback http pages itself. openUrlInBrowser tries each $BROWSER
 * entry in turn and falls back to QDesktopServices. LoopbackBrowser creates one
 * QNetworkAccessManager, owned by the application object and captured by the returned function.
 * Each loopback URL becomes a GET whose redirects are followed only while they stay on loopback,
 * and each reply deletes itself when finished.
 */
#include "platform/Opener.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QStringList>

namespace kestrel::platform {

bool openUrlInBrowser(const QUrl &url)
{
    // An invalid URL fails at once, before $BROWSER or the desktop is asked.
    if (!url.isValid())
        return false;
    // Files and folders go to the desktop's handler (a video to its player),
    // never to the browser named by $BROWSER.
    if (url.isLocalFile())
        return QDesktopServices::openUrl(url);
    const QString browser = qEnvironmentVariable("BROWSER");
    if (!browser.isEmpty()) {
        // $BROWSER may list several programs separated by ':'; the first that starts wins.
        for (const QString &cmd : browser.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            // splitCommand applies quoting rules without a shell, so the URL always stays a single
            // argument.
            QStringList parts = QProcess::splitCommand(cmd);
            if (parts.isEmpty())
                continue;
            const QString program = parts.takeFirst();
            bool replaced = false;
            // Every "%s" is replaced by the encoded URL: "firefox --new-window %s" runs firefox
            // with ["--new-window", url]. Without "%s" the URL is appended as the last argument.
            for (QString &p : parts)
                if (p.contains(QStringLiteral("%s"))) {
                    p.replace(QStringLiteral("%s"), url.toString(QUrl::FullyEncoded));
                    replaced = true;
                }
            if (!replaced)
                parts << url.toString(QUrl::FullyEncoded);
            // If this program fails to start, the next entry is tried; when none starts, the
            // desktop handler is used.
            if (QProcess::startDetached(program, parts))
                return true;
        }
    }
    return QDesktopServices::openUrl(url);
}

namespace {
// Only plain http counts: "localhost", or any literal address QHostAddress calls loopback. https
// and other hosts go to the browser.
bool isLoopback(const QUrl &url)
{
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    return QHostAddress(url.host()).isLoopback();
}
} // namespace

UrlOpener LoopbackBrowser()
{
    auto *nam = new QNetworkAccessManager(QCoreApplication::instance());
    // NoProxy keeps loopback requests away from any configured proxy; the 30 s transfer timeout
    // aborts a stalled fetch.
    nam->setProxy(QNetworkProxy::NoProxy);
    nam->setTransferTimeout(30000);
    return [nam](const QUrl &url) {
        if (!isLoopback(url))
            return openUrlInBrowser(url);
        QNetworkRequest request(url);
        // UserVerifiedRedirectPolicy holds each redirect until redirectAllowed is emitted. The
        // handler below emits it only for loopback targets and aborts otherwise, for up to 5 hops.
        request.setMaximumRedirectsAllowed(5);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply *reply = nam->get(request);
        QObject::connect(reply, &QNetworkReply::redirected, reply,
                         guard("Opener redirected", [reply](const QUrl &target) {
                             if (isLoopback(target))
                                 emit reply->redirectAllowed();
                             else
                                 reply->abort();
                         }));
        // The body is never read. The reply is deleted on finish, including after an abort, and
        // true means the request was sent, not that the page loaded.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return true;
    };
}

} // namespace kestrel::platform
