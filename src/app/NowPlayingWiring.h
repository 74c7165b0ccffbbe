#pragma once
// The now-playing plugin's view of the program; its anime panel host also
// serves the anime list's detail panels.
#include "nowplaying/PlgNowPlaying.h"

#include <memory>

namespace kestrel {

class IShell;
class TKestrelMain;
class TPictureDownloader;
class TPlayStatsView;

// stats: the most-watched view of the misc/tools tab, or none.
TNowPlayingHost NowPlayingCoreHost(TKestrelMain &program, TPlayStatsView *stats,
                                   std::shared_ptr<TPictureDownloader> pictures, IShell *shell);

} // namespace kestrel
