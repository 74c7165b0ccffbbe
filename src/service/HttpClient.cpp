/*
 * Runs blocking HTTP requests on a QNetworkAccessManager: send() starts the reply, then waits in a
 * TLocalWait, a nested event loop that the reply's finished signal, a timer or abandonAll() ends.
 * A thread-local stack of the waits now in exec() lets waiting() count them and abandonAll() end
 * them together. The answer is gathered under maxAnswerBytes by AppendCapped as data arrives, and
 * turned into a THttpResponse whose status stays 0 whenever no usable answer came. Free helpers
 * build per-request settings, the proxy from settings and the loopback test.
 */
#include "service/HttpClient.h"

#include "core/Settings.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <vector>
#ifndef QT_NO_SSL
#include <QSslConfiguration>
#include <QSslSocket>
#endif

Q_LOGGING_CATEGORY(lcService, "kestrel.service")

namespace kestrel {

struct TLocalWait::Private {
    QEventLoop loop;
    bool finished = false;
    bool abandoned = false;
};

namespace {
// The waits in exec() on this thread, innermost last.
thread_local std::vector<TLocalWait *> waitsInExec;
} // namespace

TLocalWait::TLocalWait() : d(std::make_unique<Private>()) {}
TLocalWait::~TLocalWait() = default;

// The flag matters as much as the quit: finish may come before exec or while an inner wait runs,
// and exec checks the flag.
void TLocalWait::finish()
{
    d->finished = true;
    d->loop.quit();
}

int TLocalWait::waiting()
{
    return int(waitsInExec.size());
}

void TLocalWait::abandonAll()
{
    // Inner and outer waits all get the flag and a quit; each exec returns Abandoned once its own
    // loop returns.
    for (TLocalWait *w : waitsInExec) {
        w->d->abandoned = true;
        w->d->loop.quit();
    }
}

TLocalWait::Outcome TLocalWait::exec(int timeoutMs)
{
    // The reply finished before the wait began, so no loop is started.
    if (d->finished)
        return Finished;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &d->loop, [&] {
        timedOut = true;
        d->loop.quit();
    });
    // A negative timeout becomes 0, so the timer fires on the next pass of the loop.
    timer.start(std::max(0, timeoutMs));
    waitsInExec.push_back(this);
    // Leave removes this wait on every exit path, so waiting() and abandonAll() see only waits
    // really in exec.
    struct Leave {
        TLocalWait *w;
        ~Leave() { std::erase(waitsInExec, w); }
    } leave{this};
    // The loop also returns when something else quits it, so the three conditions are checked
    // again before re-entering.
    while (!d->finished && !timedOut && !d->abandoned) {
        // While the application quits, event loops return at once; the
        // dispatcher still waits for the reply or the timer.
        if (d->loop.exec(QEventLoop::ExcludeUserInputEvents) == -1)
            if (auto *dispatcher = QAbstractEventDispatcher::instance())
                dispatcher->processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    // Finished wins when it happened together with a timeout or abandon.
    return d->finished ? Finished : d->abandoned ? Abandoned : TimedOut;
}

QByteArray THttpResponse::header(const QByteArray &name) const
{
    // The first header matching in any case; empty when none does.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

THttpClient::THttpClient() : m_nam(std::make_unique<QNetworkAccessManager>())
{
    m_nam->setProxy(QNetworkProxy::NoProxy);
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

THttpClient::~THttpClient() = default;

void THttpClient::setProxy(const QNetworkProxy &proxy)
{
    m_nam->setProxy(proxy);
}

namespace {
// For logs: the URL without query or user info, then each header with an Authorization value shown
// as "***".
QString maskedHeaderLines(const THttpRequest &request)
{
    QString lines = QString::fromLatin1(request.method) + QLatin1Char(' ')
        + request.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) + QStringLiteral("\r\n");
    for (const auto &h : request.headers) {
        const bool secret = h.first.compare("Authorization", Qt::CaseInsensitive) == 0;
        lines += QString::fromLatin1(h.first) + QStringLiteral(": ")
            + (secret ? QStringLiteral("***") : QString::fromLatin1(h.second)) + QStringLiteral("\r\n");
    }
    return lines;
}
} // namespace

THttpResponse THttpClient::send(const THttpRequest &request)
{
    THttpResponse result;
    // An invalid or scheme-less URL sends nothing; status stays 0.
    if (!request.url.isValid() || request.url.scheme().isEmpty()) {
        result.error = QStringLiteral("Invalid address");
        return result;
    }

    QNetworkRequest req = NetworkRequest(request.url, timeoutMs);
    if (!gzip)
        req.setRawHeader("Accept-Encoding", "identity");
    // Caller headers come after the Accept-Encoding one, so a caller's own Accept-Encoding
    // replaces it.
    for (const auto &h : request.headers)
        req.setRawHeader(h.first, h.second);
    if (!request.contentType.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    if (onRequestHeaders)
        onRequestHeaders(maskedHeaderLines(request));

    QNetworkReply *reply = nullptr;
    // Any other method goes through sendCustomRequest with the body.
    if (request.method == "GET")
        reply = m_nam->get(req);
    else if (request.method == "HEAD")
        reply = m_nam->head(req);
    else if (request.method == "DELETE")
        reply = m_nam->deleteResource(req);
    else if (request.method == "POST")
        reply = m_nam->post(req, request.body);
    else if (request.method == "PUT")
        reply = m_nam->put(req, request.body);
    else
        reply = m_nam->sendCustomRequest(req, request.method, request.body);

    ++m_running;
    // Done decrements m_running on every return, so running() counts only sends still waiting.
    struct Done {
        int &running;
        ~Done() { --running; }
    } done{m_running};

    QByteArray body;
    bool tooLarge = false;
    TLocalWait wait;
    // The lambdas capture locals by reference, which is why each return path first disconnects the
    // reply. Reading as data arrives checks the cap before the whole answer is held; past it the
    // reply is aborted and later reads skipped.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (!tooLarge && !AppendCapped(body, *reply, maxAnswerBytes)) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [&] { wait.finish(); });

    const TLocalWait::Outcome outcome = wait.exec(timeoutMs);
    // Timed out or abandoned: the reply is cut off and deleted later, and body and status stay
    // empty.
    if (outcome != TLocalWait::Finished) {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
        reply->deleteLater();
        result.error = outcome == TLocalWait::Abandoned ? QStringLiteral("Given up: the program is ending")
                                                        : QStringLiteral("No answer within %1 ms").arg(timeoutMs);
        return result;
    }
    // Bytes may remain unread when finished fires, so one last capped read takes them.
    if (!tooLarge && !AppendCapped(body, *reply, maxAnswerBytes))
        tooLarge = true;
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();

    if (tooLarge) {
        result.error = QStringLiteral("The answer is larger than %1 bytes").arg(maxAnswerBytes);
        return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no answer came, such as a refused connection or a TLS failure.
    if (!status.isValid()) {
        result.error = reply->errorString();
        return result;
    }
    result.status = status.toInt();
    result.reason = QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    result.headers = reply->rawHeaderPairs();
    result.body = std::move(body);
    // A connection that broke after the status line is no answer.
    const QNetworkReply::NetworkError err = reply->error();
    // Codes below ContentAccessDenied are connection and proxy errors; HTTP errors such as 404
    // keep their status and body.
    if ((err != QNetworkReply::NoError && err < QNetworkReply::ContentAccessDenied)
        || err == QNetworkReply::ProtocolFailure) {
        result.status = 0;
        result.error = reply->errorString();
    }
    return result;
}

QNetworkRequest NetworkRequest(const QUrl &url, int timeoutMs)
{
    QNetworkRequest req(url);
    // The cache is bypassed both ways, so each call reaches the network and nothing is stored.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt aborts a transfer that receives no data for this long, apart from the wait's own timer.
    req.setTransferTimeout(timeoutMs);
#ifndef QT_NO_SSL
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    req.setSslConfiguration(ssl);
#endif
    return req;
}

bool AppendCapped(QByteArray &body, QNetworkReply &reply, qint64 cap)
{
    // Example: cap 2,097,152, body 2,000,000 and 100,000 available gives 2,100,000, so false and
    // body unchanged.
    if (body.size() + reply.bytesAvailable() > cap)
        return false;
    body += reply.readAll();
    return true;
}

QNetworkProxy ProxyFromSettings(const TSettings &settings)
{
    // Both the switch and an address are needed; otherwise a direct connection is used.
    if (!settings.Opt_System_UseProxy || settings.Opt_System_ProxyAddress.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, settings.Opt_System_ProxyAddress,
                        quint16(settings.Opt_System_ProxyPort.toUInt()));
    if (!settings.Opt_System_ProxyUser.isEmpty()) {
        proxy.setUser(settings.Opt_System_ProxyUser);
        proxy.setPassword(settings.Opt_System_ProxyPass);
    }
    return proxy;
}

bool IsLoopbackUrl(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace kestrel
