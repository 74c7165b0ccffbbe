#pragma once
// The one batch window of the program; closing it frees it. While it is open
// it receives the events of the file and folder tools (view id 26).
#include "gui/files/BatchToolWindow.h"

#include <QPointer>
#include <functional>

namespace kestrel {

class TBatchToolOwner {
public:
    // stayOnTop: the main window stays on top (copied when the window opens).
    TBatchToolOwner(TPluginEngine &engine, TSettings &settings, IShell &shell, QString serviceUrl = {},
                    std::function<bool()> stayOnTop = {});
    ~TBatchToolOwner();

    // Opens the window, or brings the open one forward.
    TBatchToolWindow *show();
    void close();
    TBatchToolWindow *window() const { return m_window.data(); }
    // Told when the window opens (true) and when it has been freed.
    std::function<void(bool open)> onOpenChanged;

private:
    TPluginEngine &m_engine;
    TSettings &m_settings;
    IShell &m_shell;
    QString m_serviceUrl;
    std::function<bool()> m_stayOnTop;
    QPointer<TBatchToolWindow> m_window;
};

} // namespace kestrel
