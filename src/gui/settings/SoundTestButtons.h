#pragma once
// The sounds page's test buttons: one beside each event's sound choice,
// playing the choice as the window holds it through the sounds plugin.
namespace kestrel {

class IShell;
class TPluginEngine;
class TSettingsWindow;

void AddSoundTestButtons(TSettingsWindow *w, TPluginEngine &engine, IShell *shell);

} // namespace kestrel
