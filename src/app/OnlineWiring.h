#pragma once
// Joins the application core to the list service client.
namespace kestrel {

class TAppCore;
class TOnlineModule;

// The core's login, log-off and proxy change go to the online module, which
// adds the "InstallUpdate" command; the module shows its login states and
// stops the program through the core. Undone when the module is destroyed.
void AttachOnlineModule(TAppCore &core, TOnlineModule &online);

} // namespace kestrel
