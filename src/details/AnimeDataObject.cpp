/*
 * Drives an anime details window, either the now-playing panel (IsNowPlay) or a standalone detail
 * panel for one list entry. The entry's facts live in ThisPlaySet; texts and flags are built from
 * them into m_display and pushed to an optional view on each change. A mode setter fixes
 * LivePlayStat and what is shown. A timer reruns ProcessLivePlay, which raises engine events and,
 * by step count, loads the picture and web data. User actions become engine events or shell calls.
 * A detail window's close request is posted so the anime list frees the object only after the
 * current handler returns.
 */
#include "details/AnimeDataObject.h"
#include "platform/Guard.h"

#include "core/Endpoints.h"
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "lists/PlgAnimeList.h"
#include "panels/PanelLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kestrel {

namespace {

// Indexed by number. Entries 0 and 5 are empty, and values outside 1..6 also give an empty string.
const char *const kListStatusNames[] = {"", "Watching", "Completed", "On-Hold", "Dropped", "", "Plan To Watch"};
const char *const kMediaTypeNames[] = {"", "TV", "OVA", "Movie", "Special", "ONA", "Music Video"};

} // namespace

QString ListStatusDisplayName(int status)
{
    return status > 0 && status < 7 ? QString::fromLatin1(kListStatusNames[status]) : QString();
}

QString MediaTypeDisplayName(int type)
{
    return type > 0 && type < 7 ? QString::fromLatin1(kMediaTypeNames[type]) : QString();
}

// "[Group] Show - 01.mkv" gives "Group". A name without a leading "[", without "]", or starting
// "[]" gives an empty string.
QString SubGroupOfFile(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName().trimmed();
    if (!name.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = name.indexOf(QLatin1Char(']'));
    return close > 1 ? name.mid(1, close - 1).trimmed() : QString();
}

// EpisodeTitle("3", "Name", true) gives "[3][Raw] Name".
QString EpisodeTitle(const QString &ep, const QString &name, bool raw)
{
    return (raw ? QStringLiteral("[%1][Raw] %2") : QStringLiteral("[%1] %2")).arg(ep, name);
}

TAnimeDataObject::TAnimeDataObject(int ADBid, bool NowPl, TPluginEngine &engine, TSettings &settings,
                                   TAnimeDataHost host, QObject *parent)
    : QObject(parent), AnimeID(ADBid), IsNowPlay(NowPl), m_engine(engine), m_settings(settings),
      m_host(std::move(host)), m_web(settings, m_host.endpoints, m_host.webTimeoutMs, m_host.webMaxBytes)
{
    ThisPlaySet.MyAnimeDB = ADBid;
    // Starting at -1 makes the first ProcessLivePlay run step 0, which clears and loads the
    // picture.
    LiveStep = -1;
    // A now-playing object starts with only MyAnimeDB in its record. A detail object fills the
    // record fully from the list at once.
    if (!IsNowPlay) {
        const TPlgAnimeList *list = animeList();
        SetNowPlaySet(ADBid, list ? list->AnimeInfobyID_series_title(ADBid) : QString(), {}, false, true,
                      list ? list->AnimeInfobyID_my_watched_episodes(ADBid) : 0);
    }
    // The view is optional. Every view call checks m_view, so the object also runs without one.
    if (m_host.makeView)
        m_view = m_host.makeView(*this);
    // Runs after the view exists so the view receives the channel list.
    RebuildIRCMenu();

    NPLiveTimerRefresh.setInterval(RefreshInterval);
    connect(&NPLiveTimerRefresh, &QTimer::timeout, this,
            guard("AnimeDataObject timeout", [this] { RefreshTimerTick(); }));
}

TAnimeDataObject::~TAnimeDataObject()
{
    NPLiveTimerRefresh.stop();
    m_view.reset();
}

TPlgAnimeList *TAnimeDataObject::animeList() const
{
    // Null while the anime list plugin is inactive. Every caller checks for this.
    return m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
}

bool TAnimeDataObject::pluginActive(int id) const
{
    return m_engine.PluginActive(id);
}

void TAnimeDataObject::notifyUpdated()
{
    // Only now-playing objects report updates to onUpdated.
    if (IsNowPlay && onUpdated)
        onUpdated();
}

void TAnimeDataObject::render()
{
    if (m_view)
        m_view->render(m_display);
}

void TAnimeDataObject::UpdateDisplay(const std::function<void(RAnimeDataDisplay &)> &change)
{
    // Lets a caller change several display fields and render once.
    change(m_display);
    render();
}

// ---- the record

void TAnimeDataObject::SetNowPlaySet(int AnID, const QString &AName, const QString &FlName, bool Raw, bool Full,
                                     int Aep)
{
    AnimeEpSet s;
    if (Full) {
        TAnime a;
        const TPlgAnimeList *list = animeList();
        // An entry unknown to the list keeps the given name and leaves every list-derived field
        // unset. A name override replaces the show title.
        const bool known = list && list->FillTAnime(a, AnID);
        s.Name = known ? (a.pd_NameOverride.isEmpty() ? a.show_title : a.pd_NameOverride) : AName;
        s.Ep = Aep;
        if (known) {
            s.EpTotal = a.series_episodes;
            s.Score = a.my_score;
            s.Comments = a.extra_comments;
            s.MyAnimeID = a.my_id;
            s.Status = a.my_status;
            s.UnknownEps = a.data_UnknownEps;
            s.AiringStatus = a.series_airingstatus;
            s.ReWatching = a.my_rewatching;
            s.AType = MediaTypeDisplayName(a.series_type);
            s.ASeason = a.ReadSeason();
            s.AAiring = list->GetAiringCaption(AnID);
        }
        s.MyAnimeDB = AnID;
        s.FullData = true;
    } else {
        s.Name = AName;
        s.Ep = Aep;
        // A partial record marks its score as -1.
        s.Score = -1;
    }
    s.IsRaw = Raw;
    if (!FlName.isEmpty()) {
        const QFileInfo fi(FlName);
        s.PlayingFolder = fi.path();
        s.PlayingFile = fi.fileName();
        s.SubGroup = SubGroupOfFile(s.PlayingFile);
        // When the playing folder no longer exists, folderCache may supply another folder. That
        // folder is used only if it belongs to the same anime and holds the same file name.
        if (Full && !QFileInfo(s.PlayingFolder).isDir() && m_host.folderCache) {
            const auto [folder, id] = m_host.folderCache();
            if (id == AnID && !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(s.PlayingFile)))
                s.PlayingFolder = folder;
        }
    }
    ThisPlaySet = s;
    notifyUpdated();
}

