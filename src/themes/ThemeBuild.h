#pragma once
// What the theme editor's Build does with the editor's state: the name check,
// the pictures and sounds a theme carries, and writing the file.
#include "themes/ThemeFile.h"

#include <QMap>
#include <QString>

namespace kestrel {

inline constexpr char kForbiddenThemeName[] = "Forbidden characters: space [ ] ( ). Try a different name. This is to "
                                              "avoid some problems when installing from a browser";

// Empty when `name` may name a built theme, else the message to show.
QString CheckBuildName(const QString &name);

// The theme to write from a design: pictures of unchecked kinds are left
// out (the main picture also for type 0), sounds are read from their files.
TThemeDoc ComposeTheme(const TThemeDoc &design, const QMap<QString, QString> &soundFiles);

// Writes the theme into the themes folder as name + ".kestrel2theme",
// atomically; a read-only file is made writable first.
bool WriteThemeFile(const TThemeDoc &doc, const QString &themesFolder, const QString &name, QString *error);

} // namespace kestrel
