#include "nowplaying/PlgNowPlaying.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "details/PlayStatsView.h"
#include "lists/AnimeListText.h"
#include "lists/PlgAnimeList.h"
#include "service/HttpClient.h"
#include "service/Proxy.h"

#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace kestrel {

namespace {

const QString kFriendMarker = QStringLiteral("<td valign=\"top\" class=\"borderClass\"><strong><a");

} // namespace

MostWatchedStats ParseMostWatched(const QByteArray &body)
{
    MostWatchedStats out;
    QXmlStreamReader xml(body);
    MostWatchedRow row;
    QString url, name;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto n = xml.name();
            if (n == QLatin1String("row")) {
                row = {};
                url.clear();
                name.clear();
            } else if (n == QLatin1String("totalwatched")) {
                out.totalWatched = xml.readElementText();
            } else if (n == QLatin1String("totalanime")) {
                out.totalAnime = xml.readElementText();
            } else if (n == QLatin1String("url")) {
                url = xml.readElementText();
            } else if (n == QLatin1String("name")) {
                name = xml.readElementText();
            } else if (n == QLatin1String("watched")) {
                row.watched = xml.readElementText();
            } else if (n == QLatin1String("now")) {
                row.now = xml.readElementText();
            } else if (n == QLatin1String("chat")) {
                row.chat = xml.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("row")) {
            const qsizetype eq = url.indexOf(QLatin1Char('='));
            row.id = eq < 0 ? url : url.mid(eq + 1);
            row.anime = QStringLiteral("#%1 %2").arg(out.rows.size() + 1).arg(name);
            out.rows.append(row);
        }
    }
    return out;
}

QString NowPlayingKey(const TPluginEngine &engine)
{
    const auto *np = engine.pluginAs<TPlgNowPlaying>(PlugNowPlaying);
    return np ? np->NowMediaKey : QString();
}

TPlgNowPlaying::TPlgNowPlaying(TPluginEngine &engine, TSettings &settings, TNowPlayingHost host)
    : m_engine(engine), m_settings(settings), m_host(std::move(host))
{
    FriendsTimer.setInterval(1000);
    QObject::connect(&FriendsTimer, &QTimer::timeout, [this] { FriendsTimerTick(); });
}

TPlgNowPlaying::~TPlgNowPlaying()
{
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
    m_panel->onUpdated = [this] { ADataObjectUpdated(); };
    ADataObjectUpdated();
    m_panel->SetModeNoMedia();
    NowPlaySet.PlayingFolder.clear();

    if (TPlayStatsView *v = view()) {
        v->onMostWatched = [this](int n) { ListMostWatchedXML(n); };
        v->onFriendsCheck = [this] { CheckFriends(); };
        v->onOpenAnime = [this](const QString &id) {
            if (m_host.panel.shell)
                m_host.panel.shell->openUrl(m_host.panel.endpoints.service(QStringLiteral("/anime/") + id));
        };
    }
    m_active = true;
}

void TPlgNowPlaying::Destroy()
{
    if (!m_active)
        return;
    m_active = false;
    if (TPlayStatsView *v = view()) {
        v->onMostWatched = nullptr;
        v->onFriendsCheck = nullptr;
        v->onOpenAnime = nullptr;
        v->setMostWatchedButtonsEnabled(true);
        v->FriendsCheck->setEnabled(true);
        v->FriendsCheck->setText(QStringLiteral("Check"));
    }
    FriendsTimer.stop();
    const bool wasBusy = m_pending > 0;
    m_pending = 0;
    m_friendQueries.reset();
    XMLSocket.reset();
    FriendsSocket.reset();
    if (wasBusy && m_host.busyOff)
        m_host.busyOff();
    if (m_panel) {
        m_panel->onUpdated = nullptr;
        m_panel.reset();
    }
}

