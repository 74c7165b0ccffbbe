#pragma once
// The rule file of continuous numbering, kept in the data folder and fetched
// again once a day, in the background. A failed or odd download leaves the
// cached rules in place and is tried again after a growing wait.
#include "lists/AnimeRelations.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kestrel {

class TRelationsSource {
public:
    static constexpr qint64 kRefreshSecs = 24 * 3600;
    static constexpr int kTimeoutMs = 30000;

    // folder: where "anime-relations.txt" is kept; url: empty fetches nothing.
    TRelationsSource(const QString &folder, const QUrl &url);
    ~TRelationsSource();

    // Reads the cached file, then fetches when the last try is a day old,
    // and once a day while the program runs.
    void Start();
    // Reads the cached file only.
    void LoadCache();
    // Fetches now; done(true) when new rules were taken.
    void Fetch(std::function<void(bool)> done = {});
    // The network is back: a fetch that waits to be tried again goes now.
    void NetworkBack();
    // Called each time a failed fetch starts waiting to be tried again.
    std::function<void()> retryWaits;
    bool fetching() const { return m_reply != nullptr; }

    std::optional<std::pair<int, int>> Map(int id, int ep) const { return m_rules.Map(id, ep); }
    const TAnimeRelations &rules() const { return m_rules; }
    QString cacheFile() const;
    // Written when a fetch brought rules: the next one is due a day later.
    QString stampFile() const;
    // A failed fetch is tried again after retryBaseMs, then after twice as
    // long each time, up to retryMaxMs.
    qint64 retryBaseMs = 5 * 60 * 1000;
    qint64 retryMaxMs = 4 * 3600 * 1000;
    // The wait before the next try after a failure; 0 when none failed.
    qint64 retryDelayMs() const { return m_retryDelayMs; }
    // The lines skipped in the rules last read.
    int skippedLines() const { return m_skipped; }

private:
    void finished(QNetworkReply *reply, const std::function<void(bool)> &done);
    void retryLater();

    QString m_folder;
    QUrl m_url;
    TAnimeRelations m_rules;
    int m_skipped = 0;
    std::unique_ptr<QNetworkAccessManager> m_net;
    std::unique_ptr<QTimer> m_daily;
    std::unique_ptr<QTimer> m_retry;
    int m_failures = 0;
    qint64 m_retryDelayMs = 0;
    QNetworkReply *m_reply = nullptr;
};

} // namespace kestrel
