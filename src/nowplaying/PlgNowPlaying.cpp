/*
 * Turns recognition and list events into the state of the now-playing panel and copies the panel's
 * record into NowPlaySet and the live fields for the other plugins, keeping the record left behind
 * as LastPlaySet. Create builds the panel and the network managers and sets m_active; events and
 * signals are ignored until then, and Destroy drops everything again, also from the destructor.
 * The panel reports changes through onUpdated into ADataObjectUpdated. Separately, the
 * most-watched and friends lists are fetched with size-capped requests, kept in m_stats and pushed
 * to the optional view; friends are asked one after another, then the Check button cools down on a
 * one-second timer.
 */
#include "nowplaying/PlgNowPlaying.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "lists/PlgAnimeList.h"
#include "service/HttpClient.h"
#include "service/Proxy.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace kestrel {

QString NowPlayingKey(const TPluginEngine &engine)
{
    // Without a registered now-playing plugin the key is empty.
    const auto *np = engine.pluginAs<TPlgNowPlaying>(PlugNowPlaying);
    return np ? np->NowMediaKey : QString();
}

TPlgNowPlaying::TPlgNowPlaying(TPluginEngine &engine, TSettings &settings, TNowPlayingHost host)
    : m_engine(engine), m_settings(settings), m_host(std::move(host))
{
    // One tick per second; FriendsTimerTick counts FriendsCoolDown ticks before the Check button
    // comes back.
    FriendsTimer.setInterval(1000);
    QObject::connect(&FriendsTimer, &QTimer::timeout, guard("PlgNowPlaying timeout", [this] { FriendsTimerTick(); }));
}

TPlgNowPlaying::~TPlgNowPlaying()
{
    // Destroy returns early when inactive, so only a plugin still created is torn down here.
    if (m_active)
        Destroy();
}

void TPlgNowPlaying::Create()
{
    XMLSocket = std::make_unique<QNetworkAccessManager>();
    FriendsSocket = std::make_unique<QNetworkAccessManager>();
    ApplyProxySettings(*XMLSocket, m_settings);
    ApplyProxySettings(*FriendsSocket, m_settings);

    m_panel = std::make_unique<TAnimeDataObject>(0, true, m_engine, m_settings, m_host.panel);
    // The callback is in place before the first manual ADataObjectUpdated, which makes NowPlaySet
    // start as the new panel's record.
    m_panel->onUpdated = [this] { ADataObjectUpdated(); };
    ADataObjectUpdated();
    m_panel->SetModeNoMedia();
    NowPlaySet.PlayingFolder.clear();

    if (m_host.makeStatsView)
        m_statsView = m_host.makeStatsView(*this);
    // m_active gates PluginEvent, PluginSignal, Destroy and the destructor.
    m_active = true;
}

void TPlgNowPlaying::Destroy()
{
    if (!m_active)
        return;
    m_active = false;
    m_statsView.reset();
    FriendsTimer.stop();
    // The host's busyOff is called once if any request was pending, not once per pending request.
    const bool wasBusy = m_pending > 0;
    m_pending = 0;
    // The finished handlers use these managers as their Qt context, so dropping them disconnects
    // answers that arrive later.
    m_friendQueries.reset();
    XMLSocket.reset();
    FriendsSocket.reset();
    if (wasBusy && m_host.busyOff)
        m_host.busyOff();
    if (m_panel) {
        // Cleared first so nothing from the panel reaches ADataObjectUpdated while it goes away.
        m_panel->onUpdated = nullptr;
        m_panel.reset();
    }
}

