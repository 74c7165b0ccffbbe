// The search of the service's database: the main menu's item and the
// misc/tools tab's button open it; recognition opens it on a title.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "gui/search/SearchWindowOwner.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "service/OnlineModule.h"
#include "service/Pictures.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// The window's view of the program: the list service client, busy and
// shutdown states, the cover downloader, the service's address and the shell.
TSearchWindowHost searchHost(TKestrelMain &program, std::function<TMALApi *()> api,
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

} // namespace

void WireSearch(TKestrelMain &p, TProgramParts &parts)
{
    TOnlineModule *online = parts.online.get();
    parts.searchWindow =
        std::make_unique<TSearchWindowOwner>(p.engine(),
                                             searchHost(
                                                 p, [online] { return &online->api(); }, parts.pictures));
    TSearchWindowOwner *owner = parts.searchWindow.get();
    TCommands *commands = &p.commands();
    auto open = std::make_shared<bool>(false);
    // Both ways in stay off while the window is open.
    commands->add(
        QStringLiteral("SearchWindow"), QObject::tr("Add Anime and Manga..."), [owner] { owner->show(1); },
        [open] { return !*open; });
    owner->onOpenChanged = [open, commands](bool isOpen) {
        *open = isOpen;
        commands->refresh();
    };
    TMalMain *window = p.mainWindow();
    window->addMenuCommand(QObject::tr("Add Anime and Manga..."), QStringLiteral("SearchWindow"));
    QWidget *tab = window->searchTab();
    if (!tab->layout())
        new QVBoxLayout(tab);
    auto *button = new QPushButton(QObject::tr("Search MAL"), tab);
    button->setObjectName(QStringLiteral("SearchWindowButton"));
    tab->layout()->addWidget(button);
    window->addCommandButton(button, QStringLiteral("SearchWindow"));
}

} // namespace kestrel
