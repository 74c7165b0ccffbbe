// The anime and manga lists: their plugins, cached between runs and
// refreshed at every login; the panels of the main window; the bookmarks
// window; and the offline edits of the anime or manga the panels show.
#include "app/ListsWiring.h"
#include "app/NowPlayingWiring.h"
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "core/Events.h"
#include "core/IrcDde.h"
#include "core/Settings.h"
#include "gui/lists/BookmarksWindow.h"
#include "gui/panels/AnimePanels.h"
#include "gui/panels/MangaPanels.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"
#include "platform/Dde.h"
#include "service/NowPlayingRecords.h"
#include "service/OnlineModule.h"
#include "service/Pictures.h"

namespace kestrel {

void OfflineEdit(TPluginEngine &engine, IShell &shell, int code, int id)
{
    const QString what = code == ev::EpisodeUpdated ? QStringLiteral("Episode")
        : code == ev::ChapterUpdated                ? QStringLiteral("Chapter")
                                                    : QStringLiteral("Volume");
    QString text;
    if (!shell.inputText(QStringLiteral("Offline Edit: ") + what + QStringLiteral(" (will not sync when api returns)"),
                         QStringLiteral("Enter new ") + what.toLower() + QStringLiteral(" number"), &text))
        return;
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 0 || id <= 0)
        return;
    engine.SendEvent(code, id, number, 0, QString(), QString(), QString(), "Main Offline Edit");
}

namespace {

void wireBookmarks(TKestrelMain &p, TProgramParts &parts)
{
    TMalMain *window = p.mainWindow();
    TPluginEngine *engine = &p.engine();
    p.commands().add(QStringLiteral("Bookmarks"), QObject::tr("Bookmarks"), [engine, &parts, window] {
        if (!parts.bookmarks) {
            parts.bookmarks = std::make_unique<TBookmarksWindow>(*engine);
            // The main window's button stays off while the window is shown.
            parts.bookmarks->onShown = [window](bool shown) {
                if (auto *button = window->findChild<QWidget *>(QStringLiteral("BookmarksButton")))
                    button->setEnabled(!shown);
            };
        }
        parts.bookmarks->RedoBookmarksView();
        parts.bookmarks->show();
        parts.bookmarks->raise();
    });
}

template <class Host> void fillPanelsHost(TKestrelMain &p, TProgramParts &parts, Host &host, const char *pictures)
{
    const TAppState *state = &p.state();
    host.busy = [state] { return state->busy; };
    host.loggedIn = [state] { return state->loginState == lsLoggedIn; };
    host.downloadPicture = [downloader = parts.pictures](const QString &folder, const QString &url, int id) {
        return downloader->DownloadPicture(folder, url, id);
    };
    host.picturesFolder = p.paths().appData + QString::fromLatin1(pictures);
    host.serviceUrl = p.endpoints().serviceUrl;
    host.shell = p.core();
}

} // namespace

void WireLists(TKestrelMain &p, TProgramParts &parts)
{
    TOnlineModule *online = parts.online.get();
    TAppCore *core = p.core();
    wireBookmarks(p, parts);
    p.engine().setFactory(PlugAnimeList, [&p, &parts, online, core] {
        auto list = std::make_unique<TPlgAnimeList>(p.engine(), *p.settings(), &online->api(), p.paths().profile);
        list->host = AnimeListShellHost(*core);
        list->host.nowPlayingId = [&p] {
            const auto *np = p.engine().pluginAs<TNowPlayingRecords>(PlugNowPlaying);
            return np ? np->NowPlaySet.MyAnimeDB : 0;
        };
        list->loadCacheInBackground = true;
        list->earlyCacheRead = std::move(parts.animeCacheRead);
        list->AttachOnline(online);
        const TAnimeDataHost panelHost = NowPlayingCoreHost(p, nullptr, parts.pictures, core).panel;
        list->makeDetailPanel = [&p, panelHost](int id) {
            return std::make_unique<TAnimeDetailPanel>(id, p.engine(), *p.settings(), panelHost);
        };
        list->bookmarksChanged = [&parts] {
            if (parts.bookmarks && parts.bookmarks->isVisible())
                parts.bookmarks->RedoBookmarksView();
        };
        return list;
    });
    p.engine().setFactory(PlugMangaList, [&p, online, core] {
        auto list = std::make_unique<TPlgMangaList>(p.engine(), *p.settings(), &online->api(), p.paths().profile);
        list->host = MangaListShellHost(*core);
        list->loadCacheInBackground = true;
        list->AttachOnline(online);
        return list;
    });

    // A read of the cache that no list plugin took (the user turned the anime
    // list off) is dropped once the start is over.
    p.afterStart(nullptr, [&parts] { parts.animeCacheRead.reset(); });

    // The lists in the main window, per status, with their detail panels.
    TAnimePanelsHost animeHost;
    fillPanelsHost(p, parts, animeHost, "AnimePics");
    animeHost.scoreBoxOpen = [core](bool open) { core->scoreBoxOpen = open; };
    TSettings *settings = p.settings();
    animeHost.ircChannels = [settings] { return DdeChannels(platform::DdeClient(), settings->PlgOpt_IRCVideo_IRCDDE); };
    parts.animePanels = std::make_unique<TAnimePanels>(p.engine(), *settings, *p.mainWindow(), std::move(animeHost));
    parts.animePanels->attach();
    TMangaPanelsHost mangaHost;
    fillPanelsHost(p, parts, mangaHost, "MangaPics");
    parts.mangaPanels = std::make_unique<TMangaPanels>(p.engine(), *settings, *p.mainWindow(), std::move(mangaHost));
    parts.mangaPanels->attach();

    TPluginEngine *engine = &p.engine();
    TAnimePanels *anime = parts.animePanels.get();
    TMangaPanels *manga = parts.mangaPanels.get();
    TCommands &commands = p.commands();
    commands.add(QStringLiteral("OfflineEditEpisode"), QObject::tr("Offline: Edit episode"),
                 [engine, core, anime] { OfflineEdit(*engine, *core, ev::EpisodeUpdated, anime->detailId()); });
    commands.add(QStringLiteral("OfflineEditChapter"), QObject::tr("Offline: Edit Chapter"),
                 [engine, core, manga] { OfflineEdit(*engine, *core, ev::ChapterUpdated, manga->detailId()); });
    commands.add(QStringLiteral("OfflineEditVolume"), QObject::tr("Offline: Edit Volume"),
                 [engine, core, manga] { OfflineEdit(*engine, *core, ev::VolumeUpdated, manga->detailId()); });
}

} // namespace kestrel