void TPlgNowPlaying::ADataObjectUpdated()
{
    // Nothing is copied during shutdown or without a panel.
    if ((m_host.panel.shuttingDown && m_host.panel.shuttingDown()) || !m_panel)
        return;
    // The update engine sets and clears the flag in NowPlaySet itself; while
    // the panel shows the same media, that word stands.
    AnimeEpSet &shown = m_panel->ThisPlaySet;
    if (shown.MyAnimeDB == NowPlaySet.MyAnimeDB && shown.Ep == NowPlaySet.Ep && shown.Name == NowPlaySet.Name
        && shown.PlayingFile == NowPlaySet.PlayingFile)
        shown.ScheduledUpdate = NowPlaySet.ScheduledUpdate;
    // For different media the panel's own ScheduledUpdate is taken as it is.
    NowPlaySet = shown;
    NowPlayLiveInfo = m_panel->LiveInfo;
    NowLivePlayStat = m_panel->LivePlayStat;
}

// ---- media events

void TPlgNowPlaying::resetToNoMedia()
{
    if (!m_panel)
        return;
    // The record being left becomes LastPlaySet unless it only named a pending new media.
    keepLastPlaySet();
    NowMediaKey.clear();
    m_panel->SetNowPlaySet(0, {}, {}, false, false, 0);
    m_panel->SetModeNoMedia();
    m_panel->HideWindow();
}

// The record between a new media and its outcome only names the same media
// again: the one before it stays the last played.
void TPlgNowPlaying::keepLastPlaySet()
{
    // m_newMediaPending is set by NewMedia and cleared by MatchFound or here: new media followed
    // by no media keeps the record from before the new media as last played.
    if (!m_newMediaPending)
        LastPlaySet = NowPlaySet;
    m_newMediaPending = false;
}

