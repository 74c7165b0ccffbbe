#include "app/NowPlayingWiring.h"

#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "gui/details/AnimeDataWindow.h"
#include "gui/nowplaying/PlayStatsLink.h"
#include "gui/nowplaying/PlayStatsView.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "service/Pictures.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kestrel {

TNowPlayingHost NowPlayingCoreHost(TKestrelMain &p, TPlayStatsView *stats, std::shared_ptr<TPictureDownloader> pictures,
                                   IShell *shell)
{
    TAppCore *core = p.core();
    const TAppState *state = &p.state();
    TNowPlayingHost host;
    host.busyOn = [core] { core->BusyOn(); };
    host.busyOff = [core] { core->BusyOff(); };
    host.statusLine = [core](const QString &text) { core->SetStatusLine(text); };
    if (stats) {
        host.makeStatsView = [view = QPointer<TPlayStatsView>(stats)](TPlgNowPlaying &plugin) {
            return std::make_unique<TPlayStatsLink>(view.data(), plugin);
        };
    }
    host.panel.busy = [state] { return state->busy; };
    host.panel.busyOn = host.busyOn;
    host.panel.busyOff = host.busyOff;
    host.panel.shuttingDown = [state] { return state->shuttingDown; };
    host.panel.pictureFolder = p.paths().appData + QStringLiteral("AnimePics/");
    host.panel.endpoints = p.endpoints();
    host.panel.shell = shell;
    host.panel.makeView = [](TAnimeDataObject &panel) { return std::make_unique<TAnimeDataWindow>(panel); };
    host.panel.downloadPicture = [pictures](const QString &folder, const QString &url, int id) {
        return pictures->DownloadPicture(folder, url, id);
    };
    TPluginEngine *engine = &p.engine();
    host.panel.folderCache = [engine] {
        const auto *np = engine->pluginAs<TPlgNowPlaying>(PlugNowPlaying);
        return np ? qMakePair(np->FlCache, np->FlCacheID) : qMakePair(QString(), 0);
    };
    return host;
}

// Now playing: the panel, the most-watched and friends lists, and the top
// button that shows the window.
void WireNowPlaying(TKestrelMain &p, TProgramParts &parts)
{
    TMalMain *window = p.mainWindow();
    auto *stats = new TPlayStatsView(window->searchTab());
    if (!window->searchTab()->layout())
        new QVBoxLayout(window->searchTab());
    window->searchTab()->layout()->addWidget(stats);
    const TNowPlayingHost host = NowPlayingCoreHost(p, stats, parts.pictures, p.core());
    p.engine().setFactory(PlugNowPlaying,
                          [&p, host] { return std::make_unique<TPlgNowPlaying>(p.engine(), *p.settings(), host); });
    TPluginEngine *engine = &p.engine();
    p.commands().add(QStringLiteral("NowPlaying"), QObject::tr("Now Playing"), [engine] {
        if (auto *np = engine->pluginAs<TPlgNowPlaying>(PlugNowPlaying))
            np->NowPlayWindow()->ShowWindow(true);
    });
}

} // namespace kestrel
