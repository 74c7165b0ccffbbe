#pragma once
// One notice for the user: a tray balloon, a desktop notification or a line
// in the status bar, whichever the desktop offers.
#include <QString>

namespace kestrel {

struct TNotice {
    QString title;
    QString text;
    QString kind; // "btInfo", "btWarning", "btError"; anything else shows no icon
    int timeMs = 0;
    // A click on it means something (event 18036 has a receiver for it).
    bool clickable = false;

    // Identical notices are shown once.
    bool sameAs(const TNotice &o) const { return title == o.title && text == o.text && kind == o.kind; }
    bool operator==(const TNotice &) const = default;
};

} // namespace kestrel
