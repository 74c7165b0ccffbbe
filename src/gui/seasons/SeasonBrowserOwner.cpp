#include "gui/seasons/SeasonBrowserOwner.h"

#include "core/Settings.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "service/HttpClient.h"

#include <QAction>
#include <QMenu>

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

TSeasonBrowserHost ProgramSeasonHost(TKestrelMain &program)
{
    TSettings *settings = program.settings();
    TSeasonBrowserHost host;
    host.endpoints = program.endpoints();
    host.shell = program.core();
    host.cacheFolder = program.paths().appData + QStringLiteral("SeasonData");
    host.userName = [settings] { return settings->Opt_System_UserBox; };
    host.proxy = [settings] { return ProxyFromSettings(*settings); };
    host.useTaskbar = [settings] { return bool(settings->Opt_System_UseW7Taskbar); };
    return host;
}

void AttachSeasonBrowser(TKestrelMain &program, TSeasonBrowserOwner &owner)
{
    TMalMain *window = program.mainWindow();
    owner.stayOnTop = [window = QPointer<TMalMain>(window)] {
        return window && bool(window->windowFlags() & Qt::WindowStaysOnTopHint);
    };
    QAction *item = window->mainMenu()->findChild<QAction *>(QStringLiteral("SeasonBrowser"));
    if (!item)
        return;
    item->setEnabled(true);
    owner.onOpenChanged = [item = QPointer<QAction>(item)](bool open) {
        if (item)
            item->setEnabled(!open);
    };
}

} // namespace kestrel
