/*
 * Supplies the service client with the list items an update starts from. Anime items come from the
 * anime list plugin's shown and hidden items. Manga items come through a callback, which
 * FillMangaItem can serve from the manga list plugin or, failing that, from the client's
 * downloaded list, copied field by field into a TManga.
 */
#include "updates/ListsServiceHost.h"

#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"

namespace kestrel {

const TAnime *FindListItem(const TPlgAnimeList *list, int id)
{
    if (!list)
        return nullptr;
    // Shown items are searched before hidden ones, and the first id match is returned.
    for (const auto *items : {&list->CurrentAnimes.items(), &list->HiddenAnimes})
        for (const auto &a : *items)
            if (a->series_animedb_id == id)
                return a.get();
    return nullptr;
}

const TAnime *TListsServiceHost::FindAnime(int id) const
{
    // When the anime list plugin is inactive, the result is null.
    return FindListItem(
        m_engine.PluginActive(PlugAnimeList) ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr, id);
}

const TManga *TListsServiceHost::FindManga(int id) const
{
    // The result points at the single m_manga member, so each call overwrites what an earlier call
    // returned.
    if (!fillManga || !fillManga(id, m_manga))
        return nullptr;
    return &m_manga;
}

bool FillMangaItem(const TPluginEngine &engine, const TMALApi &api, int id, TManga &item)
{
    // While the manga list plugin runs and casts to TPlgMangaList, its answer stands even when it
    // is false; the client's list is not consulted.
    if (engine.PluginActive(PlugMangaList))
        if (const auto *list = engine.pluginAs<TPlgMangaList>(PlugMangaList))
            return list->FillTManga(item, id);
    return MangaFromServiceList(api, id, item);
}

void TListsServiceHost::SetTrayIcon(int index, const QString &hint)
{
    // Stored even without a callback, so TrayIcon() still reports it.
    m_icon = index;
    if (trayIcon)
        trayIcon(index, hint);
}

bool MangaFromServiceList(const TMALApi &api, int id, TManga &item)
{
    const auto it = api.MList.find(QString::number(id));
    // Entries not marked MyList count as not on the list.
    if (it == api.MList.end() || !it->second || !it->second->MyList)
        return false;
    const TMangaEntry &m = *it->second;
    // Reset first, so no field of an earlier item survives.
    item = TManga();
    item.manga_mangadb_id = id;
    item.manga_title = m.title;
    item.manga_chapters = m.num_chapters;
    item.manga_volumes = m.num_volumes;
    // A total of 0 marks that count as unknown.
    item.data_UnknownChaps = m.num_chapters == 0;
    item.data_UnknownVols = m.num_volumes == 0;
    item.my_status = m.User.status;
    item.my_score = m.User.score;
    item.my_read_chapters = m.User.num_chapters_read;
    item.my_read_volumes = m.User.num_volumes_read;
    item.my_rereading = m.User.is_rereading;
    item.my_start_date = m.User.start_date;
    item.my_finish_date = m.User.finish_date;
    item.my_tags = m.User.tags;
    item.extra_comments = m.User.comments;
    item.extra_priority = m.User.priority;
    item.extra_TimesRead = m.User.num_times_reread;
    item.extra_Reread_value = m.User.reread_value;
    return true;
}

} // namespace kestrel
