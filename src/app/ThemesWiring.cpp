// Themes: the application core's theme manager puts themes on the main window
// through the applier; whether a compositor runs decides how the background
// shows its alpha.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Settings.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/Startup.h"
#include "gui/themes/ThemeApplier.h"
#include "platform/Compositor.h"

namespace kestrel {

void WireThemes(TKestrelMain &p, TProgramParts &parts)
{
    TSettings *settings = p.settings();
    parts.themeApplier = std::make_unique<gui::TThemeApplier>(
        *p.mainWindow(), [settings] { return settings->Opt_Visual_TrackBarMainAlpha2; },
        [settings] { return settings->PlgOpt_AnimePanels_TrackBarAnimeAlpha2; });
    parts.themeApplier->compositing = platform::compositorRunning();
    gui::TThemeApplier *applier = parts.themeApplier.get();
    p.core()->themes().host.apply = [applier](const QString &name, const TThemeDoc &doc) { applier->apply(name, doc); };
}

} // namespace kestrel
