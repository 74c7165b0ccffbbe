// The anime list plugin: its life, the refresh, lookups by id and the
// events that change its items.
#include "lists/PlgAnimeList.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "lists/AnimeListCore.h"
#include "lists/AnimeListText.h"
#include "lists/BackgroundWork.h"
#include "media/NameParser.h"
#include "service/MalApi.h"
#include "platform/Taskbar.h"
#include "service/OnlineModule.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace kestrel {

// The built-in offline title database (OfflineTitleData.cpp).
QByteArray builtinTitleNames();
QByteArray builtinTitleRelated();

// Adapts a shell into the list's host callbacks. Every lambda holds the shell by reference, so the
// shell must outlive the returned host.
TAnimeListHost AnimeListShellHost(IShell &shell)
{
    TAnimeListHost h;
    h.shell = &shell;
    h.busy = [&shell] { return shell.busy(); };
    h.busyOn = [&shell] { shell.busyOn(); };
    h.busyOff = [&shell] { shell.busyOff(); };
    h.statusLine = [&shell](const QString &text) { shell.statusLine(text); };
    h.loadingList = [&shell] {
        shell.taskbarState(platform::Taskbar::Indeterminate);
        shell.trayIcon(3, QStringLiteral("Loading Anime List"));
    };
    h.listParsed = [&shell] {
        shell.taskbarClear(false);
        shell.trayAtRest(QStringLiteral("Idle"));
    };
    return h;
}

TPlgAnimeList::TPlgAnimeList(TPluginEngine &engine, TSettings &settings, TMALApi *api, QString profileDir)
    : TListPluginBase(engine, settings, api, std::move(profileDir))
{}

TPlgAnimeList::~TPlgAnimeList() = default;

void TPlgAnimeList::Create()
{
    // Order matters: the timer and the title sources are set before LoadListCache reads the list.
    // The sources are only stored here, and unpacking waits for their first read.
    makeListTimer([this] { RetrieveAnimeList2(); });
    m_localNames.setSource(builtinTitleNames());
    m_localRelated.setSource(builtinTitleRelated());
    if (m_engine.host())
        m_engine.host()->showListPanels(PlugAnimePanels, true);
    LoadListCache();
}

void TPlgAnimeList::Destroy()
{
    // A refresh under way is cancelled and reported as failed before it is destroyed, so its end
    // is still signalled.
    if (Refreshing()) {
        m_refresh->cancel();
        downloadFailed();
    }
    m_refresh.reset();
    // A list still being read from the cache was not changed: its file stays as it is.
    if (!DropCacheLoad())
        SaveListCache();
    // Clears the online module's download callback, which captured this plugin, so the module
    // cannot call into it after destruction.
    if (m_online)
        m_online->downloadAnimeList = nullptr;
    m_online = nullptr;
    if (m_engine.host())
        m_engine.host()->showListPanels(PlugAnimePanels, false);
    ListTimer.reset();
    ADataList.clear();
    CurrentAnimes.clear();
    HiddenAnimes.clear();
    BlockedRelatedShows.clear();
    RelatedShows.clear();
    m_localNames.clear();
    m_localRelated.clear();
}

void TPlgAnimeList::AttachOnline(TOnlineModule *online)
{
    m_online = online;
    if (online)
        online->downloadAnimeList = [this] { RetrieveAnimeList2(); };
}

void TPlgAnimeList::PluginSignal(int ev, Plugins plug)
{
    // Play-next folders are applied only when the play-next plugin loads after the list already
    // has items.
    if (ev == ev::PluginLoaded && plug == PlugPlayNext && !CurrentAnimes.empty())
        ApplyPlayNextFolders();
}

// ---- refresh

void TPlgAnimeList::RetrieveAnimeList2()
{
    // When beginDownload refuses, nothing is sent and no failure is reported.
    if (!beginDownload(QStringLiteral("Retrieving Anime List.."), ev::LoadingAnimeList, "LoadingAnimeList"))
        return;
    if (m_api->Api_GetUserAList(QStringLiteral("@me")))
        LoadSocketData();
    else
        downloadFailed();
}