bool TPlgNowPlaying::folderExists(int id) const
{
    // False when the anime list plugin is off, the folder is unknown or the path is not a
    // directory.
    const auto *list = m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
    if (!list)
        return false;
    const QString folder = list->AnimeInfobyID_AnimeFolder(id);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

void TPlgNowPlaying::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                 const QString &st3)
{
    // Events count only while created, with a panel, and while the engine reports this plugin
    // active.
    if (!m_active || !m_panel || !m_engine.PluginActive(PlugNowPlaying))
        return;
    TAnimeDataObject &p = *m_panel;

    if (ev == ev::FolderFound) {
        FlCache = st1;
        FlCacheID = v1;
    }
    if (ev == ev::LoggingOff)
        resetToNoMedia();
    if (ev == ev::LoggedOff) {
        resetToNoMedia();
        // After logging off the panel is cleared and the engine is asked to look for media again.
        m_engine.SendSimpleEvent(ev::ForceMediaCheck, "Plug NowPlay NoMedia");
    }
    // A reparsed list that no longer holds the shown anime clears the panel and forces a fresh
    // media check.
    if (ev == ev::AnimeListParsed && mediaShown()) {
        const auto *list =
            m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
        if (!list || list->GetIndexByAnimeID(NowPlaySet.MyAnimeDB) == -1) {
            resetToNoMedia();
            m_engine.SendSimpleEvent(ev::ForceMediaCheck, "Plug NowPlay Force Media Check");
        }
    }
    if (ev == ev::ProxySettingsChanged) {
        // The managers exist here because m_active is only true between Create and Destroy.
        ApplyProxySettings(*XMLSocket, m_settings);
        ApplyProxySettings(*FriendsSocket, m_settings);
    }
    if (ev == ev::UpdateScheduled) {
        p.ThisPlaySet.ScheduledUpdate = true;
        NowPlaySet.ScheduledUpdate = true;
    }
    if (ev == ev::NewMedia) {
        p.ClearNPEData();
        p.LiveInfo = {};
        NowPlayLiveInfo = {};
        p.SetTitle(EpisodeTitle(st2, st1, v3 == 1));
        // keepLastPlaySet runs before m_newMediaPending is set, so the previous record is the one
        // saved.
        keepLastPlaySet();
        // The episode text goes through toInt: title "Foo" with episode "07" gives the key "foo7",
        // and a non-numeric episode gives "foo0".
        NowMediaKey = st1.toLower() + QString::number(st2.toInt());
        p.SetNowPlaySet(0, st1, st3, v3 == 1, false, st2.toInt());
        m_newMediaPending = true;
        p.StopTimer();
    }
    if (ev == ev::NoMedia)
        resetToNoMedia();
    if (ev == ev::MediaNotRecognized) {
        keepLastPlaySet();
        NowMediaKey.clear();
        p.SetNowPlaySet(0, {}, st1, v3 == 1, false, 0);
        p.SetModeMediaNotRecognized();
        p.HideWindow();
    }
    if (ev == ev::MediaNotInList) {
        keepLastPlaySet();
        p.SetNowPlaySet(0, st1, st3, v3 == 1, false, v1);
        p.SetModeMediaNotFound();
        p.HideWindow();
    }
    if (ev == ev::MatchFound) {
        if (m_settings.PlgOpt_NowPlaying_PopWindow)
            p.ShowWindow();
        p.SetNowPlaySet(v2, st1, st3, v3 == 1, true, v1);
        m_newMediaPending = false;
        const auto *list =
            m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
        const int watched = list ? list->AnimeInfobyID_my_watched_episodes(v2) : 0;
        // Compares with NowPlaySet.Ep: with 3 episodes watched, episode 5 warns while 4 does not;
        // without the anime list watched counts as 0, so anything above episode 1 warns.
        if (watched + 1 < NowPlaySet.Ep)
            m_engine.SendEvent(ev::TrayNotify, 0, 0, 3500, QStringLiteral("WARNING"),
                               QStringLiteral("Episode out of range, higher than your last one."),
                               QStringLiteral("btWarning"), "Plug NowPlay Tray range");
        p.LiveStep = -1;
        p.ProcessLivePlay();
        if (m_settings.PlgOpt_NowPlaying_DisableExtendedInfo)
            p.SetModeMediaBasic();
        else
            p.SetModeMediaFull();
        p.StartTimer();
    }
    if (ev == ev::EpisodeUpdated || ev == ev::ScoreUpdated || ev == ev::StatusUpdated) {
        // Updates for the last played anime are written into LastPlaySet directly; for the shown
        // anime the panel refreshes, and id 0 never counts as shown.
        if (LastPlaySet.MyAnimeDB == v1) {
            if (ev == ev::EpisodeUpdated)
                LastPlaySet.Ep = v2;
            else if (ev == ev::ScoreUpdated)
                LastPlaySet.Score = v2;
            else
                LastPlaySet.Status = v2;
        }
        if (NowPlaySet.MyAnimeDB == v1 && v1 != 0)
            p.DataUpdated();
    }
    if (ev == ev::FolderUpdated && NowPlaySet.MyAnimeDB == v1)
        p.UpdateDisplay([&](RAnimeDataDisplay &d) { d.folderEnabled = folderExists(v1); });
    if (ev == ev::AnimeRemoved && NowPlaySet.MyAnimeDB == v1)
        m_engine.SendSimpleEvent(ev::ForceMediaCheck, "nowplay anime deleted");
    Q_UNUSED(st2);
}

void TPlgNowPlaying::PluginSignal(int ev, Plugins plug)
{
    if (!m_active || !m_panel)
        return;
    // Losing recognition or the anime list clears the panel even when no media is shown; the cases
    // below only touch shown media.
    if (ev == ev::PluginUnloaded && (plug == PlugRecognition || plug == PlugAnimeList))
        resetToNoMedia();
    if (!mediaShown())
        return;
    const bool loaded = ev == ev::PluginLoaded;
    switch (plug) {
    // Any load or unload of the anime list clears the panel.
    case PlugAnimeList: resetToNoMedia(); break;
    case PlugMALUpdates: m_panel->UpdateDisplay([&](RAnimeDataDisplay &d) { d.scoreEnabled = loaded; }); break;
    case PlugPlayNext:
        m_panel->UpdateDisplay([&](RAnimeDataDisplay &d) {
            d.playNextEnabled = loaded;
            // The folder button needs both PlayNext loaded and an existing folder.
            d.folderEnabled = loaded && folderExists(NowPlaySet.MyAnimeDB);
        });
        break;
    case PlugIRCVideo: m_panel->UpdateDisplay([&](RAnimeDataDisplay &d) { d.ircEnabled = loaded; }); break;
    default: break;
    }
}

