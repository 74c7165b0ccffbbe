#pragma once
// The desktop session's autostart entry:
// $XDG_CONFIG_HOME/autostart/kestrel.desktop.
#include <QString>

namespace kestrel::platform {

QString autostartFilePath();

// One argument of a desktop entry's Exec key: quoted, with the characters
// the Exec rules reserve escaped, then escaped again as a string value.
QString desktopExecArgument(const QString &arg);

// Writes an entry starting exePath when enabled, removes it otherwise.
// Returns false with the reason in *error.
bool setAutostart(bool enabled, const QString &exePath, QString *error = nullptr);

} // namespace kestrel::platform
