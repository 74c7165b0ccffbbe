#pragma once
// The anime and manga lists' ties to the program.
namespace kestrel {

class IShell;
class TPluginEngine;

// "Offline: Edit ...": asks for a new episode, chapter or volume number of
// the anime or manga `id` (the one the panel shows) and sends `code`
// (6032, 7031 or 7030) with it; nothing without an item or a number.
void OfflineEdit(TPluginEngine &engine, IShell &shell, int code, int id);

} // namespace kestrel