// ---- texts

void TAnimeDataObject::SetTitle(const QString &text)
{
    m_display.title = text;
    // Titles of 34 or more characters use size 10 instead of 13.
    m_display.titleSize = text.size() < 34 ? 13 : 10;
    render();
}

void TAnimeDataObject::ClearNPEData()
{
    RAnimeDataDisplay &d = m_display;
    d.loading = false;
    for (QString *text : {&d.title, &d.airing, &d.infoStats, &d.myDetails, &d.myScore, &d.synopsis})
        text->clear();
    render();
}

void TAnimeDataObject::SetRavo(bool faded)
{
    if (shuttingDown())
        return;
    // With the flash option off, the display stays faded whatever is asked.
    m_display.faded = faded || !m_settings.PlgOpt_NowPlaying_EnableRavoFlash;
    render();
}

void TAnimeDataObject::SetMyInfo()
{
    const TPlgAnimeList *list = animeList();
    // The watched count is read live from the list, so the text follows list edits made after the
    // record was built.
    const int watched = list ? list->AnimeInfobyID_my_watched_episodes(ThisPlaySet.MyAnimeDB) : 0;
    const QString total = ThisPlaySet.UnknownEps ? QStringLiteral("?") : QString::number(ThisPlaySet.EpTotal);
    const QString status = ListStatusDisplayName(ThisPlaySet.Status);
    RAnimeDataDisplay &d = m_display;
    d.myDetails = (ThisPlaySet.ReWatching ? QStringLiteral("Status: [Re] %1\nEpisodes: %2/%3")
                                          : QStringLiteral("Status: %1\nEpisodes: %2/%3"))
                      .arg(status)
                      .arg(watched)
                      .arg(total);
    // A score of 0 shows as "?", so "Score: ?/10 - Click to Change". A score of 7 shows "Score:
    // 7/10 - Click to Change".
    d.myScore = QStringLiteral("Score: ")
        + (ThisPlaySet.Score == 0 ? QStringLiteral("?") : QString::number(ThisPlaySet.Score))
        + QStringLiteral("/10 - Click to Change");
    d.airing = ThisPlaySet.AAiring;
    d.comments = ThisPlaySet.Comments;
    // Comments appear only in lpsMediaBasic and any state ordered after it.
    d.commentsShown = !ThisPlaySet.Comments.isEmpty() && LivePlayStat >= lpsMediaBasic;
    render();
}

