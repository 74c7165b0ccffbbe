#pragma once
// The now-playing plugin: turns the recognition events into the state of the
// now-playing panel and keeps that panel's record for the other plugins. It
// also fills the most-watched list and the friends list.
#include "core/PluginEngine.h"
#include "details/AnimeDataObject.h"
#include "nowplaying/PlayStats.h"
#include "service/NowPlayingRecords.h"

#include <QTimer>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace kestrel {

class TPlgNowPlaying;
class TSettings;

// What the plugin asks of the program around it; unset members do nothing.
struct TNowPlayingHost {
    std::function<void()> busyOn;
    std::function<void()> busyOff;
    std::function<void(const QString &)> statusLine;
    // The panel's own needs (busy, shutdown, pictures, endpoints).
    TAnimeDataHost panel;
    // Makes the view of the main window's lists; unset: the plugin keeps
    // their records alone.
    std::function<std::unique_ptr<IPlayStatsView>(TPlgNowPlaying &)> makeStatsView;
    // Statistics and friends requests: timeout and answer cap.
    int requestTimeoutMs = 30000;
    qint64 maxAnswerBytes = 2 * 1024 * 1024;
};

// What recognition compares new media with: the lower-cased title and the
// episode that recognition reported for the media playing now; empty when
// none (or when the plugin is not loaded).
QString NowPlayingKey(const TPluginEngine &engine);

class TPlgNowPlaying : public TPlugin, public TNowPlayingRecords {
public:
    static constexpr int FriendsCoolDown = 60;

    TPlgNowPlaying(TPluginEngine &engine, TSettings &settings, TNowPlayingHost host);
    ~TPlgNowPlaying() override;

    void Create() override;
    void Destroy() override;
    void PluginSignal(int ev, Plugins plug) override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    void ADataObjectUpdated();
    void ListMostWatchedXML(int animes);
    void ListFriendsNowPlaying();
    // The "Check" button: empties the friends list first; needs the anime list.
    void CheckFriends();
    // A double-click on a most-watched row: the anime's page on the service.
    void OpenAnime(const QString &id);
    const RPlayStats &playStats() const { return m_stats; }

    TAnimeDataObject *NowPlayWindow() const { return m_panel.get(); }
    // The key of the media reported by the last new-media event (5025).
    QString NowMediaKey;
    QString FlCache;
    int FlCacheID = 0;
    // The "Check" button's cool-down counter and timer.
    int friendsCounter() const { return m_friendsCounter; }
    bool friendsTimerActive() const { return FriendsTimer.isActive(); }
    void FriendsTimerTick();
    // True while a statistics or friends request is under way.
    bool requestPending() const { return m_pending > 0; }

private:
    void resetToNoMedia();
    void keepLastPlaySet();
    bool mediaShown() const { return MediaShown(); }
    bool folderExists(int id) const;
    void sendNetError(const char *label, const QString &st1, const QString &st2);
    void busyOn();
    void busyOff();
    void mostWatchedArrived(QNetworkReply *reply);
    void friendsPageArrived(QNetworkReply *reply);
    void queryNextFriend(int row);
    void friendsDone();
    void showMostWatched();
    void showFriends();
    void showFriendsCheck();
    QNetworkReply *get(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &userAgent);

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TNowPlayingHost m_host;
    std::unique_ptr<QNetworkAccessManager> XMLSocket;
    std::unique_ptr<QNetworkAccessManager> FriendsSocket;
    std::unique_ptr<QNetworkAccessManager> m_friendQueries;
    std::unique_ptr<TAnimeDataObject> m_panel;
    RPlayStats m_stats;
    std::unique_ptr<IPlayStatsView> m_statsView;
    QTimer FriendsTimer;
    int m_friendsCounter = FriendsCoolDown;
    int m_pending = 0;
    bool m_active = false;
    bool m_newMediaPending = false; // NowPlaySet is the record of a 5025
};

} // namespace kestrel
