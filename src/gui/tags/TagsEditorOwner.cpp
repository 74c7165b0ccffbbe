/*
 * Keeps at most one tags editor window, held through a QPointer. WA_DeleteOnClose frees the window
 * when it closes, which nulls the pointer, so the next show() builds a fresh one. onOpenChanged
 * hears true just before the window shows and false from its destroyed signal.
 */
#include "gui/tags/TagsEditorOwner.h"

namespace kestrel {

TTagsEditorOwner::TTagsEditorOwner(TPluginEngine &engine, IShell &shell, QString serviceUrl,
                                   std::function<bool()> stayOnTop)
    : m_engine(engine), m_shell(shell), m_serviceUrl(std::move(serviceUrl)), m_stayOnTop(std::move(stayOnTop))
{}

TTagsEditorOwner::~TTagsEditorOwner()
{
    // Frees a window still open when the owner goes; deleting through a null pointer does nothing.
    delete m_window.data();
}

TTagsEditorWindow *TTagsEditorOwner::show()
{
    if (!m_window) {
        m_window = new TTagsEditorWindow(m_engine, m_shell, m_serviceUrl);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        // The stay-on-top choice is read once, when the window is created, and does not follow
        // later changes.
        if (m_stayOnTop && m_stayOnTop())
            m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        QObject::connect(m_window.data(), &QObject::destroyed, [this] {
            if (onOpenChanged)
                onOpenChanged(false);
        });
        if (onOpenChanged)
            onOpenChanged(true);
        m_window->show();
        m_window->editor().Open();
    }
    // Runs for a new window and an existing one alike: showNormal restores a minimised editor
    // before it is raised and focused.
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    return m_window.data();
}

void TTagsEditorOwner::close()
{
    if (m_window)
        m_window->close();
}

} // namespace kestrel
