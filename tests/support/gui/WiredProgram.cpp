/*
 * Builds the program as main() does and runs its start-up with autostart turned off. inLoop sees
 * the program before its event loop, then the core is shut down so that run() returns.
 */
#include "support/gui/WiredProgram.h"

#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/Startup.h"
#include "support/ScriptedDialogs.h"

namespace kestrel::test {

int runWiredProgram(const QString &dataDir, const QString &profile, const QString &runtimeDir, ScriptedDialogs &dialogs,
                    const std::function<void(TKestrelMain &, TProgramParts &)> &inLoop)
{
    TStartOptions options;
    options.dataDir = dataDir;
    options.profile = profile;
    options.noAutostart = true;
    // All three service addresses point at one local address that the tests treat as unreachable.
    options.serviceUrl = options.apiUrl = options.makerUrl = QStringLiteral("http://127.0.0.1:9");
    TKestrelMain program(options);
    program.dialogs = &dialogs;
    program.runtimeDir = runtimeDir;
    // Reports success without opening anything.
    program.urlOpener = [](const QUrl &) { return true; };
    TProgramParts parts;
    WireProgram(program, parts);
    // Shutting the core down before the loop starts is what lets run() return its exit code to the
    // test.
    program.beforeLoop = [&](TKestrelMain &p) {
        inLoop(p, parts);
        p.core()->CoreShutdown();
    };
    return program.run();
}

} // namespace kestrel::test
