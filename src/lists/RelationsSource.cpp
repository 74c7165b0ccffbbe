/*
 * Keeps the continuous-numbering rules: reads them from a cache file in the data folder, downloads
 * a fresh copy when the stamp file is missing or a day old, and again each day. A download
 * replaces the rules and the cache only when it parses to at least one rule; otherwise a
 * single-shot timer tries again after a growing delay, which NetworkBack can cut short. At most
 * one request is in flight, tracked by m_reply, which finished compares against.
 */
#include "lists/RelationsSource.h"

#include "platform/Backoff.h"
#include "platform/FileUtil.h"
#include "platform/Guard.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

Q_LOGGING_CATEGORY(lcRelations, "kestrel.relations")

namespace kestrel {

TRelationsSource::TRelationsSource(const QString &folder, const QUrl &url) : m_folder(folder), m_url(url) {}

TRelationsSource::~TRelationsSource()
{
    // m_reply is cleared before abort so that the finished handler, which abort may run at once,
    // sees a reply it does not own and neither retries nor touches the rules.
    if (m_reply) {
        QNetworkReply *r = m_reply;
        m_reply = nullptr;
        r->abort();
        delete r;
    }
}

QString TRelationsSource::cacheFile() const
{
    return m_folder + QStringLiteral("/anime-relations.txt");
}
QString TRelationsSource::stampFile() const
{
    return m_folder + QStringLiteral("/anime-relations.checked");
}

void TRelationsSource::LoadCache()
{
    QFile cache(cacheFile());
    // An oversized file is never read; a missing one has size 0 and fails to open, leaving the
    // rules as they were.
    if (cache.size() <= TAnimeRelations::kMaxBytes && cache.open(QIODevice::ReadOnly)) {
        const TAnimeRelations::Counts c = m_rules.Parse(cache.readAll());
        m_skipped = c.skipped;
        qCInfo(lcRelations) << "rules read:" << c.rules << "skipped lines:" << c.skipped;
    }
}

void TRelationsSource::Start()
{
    LoadCache();
    const QFileInfo stamp(stampFile());
    // The stamp is written only after a fetch that brought rules, so after failures this check
    // stays due across restarts.
    if (!stamp.exists() || stamp.lastModified().secsTo(QDateTime::currentDateTime()) >= kRefreshSecs)
        Fetch();
    // The program runs for days in the tray: once a day from here on.
    m_daily = std::make_unique<QTimer>();
    m_daily->setInterval(int(kRefreshSecs * 1000));
    QObject::connect(m_daily.get(), &QTimer::timeout, guard("relations refresh", [this] { Fetch(); }));
    m_daily->start();
}

void TRelationsSource::Fetch(std::function<void(bool)> done)
{
    // An empty URL or a request already in flight answers done(false) at once instead of starting
    // a second request.
    if (m_url.isEmpty() || m_reply) {
        if (done)
            done(false);
        return;
    }
    // This fetch takes the place of a pending retry.
    if (m_retry)
        m_retry->stop();
    if (!m_net)
        m_net = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(m_url);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    m_reply = m_net->get(request);
    QNetworkReply *reply = m_reply;
    // Aborting past kMaxBytes ends the reply with an error, so finished reads no body and
    // schedules a retry.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > TAnimeRelations::kMaxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     guard("relations reply", [this, reply, done] { finished(reply, done); }));
}

void TRelationsSource::NetworkBack()
{
    if (m_retry && m_retry->isActive())
        Fetch();
}

void TRelationsSource::retryLater()
{
    m_retryDelayMs = platform::GrowingDelayMs(++m_failures, retryBaseMs, retryMaxMs);
    if (!m_retry) {
        m_retry = std::make_unique<QTimer>();
        m_retry->setSingleShot(true);
        QObject::connect(m_retry.get(), &QTimer::timeout, guard("relations retry", [this] { Fetch(); }));
    }
    // QTimer takes an int, so the delay is capped at INT_MAX milliseconds.
    m_retry->start(int(std::min<qint64>(m_retryDelayMs, INT_MAX)));
    if (retryWaits)
        retryWaits();
}

void TRelationsSource::finished(QNetworkReply *reply, const std::function<void(bool)> &done)
{
    reply->deleteLater();
    // A reply other than the one in flight is only freed.
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    TAnimeRelations fresh;
    // Parsing into a separate object means a non-200 answer, an error or a body with no rules
    // leaves m_rules untouched.
    const TAnimeRelations::Counts c = status == 200 ? fresh.Parse(body) : TAnimeRelations::Counts{};
    bool taken = false;
    if (c.rules > 0) {
        m_rules = std::move(fresh);
        m_skipped = c.skipped;
        taken = platform::writeFileAtomic(cacheFile(), body);
        qCInfo(lcRelations) << "rules fetched:" << c.rules << "skipped lines:" << c.skipped;
        // Only a fetch that brought rules waits a day for the next one.
        platform::writeFileAtomic(stampFile(), QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8());
        m_failures = 0;
        m_retryDelayMs = 0;
    } else {
        retryLater();
        qCWarning(lcRelations).noquote() << "no rules fetched from" << m_url.toString() << "status" << status
                                         << reply->errorString() << "- tried again in" << m_retryDelayMs / 1000 << "s";
    }
    // done(true) needs both rules and a written cache file; the new rules are in use even when the
    // write failed.
    if (done)
        done(c.rules > 0 && taken);
}

} // namespace kestrel