void TPlgNowPlaying::ADataObjectUpdated()
{
    if ((m_host.panel.shuttingDown && m_host.panel.shuttingDown()) || !m_panel)
        return;
    // The update engine sets and clears the flag in NowPlaySet itself; while
    // the panel shows the same media, that word stands.
    AnimeEpSet &shown = m_panel->ThisPlaySet;
    if (shown.MyAnimeDB == NowPlaySet.MyAnimeDB && shown.Ep == NowPlaySet.Ep && shown.Name == NowPlaySet.Name &&
        shown.PlayingFile == NowPlaySet.PlayingFile)
        shown.ScheduledUpdate = NowPlaySet.ScheduledUpdate;
    NowPlaySet = shown;
    NowPlayLiveInfo = m_panel->LiveInfo;
    NowLivePlayStat = m_panel->LivePlayStat;
}

// ---- media events

void TPlgNowPlaying::resetToNoMedia()
{
    if (!m_panel)
        return;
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
    if (!m_newMediaPending)
        LastPlaySet = NowPlaySet;
    m_newMediaPending = false;
}

bool TPlgNowPlaying::folderExists(int id) const
{
    const auto *list = m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
    if (!list)
        return false;
    const QString folder = list->AnimeInfobyID_AnimeFolder(id);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

void TPlgNowPlaying::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                 const QString &st3)
{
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
        m_engine.SendSimpleEvent(ev::ForceMediaCheck, "Plug NowPlay NoMedia");
    }
    if (ev == ev::AnimeListParsed && mediaShown()) {
        const auto *list =
            m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
        if (!list || list->GetIndexByAnimeID(NowPlaySet.MyAnimeDB) == -1) {
            resetToNoMedia();
            m_engine.SendSimpleEvent(ev::ForceMediaCheck, "Plug NowPlay Force Media Check");
        }
    }
    if (ev == ev::ProxySettingsChanged) {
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
        keepLastPlaySet();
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
    if (ev == ev::PluginUnloaded && (plug == PlugRecognition || plug == PlugAnimeList))
        resetToNoMedia();
    if (!mediaShown())
        return;
    const bool loaded = ev == ev::PluginLoaded;
    switch (plug) {
    case PlugAnimeList:
        resetToNoMedia();
        break;
    case PlugMALUpdates:
        m_panel->UpdateDisplay([&](RAnimeDataDisplay &d) { d.scoreEnabled = loaded; });
        break;
    case PlugPlayNext:
        m_panel->UpdateDisplay([&](RAnimeDataDisplay &d) {
            d.playNextEnabled = loaded;
            d.folderEnabled = loaded && folderExists(NowPlaySet.MyAnimeDB);
        });
        break;
    case PlugIRCVideo:
        m_panel->UpdateDisplay([&](RAnimeDataDisplay &d) { d.ircEnabled = loaded; });
        break;
    default:
        break;
    }
}

// ---- network lists

void TPlgNowPlaying::busyOn()
{
    ++m_pending;
    if (m_host.busyOn)
        m_host.busyOn();
}

void TPlgNowPlaying::busyOff()
{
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
    QNetworkRequest req = NetworkRequest(url, m_host.requestTimeoutMs);
    req.setRawHeader("Referer", m_host.panel.endpoints.makerUrl.toUtf8());
    if (!userAgent.isEmpty())
        req.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    QNetworkReply *reply = nam.get(req);
    auto *body = new QByteArray;
    const qint64 cap = m_host.maxAnswerBytes;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, cap] {
        if (!AppendCapped(*body, *reply, cap)) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    QObject::connect(reply, &QObject::destroyed, [body] { delete body; });
    reply->setProperty("body", QVariant::fromValue(reinterpret_cast<quintptr>(body)));
    reply->setProperty("cap", cap);
    return reply;
}

