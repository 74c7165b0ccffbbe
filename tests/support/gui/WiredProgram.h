#pragma once
// The program wired as main() does, run against a data folder with scripted
// dialogs and unreachable services; `inLoop` looks at it once the loop would
// start, then the core shuts down.
#include <QString>
#include <functional>

namespace kestrel {
class TKestrelMain;
struct TProgramParts;
} // namespace kestrel

namespace kestrel::test {

class ScriptedDialogs;

// Returns the program's exit code.
int runWiredProgram(const QString &dataDir, const QString &profile, const QString &runtimeDir, ScriptedDialogs &dialogs,
                    const std::function<void(TKestrelMain &, TProgramParts &)> &inLoop);

} // namespace kestrel::test
