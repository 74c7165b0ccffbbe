#pragma once
// The now-playing plugin's lists shown in the main window's misc/tools tab:
// the tab's view outlives the plugin, so the plugin owns this link to it.
// Made when the plugin starts; when it goes, the buttons are as at start.
#include "nowplaying/PlayStats.h"

#include <QPointer>

namespace kestrel {

class TPlayStatsView;
class TPlgNowPlaying;

class TPlayStatsLink : public IPlayStatsView {
public:
    TPlayStatsLink(TPlayStatsView *view, TPlgNowPlaying &plugin);
    ~TPlayStatsLink() override;

    void showMostWatched(const RPlayStats &stats) override;
    void showFriends(const RPlayStats &stats) override;
    void showFriendsCheck(const RPlayStats &stats) override;

private:
    QPointer<TPlayStatsView> m_view;
};

} // namespace kestrel
