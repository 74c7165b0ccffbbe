// The settings window: the "Settings" items, the plugins page, and the
// wizard of the first start.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/shell/Startup.h"
#include "service/OnlineModule.h"

namespace kestrel {

void WireSettings(TKestrelMain &p, TProgramParts &parts)
{
    TOnlineModule *online = parts.online.get();
    parts.settingsWindow =
        std::make_unique<TSettingsWindowOwner>(p, [online] { online->versionChecker().Check(true); });
    TSettingsWindowOwner *settings = parts.settingsWindow.get();
    settings->userName = [online] { return online->userName(); };
    TCommands &commands = p.commands();
    // "Settings:<page>" opens it on that page.
    commands.add(QStringLiteral("Settings"), QObject::tr("Settings"),
                 [settings](const QString &page) { settings->show(page); });
    commands.add(QStringLiteral("PluginSettings"), QObject::tr("Plugins"),
                 [settings] { settings->show(QStringLiteral("Plugins")); });
    p.onFirstStart = [settings](TKestrelMain &) { settings->openWizard(); };
}

} // namespace kestrel
