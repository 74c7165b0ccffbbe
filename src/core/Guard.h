#pragma once
// Keeps exceptions from escaping Qt slots, timers and signal handlers.
#include <QLoggingCategory>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcGuard)

namespace kestrel {

// Reports a caught exception: the log, and the status line when one is set.
void reportException(const char *where, const char *what);

template <class F> void guarded(const char *where, F &&f) noexcept
{
    try {
        f();
    } catch (const std::exception &e) {
        reportException(where, e.what());
    } catch (...) {
        reportException(where, "unknown error");
    }
}

} // namespace kestrel
