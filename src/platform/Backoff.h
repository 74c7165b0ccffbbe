#pragma once
// The wait before the next try of something that keeps failing.
#include <QtGlobal>

#include <algorithm>

namespace kestrel::platform {

// base after the first failure, twice as long after each further one, at
// most max.
inline qint64 GrowingDelayMs(int failures, qint64 baseMs, qint64 maxMs)
{
    qint64 d = std::max<qint64>(1, baseMs);
    for (int i = 1; i < failures && d < maxMs; ++i)
        d *= 2;
    return std::min(d, maxMs);
}

} // namespace kestrel::platform
