#pragma once
// The play-next plugin's ties to the shell: busy state, status line, messages
// and the file opener through the core, the main window's anime folders menu
// and its play next item.
#include "playnext/PlgPlayNext.h"

#include <functional>

namespace kestrel {

class TAppCore;
class TMalMain;
struct TAppState;

// openSettings: opens the settings window on the play-next page.
TPlayNextHost PlayNextShellHost(TAppCore &core, TMalMain &window, const TAppState &state,
                                std::function<void()> openSettings);

} // namespace kestrel
