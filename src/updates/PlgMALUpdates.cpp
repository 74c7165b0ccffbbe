/*
 * Carries out the anime side of the update engine: plugin start and stop, dispatch of engine
 * events, the countdown before an episode is written, and the episode, score, status and tag
 * changes. A recognised episode flows from PluginEvent through matchFound to RequestEpisodeUpdate,
 * which either starts the countdown or sends an UpdateEpisodeRequest event; that event comes back
 * into UpdateEpisode, which builds the fields with episodeFields, hands them to submit and
 * announces the result. UpdateSet is the shared record of the pending episode, and its
 * ScheduledUpdate flag decides whether a request schedules or sends. Create must run before any
 * timer or manga event is used, and Destroy undoes it. Manga events are passed on to the manga
 * part.
 */
#include "updates/PlgMALUpdates.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"
#include "service/MalApi.h"
#include "service/NowPlayingRecords.h"
#include "updates/ListsServiceHost.h"
#include "updates/MangaUpdates.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUpdates, "kestrel.updates")

namespace kestrel {

// Set by Create and cleared by Destroy or the destructor, and only while they still point at this
// instance.
TPlgMALUpdates *MALUpdates = nullptr;
TPlgMALUpdates_Manga *MALUpdatesManga = nullptr;
bool MALUpdatesLoaded = false;

namespace {

QString num(int n)
{
    return QString::number(n);
}

// "yyyy-mm-dd" split into year, month and day.
QStringList dateParts(const QDate &d)
{
    // Callers read the parts with value(0..2), so a missing part becomes an empty string instead
    // of an out-of-range access.
    return FormatApiDate(d).split(QLatin1Char('-'));
}

} // namespace

// The default for today is the local date. An empty profileDir gives the queue an empty file path.
TPlgMALUpdates::TPlgMALUpdates(TPluginEngine &engine, TSettings &settings, QString profileDir)
    : today([] { return QDate::currentDate(); }), m_engine(engine), m_settings(settings),
      m_queue(profileDir.isEmpty() ? QString() : QDir(profileDir).filePath(QLatin1String(TUpdateQueue::FileName)))
{}

TPlgMALUpdates::~TPlgMALUpdates()
{
    *m_alive = false;
    if (MALUpdates == this)
        MALUpdates = nullptr;
}

void TPlgMALUpdates::Create()
{
    MALUpdates = this;
    // The manga part is made after MALUpdates is set, so its global pointer is never set without
    // this one.
    m_manga = std::make_unique<TPlgMALUpdates_Manga>(*this);
    MALUpdatesManga = m_manga.get();
    // m_context is the parent and context of both timers, so resetting it in Destroy deletes them
    // and disconnects their handlers.
    m_context = std::make_unique<QObject>();
    TimerUpdateProgress = new QTimer(m_context.get());
    // One tick per second; CountdownTick counts Counter down in seconds.
    TimerUpdateProgress->setInterval(1000);
    QObject::connect(TimerUpdateProgress, &QTimer::timeout, m_context.get(),
                     guard("update countdown", [this] { CountdownTick(); }));
    m_queueTimer = new QTimer(m_context.get());
    // Single shot: RetryQueue(false) tries only the updates that are due, and the timer is armed
    // again for the next one.
    m_queueTimer->setSingleShot(true);
    QObject::connect(m_queueTimer, &QTimer::timeout, m_context.get(),
                     guard("update queue timer", [this] { RetryQueue(false); }));
    MALUpdatesLoaded = true;

    QString error;
    // A queue that fails to load does not stop Create; the engine runs with the queue it has.
    if (!m_queue.load(&error)) {
        qCWarning(lcUpdates) << error;
        statusLine(error);
        // Told once the plugin that shows notices is there too.
        QTimer::singleShot(0, m_context.get(), guard("update queue notice", [this, error] {
                               notice(QStringLiteral("Waiting list updates were set aside"), error,
                                      QStringLiteral("btWarning"), 10000, 1, "Plug MalUpdates Queue set aside");
                           }));
    }
    if (!m_queue.isEmpty())
        qCInfo(lcUpdates) << "updates waiting:" << m_queue.entries().size();
    scheduleQueue();
}

void TPlgMALUpdates::Destroy()
{
    // keepPendingUpdate must come before CancelUpdate. CancelUpdate clears ScheduledUpdate, and
    // keepPendingUpdate returns early without that flag, so the other order would lose the watched
    // episode.
    MALUpdatesLoaded = false;
    keepPendingUpdate();
    CancelUpdate();
    m_context.reset(); // the timers
    // The timer pointers are cleared because the timers died with m_context; CancelUpdate and
    // startCountdown check them before use.
    TimerUpdateProgress = nullptr;
    m_queueTimer = nullptr;
    if (MALUpdatesManga == m_manga.get())
        MALUpdatesManga = nullptr;
    m_manga.reset();
    if (MALUpdates == this)
        MALUpdates = nullptr;
}

// ---- helpers

TMALApi *TPlgMALUpdates::api() const
{
    return host.api ? host.api() : nullptr;
}

void TPlgMALUpdates::statusLine(const QString &text) const
{
    qCInfo(lcUpdates).noquote() << text;
    if (host.statusLine)
        host.statusLine(text);
}

TPlgMALUpdates::Mode TPlgMALUpdates::mode() const
{
    // Order of precedence: NeverUpdate wins over DirectUpdate, which wins over SmartUpdate. With
    // none set the mode is Scheduled. For example, Never and Direct both set gives Never.
    if (m_settings.PlgOpt_MALUpdates_NeverUpdate)
        return Mode::Never;
    if (m_settings.PlgOpt_MALUpdates_DirectUpdate)
        return Mode::Direct;
    if (m_settings.PlgOpt_MALUpdates_SmartUpdate)
        return Mode::Smart;
    return Mode::Scheduled;
}

int TPlgMALUpdates::delayMinutes() const
{
    // Clamped to 1..180 minutes, so a setting of 0 becomes 1 and 500 becomes 180. The countdown is
    // therefore at least 60 seconds, and CountdownTick never divides by zero.
    return qBound(1, int(m_settings.PlgOpt_MALUpdates_TrackBarUpdateDelay), 180);
}

TPlgAnimeList *TPlgMALUpdates::animeList() const
{
    // Null while the anime list plugin is inactive. Every caller checks for it.
    return m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
}

TNowPlayingRecords *TPlgMALUpdates::nowPlaying() const
{
    return m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
}

void TPlgMALUpdates::setScheduled(bool on)
{
    // The flag is mirrored into both now-playing records so they agree with UpdateSet about
    // whether an update is pending.
    UpdateSet.ScheduledUpdate = on;
    if (TNowPlayingRecords *np = nowPlaying()) {
        np->NowPlaySet.ScheduledUpdate = on;
        np->LastPlaySet.ScheduledUpdate = on;
    }
}

void TPlgMALUpdates::notice(const QString &title, const QString &text, const QString &kind, int ms, int forced,
                            const char *label)
{
    // The tray notice goes out as one engine event: v1 is 1, v2 is forced, v3 is the duration in
    // milliseconds.
    m_engine.SendEvent(ev::TrayNotify, 1, forced, ms, title, text, kind, label);
}

void TPlgMALUpdates::scoreNotice(const QString &title)
{
    notice(QStringLiteral("Score pending for ") + title, QStringLiteral("Please set the Score before completing"),
           QStringLiteral("btInfo"), 5000, 0, "Plug MalUpdates Tray please set score");
}

// ---- events

void TPlgMALUpdates::PluginSignal(int ev, Plugins plug)
{
    // An update cannot be built without the anime list, so unloading the list drops the pending
    // update.
    if (ev == ev::PluginUnloaded && plug == PlugAnimeList) {
        CancelUpdate();
    } else if (ev == ev::PluginLoaded && plug == PlugMALUpdates) {
        // On this plugin's own load, media that is already playing is replayed as a MatchFound
        // event, so it can still be scheduled.
        TNowPlayingRecords *np = nowPlaying();
        if (!np || !np->MediaShown())
            return;
        const AnimeEpSet &s = np->NowPlaySet;
        QString folder = s.PlayingFolder;
        // A folder without a trailing separator gets a backslash. For example, "C:\Anime" and
        // "ep01.mkv" give "C:\Anime\ep01.mkv".
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
            folder += QLatin1Char('\\');
        PluginEvent(ev::MatchFound, s.Ep, s.MyAnimeDB, s.IsRaw ? 1 : 0, s.Name, {}, folder + s.PlayingFile);
    }
}

void TPlgMALUpdates::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                 const QString &st3)
{
    switch (ev) {
    case ev::LoggingOff:
        // Keep first, then cancel, for the same reason as in Destroy. playbackChanged then sees no
        // pending update and copies the now-playing record.
        keepPendingUpdate();
        CancelUpdate();
        playbackChanged();
        break;
    case ev::NewMedia:
    case ev::NoMedia:
    case ev::MediaNotRecognized:
    case ev::MediaNotInList: playbackChanged(); break;
    case ev::MatchFound: matchFound(v1, v2, v3 == 1, st1, st3); break;
    case ev::UpdateEpisodeRequest: UpdateEpisode(v1, st1, v3); break;
    case ev::UpdateScoreRequest: UpdateScore(v1, st1, v3); break;
    case ev::UpdateStatusRequest: UpdateStatus(v1, st1, v3); break;
    // For tags the title arrives in st2 and the tag text in st1.
    case ev::UpdateTagsRequest: UpdateTags(v1, st2, st1); break;
    case ev::CancelSchedule: {
        CancelUpdate();
        const TNowPlayingRecords *np = nowPlaying();
        // The cancelled update is named from the now-playing record when there is one, otherwise
        // from UpdateSet.
        const AnimeEpSet &s = np ? np->NowPlaySet : UpdateSet;
        statusLine(QStringLiteral("Update Cancelled: ") + s.Name + QStringLiteral(" # ") + num(s.Ep));
        break;
    }
    case ev::ForceUpdateNow:
        // With an update pending, RequestEpisodeUpdate sends it at once instead of scheduling it
        // again.
        if (UpdateSet.MyAnimeDB > 0)
            RequestEpisodeUpdate(UpdateSet.MyAnimeDB, UpdateSet.Ep, UpdateSet.Name);
        break;
    case ev::AddAnimeRequest: addEntry(ListKind::Anime, v1, v2, v3, st1, st2); break;
    case ev::DeleteAnimeRequest:
        // Ids below 1 are ignored. The title is empty when the anime list is inactive.
        if (v1 >= 1) {
            const TPlgAnimeList *list = animeList();
            deleteEntry(ListKind::Anime, v1, list ? list->AnimeInfobyID_series_title(v1) : QString());
        }
        break;
    case ev::LoginComplete:
        // The lists come next: the waiting updates go once they are here.
        replayQueue(true, false);
        break;
    case ev::AnimeListParsed:
        if (const TPlgAnimeList *list = animeList())
            qCInfo(lcUpdates) << "anime list ready:" << list->CurrentAnimes.size() << "items shown";
        // The service answers: what waits goes now, against the fresh list.
        replayQueue(true, false);
        break;
    case ev::MangaListParsed:
        if (const auto *list = m_engine.pluginAs<TPlgMangaList>(PlugMangaList))
            qCInfo(lcUpdates) << "manga list ready:" << list->CurrentMangas.size() << "items shown";
        replayQueue(true, false);
        break;
    case ev::AddMangaRequest:
    case ev::DeleteMangaRequest:
    case ev::UpdateVolumeRequest:
    case ev::UpdateChapterRequest:
    case ev::UpdateMangaScoreRequest:
    case ev::UpdateMangaStatusRequest:
    case ev::UpdateMangaTagsRequest:
        // Manga events are dropped before Create and after Destroy, when m_manga does not exist.
        if (m_manga)
            m_manga->PluginEvent(ev, v1, v2, v3, st1, st2, st3);
        break;
    default: break;
    }
}

