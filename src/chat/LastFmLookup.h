#pragma once
// The Last.fm page of a song, read from the first track the site's search
// lists. Asked without waiting; each lookup is bounded in time and size.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace kestrel {

// site + "/search?m=all&q=" + the track, blanks as "+" and the rest
// percent-encoded.
QUrl LastFmSearchUrl(const QString &site, const QString &track);
// The path of the first track a search page lists ("/music/A/_/B"); empty
// when there is none or it is no path on the site.
QString LastFmTrackPath(const QByteArray &page);

struct TLastFmAnswer {
    bool ok = false; // the site answered with a page
    QString url;     // the track's page; empty when the search found none
    QString error;   // why it failed
};

class TLastFmLookup {
public:
    using Done = std::function<void(const TLastFmAnswer &)>;

    explicit TLastFmLookup(QString site);
    ~TLastFmLookup();
    TLastFmLookup(const TLastFmLookup &) = delete;
    TLastFmLookup &operator=(const TLastFmLookup &) = delete;

    // Looks the track up; a lookup still running is dropped unanswered.
    void Find(const QString &track, Done done);
    bool busy() const { return !m_reply.isNull(); }
    QNetworkAccessManager &network() { return *m_nam; }
    QString site() const { return m_site; }

    int timeoutMs = 15000;
    qint64 maxPageBytes = 4 * 1024 * 1024;

private:
    void drop();

    QString m_site;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    QPointer<QNetworkReply> m_reply;
};

} // namespace kestrel
