#pragma once
// The one search window of the program: opened from the main window's menu
// and its misc/tools tab, and by recognition for media not on the list.
#include "gui/search/MalSearchWindow.h"

#include <QPointer>

namespace kestrel {

class TPictureDownloader;

// Keeps at most one search window; closing it frees it.
class TSearchWindowOwner {
public:
    TSearchWindowOwner(TPluginEngine &engine, TSearchWindowHost host);
    ~TSearchWindowOwner();

    // Creates the window on first use, shows it and selects page (1 anime,
    // 2 manga); a query is put in and searched.
    TMalSearchWindow *show(int page, const QString &query = {});
    TMalSearchWindow *window() const { return m_window.data(); }
    // Told when the window opens (true) and when it has been freed.
    std::function<void(bool open)> onOpenChanged;

private:
    TPluginEngine &m_engine;
    TSearchWindowHost m_host;
    QPointer<TMalSearchWindow> m_window;
};

} // namespace kestrel