// ---- network lists

void TPlgNowPlaying::busyOn()
{
    // m_pending counts requests under way; each busyOn here is paired with one busyOff when its
    // answer is handled.
    ++m_pending;
    if (m_host.busyOn)
        m_host.busyOn();
}

void TPlgNowPlaying::busyOff()
{
    // The count never drops below zero.
    if (m_pending > 0)
        --m_pending;
    if (m_host.busyOff)
        m_host.busyOff();
}

void TPlgNowPlaying::sendNetError(const char *label, const QString &st1, const QString &st2)
{
    m_engine.SendEvent(ev::NetworkError, 0, 0, 0, st1, st2, {}, label);
}

QNetworkReply *TPlgNowPlaying::get(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &userAgent)
{
    // Each request carries the host's timeout and the maker's Referer; the user agent is set only
    // when one is given.
    QNetworkRequest req = NetworkRequest(url, m_host.requestTimeoutMs);
    req.setRawHeader("Referer", m_host.panel.endpoints.makerUrl.toUtf8());
    if (!userAgent.isEmpty())
        req.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    QNetworkReply *reply = nam.get(req);
    // The buffer lives on the heap and is deleted when the reply is destroyed; its address is
    // stored as an integer property so replyBody can reach it later. When AppendCapped reports
    // failure, the reply is marked tooLarge and aborted.
    auto *body = new QByteArray;
    const qint64 cap = m_host.maxAnswerBytes;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, guard("PlgNowPlaying readyRead", [reply, body, cap] {
                         if (!AppendCapped(*body, *reply, cap)) {
                             reply->setProperty("tooLarge", true);
                             reply->abort();
                         }
                     }));
    QObject::connect(reply, &QObject::destroyed, guard("PlgNowPlaying destroyed", [body] { delete body; }));
    reply->setProperty("body", QVariant::fromValue(reinterpret_cast<quintptr>(body)));
    reply->setProperty("cap", cap);
    return reply;
}

