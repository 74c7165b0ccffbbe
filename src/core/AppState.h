#pragma once
// Process-wide state of the start-up and the application core.
#include <cstdint>

namespace kestrel {

enum LoginState : std::uint8_t {
    lsLoggingIn = 0,
    lsLoggedIn = 1,
    lsCheckingService = 6,
    lsOffline = 7,
};

struct TAppState {
    bool portable = false;
    bool secondInstance = false;
    bool clubJoined = false;
    bool wizardUsed = true; // read at start, for the settings wizard
    bool coreInitialised = false;
    bool shuttingDown = false;
    bool exitRequested = false; // a way out was taken; the stop waits for the outer event loop
    bool savedAtSessionEnd = false;
    bool mainLoopRunning = false; // QCoreApplication::exec() is on the stack
    bool busy = false;
    bool pendingLogin = false;
    bool minimised = false;
    std::uint8_t loginState = lsOffline;
    int taskbarState = 0;
};

} // namespace kestrel
