/*
 * Helpers the outlets share, reading plugin state through the engine. NowPlayingTrigger decides
 * whether an event is the moment to announce what plays, and NotHentai screens the anime by genre
 * and tags.
 */
#include "chat/NowPlayingTrigger.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "service/NowPlayingRecords.h"

namespace kestrel {

int NowPlayingTrigger(TPluginEngine &engine, const TSettings &settings, int ev, int v1, int v2, const QString &st1,
                      const QString &st2)
{
    const auto *np = engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    const int now = np ? np->NowPlaySet.MyAnimeDB : 0;
    // A missing plugin or nothing playing gives 0.
    if (now == 0)
        return 0;
    const bool extended = !settings.PlgOpt_NowPlaying_DisableExtendedInfo;
    // The extended-info setting picks the event: FullMediaLoaded with v2 the id, or else
    // LivePlayGathered with st2 the id as text.
    if (extended && ev == ev::FullMediaLoaded && v1 == 0 && v2 == now)
        return now;
    if (!extended && ev == ev::LivePlayGathered && st1 == QLatin1String("0") && st2.toInt() == now)
        return now;
    return 0;
}

bool NotHentai(TPluginEngine &engine, int animeId)
{
    const auto *np = engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    const auto *list = engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    const QLatin1String word("hentai");
    // A plugin that is not loaded counts as not saying "hentai".
    return !(np && np->NowPlayLiveInfo.Genres.contains(word, Qt::CaseInsensitive))
        && !(list && list->AnimeInfobyID_my_tags(animeId).contains(word, Qt::CaseInsensitive));
}

} // namespace kestrel
