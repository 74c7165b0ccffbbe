#pragma once
// The one season browser of the program, opened from the main menu's
// "Season Browser"; the item stays off while the window is open.
#include "gui/seasons/SeasonBrowserWindow.h"

#include <QPointer>
#include <functional>

namespace kestrel {

class TSeasonBrowserOwner {
public:
    TSeasonBrowserOwner(TPluginEngine &engine, std::function<TSeasonBrowserHost()> host);
    ~TSeasonBrowserOwner();

    // Creates and shows the window, or brings the open one forward.
    TSeasonBrowserWindow *show();
    TSeasonBrowserWindow *window() const { return m_window.data(); }
    // Told when the window opens (true) and when it has been freed.
    std::function<void(bool open)> onOpenChanged;
    // The main window stays on top: so does the browser.
    std::function<bool()> stayOnTop;

private:
    TPluginEngine &m_engine;
    std::function<TSeasonBrowserHost()> m_host;
    QPointer<TSeasonBrowserWindow> m_window;
};

} // namespace kestrel
