/*
 * Joins the core and the list service client in both directions through function hooks, and builds
 * the online parts: the module, the lists service host that list updates call back through, and
 * the shared cover downloader. The hooks hold references, so lifetimes matter. When the module is
 * destroyed, the core's hooks and its command are cleared. When the core shuts down, the version
 * checker stops.
 */
#include "app/OnlineWiring.h"

#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "platform/Guard.h"
#include "service/OnlineModule.h"
#include "service/EventSink.h"
#include "service/Pictures.h"
#include "updates/ListsServiceHost.h"
#include "updates/PlgMALUpdates.h"

namespace kestrel {

void AttachOnlineModule(TAppCore &core, TOnlineModule &online)
{
    // These capture the module by reference and stay valid only until the destroyed handler below
    // clears them.
    core.loginHook = [&online] { online.CoreLogin(); };
    core.logOffHook = [&online](bool forgetLogin) { online.LogOff(forgetLogin); };
    core.onProxySettingsChanged = [&online] { online.ApplySettings(); };
    core.commands().add(QStringLiteral("InstallUpdate"), QObject::tr("Update"), [&online] { online.InstallUpdate(); });
    online.showLoginState = [&core](int state) { core.ShowLoginState(state); };
    online.showMainWindow = [&core] { core.ShowMainWindow(); };
    online.shutdown = [&core] { core.CoreShutdown(); };
    // The version checker ends with the core.
    QObject::connect(&core, &TAppCore::shutdownFinished, &online,
                     guard("online shutdownFinished", [&online] { online.versionChecker().stop(); }));
    // With the core as context, the connection drops if the core goes first, so the lambda never
    // reaches a dead core.
    QObject::connect(&online, &QObject::destroyed, &core, guard("online destroyed", [&core] {
        core.loginHook = nullptr;
        core.logOffHook = nullptr;
        core.onProxySettingsChanged = nullptr;
        core.commands().remove(QStringLiteral("InstallUpdate"));
    }));
}

// The list service client, and the list updates' view of the core.
void WireOnline(TKestrelMain &p, TProgramParts &parts)
{
    TAppCore *core = p.core();
    // Owned by parts; ~TProgramParts frees it after every window that may point at it.
    parts.online = std::make_unique<TOnlineModule>(*core, p.engine(), *p.settings(), p.mutableState(), p.endpoints());
    TOnlineModule *online = parts.online.get();
    AttachOnlineModule(*core, *online);
    TMalMain *window = p.mainWindow();
    QObject::connect(online, &TOnlineModule::userNameChanged, window,
                     guard("user name", [window](const QString &name) { window->setUserName(name); }));
    online->sharedFolder = p.paths().shared;

    // List updates start from the list items' values and show the busy state.
    parts.listsHost = std::make_unique<TListsServiceHost>(p.engine());
    TListsServiceHost &host = *parts.listsHost;
    TMALApi *api = &online->api();
    TPluginEngine *engine = &p.engine();
    // Raw core, api and engine pointers are captured, so all three must outlive the host.
    host.busyOn = [core] { core->BusyOn(); };
    host.busyOff = [core] { core->BusyOff(); };
    host.trayIcon = [core](int index, const QString &hint) { core->SetTrayIcon(index, hint); };
    host.fillManga = [api, engine](int id, TManga &item) { return FillMangaItem(*engine, *api, id, item); };
    // The api calls back through the host, so the host exists before any list update runs.
    api->Host = parts.listsHost.get();

    // Covers for the panels, the search and the now-playing window.
    parts.pictures =
        std::make_shared<TPictureDownloader>(EngineSink(p.engine(), "AppCore Picture"), *p.settings(), p.endpoints());
}

} // namespace kestrel