void TAnimeDataObject::UpdateBasicInfo()
{
    m_display.infoStats = QStringLiteral("Type: %1\nSeason: %2").arg(ThisPlaySet.AType, ThisPlaySet.ASeason);
    // The now-playing title carries the episode. A detail window shows the name alone.
    SetTitle(IsNowPlay ? EpisodeTitle(QString::number(ThisPlaySet.Ep), ThisPlaySet.Name, ThisPlaySet.IsRaw)
                       : ThisPlaySet.Name);
    SetMyInfo();
}

void TAnimeDataObject::UpdateFullInfo()
{
    UpdateBasicInfo();
    // UpdateBasicInfo runs first for the title and personal texts. Then infoStats is overwritten
    // with the longer form that adds the web values in LiveInfo.
    m_display.infoStats =
        QStringLiteral("Type: %1\nSeason: %2\nGlobal Score: %3\nMembers: %4\nGenres: %5")
            .arg(ThisPlaySet.AType, ThisPlaySet.ASeason, LiveInfo.GlobalScore, LiveInfo.Members, LiveInfo.Genres);
    m_display.synopsis = LiveInfo.Synopsis;
    render();
}

// ---- display modes

void TAnimeDataObject::hideAllElements()
{
    m_display.elementsShown = false;
    if (m_view)
        m_view->closeScoreChooser();
}

void TAnimeDataObject::showAllElements()
{
    RAnimeDataDisplay &d = m_display;
    d.elementsShown = true;
    d.scoreEnabled = pluginActive(PlugMALUpdates);
    const bool playNext = pluginActive(PlugPlayNext);
    const QString folder = animeFolder();
    d.folderEnabled = playNext && !folder.isEmpty() && QFileInfo(folder).isDir();
    d.playNextEnabled = playNext;
    const bool totalKnown = !ThisPlaySet.UnknownEps && ThisPlaySet.EpTotal > 0;
    // With Ep 3 of 12, the label is "Play Next Ep. [4]". With Ep 12 of 12, no number is shown.
    // With an unknown total, a number is always shown.
    d.playNext = !totalKnown || ThisPlaySet.Ep < ThisPlaySet.EpTotal
        ? QStringLiteral("Play Next Ep. [%1]").arg(ThisPlaySet.Ep + 1)
        : QStringLiteral("Play Next Ep.");
    d.ircEnabled = pluginActive(PlugIRCVideo);
    d.titleEnabled = true;
    if (m_view)
        m_view->closeScoreChooser();
}

void TAnimeDataObject::SetModeNoMedia()
{
    // Clears the web data and stops refreshing. The loading and not-recognized modes build on this
    // mode and only change the title.
    ClearNPEData();
    StopTimer();
    LiveInfo = {};
    hideAllElements();
    m_display.titleEnabled = false;
    SetTitle(QStringLiteral("No Media Detected"));
    SetRavo(true);
    LivePlayStat = lpsNoMedia;
    notifyUpdated();
}

void TAnimeDataObject::SetModeMediaNotRecognized()
{
    SetModeNoMedia();
    SetTitle(QStringLiteral("Unrecognized Media"));
    notifyUpdated();
}

void TAnimeDataObject::SetModeMediaLoading()
{
    SetModeNoMedia();
    SetTitle(QStringLiteral("Loading data..."));
    notifyUpdated();
}

void TAnimeDataObject::SetModeMediaNotFound()
{
    ClearNPEData();
    StopTimer();
    LiveInfo = {};
    hideAllElements();
    m_display.titleEnabled = true;
    // Unlike the no-media modes, the title stays enabled and shows the episode and name of the
    // record.
    SetTitle(EpisodeTitle(QString::number(ThisPlaySet.Ep), ThisPlaySet.Name, ThisPlaySet.IsRaw));
    SetRavo(true);
    LivePlayStat = lpsMediaNotFound;
    notifyUpdated();
}

