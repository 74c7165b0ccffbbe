#pragma once
// Joins the application core to the parts that serve it.
namespace kestrel {

class TAppCore;
class TOnlineModule;

// The core's login, proxy change and installer commands go to the online
// module; the module shows its login states and stops the program through the
// core. Undone when the module is destroyed.
void AttachOnlineModule(TAppCore &core, TOnlineModule &online);

} // namespace kestrel
