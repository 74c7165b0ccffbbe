/*
 * Checks, on a timer and on demand, whether another build is published, by fetching "/ver" from
 * the maker endpoint and reading appver from a version XML file. The timer calls Check(false);
 * Check sets the retry interval, send starts the request and appends the answer up to
 * maxAnswerBytes, finished sorts out the outcome, and readVersionFile decodes and parses the body.
 * Only a fully read version file moves the timer to the daily interval, so every failure leaves
 * the retry interval in place. Results and failures go to the event sink; report tags failures
 * with a code: 1 no or bad HTTP answer, 2 undecodable text, 3 unreadable XML, 4 bad appver, 5 too
 * large or an exception.
 */
#include "service/VersionCheck.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/LibraryXML2.h"
#include "core/Version.h"
#include "service/HttpClient.h"
#include "service/Proxy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

namespace kestrel {

namespace {

const QString kFirewallHint = QStringLiteral("Check that your firewall isn't blocking Kestrel");

// The charset parameter of a Content-Type, UTF-8 when there is none.
QByteArray charsetOf(const QByteArray &contentType)
{
    // Case-insensitive, with optional blanks and quotes: text/xml; Charset="ISO-8859-1" gives
    // ISO-8859-1.
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(contentType));
    // No charset parameter gives UTF-8.
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray("UTF-8");
}

} // namespace

TVersionChecker::TVersionChecker(TEventSink sink, const TSettings &settings, TEndpoints endpoints, QObject *parent)
    : QObject(parent), buildNumber(kBuildNumber), m_sink(std::move(sink)), m_settings(settings),
      m_endpoints(std::move(endpoints)), m_nam(new QNetworkAccessManager(this))
{
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // Timer checks count as automatic, so an up-to-date result shows no notice.
    connect(&m_timer, &QTimer::timeout, this, guard("VersionCheck timeout", [this] { Check(false); }));
}

TVersionChecker::~TVersionChecker()
{
    stop();
}

void TVersionChecker::start()
{
    // Set before the configuration check, so the interval is ready even when no timer starts.
    setInterval(FirstIntervalMs);
    // Without a maker address the timer never starts, and notConfigured, when set, is told here.
    if (!m_endpoints.makerConfigured()) {
        if (notConfigured)
            notConfigured(TEndpoints::makerNotConfigured(QStringLiteral("Version check")));
        return;
    }
    m_timer.start();
}

