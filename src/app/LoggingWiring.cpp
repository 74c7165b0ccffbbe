// The journal: the logging plugin, its window and the menu's
// "Log Window / Offline Mode".
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "core/Settings.h"
#include "gui/notify/AnimeLogs.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "notify/PlgLogging.h"

#include <QtDebug>

namespace kestrel {

void WireLogging(TKestrelMain &p, TProgramParts &parts)
{
    p.engine().setFactory(PlugLogging, [&p, &parts] {
        TLoggingHost host;
        host.createWindow = [&p, &parts](TPlgLogging &plugin) {
            const bool onTop = p.mainWindow() && p.mainWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            parts.logsWindow = std::make_unique<TAnimeLogs>(plugin, onTop);
        };
        host.showWindow = [&parts] {
            if (parts.logsWindow)
                parts.logsWindow->showWindow();
        };
        host.destroyWindow = [&parts] { parts.logsWindow.reset(); };
        host.logLine = [](const QString &line) { qWarning().noquote() << line; };
        return std::make_unique<TPlgLogging>(p.engine(), p.paths().profile, std::move(host));
    });
    if (!p.engine().PluginBuilt(PlugLogging))
        return;
    TPluginEngine *engine = &p.engine();
    p.commands().add(QStringLiteral("LogWindow"), QObject::tr("Log Window / Offline Mode"), [engine] {
        if (!engine->PluginActive(PlugLogging))
            engine->SwitchPlugin(PlugLogging);
        if (auto *plugin = engine->pluginAs<TPlgLogging>(PlugLogging))
            plugin->ShowLogsWindow();
    });
}

} // namespace kestrel
