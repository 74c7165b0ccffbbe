#pragma once
// The rule file of continuous numbering, kept in the data folder and fetched
// again at most once a day, in the background. A failed or odd download
// leaves the cached rules in place.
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
    bool fetching() const { return m_reply != nullptr; }

    std::optional<std::pair<int, int>> Map(int id, int ep) const { return m_rules.Map(id, ep); }
    const TAnimeRelations &rules() const { return m_rules; }
    QString cacheFile() const;
    // The lines skipped in the rules last read.
    int skippedLines() const { return m_skipped; }

private:
    QString stampFile() const;
    void finished(QNetworkReply *reply, const std::function<void(bool)> &done);

    QString m_folder;
    QUrl m_url;
    TAnimeRelations m_rules;
    int m_skipped = 0;
    std::unique_ptr<QNetworkAccessManager> m_net;
    std::unique_ptr<QTimer> m_daily;
    QNetworkReply *m_reply = nullptr;
};

} // namespace kestrel
