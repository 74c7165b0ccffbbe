// The season browser: one at a time, from the main menu; the item stays off
// while the window is open.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "core/Settings.h"
#include "gui/seasons/SeasonBrowserOwner.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "service/HttpClient.h"

namespace kestrel {

namespace {

// The browser's view of the program: endpoints, shell, cache folder, user
// name, proxy and taskbar settings.
TSeasonBrowserHost seasonHost(TKestrelMain &program)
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

} // namespace

void WireSeasonBrowser(TKestrelMain &p, TProgramParts &parts)
{
    parts.seasonBrowser = std::make_unique<TSeasonBrowserOwner>(p.engine(), [&p] { return seasonHost(p); });
    TSeasonBrowserOwner *owner = parts.seasonBrowser.get();
    owner->stayOnTop = [window = QPointer<TMalMain>(p.mainWindow())] {
        return window && bool(window->windowFlags() & Qt::WindowStaysOnTopHint);
    };
    TCommands *commands = &p.commands();
    commands->add(
        QStringLiteral("SeasonBrowser"), QObject::tr("Season Browser"), [owner] { owner->show(); },
        [owner] { return !owner->window(); });
    owner->onOpenChanged = [commands](bool) { commands->refresh(); };
}

} // namespace kestrel