namespace {

QByteArray replyBody(QNetworkReply *reply)
{
    auto *body = reinterpret_cast<QByteArray *>(reply->property("body").value<quintptr>());
    if (body && reply->isOpen() && !reply->property("tooLarge").toBool() &&
        !AppendCapped(*body, *reply, reply->property("cap").toLongLong()))
        reply->setProperty("tooLarge", true);
    return body ? *body : QByteArray();
}

int replyStatus(QNetworkReply *reply)
{
    if (reply->property("tooLarge").toBool())
        return 0;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString replyError(QNetworkReply *reply)
{
    return reply->property("tooLarge").toBool() ? QStringLiteral("The answer is too large") : reply->errorString();
}

} // namespace

void TPlgNowPlaying::ListMostWatchedXML(int animes)
{
    if (!XMLSocket)
        return;
    if (TPlayStatsView *v = view()) {
        v->setMostWatchedButtonsEnabled(false);
        v->PlayStatsLV->clear();
    }
    busyOn();
    QUrl url = m_host.panel.endpoints.maker(QStringLiteral("/apps/stats.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("mostwatchedxml"), QString::number(animes));
    url.setQuery(q);
    QNetworkReply *reply = get(*XMLSocket, url, {});
    QObject::connect(reply, &QNetworkReply::finished, XMLSocket.get(), [this, reply] {
        reply->deleteLater();
        mostWatchedArrived(reply);
    });
}

void TPlgNowPlaying::mostWatchedArrived(QNetworkReply *reply)
{
    const QByteArray body = replyBody(reply);
    const int status = replyStatus(reply);
    TPlayStatsView *v = view();
    if (status != 200) {
        if (status == 0)
            sendNetError("Plug NowPlay Net Error Most Watched", replyError(reply),
                         QStringLiteral("Error gathering LivePlay Info."));
        else
            sendNetError("Plug NowPlay Net Error Xml State LP", QStringLiteral("Network Error"),
                         QStringLiteral("Error gathering LivePlay Info."));
        busyOff();
        if (v)
            v->setMostWatchedButtonsEnabled(true);
        if (m_host.statusLine)
            m_host.statusLine(QString());
        return;
    }
    const MostWatchedStats stats = ParseMostWatched(body);
    if (v)
        for (const MostWatchedRow &r : stats.rows)
            new QTreeWidgetItem(v->PlayStatsLV, {r.id, r.anime, r.watched, r.now, r.chat});
    const QString &totalWatched = stats.totalWatched;
    const QString &totalAnime = stats.totalAnime;
    if (v)
        v->StatsLabel->setText(QStringLiteral("Stats: ") + totalWatched +
                               QStringLiteral(" episodes watched | Anime Series: ") + totalAnime);
    busyOff();
    if (v)
        v->setMostWatchedButtonsEnabled(true);
}

void TPlgNowPlaying::CheckFriends()
{
    if (TPlayStatsView *v = view())
        v->FriendsLV->clear();
    if (!m_engine.PluginActive(PlugAnimeList)) {
        if (TPlayStatsView *v = view())
            v->FriendsLabel->setText(QStringLiteral("AnimeList plugin must be enabled"));
        return;
    }
    ListFriendsNowPlaying();
}

void TPlgNowPlaying::ListFriendsNowPlaying()
{
    if (!FriendsSocket)
        return;
    busyOn();
    if (TPlayStatsView *v = view()) {
        v->FriendsCheck->setEnabled(false);
        v->FriendsLabel->setText(QStringLiteral("Loading friends list.."));
    }
    QNetworkReply *reply =
        get(*FriendsSocket, m_host.panel.endpoints.service(QStringLiteral("/myfriends.php?o=5")), ClientKey);
    QObject::connect(reply, &QNetworkReply::finished, FriendsSocket.get(), [this, reply] {
        reply->deleteLater();
        friendsPageArrived(reply);
    });
}

void TPlgNowPlaying::friendsPageArrived(QNetworkReply *reply)
{
    const QByteArray body = replyBody(reply);
    const int status = replyStatus(reply);
    TPlayStatsView *v = view();
    if (status != 200) {
        if (status == 0) {
            sendNetError("Plug NowPlay Net Error Friends", replyError(reply), QStringLiteral("Error gathering Friends Info."));
            if (v)
                v->FriendsLabel->setText(QStringLiteral("Error"));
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
    QString text = QString::fromUtf8(body);
    int rows = 0;
    for (;;) {
        const qsizetype at = text.indexOf(kFriendMarker);
        if (at < 0)
            break;
        text.remove(0, at + kFriendMarker.size() + 1);
        const qsizetype gt = text.indexOf(QLatin1Char('>'));
        if (gt < 0)
            break;
        text.remove(0, gt + 1);
        const qsizetype lt = text.indexOf(QLatin1Char('<'));
        const QString name = DecodeHtmlEntities(lt < 0 ? text : text.left(lt));
        ++rows;
        if (v)
            new QTreeWidgetItem(v->FriendsLV, {QStringLiteral("-"), name, QString(), QString(), QString()});
    }
    if (rows == 0) {
        if (v)
            v->FriendsLabel->setText(QStringLiteral("No friends! :( Edit your \"Top Friends\" in MAL"));
        friendsDone();
        return;
    }
    if (v)
        v->FriendsLabel->setText(QStringLiteral("Loading data.."));
    m_friendQueries = std::make_unique<QNetworkAccessManager>();
    ApplyProxySettings(*m_friendQueries, m_settings);
    queryNextFriend(0);
}

// One friend at a time, each answer before the next question; the window
// stays responsive meanwhile.
void TPlgNowPlaying::queryNextFriend(int row)
{
    TPlayStatsView *v = view();
    if (!v || !m_friendQueries || row >= v->FriendsLV->topLevelItemCount()) {
        m_friendQueries.reset();
        if (v)
            v->FriendsLabel->setText(QStringLiteral("-"));
        friendsDone();
        return;
    }
    QUrl url = m_host.panel.endpoints.maker(QStringLiteral("/apps/stats.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("userwatching"), v->FriendsLV->topLevelItem(row)->text(1));
    url.setQuery(q);
    QNetworkReply *reply = get(*m_friendQueries, url, {});
    QObject::connect(reply, &QNetworkReply::finished, m_friendQueries.get(), [this, reply, row] {
        reply->deleteLater();
        const QString text = QString::fromUtf8(replyBody(reply)).trimmed();
        const int status = replyStatus(reply);
        TPlayStatsView *v = view();
        QTreeWidgetItem *item = v ? v->FriendsLV->topLevelItem(row) : nullptr;
        if (item) {
            if (status != 200) {
                item->setText(2, QStringLiteral("error"));
            } else if (text.contains(QLatin1String("private"))) {
                item->setText(2, QStringLiteral("private"));
            } else if (!text.isEmpty()) {
                const QStringList parts = text.split(QLatin1Char('#'));
                const QString id = parts.value(0);
                bool isNumber = false;
                const int animeId = id.toInt(&isNumber);
                const auto *list =
                    m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
                item->setText(0, id);
                item->setText(2, parts.value(1));
                item->setText(3, parts.size() > 2 ? parts.mid(2).join(QLatin1Char('#')) : QString());
                item->setText(4, isNumber && list && list->GetIndexByAnimeID(animeId) != -1 ? QStringLiteral("Yes")
                                                                                             : QStringLiteral("No"));
            } else {
                item->setText(2, QStringLiteral("no data"));
            }
        }
        queryNextFriend(row + 1);
    });
}

void TPlgNowPlaying::friendsDone()
{
    FriendsTimer.start();
    busyOff();
}

void TPlgNowPlaying::FriendsTimerTick()
{
    TPlayStatsView *v = view();
    --m_friendsCounter;
    if (m_friendsCounter > 0) {
        if (v)
            v->FriendsCheck->setText(QString::number(m_friendsCounter));
        return;
    }
    FriendsTimer.stop();
    m_friendsCounter = FriendsCoolDown;
    if (v) {
        v->FriendsCheck->setText(QStringLiteral("Check"));
        v->FriendsCheck->setEnabled(true);
    }
}

} // namespace kestrel
