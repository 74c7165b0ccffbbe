#include "details/AnimeDataObject.h"

#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "details/AnimeDataWindow.h"
#include "lists/AnimeListText.h"
#include "lists/PlgAnimeList.h"
#include "platform/Dialogs.h"
#include "platform/Opener.h"
#include "service/Pictures.h"
#include "service/Proxy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrlQuery>

namespace kestrel {

namespace {

const char *const kListStatusNames[] = {"", "Watching", "Completed", "On-Hold", "Dropped", "", "Plan To Watch"};
const char *const kMediaTypeNames[] = {"", "TV", "OVA", "Movie", "Special", "ONA", "Music Video"};

// The text after start up to end, searching from *pos; *pos moves past it.
QString cut(const QString &page, const QString &start, const QString &end, qsizetype *pos)
{
    const qsizetype s = page.indexOf(start, *pos);
    if (s < 0)
        return {};
    const qsizetype from = s + start.size();
    qsizetype e = page.indexOf(end, from);
    if (e < 0)
        e = page.size();
    *pos = e;
    return DecodeHtmlEntities(page.mid(from, e - from)).trimmed();
}

} // namespace

QString ListStatusDisplayName(int status)
{
    return status > 0 && status < 7 ? QString::fromLatin1(kListStatusNames[status]) : QString();
}

QString MediaTypeDisplayName(int type)
{
    return type > 0 && type < 7 ? QString::fromLatin1(kMediaTypeNames[type]) : QString();
}

std::optional<LiveInfoSet> ParseLiveInfo(const QString &page)
{
    if (page.contains(QLatin1String("Not enough votes")))
        return std::nullopt;
    LiveInfoSet info;
    qsizetype pos = 0;
    info.Synopsis = cut(page, QStringLiteral("10px;\">"), QStringLiteral("<"), &pos);
    info.Genres = cut(page, QStringLiteral("<span class=\"dark_text\">Genres:</span>"), QStringLiteral("<"), &pos);
    info.GlobalScore = cut(page, QStringLiteral("<span class=\"dark_text\">Score:</span>"), QStringLiteral("<small>"), &pos);
    info.Members = cut(page, QStringLiteral("<span class=\"dark_text\">Members:</span>"), QStringLiteral("<"), &pos);
    return info;
}

QString SubGroupOfFile(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName().trimmed();
    if (!name.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = name.indexOf(QLatin1Char(']'));
    return close > 1 ? name.mid(1, close - 1).trimmed() : QString();
}

TAnimeDataObject::TAnimeDataObject(int ADBid, bool NowPl, TPluginEngine &engine, TSettings &settings,
                                   TAnimeDataHost host, QObject *parent)
    : QObject(parent), AnimeID(ADBid), IsNowPlay(NowPl), m_engine(engine), m_settings(settings),
      m_host(std::move(host)), m_web(std::make_unique<THttpClient>())
{
    ThisPlaySet.MyAnimeDB = ADBid;
    LiveStep = -1;
    if (!IsNowPlay) {
        const TPlgAnimeList *list = animeList();
        SetNowPlaySet(ADBid, list ? list->AnimeInfobyID_series_title(ADBid) : QString(), {}, false, true,
                      list ? list->AnimeInfobyID_my_watched_episodes(ADBid) : 0);
    }
    m_window = std::make_unique<TAnimeDataWindow>(ADBid, NowPl);
    ADataWindow = m_window.get();
    // Popping up on a match must not take the keyboard from the player.
    if (IsNowPlay)
        ADataWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    ADataWindow->setObjectName(QStringLiteral("KestrelADataWindow_") + QString::number(ADBid));
    if (!IsNowPlay)
        ADataWindow->setWindowTitle(ThisPlaySet.Name);
    LinksPopup = new QMenu(ADataWindow);
    LinksPopup->setObjectName(QStringLiteral("LinksPopup"));

    TAnimeDataWindow *w = ADataWindow;
    w->onTitleClick = [this] { TitleClick(); };
    w->onScoreClick = [this] { ScoreClick(); };
    w->onFolderClick = [this] { OpenFolder(); };
    w->onPlayNext = [this](bool previous) { PlayNext(previous); };
    w->onClose = [this] {
        if (IsNowPlay)
            ADataWindow->hide();
        else
            requestClose();
    };
    connect(w->NPElements_AnimeInfoButton, &QPushButton::clicked, this, [this] { TitleClick(); });
    connect(w->NPElements_ScoreButton, &QPushButton::clicked, this, [this] { SendScore(); });
    connect(w->NPElements_SearchTorrentsButton, &QPushButton::clicked, this, [this] { SearchTorrents(); });
    connect(w->NPElements_AddBookmarkButton, &QPushButton::clicked, this, [this] { AddBookmark(); });
    connect(w->NPElements_SendIRCButton, &QPushButton::clicked, this, [this] { ShowIRCMenu(); });
    RebuildIRCMenu();

    m_web->timeoutMs = m_host.webTimeoutMs;
    m_web->maxAnswerBytes = m_host.webMaxBytes;
    ApplyProxySettings(*m_web, m_settings);

    NPLiveTimerRefresh.setInterval(RefreshInterval);
    connect(&NPLiveTimerRefresh, &QTimer::timeout, this, [this] { RefreshTimerTick(); });
}

TAnimeDataObject::~TAnimeDataObject()
{
    NPLiveTimerRefresh.stop();
    LiveInfoPic = QImage();
}

TPlgAnimeList *TAnimeDataObject::animeList() const
{
    return m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
}

bool TAnimeDataObject::pluginActive(int id) const { return m_engine.PluginActive(id); }

void TAnimeDataObject::notifyUpdated()
{
    if (IsNowPlay && onUpdated)
        onUpdated();
}

// ---- the record

void TAnimeDataObject::SetNowPlaySet(int AnID, const QString &AName, const QString &FlName, bool Raw, bool Full,
                                     int Aep)
{
    AnimeEpSet s;
    if (Full) {
        TAnime a;
        const TPlgAnimeList *list = animeList();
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
        s.Score = -1;
    }
    s.IsRaw = Raw;
    if (!FlName.isEmpty()) {
        const QFileInfo fi(FlName);
        s.PlayingFolder = fi.path();
        s.PlayingFile = fi.fileName();
        s.SubGroup = SubGroupOfFile(s.PlayingFile);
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

void TAnimeDataObject::setTitle(const QString &text, int size)
{
    QLabel *t = ADataWindow->NPElements_AnimeName;
    t->setText(text);
    QFont f = t->font();
    f.setPointSize(size);
    f.setBold(true);
    t->setFont(f);
}

void TAnimeDataObject::AdjustNameCaptionLength()
{
    setTitle(ADataWindow->NPElements_AnimeName->text(),
             ADataWindow->NPElements_AnimeName->text().size() < 34 ? 13 : 10);
}

void TAnimeDataObject::ClearNPEData()
{
    stopAnimation();
    TAnimeDataWindow *w = ADataWindow;
    for (QLabel *l : {w->NPElements_AnimeName, w->NPElements_AiringStatus, w->NPElements_InfoStats,
                      w->NPElements_YourDetailsMisc, w->NPElements_YourDetailsScore})
        l->clear();
    w->NPElements_Synopsis->clear();
}

void TAnimeDataObject::SetRavo(bool faded)
{
    if (shuttingDown())
        return;
    const bool alpha = faded || !m_settings.PlgOpt_NowPlaying_EnableRavoFlash;
    ADataWindow->NPElements_Background->setPixmap(QPixmap(alpha ? QStringLiteral(":/FOXYALPHA")
                                                                : QStringLiteral(":/FOXYFULL")));
    ADataWindow->NPElements_Background->setProperty("faded", alpha);
}

void TAnimeDataObject::SetMyInfo()
{
    const TPlgAnimeList *list = animeList();
    const int watched = list ? list->AnimeInfobyID_my_watched_episodes(ThisPlaySet.MyAnimeDB) : 0;
    const QString total = ThisPlaySet.UnknownEps ? QStringLiteral("?") : QString::number(ThisPlaySet.EpTotal);
    const QString status = ListStatusDisplayName(ThisPlaySet.Status);
    TAnimeDataWindow *w = ADataWindow;
    w->NPElements_YourDetailsMisc->setText(
        (ThisPlaySet.ReWatching ? QStringLiteral("Status: [Re] %1\nEpisodes: %2/%3")
                                : QStringLiteral("Status: %1\nEpisodes: %2/%3"))
            .arg(status)
            .arg(watched)
            .arg(total));
    w->NPElements_YourDetailsScore->setText(
        QStringLiteral("Score: ") + (ThisPlaySet.Score == 0 ? QStringLiteral("?") : QString::number(ThisPlaySet.Score)) +
        QStringLiteral("/10 - Click to Change"));
    w->NPElements_AiringStatus->setText(ThisPlaySet.AAiring);
    w->NPElements_YourDetailsComments->setToolTip(ThisPlaySet.Comments);
    w->NPElements_YourDetailsComments->setVisible(!ThisPlaySet.Comments.isEmpty() && LivePlayStat >= lpsMediaBasic);
}

void TAnimeDataObject::UpdateBasicInfo()
{
    TAnimeDataWindow *w = ADataWindow;
    if (IsNowPlay)
        w->NPElements_AnimeName->setText((ThisPlaySet.IsRaw ? QStringLiteral("[%1][Raw] %2") : QStringLiteral("[%1] %2"))
                                             .arg(ThisPlaySet.Ep)
                                             .arg(ThisPlaySet.Name));
    else
        w->NPElements_AnimeName->setText(ThisPlaySet.Name);
    AdjustNameCaptionLength();
    w->NPElements_InfoStats->setText(QStringLiteral("Type: %1\nSeason: %2").arg(ThisPlaySet.AType, ThisPlaySet.ASeason));
    SetMyInfo();
}

void TAnimeDataObject::UpdateFullInfo()
{
    UpdateBasicInfo();
    ADataWindow->NPElements_InfoStats->setText(
        QStringLiteral("Type: %1\nSeason: %2\nGlobal Score: %3\nMembers: %4\nGenres: %5")
            .arg(ThisPlaySet.AType, ThisPlaySet.ASeason, LiveInfo.GlobalScore, LiveInfo.Members, LiveInfo.Genres));
    ADataWindow->NPElements_Synopsis->setPlainText(LiveInfo.Synopsis);
}

// ---- display modes

void TAnimeDataObject::hideAllElements()
{
    TAnimeDataWindow *w = ADataWindow;
    for (QWidget *e : std::initializer_list<QWidget *>{
             w->NPElements_PlayNextButton, w->NPElements_AutoPlayNext, w->NPElements_AnimeInfoButton,
             w->NPElements_SearchTorrentsButton, w->NPElements_SendIRCButton, w->NPElements_AddBookmarkButton,
             w->NPElements_ScoreBox, w->NPElements_ScoreButton, w->NPElements_Image, w->NPElements_OpenFolder,
             w->NPElements_InfoStatsGradient, w->NPElements_YourDetailsGradient, w->NPElements_YourDetailsScore,
             w->NPElements_YourDetailsComments, w->NPElements_Synopsis})
        e->hide();
    w->NPElements_AnimeName->setCursor(Qt::ArrowCursor);
}

void TAnimeDataObject::showAllElements()
{
    TAnimeDataWindow *w = ADataWindow;
    w->NPElements_ScoreBox->hide();
    w->NPElements_ScoreButton->hide();
    w->NPElements_YourDetailsScore->show();
    w->NPElements_YourDetailsScore->setEnabled(pluginActive(PlugMALUpdates));
    const bool playNext = pluginActive(PlugPlayNext);
    const QString folder = animeFolder();
    w->NPElements_OpenFolder->show();
    w->NPElements_OpenFolder->setEnabled(playNext && !folder.isEmpty() && QFileInfo(folder).isDir());
    w->NPElements_PlayNextButton->show();
    w->NPElements_AutoPlayNext->show();
    w->NPElements_PlayNextButton->setEnabled(playNext);
    w->NPElements_AutoPlayNext->setEnabled(playNext);
    const bool totalKnown = !ThisPlaySet.UnknownEps && ThisPlaySet.EpTotal > 0;
    w->NPElements_PlayNextButton->setText(!totalKnown || ThisPlaySet.Ep < ThisPlaySet.EpTotal
                                              ? QStringLiteral("Play Next Ep. [%1]").arg(ThisPlaySet.Ep + 1)
                                              : QStringLiteral("Play Next Ep."));
    for (QWidget *e : std::initializer_list<QWidget *>{w->NPElements_AnimeInfoButton, w->NPElements_SearchTorrentsButton,
                                                       w->NPElements_AddBookmarkButton, w->NPElements_Image,
                                                       w->NPElements_SendIRCButton, w->NPElements_InfoStatsGradient,
                                                       w->NPElements_YourDetailsGradient, w->NPElements_Synopsis})
        e->show();
    w->NPElements_SendIRCButton->setEnabled(pluginActive(PlugIRCVideo));
    w->NPElements_AnimeName->setEnabled(true);
    w->NPElements_AnimeName->setCursor(Qt::PointingHandCursor);
}

void TAnimeDataObject::SetModeNoMedia()
{
    ClearNPEData();
    StopTimer();
    LiveInfo = {};
    hideAllElements();
    setTitle(QStringLiteral("No Media Detected"), 13);
    ADataWindow->NPElements_AnimeName->setEnabled(false);
    SetRavo(true);
    LivePlayStat = lpsNoMedia;
    notifyUpdated();
}

void TAnimeDataObject::SetModeMediaNotRecognized()
{
    SetModeNoMedia();
    setTitle(QStringLiteral("Unrecognized Media"), 13);
    notifyUpdated();
}

void TAnimeDataObject::SetModeMediaLoading()
{
    SetModeNoMedia();
    ADataWindow->NPElements_AnimeName->setText(QStringLiteral("Loading data..."));
    notifyUpdated();
}

void TAnimeDataObject::SetModeMediaNotFound()
{
    ClearNPEData();
    StopTimer();
    LiveInfo = {};
    hideAllElements();
    ADataWindow->NPElements_AnimeName->setText(
        (ThisPlaySet.IsRaw ? QStringLiteral("[%1][Raw] %2") : QStringLiteral("[%1] %2"))
            .arg(ThisPlaySet.Ep)
            .arg(ThisPlaySet.Name));
    AdjustNameCaptionLength();
    ADataWindow->NPElements_AnimeName->setEnabled(true);
    SetRavo(true);
    LivePlayStat = lpsMediaNotFound;
    notifyUpdated();
}

void TAnimeDataObject::relayout()
{
    // The new texts' sizes now, not a frame later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void TAnimeDataObject::SetModeMediaBasic()
{
    ClearNPEData();
    StopTimer();
    LivePlayStat = lpsMediaBasic;
    showAllElements();
    UpdateBasicInfo();
    SetRavo(false);
    relayout();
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
    relayout();
    notifyUpdated();
}

// ---- refresh cycle

void TAnimeDataObject::StartTimer() { NPLiveTimerRefresh.start(); }

void TAnimeDataObject::StopTimer() { NPLiveTimerRefresh.stop(); }

void TAnimeDataObject::stopAnimation()
{
    ADataWindow->NPElements_Ajax->hide();
}

void TAnimeDataObject::ProcessLivePlay()
{
    if (shuttingDown())
        return;
    if (m_host.busyOn)
        m_host.busyOn();
    StopTimer();
    TAnimeDataWindow *w = ADataWindow;
    w->NPElements_Ajax->show();
    w->NPElements_Ajax->raise();
    if (LiveStep == -1) {
        LiveInfoPic = QImage();
        w->NPElements_Image->clear();
    }
    w->NPElements_LoadingLabel->show();
    w->NPElements_LoadingLabel->raise();
    SetRavo(true);

    ++LiveStep;
    LoadPlayingInfo();
    if (LiveStep == 0)
        LoadPlayingPicture();
    if (LiveStep % 5 == 0 && !m_settings.PlgOpt_NowPlaying_DisableExtendedInfo)
        LoadExtendedInfo();

    stopAnimation();
    w->NPElements_LoadingLabel->hide();
    SetRavo(false);
    StartTimer();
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
    if (m_host.busy && m_host.busy()) {
        NPLiveTimerRefresh.setInterval(BusyRetryInterval);
        return;
    }
    NPLiveTimerRefresh.setInterval(RefreshInterval);
    ProcessLivePlay();
    if (LivePlayStat == lpsMediaBasic)
        UpdateBasicInfo();
    else if (LivePlayStat == lpsMediaFull)
        UpdateFullInfo();
    relayout();
}

void TAnimeDataObject::LoadPlayingInfo()
{
    notifyUpdated();
    m_engine.SendEvent(ev::LivePlayGathered, 0, 0, 0, QString::number(LiveStep), QString::number(AnimeID), {},
                       "AList Object LP Gathered");
}

void TAnimeDataObject::setPicture(const QString &file)
{
    QImageReader reader(file);
    const QImage img = reader.read();
    if (img.isNull()) {
        m_engine.SendEvent(ev::TrayNotify, 0, 0, 3000, QStringLiteral("Jpeg Error, ") + reader.errorString(),
                           QStringLiteral("Failure loading Anime picture"), QStringLiteral("btError"),
                           "AList Object Tray Jpeg Error");
        return;
    }
    LiveInfoPic = img;
    ADataWindow->NPElements_Image->setPixmap(QPixmap::fromImage(img));
}

void TAnimeDataObject::LoadPlayingPicture()
{
    const int id = ThisPlaySet.MyAnimeDB;
    const TPlgAnimeList *list = animeList();
    const QString url = list ? list->AnimeInfobyID_series_imageurl(id, false) : QString();
    if (url.isEmpty() || m_host.pictureFolder.isEmpty())
        return;
    const TPictureFiles files = PictureFiles(m_host.pictureFolder, id);
    if (QFileInfo::exists(files.cover) && QFileInfo::exists(files.large)) {
        setPicture(files.large);
        return;
    }
    QDir().mkpath(m_host.pictureFolder);
    if (m_host.downloadPicture && m_host.downloadPicture(m_host.pictureFolder, url, id)) {
        setPicture(files.large);
        return;
    }
    stopAnimation();
    m_engine.SendEvent(ev::TrayNotify, 0, 0, 3000, QStringLiteral("Network Error"),
                       QStringLiteral("Failure retrieving Anime picture"), QStringLiteral("btError"),
                       "AList Object Tray Pic Error");
}

void TAnimeDataObject::LoadExtendedInfo()
{
    if (ThisPlaySet.MyAnimeDB <= 0 && AnimeID <= 0)
        return;
    QUrl url = m_host.endpoints.service(QStringLiteral("/includes/ajax.inc.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("t"), QStringLiteral("64"));
    q.addQueryItem(QStringLiteral("id"), QString::number(AnimeID ? AnimeID : ThisPlaySet.MyAnimeDB));
    url.setQuery(q);
    THttpRequest req;
    req.url = url;
    req.headers = {{"User-Agent", ClientKey}, {"Referer", m_host.endpoints.makerUrl.toUtf8()}};
    ApplyProxySettings(*m_web, m_settings);
    const bool askGzip = m_settings.Opt_System_UseGzip2 && IsGzipAvail;
    m_web->gzip = askGzip;
    const THttpResponse r = m_web->send(req);
    if (askGzip && r.status != 0) {
        bool gz = false;
        for (const auto &h : r.headers)
            gz = gz || h.second.contains("gzip");
        if (!gz)
            IsGzipAvail = false;
    }
    if (r.status != 200) {
        // No answer at all (timeout, refused, too large) keeps what was shown.
        if (r.status != 0)
            m_engine.SendEvent(ev::NetworkError, 0, 0, 0, QStringLiteral("Status Change Error ") + QString::number(r.status),
                               {}, {}, "AList Object Net Error State");
        return;
    }
    if (const auto info = ParseLiveInfo(QString::fromUtf8(r.body)))
        LiveInfo = *info;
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
        SetNowPlaySet(ThisPlaySet.MyAnimeDB, ThisPlaySet.Name, file, ThisPlaySet.IsRaw, true, ThisPlaySet.Ep);
        ProcessLivePlay();
        if (m_settings.PlgOpt_NowPlaying_DisableExtendedInfo)
            SetModeMediaBasic();
        else
            SetModeMediaFull();
    } else {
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
    if (LivePlayStat == lpsMediaBasic || LivePlayStat == lpsMediaFull)
        platform::openUrl(animePage());
}

void TAnimeDataObject::ScoreClick()
{
    if (!pluginActive(PlugMALUpdates))
        platform::dialogs().message(QStringLiteral("MAL Updates plugin is disabled"));
    TAnimeDataWindow *w = ADataWindow;
    w->NPElements_ScoreBox->setCurrentIndex(std::clamp(ThisPlaySet.Score, 0, 10));
    const bool show = !w->NPElements_ScoreBox->isVisible();
    w->NPElements_ScoreBox->setVisible(show);
    w->NPElements_ScoreButton->setVisible(show);
}

void TAnimeDataObject::SendScore()
{
    if (pluginActive(PlugMALUpdates))
        m_engine.SendEvent(ev::UpdateScoreRequest, ThisPlaySet.MyAnimeDB, ThisPlaySet.MyAnimeID,
                           ADataWindow->NPElements_ScoreBox->currentIndex(), ThisPlaySet.Name, {}, {},
                           "AList Object Req Update Score");
    ADataWindow->NPElements_ScoreBox->hide();
    ADataWindow->NPElements_ScoreButton->hide();
}

void TAnimeDataObject::PlayNext(bool previous)
{
    if (!pluginActive(PlugPlayNext))
        return;
    m_engine.SendEvent(ev::PlayEpisodeRequest, ThisPlaySet.MyAnimeDB, ThisPlaySet.Ep + (previous ? -1 : 1), 0, {}, {}, {},
                       "AList Object PL Req");
}

void TAnimeDataObject::SearchTorrents()
{
    QUrl url(QStringLiteral("https://www.tokyotosho.info/search.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("terms"), ThisPlaySet.Name);
    q.addQueryItem(QStringLiteral("type"), QStringLiteral("1"));
    url.setQuery(q);
    platform::openUrl(url);
}

void TAnimeDataObject::AddBookmark()
{
    if (TPlgAnimeList *list = animeList())
        list->AddOrUpdateAnimeBookmark(ThisPlaySet.MyAnimeDB, IsNowPlay ? ThisPlaySet.Ep : 0);
}

void TAnimeDataObject::OpenFolder()
{
    if (!animeList())
        return;
    const QString folder = animeFolder();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        platform::openUrl(QUrl::fromLocalFile(folder));
    else
        platform::dialogs().message(QStringLiteral("Directory doesn't exist: ") + folder);
}

QStringList TAnimeDataObject::ircChannels() const
{
    static const QRegularExpression sep(QStringLiteral("[,;\\s]+"));
    return m_settings.PlgOpt_IRCVideo_IRCVideoChannels.split(sep, Qt::SkipEmptyParts);
}

void TAnimeDataObject::RebuildIRCMenu()
{
    QMenu *m = ADataWindow->NPElements_IRCMenu;
    const QList<QAction *> items = m->actions();
    for (qsizetype i = 4; i < items.size(); ++i) {
        m->removeAction(items[i]);
        delete items[i];
    }
    if (items.size() < 4) {
        m->clear();
        connect(m->addAction(QStringLiteral("Copy IRC info to Clipboard")), &QAction::triggered, this, [this] {
            m_engine.SendEvent(ev::IrcCopyToClipboard, ThisPlaySet.MyAnimeDB, ThisPlaySet.Ep, 0, {}, {}, {},
                               "AList Object IRC Video Req");
        });
        m->addAction(QStringLiteral("----Send Anime Info to IRC----"))->setEnabled(false);
        connect(m->addAction(QStringLiteral("All Channels (from Settings list)")), &QAction::triggered, this, [this] {
            m_engine.SendEvent(ev::IrcSendAnnouncement, ThisPlaySet.MyAnimeDB, ThisPlaySet.Ep, 1, {}, {}, {},
                               "AList Object IRC Send All");
        });
        connect(m->addAction(QStringLiteral("All Channels (gather from IRC)")), &QAction::triggered, this, [this] {
            for (const QString &ch : ircChannels())
                m_engine.SendEvent(ev::IrcSendAnnouncement, ThisPlaySet.MyAnimeDB, ThisPlaySet.Ep, 1, ch, {}, {},
                                   "AList Object IRC Send Channel");
        });
    }
    for (const QString &ch : ircChannels()) {
        QAction *a = m->addAction(ch);
        connect(a, &QAction::triggered, this, [this, a] {
            m_engine.SendEvent(ev::IrcSendAnnouncement, ThisPlaySet.MyAnimeDB, ThisPlaySet.Ep, 1, a->text(), {}, {},
                               "AList Object IRc Send Item");
        });
    }
}

void TAnimeDataObject::ShowIRCMenu()
{
    RebuildIRCMenu();
    ADataWindow->NPElements_IRCMenu->popup(QCursor::pos());
}

void TAnimeDataObject::ShowWindow()
{
    ADataWindow->show();
    ADataWindow->raise();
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
    m_object.ShowWindow();
    m_object.SetModeMediaLoading();
    m_object.ProcessLivePlay();
    m_object.SetModeMediaFull();
    m_object.StartTimer();
}

void TAnimeDetailPanel::showPanel()
{
    m_object.ShowWindow();
    m_object.ADataWindow->activateWindow();
}

} // namespace kestrel
