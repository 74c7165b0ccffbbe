#include "gui/search/SearchWindowOwner.h"

#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "platform/Guard.h"
#include "service/Pictures.h"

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

TSearchWindowHost ProgramSearchHost(TKestrelMain &program, std::function<TMALApi *()> api,
                                    std::shared_ptr<TPictureDownloader> pictures)
{
    const TAppState *state = &program.state();
    TMalMain *window = program.mainWindow();
    TSearchWindowHost host;
    host.api = std::move(api);
    host.busy = [state] { return state->busy; };
    host.shuttingDown = [state] { return state->shuttingDown; };
    host.stayOnTop = [window] { return window && bool(window->windowFlags() & Qt::WindowStaysOnTopHint); };
    host.downloadPicture = [pictures](const QString &folder, const QString &url, int id) {
        return pictures->DownloadPicture(folder, url, id);
    };
    host.animePictures = program.paths().appData + QStringLiteral("AnimePics");
    host.mangaPictures = program.paths().appData + QStringLiteral("MangaPics");
    host.endpoints = program.endpoints();
    host.shell = program.core();
    return host;
}

void AttachSearchWindow(TKestrelMain &program, TSearchWindowOwner &owner)
{
    TMalMain *window = program.mainWindow();
    QAction *item = window->mainMenu()->addAction(QObject::tr("Add Anime and Manga..."));
    item->setObjectName(QStringLiteral("SearchWindowAction"));
    QObject::connect(item, &QAction::triggered, window, guard("search window", [&owner] { owner.show(1); }));
    QWidget *tab = window->searchTab();
    if (!tab->layout())
        new QVBoxLayout(tab);
    auto *button = new QPushButton(QObject::tr("Search MAL"), tab);
    button->setObjectName(QStringLiteral("SearchWindowButton"));
    tab->layout()->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, window, guard("search window", [&owner] { owner.show(1); }));
    // The button stays off while the window is open.
    owner.onOpenChanged = [button = QPointer<QPushButton>(button)](bool open) {
        if (button)
            button->setEnabled(!open);
    };
}

} // namespace kestrel