// ---- lookups

int TPlgAnimeList::GetIndexByAnimeID(int ADBid) const
{
    // During shutdown every lookup by id or title reports "not found".
    if (m_engine.host() && m_engine.host()->shuttingDown())
        return -1;
    // The id-to-position map is rebuilt only when the list's reshape stamp changes. Building
    // backwards makes the first position of a duplicate id win: ids [5,7,5] insert 5→2, 7→1 and
    // then 5→0.
    if (m_positionsAt != CurrentAnimes.reshapedAt()) {
        m_positions.clear();
        m_positions.reserve(qsizetype(CurrentAnimes.size()));
        for (size_t i = CurrentAnimes.size(); i-- > 0;) // the first of an id stays
            m_positions.insert(CurrentAnimes[i]->series_animedb_id, int(i));
        m_positionsAt = CurrentAnimes.reshapedAt();
    }
    const int i = m_positions.value(ADBid, -1);
    // The position is checked against the item's id once more, so a stale map entry gives -1
    // rather than another item.
    return i >= 0 && CurrentAnimes[size_t(i)]->series_animedb_id == ADBid ? i : -1;
}

int TPlgAnimeList::GetIndexByTitle(const QString &title) const
{
    if (m_engine.host() && m_engine.host()->shuttingDown())
        return -1;
    // The cleaned, lower-case title is compared with each item's precomputed name and synonym keys
    // in list order, and the first match wins. A title that cleans to nothing matches no item.
    const QString key = CleanTitle(title).toLower();
    if (key.isEmpty())
        return -1;
    for (size_t i = 0; i < CurrentAnimes.size(); ++i) {
        const TAnime &a = *CurrentAnimes[i];
        if (a.process_name_CleanW == key || a.process_series_synonym_CleanW.contains(key))
            return int(i);
    }
    return -1;
}

TAnime *TPlgAnimeList::item(int id)
{
    const int i = GetIndexByAnimeID(id);
    return i < 0 ? nullptr : CurrentAnimes[size_t(i)].get();
}

bool TPlgAnimeList::FillTAnime(TAnime &Anm, int AnimeID) const
{
    const int i = GetIndexByAnimeID(AnimeID);
    if (i < 0)
        return false;
    // Copies the found item into Anm through Assign; Anm is left untouched when the id is absent.
    Anm.Assign(*CurrentAnimes[size_t(i)], false, false);
    return true;
}

// Each lookup returns its missing value when the id is not in the list: an empty string, -1 or
// false. A stored -1 therefore looks the same as a missing id.
#define KESTREL_LOOKUP(type, name, expr, missing)                                                                      \
    type TPlgAnimeList::name(int ADBid) const                                                                          \
    {                                                                                                                  \
        const int i = GetIndexByAnimeID(ADBid);                                                                        \
        if (i < 0)                                                                                                     \
            return missing;                                                                                            \
        const TAnime &a = *CurrentAnimes[size_t(i)];                                                                   \
        return expr;                                                                                                   \
    }
KESTREL_LOOKUP(QString, AnimeInfobyID_series_title, DisplayTitle(a), QString())
KESTREL_LOOKUP(int, AnimeInfobyID_series_episodes, a.series_episodes, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_series_airingstatus, a.series_airingstatus, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_my_id, a.my_id, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_my_watched_episodes, a.my_watched_episodes, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_my_score, a.my_score, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_my_status, a.my_status, -1)
KESTREL_LOOKUP(QString, AnimeInfobyID_my_tags, a.my_tags, QString())
KESTREL_LOOKUP(bool, AnimeInfobyID_data_UnknownEps, a.data_UnknownEps, false)
KESTREL_LOOKUP(QString, AnimeInfobyID_AnimeFolder, a.pd_AnimeFolder, QString())
KESTREL_LOOKUP(QString, AnimeInfobyID_NameOverride, a.pd_NameOverride, QString())
#undef KESTREL_LOOKUP

