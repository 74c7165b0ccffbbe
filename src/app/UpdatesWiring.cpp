// The update engine: writes recognised episodes and the list views' changes
// to the list, keeping what the service does not take yet; its bar buttons
// and the dialog of the updates still waiting.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "core/Events.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "gui/updates/StuckUpdatesDialog.h"
#include "service/OnlineModule.h"
#include "updates/ListsServiceHost.h"
#include "updates/PlgMALUpdates.h"

namespace kestrel {

void WireUpdates(TKestrelMain &p, TProgramParts &parts)
{
    // Read once at wiring time and captured as a raw pointer, so the online module must already be
    // in parts here and must outlive the update plugin.
    TOnlineModule *module = parts.online.get();
    // The plugin is made when the engine asks for it; the host callbacks filled in below are its
    // way to reach the window, the core and the service.
    p.engine().setFactory(PlugMALUpdates, [&p, module] {
        TAppCore *core = p.core();
        TMalMain *window = p.mainWindow();
        const TAppState *state = &p.state();
        auto engine = std::make_unique<TPlgMALUpdates>(p.engine(), *p.settings(), p.paths().profile);
        TMALUpdatesHost &h = engine->host;
        h.statusLine = [core](const QString &text) { core->SetStatusLine(text); };
        h.trayIcon = [core](int icon, const QString &hint) { core->SetTrayIcon(icon, hint); };
        // These read the shared app state at each call, so they see login and shutdown changes
        // made after the plugin was built.
        h.offline = [state] { return state->loginState == lsOffline; };
        h.closing = [state] { return state->shuttingDown; };
        h.showCountdown = [window](int percent) { window->showUpdateCountdown(percent); };
        h.hideCountdown = [window] { window->hideUpdateCountdown(); };
        // The countdown takes a percent; the taskbar gets the same percent as a value out of 100.
        h.taskbarProgress = [core](int percent) { core->taskbarProgress(percent, 100); };
        h.taskbarOff = [core] { core->TaskbarClear(false); };
        h.api = [module] { return &module->api(); };
        h.loggedIn = [module] { return module->loginComplete(); };
        // Manga details go through the same module's API as the list updates.
        h.fillManga = [module, engine = &p.engine()](int id, TManga &item) {
            return FillMangaItem(*engine, module->api(), id, item);
        };
        return engine;
    });

    TPluginEngine *engine = &p.engine();
    TMalMain *window = p.mainWindow();
    TCommands &commands = p.commands();
    // The bar buttons only post events to the engine; the plugin's handling of those events
    // decides what happens.
    commands.add(QStringLiteral("BarMALUpdatesNow"), QObject::tr("Update Now"),
                 [engine] { engine->SendSimpleEvent(ev::ForceUpdateNow, "Plugins Bar ForceUpdateNow"); });
    commands.add(QStringLiteral("BarMALUpdatesCancel"), QObject::tr("Cancel"),
                 [engine] { engine->SendSimpleEvent(ev::CancelSchedule, "Plugins Bar Cancel Schedule"); });
    // Updates the service has not taken yet: look, try again or drop.
    commands.add(QStringLiteral("WaitingListUpdates"), QObject::tr("Waiting list updates..."), [engine, window] {
        // The dialog gets a getter rather than the plugin, so it reaches the plugin through the
        // engine when it needs it instead of holding a pointer fixed at opening.
        TStuckUpdatesDialog dialog([engine] { return engine->pluginAs<TPlgMALUpdates>(PlugMALUpdates); }, window);
        // Modal: the command returns only after the dialog, which lives on the stack, is closed.
        dialog.exec();
    });
    // The menu item runs the same command through its name.
    window->addMenuCommand(QObject::tr("Waiting list updates..."), QStringLiteral("WaitingListUpdates"));
}

} // namespace kestrel
