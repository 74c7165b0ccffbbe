#pragma once
// The desktop session's autostart entry: a copy of the program's desktop
// entry in $XDG_CONFIG_HOME/autostart/, under the same desktop id.
#include <QString>

namespace kestrel::platform {

QString autostartFilePath();

// The program's desktop entry starting exePath, with X-GNOME-Autostart-enabled.
QString autostartEntryText(const QString &exePath);

// One argument of a desktop entry's Exec key: quoted, with the characters
// the Exec rules reserve escaped, then escaped again as a string value.
QString desktopExecArgument(const QString &arg);

// Writes an entry starting exePath when enabled, removes it otherwise.
// Returns false with the reason in *error.
bool setAutostart(bool enabled, const QString &exePath, QString *error = nullptr);

} // namespace kestrel::platform
