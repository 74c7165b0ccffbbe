/*
 * Builds the play-next plugin's host and registers its commands. WirePlayNext installs a factory,
 * so the host is built only when the engine creates the plugin, from the core, main window and
 * state of that moment. The commands are registered at once, and only in builds that contain the
 * plugin.
 */
#include "app/PlayNextWiring.h"

#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/AppState.h"
#include "core/Commands.h"
#include "core/Events.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"

#include <QPointer>

namespace kestrel {

TPlayNextHost PlayNextShellHost(TAppCore &core, TMalMain &window, const TAppState &state,
                                std::function<void()> openSettings)
{
    TPlayNextHost host;
    host.shell = &core;
    // Reads the state on each call, so later logins and log-offs show.
    host.loggedIn = [&state] { return state.loginState == lsLoggedIn; };
    host.openPluginSettings = std::move(openSettings);
    // The guarded pointer turns the callback into a no-op once the main window is gone.
    QPointer<TMalMain> main(&window);
    host.rootFoldersChanged = [main](const QStringList &roots) {
        if (main)
            main->setAnimeFolders(roots);
    };
    TCommands *commands = &core.commands();
    // The flag is ignored; a refresh reruns every command's enabled test, including PlayNext's.
    host.playNextAvailable = [commands](bool) { commands->refresh(); };
    return host;
}

void RegisterPlayNextCommands(TCommands &commands, TPluginEngine &engine)
{
    if (!engine.PluginBuilt(PlugPlayNext))
        return;
    TPluginEngine *e = &engine;
    commands.add(
        QStringLiteral("PlayNext"), QObject::tr("PlayNext"),
        [e] { e->SendSimpleEvent(ev::PlayNextRequest, "Plugins Bar HK PN"); },
        [e] {
            // Enabled only once the plugin exists and has a last played anime with a nonzero
            // MyAnimeDB.
            const auto *plugin = e->pluginAs<TPlgPlayNext>(PlugPlayNext);
            return plugin && plugin->LastPlayedAnime.MyAnimeDB != 0;
        });
    commands.add(QStringLiteral("PlayNextEpisode"), QObject::tr("Play Next Episode"),
                 [e] { e->SendSimpleEvent(ev::PlayNextRequest, "Main HotKey PN"); });
    // The scan mode travels as the first event argument: 1 strict, 2 full.
    commands.add(QStringLiteral("StrictScan"), QObject::tr("Strict Scan (accurate, -results)"),
                 [e] { e->SendEvent(ev::ScanModeChanged, 1, 0, 0, QString(), QString(), QString(), "Scan Mode"); });
    commands.add(QStringLiteral("FullScan"), QObject::tr("Full Scan (might get false results)"),
                 [e] { e->SendEvent(ev::ScanModeChanged, 2, 0, 0, QString(), QString(), QString(), "Scan Mode"); });
}

// Play next: finds and opens episodes on disk.
void WirePlayNext(TKestrelMain &p, TProgramParts &parts)
{
    // Taken now: WireSettings runs earlier in WireProgram, so the owner exists, and parts must
    // outlive the factory.
    TSettingsWindowOwner *settings = parts.settingsWindow.get();
    p.engine().setFactory(PlugPlayNext, [&p, settings] {
        return std::make_unique<TPlgPlayNext>(p.engine(), *p.settings(),
                                              PlayNextShellHost(*p.core(), *p.mainWindow(), p.state(), [settings] {
                                                  settings->show(QStringLiteral("PlayNext"));
                                              }));
    });
    RegisterPlayNextCommands(p.commands(), p.engine());
}

} // namespace kestrel
