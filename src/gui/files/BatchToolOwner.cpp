/*
 * Keeps at most one batch tool window alive and ties its lifetime to the plugin engine. show()
 * builds the window on first use, registers it as the file and folder tools' view receiver, sets
 * the view state to 1 and broadcasts PluginLoaded. The window's onClosed hook runs from its
 * destructor and undoes these steps in reverse order. The QPointer clears itself when the close
 * deletes the window, so the next show() builds a fresh one.
 */
#include "gui/files/BatchToolOwner.h"

#include "core/Events.h"
#include "core/Shell.h"

namespace kestrel {

TBatchToolOwner::TBatchToolOwner(TPluginEngine &engine, TSettings &settings, IShell &shell, QString serviceUrl,
                                 std::function<bool()> stayOnTop)
    : m_engine(engine), m_settings(settings), m_shell(shell), m_serviceUrl(std::move(serviceUrl)),
      m_stayOnTop(std::move(stayOnTop))
{}

TBatchToolOwner::~TBatchToolOwner()
{
    // Deleting a window that is still open runs its destructor and so the onClosed teardown. After
    // a close the pointer is already null, and deleting null does nothing.
    delete m_window.data();
}

TBatchToolWindow *TBatchToolOwner::show()
{
    if (!m_window) {
        m_window = new TBatchToolWindow(m_engine, m_settings, m_shell, m_serviceUrl);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        // The flag is read only when a window is created, so a later change does not reach a
        // window that is already open.
        if (m_stayOnTop && m_stayOnTop())
            m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        m_window->onClosed = [this] {
            // Runs from the window's destructor. The state, receiver and broadcast are undone in
            // the reverse of the opening order, so the engine keeps no pointer to the freed
            // window.
            m_engine.SetViewState(NPlugFileFolderTools, 0);
            m_engine.setViewReceiver(NPlugFileFolderTools, nullptr);
            m_engine.BroadcastSignal(ev::PluginUnloaded, NPlugFileFolderTools);
            if (onOpenChanged)
                onOpenChanged(false);
        };
        m_engine.setViewReceiver(NPlugFileFolderTools, m_window.data());
        m_engine.SetViewState(NPlugFileFolderTools, 1);
        m_engine.BroadcastSignal(ev::PluginLoaded, NPlugFileFolderTools);
        if (onOpenChanged)
            onOpenChanged(true);
        m_window->show();
        // False means the list or play-next plugin is inactive. The window still opens, but with
        // no rows.
        if (!m_window->refillRows())
            m_shell.message(QStringLiteral("AnimeList and PlayNext plugins must be enabled."));
    }
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    return m_window.data();
}

void TBatchToolOwner::close()
{
    if (m_window)
        m_window->close();
}

} // namespace kestrel