void TPlgMALUpdates::playbackChanged()
{
    // A change of media while an update is pending ends the watch. Smart mode sends the update
    // now; the other modes drop it.
    if (UpdateSet.ScheduledUpdate) {
        // The program ends: the player did not close, the update waits.
        if (host.closing && host.closing()) {
            keepPendingUpdate();
            CancelUpdate();
            return;
        }
        if (mode() == Mode::Smart)
            m_engine.SendSimpleEvent(ev::ForceUpdateNow, "Plug MalUpdates Force UpdateNow");
        else
            CancelUpdate();
        return;
    }
    if (const TNowPlayingRecords *np = nowPlaying())
        UpdateSet = np->NowPlaySet;
}

void TPlgMALUpdates::matchFound(int Ep, int AnID, bool raw, const QString &Title, const QString &File)
{
    if (const TNowPlayingRecords *np = nowPlaying()) {
        UpdateSet = np->NowPlaySet;
    } else {
        // Without the now-playing plugin the event's own payload is the record.
        const bool pending = UpdateSet.ScheduledUpdate;
        UpdateSet = AnimeEpSet();
        UpdateSet.Name = Title;
        UpdateSet.Ep = Ep;
        UpdateSet.MyAnimeDB = AnID;
        UpdateSet.IsRaw = raw;
        UpdateSet.PlayingFile = File;
        UpdateSet.ScheduledUpdate = pending;
    }
    const TPlgAnimeList *list = animeList();
    // UpdateSet is recorded even when no update follows, which happens when there is no list or
    // the file is raw and raws are disabled.
    if (!list || (m_settings.PlgOpt_MALUpdates_DisableRaws && raw))
        return;
    const int watched = list->AnimeInfobyID_my_watched_episodes(AnID);
    const int episodes = list->AnimeInfobyID_series_episodes(AnID);
    // Only forward progress inside the series passes. With 3 watched of 12, episode 5 passes, but
    // 3 and 13 do not. An item with series_episodes 0 never passes.
    if (!(watched < Ep && episodes >= Ep))
        return;
    // With the range check on, only the next episode passes: with 3 watched, only episode 4.
    if (m_settings.PlgOpt_MALUpdates_CheckEpisodeRange && Ep != watched + 1)
        return;
    RequestEpisodeUpdate(AnID, Ep, Title);
}

