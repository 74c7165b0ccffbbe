#pragma once
// What the now-playing plugin keeps of the media playing now, as the other
// plugins read it. The now-playing plugin derives from this; the others find
// it with engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying).
#include "service/Records.h"

namespace kestrel {

enum LivePlayStates { lpsNoMedia = 0, lpsMediaNotFound = 1, lpsMediaBasic = 2, lpsMediaFull = 3 };

struct LiveInfoSet {
    QString Synopsis;
    QString GlobalScore;
    QString Members;
    QString Genres;
};

class TNowPlayingRecords {
public:
    virtual ~TNowPlayingRecords() = default;

    AnimeEpSet NowPlaySet;
    AnimeEpSet LastPlaySet;
    LiveInfoSet NowPlayLiveInfo;
    LivePlayStates NowLivePlayStat = lpsNoMedia;

    bool MediaShown() const { return NowLivePlayStat == lpsMediaBasic || NowLivePlayStat == lpsMediaFull; }
};

} // namespace kestrel
