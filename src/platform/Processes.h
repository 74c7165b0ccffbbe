#pragma once
// Running processes, read from /proc.
#include <QString>

namespace kestrel::platform {

// True when a running process matches the executable name: letter case
// ignored, with or without ".exe", against the base name of its executable,
// its command name and its first argument.
bool IsProcessRunning(const QString &exeName);

// The same matching rule for one process's names.
bool ExeNameMatches(const QString &exeName, const QString &candidate);

} // namespace kestrel::platform