// ---- scheduling

void TPlgMALUpdates::RequestEpisodeUpdate(int AnID, int Ep, const QString &Title)
{
    const Mode m = mode();
    if (m == Mode::Never || !m_engine.PluginActive(PlugAnimeList) || !m_engine.PluginActive(PlugMALUpdates)) {
        CancelUpdate();
        return;
    }
    const QString text = QStringLiteral("Updating ") + Title + QStringLiteral(" #") + num(Ep);
    // Nothing pending: Direct mode shows the text and falls through to send now. Scheduled and
    // Smart modes mark the update pending and start the countdown instead.
    if (!UpdateSet.ScheduledUpdate) {
        if (m == Mode::Direct) {
            m_engine.SendEvent(ev::StatusWindowText, 0, 0, 0, text, {}, {},
                               "Plug MalUpdates Req Status Window Scheduler");
        } else {
            setScheduled(true);
            showPendingTexts(false);
            m_engine.SendEvent(ev::UpdateScheduled, AnID, Ep, 0, Title, {}, {}, "Plug MalUpdates Update Scheduled");
            startCountdown();
            return;
        }
    }
    // The flag and countdown are cleared before sending, so a later tick cannot send the same
    // update again.
    CancelUpdate();
    const TPlgAnimeList *list = animeList();
    // myId is 0 when the list is gone.
    const int myId = list ? list->AnimeInfobyID_my_id(AnID) : 0;
    m_engine.SendEvent(ev::UpdateEpisodeRequest, AnID, myId, Ep, Title, {}, {}, "Plug MalUpdates Req Update Ep");
}

