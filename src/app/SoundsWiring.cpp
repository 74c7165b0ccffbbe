// Sounds: the sounds plugin and its output through Qt Multimedia.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "gui/shell/Startup.h"
#include "notify/PlgSounds.h"
#include "platform/SoundOutput.h"

namespace kestrel {

void WireSounds(TKestrelMain &p, TProgramParts &)
{
    p.engine().setFactory(PlugSounds, [&p] {
        return std::make_unique<TPlgSounds>(p.engine(), *p.settings(), p.paths().profile, platform::makeSoundOutput());
    });
}

} // namespace kestrel
