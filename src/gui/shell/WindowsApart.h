#pragma once
// The windows that pop up by themselves (the status window, the now-playing
// window) never cover each other: the one shown second goes beside or above
// the first, on the first one's screen.
#include <QRect>

class QWidget;

namespace kestrel {

// Where a window at `second` goes to stay clear of `first` within `area`:
// where it is when clear already; else left of, above, right of or below
// `first`, the first of these that fits; where it is when none fits.
QRect PlaceApart(const QRect &second, const QRect &first, const QRect &area);

// `mine` placed clear of the visible top-level window named `otherName`.
QRect ApartFrom(const QRect &mine, const char *otherName);

// A window of `size` centred over `over`, moved and if need be shrunk to lie
// wholly within `area`.
QRect CentredOver(const QSize &size, const QRect &over, const QRect &area);

// A new window centred on the main window, wholly on the main window's
// screen (its available part). Nothing without a main window.
void CentreOnMainWindow(QWidget *window);

} // namespace kestrel