namespace {

QByteArray replyBody(QNetworkReply *reply)
{
    // Reads whatever is still unread into the same buffer under the same cap; a reply without a
    // buffer gives an empty array.
    auto *body = reinterpret_cast<QByteArray *>(reply->property("body").value<quintptr>());
    if (body && reply->isOpen() && !reply->property("tooLarge").toBool()
        && !AppendCapped(*body, *reply, reply->property("cap").toLongLong()))
        reply->setProperty("tooLarge", true);
    return body ? *body : QByteArray();
}

int replyStatus(QNetworkReply *reply)
{
    // An answer over the cap counts as status 0, like a failed connection, so callers report it
    // with replyError's text.
    if (reply->property("tooLarge").toBool())
        return 0;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString replyError(QNetworkReply *reply)
{
    return reply->property("tooLarge").toBool() ? QStringLiteral("The answer is too large") : reply->errorString();
}

} // namespace

void TPlgNowPlaying::showMostWatched()
{
    if (m_statsView)
        m_statsView->showMostWatched(m_stats);
}

void TPlgNowPlaying::showFriends()
{
    if (m_statsView)
        m_statsView->showFriends(m_stats);
}

void TPlgNowPlaying::showFriendsCheck()
{
    if (m_statsView)
        m_statsView->showFriendsCheck(m_stats);
}

void TPlgNowPlaying::OpenAnime(const QString &id)
{
    if (m_host.panel.shell)
        m_host.panel.shell->openUrl(m_host.panel.endpoints.service(QStringLiteral("/anime/") + id));
}

void TPlgNowPlaying::ListMostWatchedXML(int animes)
{
    if (!XMLSocket)
        return;
    // Without a maker endpoint the list is emptied and the text says why; no request is made and
    // busy is not touched.
    if (!m_host.panel.endpoints.makerConfigured()) {
        m_stats.mostWatched.clear();
        m_stats.statsText = TEndpoints::makerNotConfigured(QStringLiteral("Most watched"));
        showMostWatched();
        return;
    }
    // The loading state is shown before asking; busyOn is matched by busyOff in mostWatchedArrived
    // on both paths.
    m_stats.mostWatchedLoading = true;
    m_stats.mostWatched.clear();
    showMostWatched();
    busyOn();
    QUrl url = m_host.panel.endpoints.maker(QStringLiteral("/apps/stats.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("mostwatchedxml"), QString::number(animes));
    url.setQuery(q);
    QNetworkReply *reply = get(*XMLSocket, url, {});
    QObject::connect(reply, &QNetworkReply::finished, XMLSocket.get(), guard("PlgNowPlaying finished", [this, reply] {
                         // deleteLater lets the handler still read the reply; with XMLSocket as
                         // context the handler cannot run after Destroy.
                         reply->deleteLater();
                         mostWatchedArrived(reply);
                     }));
}

void TPlgNowPlaying::mostWatchedArrived(QNetworkReply *reply)
{
    const QByteArray body = replyBody(reply);
    const int status = replyStatus(reply);
    // Status 0 reports the reply's own error text, any other status a generic one; either way
    // loading ends, the rows stay empty, statsText keeps its earlier value and the status line is
    // cleared.
    if (status != 200) {
        if (status == 0)
            sendNetError("Plug NowPlay Net Error Most Watched", replyError(reply),
                         QStringLiteral("Error gathering LivePlay Info."));
        else
            sendNetError("Plug NowPlay Net Error Xml State LP", QStringLiteral("Network Error"),
                         QStringLiteral("Error gathering LivePlay Info."));
        busyOff();
        m_stats.mostWatchedLoading = false;
        showMostWatched();
        if (m_host.statusLine)
            m_host.statusLine(QString());
        return;
    }
    const MostWatchedStats stats = ParseMostWatched(body);
    m_stats.mostWatched = stats.rows;
    // Totals "1200" and "85" give "Stats: 1200 episodes watched | Anime Series: 85".
    m_stats.statsText = QStringLiteral("Stats: ") + stats.totalWatched
        + QStringLiteral(" episodes watched | Anime Series: ") + stats.totalAnime;
    busyOff();
    m_stats.mostWatchedLoading = false;
    showMostWatched();
}

void TPlgNowPlaying::CheckFriends()
{
    // The list is emptied and shown before the plugin check; without the anime list only the note
    // changes and no request is made.
    m_stats.friends.clear();
    const bool listLoaded = m_engine.PluginActive(PlugAnimeList);
    if (!listLoaded)
        m_stats.friendsNote = QStringLiteral("AnimeList plugin must be enabled");
    showFriends();
    if (listLoaded)
        ListFriendsNowPlaying();
}

void TPlgNowPlaying::ListFriendsNowPlaying()
{
    if (!FriendsSocket)
        return;
    // What friends watch comes from the maker's service.
    if (!m_host.panel.endpoints.makerConfigured()) {
        m_stats.friendsNote = TEndpoints::makerNotConfigured(QStringLiteral("Friends"));
        showFriends();
        return;
    }
    busyOn();
    // The Check button is disabled from here on; only FriendsTimerTick enables it again, after the
    // cool-down started by friendsDone or the error path.
    m_stats.checkEnabled = false;
    showFriendsCheck();
    m_stats.friendsNote = QStringLiteral("Loading friends list..");
    showFriends();
    QNetworkReply *reply =
        get(*FriendsSocket, m_host.panel.endpoints.service(QStringLiteral("/myfriends.php?o=5")), ClientKey);
    QObject::connect(reply, &QNetworkReply::finished, FriendsSocket.get(),
                     guard("PlgNowPlaying finished", [this, reply] {
                         reply->deleteLater();
                         friendsPageArrived(reply);
                     }));
}

void TPlgNowPlaying::friendsPageArrived(QNetworkReply *reply)
{
    const QByteArray body = replyBody(reply);
    const int status = replyStatus(reply);
    if (status != 200) {
        // Only a failed connection or an over-cap answer sets the note to "Error"; every failure
        // still starts the cool-down and releases busy.
        if (status == 0) {
            sendNetError("Plug NowPlay Net Error Friends", replyError(reply),
                         QStringLiteral("Error gathering Friends Info."));
            m_stats.friendsNote = QStringLiteral("Error");
            showFriends();
            if (m_host.statusLine)
                m_host.statusLine(QString());
        } else {
            sendNetError("Plug NowPlay Friends State", QStringLiteral("Network Error"),
                         QStringLiteral("Error gathering Friends Info."));
        }
        FriendsTimer.start();
        busyOff();
        return;
    }
    for (const QString &name : ParseFriendNames(QString::fromUtf8(body))) {
        FriendRow row;
        row.name = name;
        m_stats.friends.append(row);
    }
    // With no names found the check ends at once, still with the cool-down.
    if (m_stats.friends.isEmpty()) {
        m_stats.friendsNote = QStringLiteral("No friends! :( Edit your \"Top Friends\" in MAL");
        showFriends();
        friendsDone();
        return;
    }
    m_stats.friendsNote = QStringLiteral("Loading data..");
    showFriends();
    // A fresh manager per check lets Destroy or queryNextFriend drop every pending friend query by
    // resetting it.
    m_friendQueries = std::make_unique<QNetworkAccessManager>();
    ApplyProxySettings(*m_friendQueries, m_settings);
    queryNextFriend(0);
}

// One friend at a time, each answer before the next question; the window
// stays responsive meanwhile.
void TPlgNowPlaying::queryNextFriend(int row)
{
    // The run ends when every row was asked or the manager is gone; the note resets and the
    // cool-down starts.
    if (!m_friendQueries || row >= m_stats.friends.size()) {
        m_friendQueries.reset();
        m_stats.friendsNote = QStringLiteral("-");
        showFriends();
        friendsDone();
        return;
    }
    QUrl url = m_host.panel.endpoints.maker(QStringLiteral("/apps/stats.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("userwatching"), m_stats.friends[row].name);
    url.setQuery(q);
    QNetworkReply *reply = get(*m_friendQueries, url, {});
    QObject::connect(reply, &QNetworkReply::finished, m_friendQueries.get(),
                     guard("PlgNowPlaying finished", [this, reply, row] {
                         reply->deleteLater();
                         const QString text = QString::fromUtf8(replyBody(reply)).trimmed();
                         const int status = replyStatus(reply);
                         // The row check skips answers for rows that no longer exist; every
                         // answer, failed or not, moves on to the next row, so one bad friend does
                         // not stop the rest.
                         if (row < m_stats.friends.size()) {
                             ReadFriendWatching(m_stats.friends[row], status, text, [this](int id) {
                                 const auto *list = m_engine.PluginActive(PlugAnimeList)
                                     ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList)
                                     : nullptr;
                                 return list && list->GetIndexByAnimeID(id) != -1;
                             });
                             showFriends();
                         }
                         queryNextFriend(row + 1);
                     }));
}

void TPlgNowPlaying::friendsDone()
{
    FriendsTimer.start();
    busyOff();
}

void TPlgNowPlaying::FriendsTimerTick()
{
    // From 60 the first tick shows 59; the sixtieth tick reaches 0, resets the counter to 60 and
    // enables Check, so the wait is about a minute.
    --m_friendsCounter;
    if (m_friendsCounter > 0) {
        m_stats.checkText = QString::number(m_friendsCounter);
        showFriendsCheck();
        return;
    }
    FriendsTimer.stop();
    m_friendsCounter = FriendsCoolDown;
    m_stats.checkText = QStringLiteral("Check");
    m_stats.checkEnabled = true;
    showFriendsCheck();
}

} // namespace kestrel
