#pragma once
// The play-next plugin's ties to the shell: busy state, status line, messages
// and the file opener through the core, the main window's anime folders menu,
// and its commands.
#include "playnext/PlgPlayNext.h"

#include <functional>

namespace kestrel {

class TAppCore;
class TCommands;
class TMalMain;
struct TAppState;

// openSettings: opens the settings window on the play-next page.
TPlayNextHost PlayNextShellHost(TAppCore &core, TMalMain &window, const TAppState &state,
                                std::function<void()> openSettings);
// "PlayNext" (once an episode was recognised), "PlayNextEpisode",
// "StrictScan" and "FullScan"; none in a build without play next.
void RegisterPlayNextCommands(TCommands &commands, TPluginEngine &engine);

} // namespace kestrel
