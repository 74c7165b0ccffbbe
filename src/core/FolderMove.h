#pragma once
// Moves an anime's folder into another folder (the details panel's "move"):
// the folder follows and the anime keeps it, or the user is told it failed.
#include <QString>

namespace kestrel {

class IShell;
class TPluginEngine;
class TSettings;

bool MoveAnimeFolder(TPluginEngine &engine, TSettings &settings, IShell &shell, int animeId, const QString &folder,
                     const QString &targetParent);

} // namespace kestrel
