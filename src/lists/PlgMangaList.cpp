// The manga list plugin: its life, the refresh, lookups by id and the
// events that change its items.
#include "lists/PlgMangaList.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "lists/AnimeListText.h"
#include "lists/PlgAnimeList.h"
#include "platform/Guard.h"
#include "service/MalApi.h"
#include "service/OnlineModule.h"

#include <QDateTime>
#include <QTimer>

namespace kestrel {

// Starts from the anime list's host and replaces only the tray calls for loading and parsed. Both
// lambdas hold the shell by reference, so the shell must outlive the returned host.
TListHost MangaListShellHost(IShell &shell)
{
    TListHost h = AnimeListShellHost(shell);
    h.loadingList = [&shell] { shell.trayIcon(3, QStringLiteral("Loading Manga List")); };
    h.listParsed = [&shell] { shell.trayAtRest(QStringLiteral("Idle")); };
    return h;
}

// The refresh timer and the panels are set up before the cache is loaded, so the list panels exist
// when the cached items arrive.
void TPlgMangaList::Create()
{
    makeListTimer([this] { RetrieveMangaList2(); });
    if (m_engine.host())
        m_engine.host()->showListPanels(PlugMangaPanels, true);
    LoadListCache();
}

void TPlgMangaList::Destroy()
{
    // The refresh is stopped first, so a read still running cannot put items into the lists
    // cleared below.
    stopRefresh();
    if (m_engine.host())
        m_engine.host()->showListPanels(PlugMangaPanels, false);
    // The online module's hook captures this plugin, so it is cleared before the plugin goes away;
    // a later login then no longer calls into it.
    if (m_online)
        m_online->downloadMangaList = nullptr;
    m_online = nullptr;
    ListTimer.reset();
    // A list still being read from the cache was not changed: its file stays as it is.
    if (!DropCacheLoad())
        SaveListCache();
    CurrentMangas.clear();
    HiddenMangas.clear();
}

void TPlgMangaList::AttachOnline(TOnlineModule *online)
{
    m_online = online;
    // The hook holds a raw this; Destroy is what removes it again.
    if (online)
        online->downloadMangaList = [this] { RetrieveMangaList2(); };
}

void TPlgMangaList::RetrieveMangaList2()
{
    if (!beginDownload(QStringLiteral("Retrieving Manga List.."), ev::LoadingMangaList, "LoadingMangaList"))
        return;
    // The client fetches the user's own list ("@me"); only a successful fetch is read into the
    // list.
    if (m_api->Api_GetUserMList(QStringLiteral("@me")))
        LoadSocketData();
    else
        downloadFailed(); // the list stays as it was
}

// The pointer refers to an item owned by CurrentMangas, so it is only good until that vector
// changes.
TManga *TPlgMangaList::item(int id)
{
    const int i = GetIndexByMangaID(id);
    return i < 0 ? nullptr : CurrentMangas[size_t(i)].get();
}

bool TPlgMangaList::FillTManga(TManga &Mng, int MangaID) const
{
    const int i = GetIndexByMangaID(MangaID);
    if (i < 0)
        return false;
    // Mng is filled only when the id is on the list; otherwise it is left untouched and false is
    // returned.
    Mng.Assign(*CurrentMangas[size_t(i)]);
    return true;
}

// Each generated lookup finds the item's position by id and returns the given value when the id is
// absent. For example, MangaInfobyID_my_id returns -1 and MangaInfobyID_series_title returns an
// empty string for an id not on the list.
#define KESTREL_LOOKUP(type, name, expr, missing)                                                                      \
    type TPlgMangaList::name(int ADBid) const                                                                          \
    {                                                                                                                  \
        const int i = GetIndexByMangaID(ADBid);                                                                        \
        if (i < 0)                                                                                                     \
            return missing;                                                                                            \
        const TManga &m = *CurrentMangas[size_t(i)];                                                                   \
        return expr;                                                                                                   \
    }
KESTREL_LOOKUP(QString, MangaInfobyID_series_title, m.manga_title, QString())
KESTREL_LOOKUP(QString, MangaInfobyID_MangaFolder, m.pd_MangaFolder, QString())
KESTREL_LOOKUP(int, MangaInfobyID_my_id, m.my_id, -1)
KESTREL_LOOKUP(int, MangaInfobyID_my_status, m.my_status, -1)
KESTREL_LOOKUP(bool, MangaInfobyID_data_UnknownChps, m.data_UnknownChaps, false)
KESTREL_LOOKUP(bool, MangaInfobyID_data_UnknownVols, m.data_UnknownVols, false)
#undef KESTREL_LOOKUP

QString TPlgMangaList::MangaInfobyID_series_imageurl(int ADBid, bool simple) const
{
    const int i = GetIndexByMangaID(ADBid);
    if (i < 0)
        return {};
    const TManga &m = *CurrentMangas[size_t(i)];
    return simple ? m.manga_series_imageurl_simple : m.manga_series_imageurl;
}

void TPlgMangaList::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                const QString &st3)
{
    Q_UNUSED(v3);
    switch (ev) {
    case ev::LoggedOff:
        // A pending cache load is finished before the clear, so the clear is the last change made
        // to the lists.
        FinishCacheLoad();
        stopRefresh();
        CurrentMangas.clear();
        HiddenMangas.clear();
        return;
    case ev::MangaAdded:
    // Both an added entry and an explicit refresh download the whole list again.
    case ev::MangaRefresh: RetrieveMangaList2(); return;
    case ev::MangaDeleted: {
        FinishCacheLoad();
        const int i = GetIndexByMangaID(v1);
        // An unknown id only shows a message; no notice or MangaRemoved event is sent.
        if (i < 0) {
            message(QStringLiteral("unexpected error"));
            return;
        }
        m_engine.SendEvent(ev::TrayNotify, 1, 1, 3500, QStringLiteral("Manga Deleted"), {}, QStringLiteral("btInfo"),
                           "TrayNotify");
        const int j = GetIndexByMangaID(v1); // the notice may have changed the list
        if (j >= 0)
            CurrentMangas.erase(CurrentMangas.begin() + j);
        edited(v1);
        m_engine.SendEvent(ev::MangaRemoved, v1, 0, 0, {}, {}, {}, "MangaRemoved");
        return;
    }
    case ev::ChapterUpdated:
    case ev::VolumeUpdated:
    case ev::MangaScoreUpdated:
    case ev::MangaTagsUpdated:
    case ev::MangaStatusUpdated:
    case ev::MangaStartDateUpdated:
    // Events about one item first finish any pending cache load, so the change below is made to
    // the loaded list and not lost when that list lands.
    case ev::MangaFinishDateUpdated: FinishCacheLoad(); break;
    default: return; // not about one item
    }

    TManga *m = item(v1);
    if (!m)
        return;
    // Every change below records the current time in seconds as the item's last update and marks
    // the id as edited, so a refresh under way leaves this item as the user set it.
    auto stamp = [this, m, v1] {
        m->my_last_updated = double(QDateTime::currentSecsSinceEpoch());
        edited(v1);
    };
    switch (ev) {
    case ev::ChapterUpdated:
        m->my_read_chapters = v2;
        // With an unknown chapter count, the total is kept ten above what was read. For example,
        // reading chapter 25 sets manga_chapters to 35.
        if (m->data_UnknownChaps)
            m->manga_chapters = v2 + 10;
        stamp();
        break;
    case ev::VolumeUpdated:
        m->my_read_volumes = v2;
        if (m->data_UnknownVols)
            m->manga_volumes = v2 + 10;
        stamp();
        break;
    case ev::MangaScoreUpdated:
        m->my_score = v2;
        stamp();
        break;
    case ev::MangaTagsUpdated:
        m->my_tags = st1;
        stamp();
        break;
    case ev::MangaStatusUpdated:
        // A status of 9 starts a reread and moves a completed entry (2) back to 1. A status of 10
        // ends a reread. Any other valid status is stored, and setting 2 also ends a reread. An
        // invalid status changes nothing and skips the stamp.
        if (v2 == 9) {
            if (m->my_status == 2)
                m->my_status = 1;
            m->my_rereading = true;
        } else if (v2 == 10) {
            m->my_rereading = false;
        } else if (IsValidListStatus(v2)) {
            m->my_status = v2;
            if (v2 == 2)
                m->my_rereading = false;
        } else {
            break;
        }
        stamp();
        // The status decides whether an item belongs in CurrentMangas or HiddenMangas, so the list
        // is rebuilt after a status change.
        RebuildCurrentList();
        break;
    case ev::MangaStartDateUpdated:
    case ev::MangaFinishDateUpdated: {
        const QDate d = DateFromTexts(st1, st2, st3);
        // Texts that do not form a valid date leave the item as it was; the event decides which of
        // the two dates is set.
        if (!d.isValid())
            break;
        (ev == ev::MangaStartDateUpdated ? m->my_start_date : m->my_finish_date) = d;
        stamp();
        break;
    }
    default: break;
    }
}

} // namespace kestrel
