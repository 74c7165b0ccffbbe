#pragma once
// When the outlets (announcers, messenger, web signature) tell what plays.
#include "core/PluginEngine.h"

namespace kestrel {

class TSettings;

// The trigger the outlets share: the first full refresh of the now-playing
// panel (6062, v1 0) or, without extended data, the first gathering (6060,
// st1 "0"), for the anime playing now. Its id, or 0.
int NowPlayingTrigger(TPluginEngine &engine, const TSettings &settings, int ev, int v1, int v2, const QString &st1,
                      const QString &st2);
// Neither the now-playing genres nor the list's tags of the anime say "hentai".
bool NotHentai(TPluginEngine &engine, int animeId);

} // namespace kestrel
