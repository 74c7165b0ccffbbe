#pragma once
// The play-next mouse gesture: two middle-button releases close together.
#include <QtGlobal>

namespace kestrel {

constexpr quint64 kGestureWindowMs = 500;

// A release at `now` completes the gesture when the previous one came at
// most 500 ms before (times in ms of one monotonic clock; a clock that went
// back never completes it).
constexpr bool IsPlayNextGesture(quint64 previous, quint64 now)
{
    return now >= previous && now - previous <= kGestureWindowMs;
}

} // namespace kestrel