void TVersionChecker::stop()
{
    m_timer.stop();
    // Cleared and disconnected before abort(), so a stopped check reports nothing and emits no
    // checkFinished.
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void TVersionChecker::setInterval(int ms)
{
    // m_interval keeps the unscaled value and timeScale applies to the timer only; e.g. 3600000 ms
    // at scale 0.5 runs every 1800000 ms.
    m_interval = ms;
    const qint64 scaled = qRound64(double(ms) * timeScale);
    // Clamped to 1 through the int maximum, since QTimer takes an int; a scaled 0 becomes 1.
    m_timer.setInterval(int(std::clamp<qint64>(scaled, 1, std::numeric_limits<int>::max())));
}

bool TVersionChecker::Check(bool manual)
{
    // A check already running refuses a new one, timed or manual.
    if (m_reply)
        return false;
    if (!m_endpoints.makerConfigured()) {
        // Only a manual check reports a missing address; timed checks stay silent.
        if (manual && notConfigured)
            notConfigured(TEndpoints::makerNotConfigured(QStringLiteral("Version check")));
        return false;
    }
    // The retry interval is set before sending, and only a successful read in readVersionFile
    // moves the timer to the daily interval.
    setInterval(RetryIntervalMs);
    m_manual = manual;
    m_body.clear();
    m_tooLarge = false;
    try {
        send();
        return true;
    } catch (const std::exception &e) {
        // If the reply already exists when send throws, it is dropped here so the next Check is
        // not refused.
        if (m_reply) {
            disconnect(m_reply, nullptr, this, nullptr);
            m_reply->abort();
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        if (showError)
            showError(QStringLiteral("Network Error: ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void TVersionChecker::send()
{
    const QUrl url = m_endpoints.maker(QStringLiteral("/ver"));
    // Plain http is accepted here, unlike the installer download.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw std::runtime_error("Invalid address " + url.toString().toStdString());
    QNetworkRequest req = NetworkRequest(url, timeoutMs);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Kestrel"));
    req.setRawHeader("Accept", "application/xml, text/xml, */*");
    req.setRawHeader("Referer", m_endpoints.makerUrl.toUtf8());
    ApplyProxySettings(*m_nam, m_settings);

    QNetworkReply *reply = m_nam->get(req);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, guard("VersionCheck readyRead", [this, reply] {
                // When AppendCapped returns false the answer counts as too large; the flag stops
                // later appends, and the abort leads to finished, which reports code 5.
                if (!m_tooLarge && !AppendCapped(m_body, *reply, maxAnswerBytes)) {
                    m_tooLarge = true;
                    reply->abort();
                }
            }));
    connect(reply, &QNetworkReply::finished, this, guard("VersionCheck finished", [this] { finished(); }));
}

void TVersionChecker::finished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Cleared first, so the next Check is not refused; the reply itself lives until deleteLater
    // runs.
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    try {
        // Picks up data that came with the finished signal.
        if (!m_tooLarge && !AppendCapped(m_body, *reply, maxAnswerBytes))
            m_tooLarge = true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError err = reply->error();
        // A connection that broke after the status line is no answer either.
        const bool broken = err != QNetworkReply::NoError && err < QNetworkReply::ContentAccessDenied;
        // Order matters: too large wins over the status; no status, or a network-level error under
        // status 200, gives "(1: No response)"; any other status gives e.g. "(1: 404)".
        if (m_tooLarge)
            report(QStringLiteral("(5: The answer is larger than %1 bytes)").arg(maxAnswerBytes));
        else if (!status.isValid() || (broken && status.toInt() == 200))
            report(QStringLiteral("(1: No response)"));
        else if (status.toInt() != 200)
            report(QStringLiteral("(1: %1)").arg(status.toInt()));
        else
            readVersionFile(m_body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), 200);
    } catch (const std::exception &e) {
        // Exceptions thrown while reading the answer end here as code 5, so checkFinished is still
        // emitted.
        report(QStringLiteral("(5: %1)").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        report(QStringLiteral("(5: unknown error)"));
    }
    // The body is dropped after every answer, successful or not.
    m_body.clear();
    emit checkFinished();
}

void TVersionChecker::readVersionFile(const QByteArray &body, const QByteArray &contentType, int status)
{
    // encodingForName gives no encoding for a charset name it does not know, which counts as
    // undecodable.
    const auto encoding = QStringConverter::encodingForName(charsetOf(contentType).constData());
    QString text;
    bool decoded = false;
    if (encoding) {
        QStringDecoder decoder(*encoding);
        text = decoder(body);
        // Any invalid byte sequence fails the whole answer with code 2.
        decoded = !decoder.hasError();
    }
    if (!decoded) {
        report(QStringLiteral("(2: %1)").arg(status));
        return;
    }
    TLibXML2 xml;
    xml.AssignTS({text});
    xml.SetMainNode(QStringLiteral("version"));
    // Code 3 unless exactly one version node is found and node 1 loads.
    if (xml.Nodes != 1 || !xml.LoadNode(1)) {
        report(QStringLiteral("(3: %1)").arg(status));
        return;
    }
    // Set before appver is checked, so it changes even when code 4 follows.
    DownloadURL = xml.GetItem(QStringLiteral("DownloadURL"), true).trimmed();
    bool ok = false;
    const int appver = xml.GetItem(QStringLiteral("appver")).trimmed().toInt(&ok);
    if (!ok) {
        report(QStringLiteral("(4: %1)").arg(status));
        return;
    }
    lastAppVer = appver;
    setInterval(DailyIntervalMs);
    // Any difference from buildNumber, older or newer, announces a new version; an equal one is
    // announced only to a manual check.
    if (appver != buildNumber)
        m_sink({ev::NewVersionAvailable});
    else if (m_manual)
        m_sink({ev::TrayNotify, 1, 1, 2000, QStringLiteral("You have the latest version"),
                QStringLiteral("No update required."), QStringLiteral("btInfo")});
}

void TVersionChecker::report(const QString &detail)
{
    // Every failure becomes a NetworkError event with the firewall hint and the coded detail.
    m_sink({ev::NetworkError, 0, 0, 0, kFirewallHint, QStringLiteral("Error checking for new version ") + detail});
}

} // namespace kestrel
