#pragma once
// The windows that pop up by themselves (the status window, the now-playing
// window) never cover each other: the one shown second goes beside or above
// the first, on the first one's screen.
#include <QRect>

namespace kestrel {

// Where a window at `second` goes to stay clear of `first` within `area`:
// where it is when clear already; else left of, above, right of or below
// `first`, the first of these that fits; where it is when none fits.
QRect PlaceApart(const QRect &second, const QRect &first, const QRect &area);

// `mine` placed clear of the visible top-level window named `otherName`.
QRect ApartFrom(const QRect &mine, const char *otherName);

} // namespace kestrel