QString TPlgAnimeList::AnimeInfobyID_series_imageurl(int ADBid, bool simple) const
{
    const int i = GetIndexByAnimeID(ADBid);
    if (i < 0)
        return {};
    const TAnime &a = *CurrentAnimes[size_t(i)];
    return simple ? ImageUrlSimple(a.series_imageurl) : a.series_imageurl;
}

QString TPlgAnimeList::GetAiringCaption(int AnID) const
{
    const int status = AnimeInfobyID_series_airingstatus(AnID);
    // A missing id gives status -1, which takes the error caption, as does any status above 3.
    if (status < 0 || status >= 4)
        return QStringLiteral("Airing status error.");
    static const char *const captions[] = {"", "Finished Airing", "Currently Airing", "Not Aired yet"};
    QString s = QLatin1String(captions[status]);
    // Only airing series get counts: for example "Currently Airing, 5 of .. [Next ep in: …]" when
    // the total is unknown.
    if (status == 2) {
        const QString total = AnimeInfobyID_data_UnknownEps(AnID)
            ? QStringLiteral("..")
            : QString::number(AnimeInfobyID_series_episodes(AnID));
        s += QStringLiteral(", %1 of %2 [Next ep in: %3]")
                 .arg(QString::number(GetAiredEpisodes(AnID)), total, GetAiringEta(AnID));
    }
    return s;
}

void TPlgAnimeList::ResetEpisodesCounters()
{
    for (auto &a : CurrentAnimes)
        a->pd_DiskEpisodes = 0;
}

// ---- events

