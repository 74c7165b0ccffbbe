#include "gui/seasons/SeasonBrowserOwner.h"

#include "core/Settings.h"
#include "service/HttpClient.h"
#include "gui/shell/WindowsApart.h"

namespace kestrel {

TSeasonBrowserOwner::TSeasonBrowserOwner(TPluginEngine &engine, std::function<TSeasonBrowserHost()> host)
    : m_engine(engine), m_host(std::move(host))
{}

TSeasonBrowserOwner::~TSeasonBrowserOwner()
{
    delete m_window.data();
}

TSeasonBrowserWindow *TSeasonBrowserOwner::show()
{
    if (!m_window) {
        m_window = new TSeasonBrowserWindow(m_engine, m_host());
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        CentreOnMainWindow(m_window);
        if (stayOnTop && stayOnTop())
            m_window->setWindowFlag(Qt::WindowStaysOnTopHint);
        QObject::connect(m_window.data(), &QObject::destroyed, [this] {
            if (onOpenChanged)
                onOpenChanged(false);
        });
        if (onOpenChanged)
            onOpenChanged(true);
    }
    TSeasonBrowserWindow *w = m_window.data();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

} // namespace kestrel