void TAnimeDataObject::SetModeMediaBasic()
{
    ClearNPEData();
    StopTimer();
    // LivePlayStat is set before UpdateBasicInfo because SetMyInfo reads it to decide whether
    // comments are shown.
    LivePlayStat = lpsMediaBasic;
    showAllElements();
    UpdateBasicInfo();
    SetRavo(false);
    notifyUpdated();
}

void TAnimeDataObject::SetModeMediaFull()
{
    ClearNPEData();
    StopTimer();
    LivePlayStat = lpsMediaFull;
    showAllElements();
    UpdateFullInfo();
    SetRavo(false);
    notifyUpdated();
}

// ---- refresh cycle

void TAnimeDataObject::StartTimer()
{
    NPLiveTimerRefresh.start();
}

void TAnimeDataObject::StopTimer()
{
    NPLiveTimerRefresh.stop();
}

void TAnimeDataObject::ProcessLivePlay()
{
    // When shutting down, nothing is done, so busyOn and busyOff stay paired.
    if (shuttingDown())
        return;
    if (m_host.busyOn)
        m_host.busyOn();
    StopTimer();
    m_display.loading = true;
    // The picture is cleared only before the first step, so later refreshes keep showing it while
    // loading.
    if (LiveStep == -1)
        m_display.picture = QImage();
    SetRavo(true);
    render();

    ++LiveStep;
    LoadPlayingInfo();
    if (LiveStep == 0)
        LoadPlayingPicture();
    // Extended data loads on steps 0, 5, 10 and so on, unless disabled in the options.
    if (LiveStep % 5 == 0 && !m_settings.PlgOpt_NowPlaying_DisableExtendedInfo)
        LoadExtendedInfo();

    m_display.loading = false;
    SetRavo(false);
    render();
    StartTimer();
    // If the timer is not running after StartTimer, a now-playing object asks for a media check
    // and a detail object asks to close.
    if (!NPLiveTimerRefresh.isActive() && !shuttingDown()) {
        if (IsNowPlay)
            m_engine.SendSimpleEvent(ev::ForceMediaCheck, "AList Object Force Media Check");
        else
            requestClose();
    }
    if (m_host.busyOff)
        m_host.busyOff();
}

void TAnimeDataObject::RefreshTimerTick()
{
    // Nothing shown (the media ended during a cycle): nothing to refresh.
    if (IsNowPlay && LivePlayStat != lpsMediaBasic && LivePlayStat != lpsMediaFull) {
        StopTimer();
        return;
    }
    // While the shell is busy, the tick only reschedules at BusyRetryInterval. The normal interval
    // returns on the next tick that runs.
    if (m_host.busy && m_host.busy()) {
        NPLiveTimerRefresh.setInterval(BusyRetryInterval);
        return;
    }
    NPLiveTimerRefresh.setInterval(RefreshInterval);
    ProcessLivePlay();
    // After the cycle, the texts are rebuilt for whichever mode is current.
    if (LivePlayStat == lpsMediaBasic)
        UpdateBasicInfo();
    else if (LivePlayStat == lpsMediaFull)
        UpdateFullInfo();
}

void TAnimeDataObject::LoadPlayingInfo()
{
    notifyUpdated();
    // The event carries the step number and AnimeID as text.
    m_engine.SendEvent(ev::LivePlayGathered, 0, 0, 0, QString::number(LiveStep), QString::number(AnimeID), {},
                       "AList Object LP Gathered");
}

void TAnimeDataObject::LoadPlayingPicture()
{
    const int id = ThisPlaySet.MyAnimeDB;
    const TPlgAnimeList *list = animeList();
    const QString url = list ? list->AnimeInfobyID_series_imageurl(id, false) : QString();
    const RAnimePicture pic = LoadAnimePicture(m_host.pictureFolder, url, id, m_host.downloadPicture);
    // Nothing is silent. A loaded image is shown at once, and either failure raises a tray
    // notification event.
    switch (pic.outcome) {
    case RAnimePicture::Nothing: break;
    case RAnimePicture::Loaded:
        m_display.picture = pic.image;
        render();
        break;
    case RAnimePicture::Unreadable:
        m_engine.SendEvent(ev::TrayNotify, 0, 0, 3000, QStringLiteral("Jpeg Error, ") + pic.error,
                           QStringLiteral("Failure loading Anime picture"), QStringLiteral("btError"),
                           "AList Object Tray Jpeg Error");
        break;
    case RAnimePicture::DownloadFailed:
        m_engine.SendEvent(ev::TrayNotify, 0, 0, 3000, QStringLiteral("Network Error"),
                           QStringLiteral("Failure retrieving Anime picture"), QStringLiteral("btError"),
                           "AList Object Tray Pic Error");
        break;
    }
}