void TPlgAnimeList::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                const QString &st3)
{
    Q_UNUSED(v3);
    // Stamps the item's last-updated time with the current time, in whole seconds.
    auto stamp = [](TAnime &a) { a.my_last_updated = double(QDateTime::currentSecsSinceEpoch()); };
    switch (ev) {
    case ev::AnimeAdded:
    case ev::AnimeRefresh: RetrieveAnimeList2(); return;
    case ev::NewEpisodesPre:
        // Each event that touches items first finishes any cache load still in progress, so the
        // items it reads or changes are all present.
        FinishCacheLoad();
        ResetEpisodesCounters();
        return;
    case ev::AnimeListParsed:
    // A deletion below sends AnimeRemoved, which comes back here and reruns the related-shows
    // filter.
    case ev::AnimeRemoved: ProcessRelatedList(LastRelatedFilter); return;
    case ev::BookmarkChanged:
    case ev::BookmarkDeleted:
        if (bookmarksChanged)
            bookmarksChanged();
        return;
    case ev::AnimeDataWindowClose: {
        const auto it =
            std::find_if(ADataList.begin(), ADataList.end(), [v1](const auto &p) { return p->animeId() == v1; });
        if (it == ADataList.end()) {
            message(QStringLiteral("unexpected error (1)"));
            return;
        }
        // Freed after the delivery: the window may still be on the stack.
        std::shared_ptr<IAnimeDetailPanel> closing(std::move(*it));
        ADataList.erase(it);
        // The queued empty lambda holds the last owner of the panel, so the panel is destroyed
        // only when the event loop runs that call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [closing] {}, Qt::QueuedConnection);
        return;
    }
    case ev::OpenAnimeDataWindow:
        if (!IsADBidValid(v1) || !makeDetailPanel)
            return;
        // An id whose panel is already open shows that panel instead of making a second one.
        if (IAnimeDetailPanel *open = detailPanel(v1)) {
            open->showPanel();
            return;
        }
        if (auto panel = makeDetailPanel(v1))
            ADataList.push_back(std::move(panel));
        return;
    case ev::AnimeDeleted:
        FinishCacheLoad();
        if (!IsADBidValid(v1)) {
            if (ev == ev::AnimeDeleted)
                message(QStringLiteral("unexpected error (2)"));
            return;
        }
        if (ev == ev::AnimeDeleted) {
            m_engine.SendEvent(ev::TrayNotify, 1, 1, 3500, QStringLiteral("Anime Deleted"), {},
                               QStringLiteral("btInfo"), "TrayNotify");
            const int i = GetIndexByAnimeID(v1);
            if (i >= 0)
                CurrentAnimes.erase(CurrentAnimes.begin() + i);
            // The deletion is passed to the running refresh in the same way as a user edit.
            if (m_refresh)
                m_refresh->edited(v1);
            m_engine.SendEvent(ev::AnimeRemoved, v1, 0, 0, {}, {}, {}, "AnimeRemoved");
        }
        return;
    default: break;
    }

    bool userEdit = false;
    switch (ev) {
    case ev::FolderUpdated:
    case ev::EpisodeUpdated:
    case ev::ScoreUpdated:
    case ev::TagsUpdated:
    case ev::StatusUpdated:
    case ev::StartDateUpdated:
    case ev::FinishDateUpdated:
    case ev::EditNameQuery: userEdit = true; break;
    case ev::NewEpisodesFound:
    case ev::NewTorrentDownload: break;
    // Events in this second switch concern one item, with v1 as its anime id; an id not in the
    // list is ignored.
    default: return; // not about one item
    }
    FinishCacheLoad();
    TAnime *a = item(v1);
    if (!a)
        return;
    // A refresh under way leaves the user's changes as they are.
    if (userEdit && m_refresh)
        m_refresh->edited(v1);
    switch (ev) {
    case ev::FolderUpdated: a->pd_AnimeFolder = st1; break;
    case ev::EpisodeUpdated:
        a->my_watched_episodes = v2;
        if (a->data_UnknownEps)
            a->series_episodes = v2 + 10;
        stamp(*a);
        break;
    case ev::ScoreUpdated:
        a->my_score = v2;
        stamp(*a);
        break;
    case ev::TagsUpdated:
        a->my_tags = st1;
        stamp(*a);
        break;
    case ev::StatusUpdated: {
        // Value 9 turns the rewatching flag on and 10 turns it off. Any other valid status
        // replaces my_status. An invalid value changes nothing, with no stamp and no reordering.
        if (v2 == 9)
            a->my_rewatching = true;
        else if (v2 == 10)
            a->my_rewatching = false;
        else if (IsValidListStatus(v2))
            a->my_status = v2;
        else
            break;
        stamp(*a);
        PlaceAfterStatusChange(*a);
        break;
    }
    case ev::StartDateUpdated:
    case ev::FinishDateUpdated: {
        // The date is built from three texts; if they give no valid date, the item is left as it
        // was.
        const QDate d = DateFromTexts(st1, st2, st3);
        if (!d.isValid())
            break;
        (ev == ev::StartDateUpdated ? a->my_start_date : a->my_finish_date) = d;
        stamp(*a);
        break;
    }
    case ev::NewEpisodesFound:
        // The disk count only rises and may not pass the total unless the total is unknown. For
        // example, with a total of 12 and a count of 10, 11 is taken and 13 is ignored. Torrent
        // downloads below get no unknown-total exception.
        if (v2 > a->pd_DiskEpisodes && (v2 <= a->series_episodes || a->data_UnknownEps))
            a->pd_DiskEpisodes = v2;
        break;
    case ev::NewTorrentDownload:
        if (v2 > a->pd_DiskEpisodes && v2 <= a->series_episodes)
            a->pd_DiskEpisodes = v2;
        break;
    case ev::EditNameQuery:
        a->pd_NameOverride = st1;
        // The name keys are recomputed and the list is told, so title lookups and matching see the
        // override.
        ComputeNameKeys(*a);
        CurrentAnimes.keysChanged(a);
        break;
    default: break;
    }
    // The range test depends on the numeric order of the ev values.
    if ((ev >= ev::EpisodeUpdated && ev <= ev::FinishDateUpdated) || ev == ev::TagsUpdated || ev == ev::EditNameQuery)
        if (IAnimeDetailPanel *panel = detailPanel(v1))
            panel->dataUpdated();
}

IAnimeDetailPanel *TPlgAnimeList::detailPanel(int id) const
{
    // Linear search over the open panels; the first with that id is returned, or null.
    for (const auto &p : ADataList)
        if (p->animeId() == id)
            return p.get();
    return nullptr;
}

} // namespace kestrel