// The pending update's texts: status line and status window.
void TPlgMALUpdates::showPendingTexts(bool redo)
{
    const QString base = QStringLiteral("Updating ") + UpdateSet.Name + QStringLiteral(" #") + num(UpdateSet.Ep);
    // Direct and Never modes show no pending text.
    const Mode m = mode();
    if (m == Mode::Scheduled) {
        const int delay = delayMinutes();
        const QString text = base + QStringLiteral(" in ") + num(delay)
            + (delay < 2 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
        statusLine(text);
        m_engine.SendEvent(ev::StatusWindowText, 0, 0, 0, text, {}, {},
                           redo ? "Plug MalUpdates Req Status Window Scheduler"
                                : "Plug MalUpdates Req Status Window Scheduler 2");
    } else if (m == Mode::Smart) {
        const QString text = base + QStringLiteral(" in: Auto (player closed)");
        statusLine(text);
        m_engine.SendEvent(ev::StatusWindowText, 0, 0, 0, text, {}, {},
                           "Plug MalUpdates Req Status Window SmartUpdate");
    }
}

void TPlgMALUpdates::RedoScheduleLabelAndIcon()
{
    // Only a pending update has a label and icon to restore.
    if (!UpdateSet.ScheduledUpdate)
        return;
    showPendingTexts(true);
    if (host.trayIcon)
        host.trayIcon(4, QStringLiteral("Update Scheduled"));
}

void TPlgMALUpdates::startCountdown()
{
    // Counter holds seconds: a 5-minute delay gives 300.
    Counter = delayMinutes() * 60;
    Percent = 0;
    if (host.showCountdown)
        host.showCountdown(Percent);
    if (host.taskbarProgress)
        host.taskbarProgress(Percent);
    if (TimerUpdateProgress)
        TimerUpdateProgress->start();
    if (host.trayIcon)
        host.trayIcon(4, QStringLiteral("Update Scheduled"));
}

void TPlgMALUpdates::CountdownTick()
{
    // Smart mode also starts the timer, but its ticks stop here; only Scheduled mode counts down.
    if (mode() != Mode::Scheduled || !UpdateSet.ScheduledUpdate)
        return;
    --Counter;
    // Integer division makes Percent reach 0 a little early. With 300 seconds, Counter 2 gives
    // 200/300 = 0, so the update goes after 298 ticks. With 60 seconds it goes at Counter 0.
    Percent = Counter * 100 / (delayMinutes() * 60);
    if (host.showCountdown)
        host.showCountdown(Percent);
    if (host.taskbarProgress)
        host.taskbarProgress(Percent);
    if (Percent <= 0)
        RequestEpisodeUpdate(UpdateSet.MyAnimeDB, UpdateSet.Ep, UpdateSet.Name);
}

void TPlgMALUpdates::CancelUpdate()
{
    if (TimerUpdateProgress)
        TimerUpdateProgress->stop();
    if (host.hideCountdown)
        host.hideCountdown();
    if (host.taskbarOff)
        host.taskbarOff();
    // The idle icon is not set while offline, so it does not replace the offline state.
    if (host.trayIcon && !(host.offline && host.offline()))
        host.trayIcon(2, QStringLiteral("Idle"));
    setScheduled(false);
}

// After a manual update the pending update's texts come back a second later.
void TPlgMALUpdates::afterManualUpdate()
{
    if (!UpdateSet.ScheduledUpdate || !m_context)
        return;
    // With m_context as the context, the delayed call is dropped if Destroy runs first.
    QTimer::singleShot(redoDelayMs, m_context.get(), guard("schedule label", [this] { RedoScheduleLabelAndIcon(); }));
}

// ---- list changes

void TPlgMALUpdates::announceEpisodeUpdate(int AnID, const QString &Title, const AnimeUpdateType &u,
                                           const QString &tags)
{
    // Fields left at kUnchanged send no event. Dates go out as year, month and day strings.
    if (u.Episode != kUnchanged)
        m_engine.SendEvent(ev::EpisodeUpdated, AnID, u.Episode.toInt(), 0, Title, {}, {}, "Plug MalUpdates Ep Updated");
    if (u.Score != kUnchanged)
        m_engine.SendEvent(ev::ScoreUpdated, AnID, u.Score.toInt(), 0, Title, {}, {}, "Plug MalUpdates Score Updated");
    if (u.DateStart != kUnchanged) {
        const QStringList d = dateParts(ParseApiDate(u.DateStart));
        m_engine.SendEvent(ev::StartDateUpdated, AnID, 0, 0, d.value(0), d.value(1), d.value(2),
                           "Plug MalUpdates SDate Updated");
    }
    if (u.DateFinish != kUnchanged) {
        const QStringList d = dateParts(ParseApiDate(u.DateFinish));
        m_engine.SendEvent(ev::FinishDateUpdated, AnID, 0, 0, d.value(0), d.value(1), d.value(2),
                           "Plug MalUpdates EDate Updated");
    }
    if (u.Status != kUnchanged) {
        const int s = u.Status.toInt();
        m_engine.SendEvent(ev::StatusUpdated, AnID, s, 0, Title, {}, {},
                           s == 2       ? "Plug MalUpdates Status Updated CP"
                               : s == 1 ? "Plug MalUpdates Status Updated WT"
                                        : "Plug MalUpdates Status Updated Status");
    }
    // Rewatch end is reported as status 10 and rewatch start as status 9.
    if (u.EnableRewatching == QLatin1String("0"))
        m_engine.SendEvent(ev::StatusUpdated, AnID, 10, 0, Title, {}, {}, "Plug MalUpdates Status Updated RW");
    else if (u.EnableRewatching == QLatin1String("1"))
        m_engine.SendEvent(ev::StatusUpdated, AnID, 9, 0, Title, {}, {}, "Plug MalUpdates Status Updated RW 3");
    if (u.Tags != kUnchanged)
        m_engine.SendEvent(ev::TagsUpdated, AnID, 0, 0, tags, Title, {}, "Plug MalUpdates Tags Updated");
}

AnimeUpdateType TPlgMALUpdates::episodeFields(const TAnime &item, int AnID, const QString &Title, int Ep)
{
    AnimeUpdateType u;
    u.MalID = num(AnID);
    u.Episode = num(Ep);
    const int S = item.my_status;
    const int N = item.series_episodes;
    const bool U = item.data_UnknownEps;
    const bool R = item.my_rewatching;
    const int W = item.my_watched_episodes;
    const int C = item.my_score;
    const bool allowNoScore = m_settings.PlgOpt_MALUpdates_AllowUpdateWithoutScore;
    const QString day = FormatApiDate(today());

    // Watching is set unless this is the known last episode that can be completed; a last episode
    // without a score, when that is not allowed, stays watching. For example, S=6, N=12, Ep=1
    // gives "1".
    if (m_settings.PlgOpt_MALUpdates_SetWatching && S != 1 && (Ep != N || U || (C == 0 && !allowNoScore)))
        u.Status = QStringLiteral("1");
    // Assigned after the watching rule, so completion takes precedence. When the score is missing,
    // the notice replaces the status change, but the rewatch flag is still cleared.
    if (m_settings.PlgOpt_MALUpdates_SetComplete && S != 2 && Ep == N && !U) {
        if (C != 0 || allowNoScore)
            u.Status = QStringLiteral("2");
        else
            scoreNotice(Title);
        if (R)
            u.EnableRewatching = QStringLiteral("0");
    }
    // A start date needs the first episode, nothing watched before, and no rewatch.
    if (m_settings.PlgOpt_MALUpdates_SetStartDate && Ep == 1 && !R && W == 0)
        u.DateStart = day;
    // The finish date is set on the known last episode outside a rewatch, even when the status
    // could not be set for want of a score.
    if (m_settings.PlgOpt_MALUpdates_SetEndDate && Ep == N && !R && !U)
        u.DateFinish = day;
    return u;
}

void TPlgMALUpdates::keepPendingUpdate()
{
    // Needs a pending update with a valid id and episode.
    if (!UpdateSet.ScheduledUpdate || UpdateSet.MyAnimeDB <= 0 || UpdateSet.Ep <= 0)
        return;
    const int AnID = UpdateSet.MyAnimeDB;
    // The list item, shown or not: the list views may be gone already.
    const TAnime *item = FindListItem(animeList(), AnID);
    AnimeUpdateType u;
    if (item) {
        u = episodeFields(*item, AnID, UpdateSet.Name, UpdateSet.Ep);
    } else {
        u.MalID = num(AnID);
        u.Episode = num(UpdateSet.Ep);
    }
    // The user watched it: it waits in the queue for the next login.
    TQueuedUpdate &e = m_queue.merge(AnID, UpdateSet.Name, u);
    // Clears the stuck mark and retry time left by any earlier failure of this entry for the new
    // watch.
    e.stuck = false;
    e.nextTry = QDateTime();
    statusLine(UpdateSet.Name + QStringLiteral(" #") + num(UpdateSet.Ep)
               + QStringLiteral(": kept in the queue, sent at the next login"));
    // Written to the queue file so the update outlives the program.
    saveQueue();
}

void TPlgMALUpdates::UpdateEpisode(int AnID, const QString &Title, int Ep)
{
    statusLine(QStringLiteral("Updating ") + Title + QStringLiteral(" #") + num(Ep));
    const TPlgAnimeList *list = animeList();
    TAnime item;
    // A missing list item returns silently, after the status line has already been shown.
    if (!list || !list->FillTAnime(item, AnID))
        return;
    const AnimeUpdateType u = episodeFields(item, AnID, Title, Ep);
    QString tags;
    // On failure, submit has already reported the failure and queued the update. On success, tags
    // holds what the service kept.
    if (!submit(ListChange(AnID, Title, u), "Plug MalUpdates Update Failed Ep", &tags))
        return;
    announceEpisodeUpdate(AnID, Title, u, tags);
    statusLine(Title + QStringLiteral(": updated (Episode: ") + num(Ep) + QLatin1Char(')'));
    afterManualUpdate();
}

void TPlgMALUpdates::UpdateScore(int AnID, const QString &Title, int Score)
{
    const TPlgAnimeList *list = animeList();
    TAnime item;
    if (!list || !list->FillTAnime(item, AnID))
        return;
    statusLine(QStringLiteral("Updating ") + Title + QStringLiteral(" score ") + num(Score));
    AnimeUpdateType u;
    u.MalID = num(AnID);
    u.Score = num(Score);
    const bool R = item.my_rewatching;
    bool completed = false;
    // Completes when the known episode count is fully watched. For example, 12 of 12 at status 1
    // with score 8 becomes status 2. A rewatch ends the rewatch instead of setting a finish date.
    if (m_settings.PlgOpt_MALUpdates_SetComplete && !item.data_UnknownEps && item.my_status != 2
        && item.series_episodes == item.my_watched_episodes) {
        completed = true;
        u.Status = QStringLiteral("2");
        if (!R)
            u.DateFinish = FormatApiDate(today());
        else
            u.EnableRewatching = QStringLiteral("0");
    }
    if (!submit(ListChange(AnID, Title, u), "Plug MalUpdates Update Failed Score"))
        return;
    // The events follow the fields sent, in this order: score, finish date, rewatch end,
    // completion.
    m_engine.SendEvent(ev::ScoreUpdated, AnID, Score, 0, Title, {}, {}, "Plug MalUpdates Score Updated");
    if (u.DateFinish != kUnchanged) {
        const QStringList d = dateParts(ParseApiDate(u.DateFinish));
        m_engine.SendEvent(ev::FinishDateUpdated, AnID, 0, 0, d.value(0), d.value(1), d.value(2),
                           "Plug MalUpdates EDate Updated 2");
    }
    if (u.EnableRewatching == QLatin1String("0"))
        m_engine.SendEvent(ev::StatusUpdated, AnID, 10, 0, Title, {}, {}, "Plug MalUpdates Status Updated RW 2");
    if (completed)
        m_engine.SendEvent(ev::StatusUpdated, AnID, 2, 0, Title, {}, {}, "Plug MalUpdates Status Updated CP 2");
    statusLine(Title + QStringLiteral(": updated (Score: ") + num(Score) + QLatin1Char(')'));
    afterManualUpdate();
}

void TPlgMALUpdates::UpdateStatus(int AnID, const QString &Title, int Status)
{
    statusLine(QStringLiteral("Updating Status: ") + Title);
    const TPlgAnimeList *list = animeList();
    TAnime item;
    // Unlike score and tags, a missing item is reported as a failure.
    if (!list || !list->FillTAnime(item, AnID)) {
        statusLine(Title + QStringLiteral(": update FAILED !!"));
        m_engine.SendEvent(ev::UpdateFailed, AnID, 0, 0, Title, {}, {}, "Plug MalUpdates Update Failed Status");
        return;
    }
    const int N = item.series_episodes;
    const int W = item.my_watched_episodes;
    const bool R = item.my_rewatching;
    // Completion needs a score unless updating without one is allowed.
    if (Status == 2 && item.my_score == 0 && !m_settings.PlgOpt_MALUpdates_AllowUpdateWithoutScore) {
        scoreNotice(Title);
        return;
    }
    AnimeUpdateType u;
    u.MalID = num(AnID);
    // 9 and 10 are not list statuses. They only start or end a rewatch.
    if (Status <= 6)
        u.Status = num(Status);
    bool clearedByCompletion = false;
    // Completion fills the episodes to the count. For example, N=24 and W=20 send "24" and today's
    // finish date outside a rewatch. With an unknown count, only the status is sent.
    if (Status == 2 && !item.data_UnknownEps) {
        if (W != N)
            u.Episode = num(N);
        if (!R)
            u.DateFinish = FormatApiDate(today());
        else {
            u.EnableRewatching = QStringLiteral("0");
            clearedByCompletion = true;
        }
    } else if (Status == 9) {
        // Starting a rewatch resets the watched episodes to 0.
        if (W != 0)
            u.Episode = QStringLiteral("0");
        u.EnableRewatching = QStringLiteral("1");
    } else if (Status == 10) {
        u.EnableRewatching = QStringLiteral("0");
    }
    if (!submit(ListChange(AnID, Title, u), "Plug MalUpdates Update Failed Status"))
        return;
    m_engine.SendEvent(ev::StatusUpdated, AnID, Status, 0, Title, {}, {}, "Plug MalUpdates Status Updated Status");
    if (u.DateFinish != kUnchanged) {
        const QStringList d = dateParts(ParseApiDate(u.DateFinish));
        m_engine.SendEvent(ev::FinishDateUpdated, AnID, 0, 0, d.value(0), d.value(1), d.value(2),
                           "Plug MalUpdates EDate Updated 3");
    }
    if (clearedByCompletion)
        m_engine.SendEvent(ev::StatusUpdated, AnID, 10, 0, Title, {}, {}, "Plug MalUpdates Status Updated RW 3");
    if (u.Episode != kUnchanged)
        m_engine.SendEvent(ev::EpisodeUpdated, AnID, u.Episode.toInt(), 0, Title, {}, {},
                           "Plug MalUpdates Ep Updated EPC 3");
    statusLine(Title + QStringLiteral(": Status Updated"));
    afterManualUpdate();
}

void TPlgMALUpdates::UpdateTags(int AnID, const QString &Title, const QString &Tags)
{
    // FindListItem also finds items the list does not show.
    if (!FindListItem(animeList(), AnID))
        return;
    statusLine(QStringLiteral("Updating Tags: ") + Title);
    AnimeUpdateType u;
    u.MalID = num(AnID);
    u.Tags = Tags;
    QString kept;
    if (!submit(ListChange(AnID, Title, u), "Plug MalUpdates Update Failed Tags", &kept))
        return;
    // Reports the tags the service kept, not the requested text.
    m_engine.SendEvent(ev::TagsUpdated, AnID, 0, 0, kept, Title, {}, "Plug MalUpdates Tags Updated");
    statusLine(Title + QStringLiteral(": Tags Updated"));
    afterManualUpdate();
}

} // namespace kestrel
