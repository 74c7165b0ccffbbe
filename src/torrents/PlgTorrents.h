#pragma once
// The torrents plugin: on its timer or on demand, reads the enabled feeds,
// shows what is new for the user's list, remembers what was handled, and
// hands releases to the torrent client.
#include "core/PluginEngine.h"
#include "platform/Taskbar.h"
#include "torrents/TorrentFeed.h"
#include "torrents/TorrentLog.h"
#include "torrents/TorrentSelection.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kestrel {

class TSettings;
class TPlgAnimeList;
class TPlgRecognition;

// What the plugin asks of the program around it; unset members do nothing.
class TPlgTorrents;

struct TTorrentsHost {
    std::function<bool()> loggedIn;
    std::function<bool()> shuttingDown;
    std::function<void()> busyOn;
    std::function<void()> busyOff;
    std::function<void(const QString &)> statusLine;
    std::function<void()> saveSettings;
    std::function<void(const QUrl &)> openUrl;
    // Starts a program with its arguments, never through a shell; default:
    // QProcess::startDetached.
    std::function<bool(const QString &program, const QStringList &args, const QString &workDir)> startProgram;
    // The text of the last notice shown, for 18036.
    std::function<QString()> lastNotice;
    std::function<void()> bringForward;
    std::function<void(const QString &)> showMessage;
    // The plugin's window comes and goes with it.
    std::function<void(TPlgTorrents &)> created;
    std::function<void()> destroyed;
    // The settings window's per-anime filter rows: fill them again from the
    // list (true) or empty them (false).
    std::function<void(bool fill)> filterList;
    QString serviceUrl = QStringLiteral("https://myanimelist.net");
    QString referrer; // the maker's site
    TorrentHosts hosts;
    QString userFolder; // the log and the downloaded torrents live here
};

class TPlgTorrents : public QObject, public TPlugin {
    Q_OBJECT
public:
    static constexpr int kBetweenFetchesMs = 25;
    static constexpr qint64 kMaxTorrentBytes = 10 * 1024 * 1024;
    static constexpr int kKeepTorrentFilesDays = 30;
    static inline const QString kNewTorrentsText = QStringLiteral("There are new torrents available");

    TPlgTorrents(TPluginEngine &engine, TSettings &settings, TTorrentsHost host);
    ~TPlgTorrents() override;

    void Create() override;
    void Destroy() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;
    void PluginSignal(int ev, Plugins plug) override;

    // Starts a check unless one runs; the answers come in later.
    void DoCheck();
    bool checking() const { return m_checking; }
    // Hands the row's release to the client; the row counts as handled (and
    // goes to the log) once the client started, else a notice says why.
    void DownloadTorrent(int row);
    void DiscardTorrent(int row);
    void VisitAnimeInfo(int row);
    void DownloadAll();
    void DiscardAll();
    void ClearLog();
    bool AddTorrentDiscardItem(const QString &text);
    // Stores, replaces or (all fields empty) removes the filter of an anime on
    // the list, and says so (11028). False for an anime not on the list, or
    // when there was nothing to remove.
    bool SetAnimeSubs(int id, const QString &groups, const QString &extra, const QString &excluded);

    const QList<TorrentRow> &rows() const { return m_rows; }
    const QList<TorrentLogRow> &log() const { return m_log; }
    int unhandled() const;
    QString Caption() const;
    // One second of the countdown; the timer's tick. At zero a check starts.
    void Tick();
    // The list entry of a feed item (its episode the watched limit), -1 or -2
    // as the title matchers answer.
    static int MatchItem(TPlgRecognition &matcher, const TTRSS &t);
    // The countdown to the next check, in seconds; 0 while the timer is off.
    int secondsLeft() const { return m_timerOn ? m_left : 0; }
    int interval() const;
    bool timerOn() const { return m_timerOn; }
    QString logFile() const;
    QString torrentFolder() const;
    // Fetches still running.
    int fetching() const { return int(m_fetches.size()); }
    // The progress of a check on the program's taskbar button: the feeds
    // read of all, then nothing, or an error after a failed feed or fetch.
    const platform::Taskbar &taskbar() const { return m_taskbar; }

signals:
    void rowsChanged();
    void logChanged();
    void countdownChanged();
    void checkFinished();

private:
    TPlgAnimeList *list() const;
    int match(const TTRSS &t);
    void setUpTimer();
    void fetchFeed();
    void feedAnswered(QNetworkReply *reply);
    void finishCheck();
    void markHandled(int row);
    void handOver(const TTRSS &item, const QString &folder);
    void handedOver(const TTRSS &item);
    void fetchFinished(QNetworkReply *reply, const TTRSS &item, const QString &folder);
    bool launch(const TTRSS &item, const QString &target, bool magnet, const QString &folder);
    void saveLog();
    void status(const QString &text);
    void showProgress();
    void downloadFailed(const QString &url, const QString &error, const char *label);

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TTorrentsHost m_host;
    std::unique_ptr<TPlgRecognition> m_matcher;
    std::unique_ptr<QNetworkAccessManager> m_net;
    std::unique_ptr<QTimer> m_timer;
    bool m_timerOn = false;
    int m_left = 0;

    bool m_checking = false;
    QList<TorrentPack> m_feeds;
    int m_feed = 0;
    QList<TTRSS> m_items;
    QStringList m_seen;
    QPointer<QNetworkReply> m_feedReply;
    QList<QPointer<QNetworkReply>> m_fetches;
    QSet<QString> m_handingOver; // handled lines of the fetches under way

    QList<TorrentRow> m_rows;
    QList<TorrentLogRow> m_log;

    platform::Taskbar m_taskbar;
    bool m_failed = false; // since the last check began
};

} // namespace kestrel