void TAnimeDataObject::LoadExtendedInfo()
{
    if (ThisPlaySet.MyAnimeDB <= 0 && AnimeID <= 0)
        return;
    // AnimeID is used when non-zero; otherwise the record's id is used.
    const RAnimeWebData web = m_web.read(AnimeID ? AnimeID : ThisPlaySet.MyAnimeDB);
    if (web.status != 200) {
        // No answer at all (timeout, refused, too large) keeps what was shown.
        if (web.status != 0)
            m_engine.SendEvent(ev::NetworkError, 0, 0, 0,
                               QStringLiteral("Status Change Error ") + QString::number(web.status), {}, {},
                               "AList Object Net Error State");
        return;
    }
    // Only an answer with status 200 can replace LiveInfo. If it carries no info, the old LiveInfo
    // stays but the load is still announced.
    if (web.info)
        LiveInfo = *web.info;
    notifyUpdated();
    m_engine.SendEvent(ev::FullMediaLoaded, LiveStep, ThisPlaySet.MyAnimeDB, 0, {}, {}, {},
                       "AList Object Full Media Loaded");
}

void TAnimeDataObject::DataUpdated()
{
    if (IsNowPlay) {
        const QString file = ThisPlaySet.PlayingFile.isEmpty()
            ? QString()
            : QDir(ThisPlaySet.PlayingFolder).filePath(ThisPlaySet.PlayingFile);
        // The path is rebuilt from folder and file so that SetNowPlaySet splits it again and
        // re-derives the sub group.
        SetNowPlaySet(ThisPlaySet.MyAnimeDB, ThisPlaySet.Name, file, ThisPlaySet.IsRaw, true, ThisPlaySet.Ep);
        ProcessLivePlay();
        if (m_settings.PlgOpt_NowPlaying_DisableExtendedInfo)
            SetModeMediaBasic();
        else
            SetModeMediaFull();
    } else {
        // A detail window keeps no file and uses episode 0.
        SetNowPlaySet(ThisPlaySet.MyAnimeDB, ThisPlaySet.Name, {}, false, true, 0);
        ProcessLivePlay();
        SetModeMediaFull();
    }
    StartTimer();
}

// ---- actions

QString TAnimeDataObject::animeFolder() const
{
    const TPlgAnimeList *list = animeList();
    return list ? list->AnimeInfobyID_AnimeFolder(ThisPlaySet.MyAnimeDB) : QString();
}

QUrl TAnimeDataObject::animePage() const
{
    return m_host.endpoints.service(QStringLiteral("/anime/") + QString::number(ThisPlaySet.MyAnimeDB));
}

void TAnimeDataObject::TitleClick()
{
    // The anime page opens only in the basic and full modes.
    if ((LivePlayStat == lpsMediaBasic || LivePlayStat == lpsMediaFull) && m_host.shell)
        m_host.shell->openUrl(animePage());
}

void TAnimeDataObject::ScoreClick()
{
    if (!pluginActive(PlugMALUpdates) && m_host.shell)
        m_host.shell->message(QStringLiteral("MAL Updates plugin is disabled"));
    if (m_view)
        m_view->toggleScoreChooser(std::clamp(ThisPlaySet.Score, 0, 10));
}

void TAnimeDataObject::SendScore(int score)
{
    if (pluginActive(PlugMALUpdates))
        m_engine.SendEvent(ev::UpdateScoreRequest, ThisPlaySet.MyAnimeDB, ThisPlaySet.MyAnimeID, score,
                           ThisPlaySet.Name, {}, {}, "AList Object Req Update Score");
    if (m_view)
        m_view->closeScoreChooser();
}

