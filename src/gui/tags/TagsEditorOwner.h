#pragma once
// The one tags editor of the program, opened from the main menu; closing it
// frees it. The engine's shutdown closes it the same way.
#include "gui/tags/TagsEditorWindow.h"

#include <QPointer>
#include <functional>

namespace kestrel {

class TTagsEditorOwner {
public:
    // stayOnTop: the main window stays on top (copied when the editor opens).
    TTagsEditorOwner(TPluginEngine &engine, IShell &shell, QString serviceUrl, std::function<bool()> stayOnTop = {});
    ~TTagsEditorOwner();

    // Opens the editor, or brings the open one forward.
    TTagsEditorWindow *show();
    void close();
    TTagsEditorWindow *window() const { return m_window.data(); }
    // Told when the editor opens (true) and when it has been freed.
    std::function<void(bool open)> onOpenChanged;

private:
    TPluginEngine &m_engine;
    IShell &m_shell;
    QString m_serviceUrl;
    std::function<bool()> m_stayOnTop;
    QPointer<TTagsEditorWindow> m_window;
};

} // namespace kestrel
