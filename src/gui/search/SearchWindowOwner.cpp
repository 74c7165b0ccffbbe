#include "gui/search/SearchWindowOwner.h"

#include "platform/Guard.h"
#include "gui/shell/WindowsApart.h"

#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

TSearchWindowOwner::TSearchWindowOwner(TPluginEngine &engine, TSearchWindowHost host)
    : m_engine(engine), m_host(std::move(host))
{}

TSearchWindowOwner::~TSearchWindowOwner()
{
    delete m_window.data();
}

TMalSearchWindow *TSearchWindowOwner::show(int page, const QString &query)
{
    if (!m_window) {
        m_window = new TMalSearchWindow(m_engine, m_host);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        CentreOnMainWindow(m_window);
        QObject::connect(m_window.data(), &QObject::destroyed, [this] {
            if (onOpenChanged)
                onOpenChanged(false);
        });
        if (onOpenChanged)
            onOpenChanged(true);
    }
    TMalSearchWindow *w = m_window.data();
    w->showNormal();
    w->raise();
    w->activateWindow();
    w->selectPage(page - 1);
    if (!query.isEmpty())
        w->searchFor(page - 1, query);
    return m_window.data();
}

} // namespace kestrel