void TAnimeDataObject::PlayNext(bool previous)
{
    if (!pluginActive(PlugPlayNext))
        return;
    // The episode is the record's episode minus or plus one. No range is checked here.
    m_engine.SendEvent(ev::PlayEpisodeRequest, ThisPlaySet.MyAnimeDB, ThisPlaySet.Ep + (previous ? -1 : 1), 0, {}, {},
                       {}, "AList Object PL Req");
}

void TAnimeDataObject::SearchTorrents()
{
    if (m_host.shell)
        m_host.shell->openUrl(TorrentSearchUrl(TorrentIndexUrl(), ThisPlaySet.Name));
}

void TAnimeDataObject::AddBookmark()
{
    if (TPlgAnimeList *list = animeList())
        list->AddOrUpdateAnimeBookmark(ThisPlaySet.MyAnimeDB, IsNowPlay ? ThisPlaySet.Ep : 0);
}

void TAnimeDataObject::OpenFolder()
{
    if (!animeList() || !m_host.shell)
        return;
    const QString folder = animeFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        m_host.shell->openUrl(QUrl::fromLocalFile(folder));
    else
        m_host.shell->message(QStringLiteral("Directory doesn't exist: ") + folder);
}

void TAnimeDataObject::CloseClicked()
{
    if (IsNowPlay)
        HideWindow();
    else
        requestClose();
}

QStringList TAnimeDataObject::IrcChannels() const
{
    // Channels are split on commas, semicolons and whitespace, dropping empty parts. For example,
    // "#a, #b;#c" gives three channels.
    static const QRegularExpression sep(QStringLiteral("[,;\\s]+"));
    return m_settings.PlgOpt_IRCVideo_IRCVideoChannels.split(sep, Qt::SkipEmptyParts);
}

void TAnimeDataObject::CopyIrcInfo()
{
    m_engine.SendEvent(ev::IrcCopyToClipboard, ThisPlaySet.MyAnimeDB, ThisPlaySet.Ep, 0, {}, {}, {},
                       "AList Object IRC Video Req");
}

void TAnimeDataObject::sendIrc(const QString &channel, const char *label)
{
    m_engine.SendEvent(ev::IrcSendAnnouncement, ThisPlaySet.MyAnimeDB, ThisPlaySet.Ep, 1, channel, {}, {}, label);
}

void TAnimeDataObject::SendIrcToListedChannels()
{
    // An empty channel sends one event for the listed channels. SendIrcToEachChannel instead sends
    // one event per channel.
    sendIrc({}, "AList Object IRC Send All");
}

void TAnimeDataObject::SendIrcToEachChannel()
{
    for (const QString &ch : IrcChannels())
        sendIrc(ch, "AList Object IRC Send Channel");
}

void TAnimeDataObject::SendIrcTo(const QString &channel)
{
    sendIrc(channel, "AList Object IRc Send Item");
}

void TAnimeDataObject::RebuildIRCMenu()
{
    if (m_view)
        m_view->setIrcChannels(IrcChannels());
}

void TAnimeDataObject::ShowIRCMenu()
{
    RebuildIRCMenu();
    if (m_view)
        m_view->popupIrcMenu();
}

void TAnimeDataObject::ShowWindow(bool activate)
{
    if (m_view)
        m_view->showWindow(activate);
}

void TAnimeDataObject::HideWindow()
{
    if (m_view)
        m_view->hideWindow();
}

void TAnimeDataObject::requestClose()
{
    // Freed by the anime list on 6031, after this handler has returned.
    TPluginEngine *engine = &m_engine;
    const int id = AnimeID;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [engine, id] { engine->SendEvent(ev::AnimeDataWindowClose, id, 0, 0, {}, {}, {}, "AppCore Req AData Close"); },
        Qt::QueuedConnection);
}

TAnimeDetailPanel::TAnimeDetailPanel(int id, TPluginEngine &engine, TSettings &settings, const TAnimeDataHost &host)
    : m_object(id, false, engine, settings, host)
{
    // Order for a detail window: show it, show the loading title, run one cycle (step 0 with the
    // picture and extended data), switch to full mode, then start refreshing.
    m_object.ShowWindow();
    m_object.SetModeMediaLoading();
    m_object.ProcessLivePlay();
    m_object.SetModeMediaFull();
    m_object.StartTimer();
}

} // namespace kestrel
