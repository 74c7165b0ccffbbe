// Hot keys: the system-wide play-next key, and what the settings page says
// about it.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "gui/shell/Startup.h"
#include "hotkeys/PlgHotKeys.h"

namespace kestrel {

void WireHotKeys(TKestrelMain &p, TProgramParts &)
{
    p.engine().setFactory(PlugHotkeys, [&p] { return std::make_unique<TPlgHotKeys>(p.engine(), *p.settings()); });
}

} // namespace kestrel
