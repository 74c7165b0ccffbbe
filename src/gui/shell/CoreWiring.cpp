/*
 * Connects the core and the online module both ways by setting each side's function hooks to
 * lambdas that capture the other by reference.
 */
#include "gui/shell/CoreWiring.h"
#include "platform/Guard.h"

#include "gui/shell/AppCore.h"
#include "service/OnlineModule.h"

namespace kestrel {

void AttachOnlineModule(TAppCore &core, TOnlineModule &online)
{
    core.loginHook = [&online] { online.CoreLogin(); };
    core.logOffHook = [&online](bool forgetLogin) { online.LogOff(forgetLogin); };
    core.onProxySettingsChanged = [&online] { online.ApplySettings(); };
    core.installUpdateHook = [&online] { online.InstallUpdate(); };
    online.showLoginState = [&core](int state) { core.ShowLoginState(state); };
    online.showMainWindow = [&core] { core.ShowMainWindow(); };
    online.shutdown = [&core] { core.CoreShutdown(); };
    // The version checker ends with the core.
    QObject::connect(&core, &TAppCore::shutdownFinished, &online,
                     guard("CoreWiring shutdownFinished", [&online] { online.versionChecker().stop(); }));
    // The core's four hooks hold a reference to the module, so they are cleared when it is
    // destroyed; the module's own hooks into the core stay set.
    QObject::connect(&online, &QObject::destroyed, &core, guard("CoreWiring destroyed", [&core] {
        core.loginHook = nullptr;
        core.logOffHook = nullptr;
        core.onProxySettingsChanged = nullptr;
        core.installUpdateHook = nullptr;
    }));
}

} // namespace kestrel
