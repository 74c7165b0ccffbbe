#pragma once
// Keeps exceptions from escaping Qt slots, timers and signal handlers.
#include <QLoggingCategory>
#include <concepts>
#include <exception>
#include <utility>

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

// The slot form of guarded, for connects, timers and callbacks:
//   connect(&timer, &QTimer::timeout, this, guard("tick", [this] { tick(); }));
// It takes the signal's arguments that f takes, and lets nothing escape.
template <class F> auto guard(const char *where, F f)
{
    return [ where, f = std::move(f) ]<class... A>(A && ...args) mutable noexcept requires std::invocable<F &, A...>
    {
        guarded(where, [&] { f(std::forward<A>(args)...); });
    };
}

} // namespace kestrel
