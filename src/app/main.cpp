#include "app/MatchCommand.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/CoreWiring.h"
#include "core/CommandLine.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/PlayNextWiring.h"
#include "gui/shell/Startup.h"
#include "core/Version.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "media/NameParser.h"
#include "media/ReleaseName.h"
#include "gui/lists/AnimeDBReport.h"
#include "gui/lists/BookmarksWindow.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"
#include "lists/PlgRecognition.h"
#include "lists/RelationsSource.h"
#include "core/IrcDde.h"
#include "gui/panels/AnimePanels.h"
#include "gui/panels/MangaPanels.h"
#include "gui/nowplaying/PlayStatsLink.h"
#include "gui/nowplaying/PlayStatsView.h"
#include "gui/details/AnimeDataWindow.h"
#include "gui/search/SearchWindowOwner.h"
#include "gui/seasons/SeasonBrowserOwner.h"
#include "gui/tags/TagsEditorOwner.h"
#include "nowplaying/PlgNowPlaying.h"
#include "service/Pictures.h"
#include "media/PlayerDetection.h"
#include "platform/FileUtil.h"
#include "platform/Guard.h"

#include <QDir>
#include <QFileInfo>
#include "platform/Opener.h"
#include "service/HttpClient.h"
#include "service/OnlineModule.h"
#include "platform/Taskbar.h"
#include "updates/ListsServiceHost.h"
#include "updates/PlgMALUpdates.h"
#include "gui/updates/StuckUpdatesDialog.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/torrents/TorrentsWindow.h"
#include "torrents/PlgTorrents.h"

#include <QMenu>
#include <QNetworkInformation>

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <cstdio>

namespace {

// kestrel --detect: one detection with the profile's own settings.
int detectNow(int argc, char **argv, const kestrel::TStartOptions &options)
{
    QCoreApplication app(argc, argv);
    bool portable = false;
    const QString appData = kestrel::TKestrelMain::applicationDataFolder(
        options.dataDir, QCoreApplication::applicationFilePath(), &portable);
    QString profile = options.profile;
    if (profile.isEmpty()) {
        const QStringList lines = kestrel::platform::readLines(appData + QStringLiteral("defuser"));
        profile = lines.isEmpty() ? QString() : lines.first();
    }
    kestrel::TSettings settings(appData + QStringLiteral("Users/") + profile + QStringLiteral("/Settings"));
    settings.SetDefaults();
    if (kestrel::isValidProfileName(profile) && QFileInfo(settings.settingsFilePath()).exists())
        settings.LoadSettings();
    std::printf("%s\n", kestrel::DetectNow(settings).toUtf8().constData());
    return 0;
}

// The now-playing plugin's view of the application core.
kestrel::TNowPlayingHost NowPlayingCoreHost(kestrel::TKestrelMain &p, kestrel::TPlayStatsView *stats,
                                            std::shared_ptr<kestrel::TPictureDownloader> pictures,
                                            kestrel::IShell *shell)
{
    kestrel::TAppCore *core = p.core();
    const kestrel::TAppState *state = &p.state();
    kestrel::TNowPlayingHost host;
    host.busyOn = [core] { core->BusyOn(); };
    host.busyOff = [core] { core->BusyOff(); };
    host.statusLine = [core](const QString &text) { core->SetStatusLine(text); };
    if (stats) {
        host.makeStatsView = [view = QPointer<kestrel::TPlayStatsView>(stats)](kestrel::TPlgNowPlaying &plugin) {
            return std::make_unique<kestrel::TPlayStatsLink>(view.data(), plugin);
        };
    }
    host.panel.busy = [state] { return state->busy; };
    host.panel.busyOn = host.busyOn;
    host.panel.busyOff = host.busyOff;
    host.panel.shuttingDown = [state] { return state->shuttingDown; };
    host.panel.pictureFolder = p.paths().appData + QStringLiteral("AnimePics/");
    host.panel.endpoints = p.endpoints();
    host.panel.shell = shell;
    host.panel.makeView = [](kestrel::TAnimeDataObject &panel) {
        return std::make_unique<kestrel::TAnimeDataWindow>(panel);
    };
    host.panel.downloadPicture = [pictures](const QString &folder, const QString &url, int id) {
        return pictures->DownloadPicture(folder, url, id);
    };
    kestrel::TPluginEngine *engine = &p.engine();
    host.panel.folderCache = [engine] {
        const auto *np = engine->pluginAs<kestrel::TPlgNowPlaying>(kestrel::PlugNowPlaying);
        return np ? qMakePair(np->FlCache, np->FlCacheID) : qMakePair(QString(), 0);
    };
    return host;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    kestrel::TStartOptions options;
    QString error;
    switch (kestrel::parseCommandLine(args, &options, &error)) {
    case kestrel::ParseOutcome::Help: std::fputs(qPrintable(kestrel::commandLineHelp()), stdout); return 0;
    case kestrel::ParseOutcome::Version:
        std::printf("%s %s\n", qPrintable(kestrel::kProductName), qPrintable(kestrel::kVersionText));
        return 0;
    case kestrel::ParseOutcome::Error:
        std::fprintf(stderr, "kestrel: %s\nTry 'kestrel --help'.\n", qPrintable(error));
        return 2;
    case kestrel::ParseOutcome::ParseNames:
        for (const QString &name : std::as_const(options.parseNames)) {
            kestrel::NameEpSet set = kestrel::ParseMediaName(name);
            const kestrel::NameEpSet tag = kestrel::ParseMalTag(name);
            if (!tag.TagID.isEmpty()) {
                set.TagID = tag.TagID;
                set.AnimeID = tag.AnimeID;
            }
            // Both readings: the first's fields, the second's under "Release".
            QByteArray line = kestrel::NameEpSetToJson(set);
            line.chop(1);
            line += ",\"Release\":" + kestrel::ReleaseNameToJson(kestrel::ParseReleaseName(name)) + '}';
            std::printf("%s\n", line.constData());
        }
        return 0;
    case kestrel::ParseOutcome::Detect: return detectNow(argc, argv, options);
    case kestrel::ParseOutcome::MatchNames: return kestrel::RunMatchCommand(argc, argv, options);
    case kestrel::ParseOutcome::Run: break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(kestrel::kProductName);
    QApplication::setApplicationVersion(kestrel::kVersionText);
    QApplication::setQuitOnLastWindowClosed(false); // the program lives in the tray
    kestrel::TKestrelMain program(options);
    // Set by the demo when no browser is at hand.
    if (qEnvironmentVariable("KESTREL_BROWSER") == QLatin1String("loopback"))
        program.urlOpener = kestrel::platform::LoopbackBrowser();
    std::unique_ptr<kestrel::TListsServiceHost> listsHost;
    std::unique_ptr<kestrel::TOnlineModule> online;
    std::unique_ptr<kestrel::TBookmarksWindow> bookmarks;
    std::unique_ptr<kestrel::TAnimePanels> animePanels;
    std::unique_ptr<kestrel::TSettingsWindowOwner> settingsWindow;
    std::unique_ptr<kestrel::TTorrentsWindow> torrentsWindow;
    std::unique_ptr<kestrel::TMangaPanels> mangaPanels;
    std::unique_ptr<kestrel::TSearchWindowOwner> searchWindow;
    std::unique_ptr<kestrel::TRelationsSource> relations;
    std::unique_ptr<kestrel::TTagsEditorOwner> tagsEditor;
    std::unique_ptr<kestrel::TSeasonBrowserOwner> seasonBrowser;
    kestrel::THttpClient reportClient;
    // Main window commands carried out outside the core, by name.
    std::map<QString, std::function<void()>> commands;
    program.onCoreCreated = [&online, &listsHost, &commands, &reportClient, &bookmarks, &animePanels, &settingsWindow,
                             &mangaPanels, &searchWindow, &torrentsWindow, &relations, &tagsEditor,
                             &seasonBrowser](kestrel::TKestrelMain &p) {
        online = std::make_unique<kestrel::TOnlineModule>(*p.core(), p.engine(), *p.settings(), p.mutableState(),
                                                          p.endpoints());
        kestrel::AttachOnlineModule(*p.core(), *online);
        kestrel::TMalMain *window = p.mainWindow();
        // List updates start from the list items' values and show the busy state.
        listsHost = std::make_unique<kestrel::TListsServiceHost>(p.engine());
        {
            kestrel::TAppCore *core = p.core();
            kestrel::TMALApi *api = &online->api();
            listsHost->busyOn = [core] { core->BusyOn(); };
            listsHost->busyOff = [core] { core->BusyOff(); };
            listsHost->trayIcon = [core](int index, const QString &hint) { core->SetTrayIcon(index, hint); };
            kestrel::TPluginEngine *engine = &p.engine();
            listsHost->fillManga = [api, engine](int id, kestrel::TManga &item) {
                return kestrel::FillMangaItem(*engine, *api, id, item);
            };
            api->Host = listsHost.get();
        }
        QObject::connect(online.get(), &kestrel::TOnlineModule::userNameChanged, window,
                         kestrel::guard("user name", [window](const QString &name) { window->setUserName(name); }));
        online->sharedFolder = p.paths().shared;
        p.core()->extraCommand = [&commands](const QString &name) {
            const auto it = commands.find(name);
            if (it == commands.end())
                return false;
            it->second();
            return true;
        };
        // The settings window: the "Settings" items and the plugins page.
        kestrel::TOnlineModule *onlineModule = online.get();
        settingsWindow = std::make_unique<kestrel::TSettingsWindowOwner>(
            p, [onlineModule] { onlineModule->versionChecker().Check(true); });
        commands[QStringLiteral("Settings")] = [&settingsWindow] { settingsWindow->show(); };
        commands[QStringLiteral("PluginSettings")] = [&settingsWindow] {
            settingsWindow->show(QStringLiteral("Plugins"));
        };
        p.onFirstStart = [&settingsWindow](kestrel::TKestrelMain &) { settingsWindow->offerWizard(); };
        commands[QStringLiteral("WrongRecognition")] = [&p, &reportClient, window] {
            auto *report = new kestrel::TAnimeDB(reportClient, p.endpoints(), window);
            report->show();
            report->move(report->screen()->availableGeometry().center() - report->rect().center());
        };
        commands[QStringLiteral("Bookmarks")] = [&p, &bookmarks, window] {
            if (!bookmarks) {
                bookmarks = std::make_unique<kestrel::TBookmarksWindow>(p.engine());
                // The main window's button stays off while the window is shown.
                bookmarks->onShown = [window](bool shown) {
                    if (auto *button = window->findChild<QWidget *>(QStringLiteral("BookmarksButton")))
                        button->setEnabled(!shown);
                };
            }
            bookmarks->RedoBookmarksView();
            bookmarks->show();
            bookmarks->raise();
        };
        online->Start();
        // Play next: finds and opens episodes on disk; its factory turns the play buttons on.
        p.engine().setFactory(kestrel::PlugPlayNext, [&p, &settingsWindow] {
            return std::make_unique<kestrel::TPlgPlayNext>(
                p.engine(), *p.settings(),
                kestrel::PlayNextShellHost(*p.core(), *p.mainWindow(), p.state(),
                                           [&settingsWindow] { settingsWindow->show(QStringLiteral("PlayNext")); }));
        });
        auto pictures = std::make_shared<kestrel::TPictureDownloader>(
            kestrel::EngineSink(p.engine(), "AppCore Picture"), *p.settings(), p.endpoints());
        // The anime list: cached between runs, refreshed at every login.
        kestrel::TOnlineModule *module = online.get();
        kestrel::IShell *shell = p.core();
        p.engine().setFactory(kestrel::PlugAnimeList, [&p, module, &bookmarks, pictures, shell] {
            auto list =
                std::make_unique<kestrel::TPlgAnimeList>(p.engine(), *p.settings(), &module->api(), p.paths().profile);
            list->host = kestrel::AnimeListShellHost(*p.core());
            list->host.nowPlayingId = [&p] {
                const auto *np = p.engine().pluginAs<kestrel::TNowPlayingRecords>(kestrel::PlugNowPlaying);
                return np ? np->NowPlaySet.MyAnimeDB : 0;
            };
            list->AttachOnline(module);
            const kestrel::TAnimeDataHost panelHost = NowPlayingCoreHost(p, nullptr, pictures, shell).panel;
            list->makeDetailPanel = [&p, panelHost](int id) {
                return std::make_unique<kestrel::TAnimeDetailPanel>(id, p.engine(), *p.settings(), panelHost);
            };
            list->bookmarksChanged = [&bookmarks] {
                if (bookmarks && bookmarks->isVisible())
                    bookmarks->RedoBookmarksView();
            };
            return list;
        });
        // The manga list: cached between runs, refreshed at every login.
        p.engine().setFactory(kestrel::PlugMangaList, [&p, module] {
            auto list =
                std::make_unique<kestrel::TPlgMangaList>(p.engine(), *p.settings(), &module->api(), p.paths().profile);
            list->host = kestrel::MangaListShellHost(*p.core());
            list->AttachOnline(module);
            return list;
        });
        // The update engine: writes recognised episodes and the list views'
        // changes to the list, keeping what the service does not take yet.
        p.engine().setFactory(kestrel::PlugMALUpdates, [&p, module] {
            kestrel::TAppCore *core = p.core();
            kestrel::TMalMain *window = p.mainWindow();
            const kestrel::TAppState *state = &p.state();
            auto engine = std::make_unique<kestrel::TPlgMALUpdates>(p.engine(), *p.settings(), p.paths().profile);
            kestrel::TMALUpdatesHost &h = engine->host;
            h.statusLine = [core](const QString &text) { core->SetStatusLine(text); };
            h.trayIcon = [core](int icon, const QString &hint) { core->SetTrayIcon(icon, hint); };
            h.offline = [state] { return state->loginState == kestrel::lsOffline; };
            h.closing = [state] { return state->shuttingDown; };
            h.showCountdown = [window](int percent) { window->showUpdateCountdown(percent); };
            h.hideCountdown = [window] { window->hideUpdateCountdown(); };
            h.taskbarProgress = [core](int percent) { core->taskbarProgress(percent, 100); };
            h.taskbarOff = [core] { core->TaskbarClear(false); };
            h.api = [module] { return &module->api(); };
            h.loggedIn = [module] { return module->loginComplete(); };
            h.fillManga = [module, engine = &p.engine()](int id, kestrel::TManga &item) {
                return kestrel::FillMangaItem(*engine, module->api(), id, item);
            };
            return engine;
        });
        // Updates the service has not taken yet: look, try again or drop.
        QAction *stuck = window->mainMenu()->addAction(QObject::tr("Waiting list updates..."));
        stuck->setObjectName(QStringLiteral("WaitingListUpdates"));
        QObject::connect(
            stuck, &QAction::triggered, window, kestrel::guard("waiting updates", [&p, window] {
                kestrel::TPluginEngine *engine = &p.engine();
                kestrel::TStuckUpdatesDialog dialog(
                    [engine] { return engine->pluginAs<kestrel::TPlgMALUpdates>(kestrel::PlugMALUpdates); }, window);
                dialog.exec();
            }));
        // The list in the main window, per status, with its detail panel.
        kestrel::TAnimePanelsHost panelsHost;
        const kestrel::TAppState *appState = &p.state();
        panelsHost.busy = [appState] { return appState->busy; };
        panelsHost.loggedIn = [appState] { return appState->loginState == kestrel::lsLoggedIn; };
        panelsHost.downloadPicture = [pictures](const QString &folder, const QString &url, int id) {
            return pictures->DownloadPicture(folder, url, id);
        };
        panelsHost.picturesFolder = p.paths().appData + QStringLiteral("AnimePics");
        panelsHost.serviceUrl = p.endpoints().serviceUrl;
        panelsHost.shell = p.core();
        kestrel::TAppCore *appCore = p.core();
        panelsHost.scoreBoxOpen = [appCore](bool open) { appCore->scoreBoxOpen = open; };
        kestrel::TSettings *settings = p.settings();
        panelsHost.ircChannels = [settings] {
            return kestrel::DdeChannels(kestrel::platform::DdeClient(), settings->PlgOpt_IRCVideo_IRCDDE);
        };
        animePanels =
            std::make_unique<kestrel::TAnimePanels>(p.engine(), *p.settings(), *p.mainWindow(), std::move(panelsHost));
        animePanels->attach();
        p.core()->currentAnimeId = [panels = animePanels.get()] { return panels->detailId(); };
        // The manga list in the main window's Manga List tab.
        kestrel::TMangaPanelsHost mangaHost;
        mangaHost.busy = [appState] { return appState->busy; };
        mangaHost.loggedIn = [appState] { return appState->loginState == kestrel::lsLoggedIn; };
        mangaHost.downloadPicture = [pictures](const QString &folder, const QString &url, int id) {
            return pictures->DownloadPicture(folder, url, id);
        };
        mangaHost.picturesFolder = p.paths().appData + QStringLiteral("MangaPics");
        mangaHost.serviceUrl = p.endpoints().serviceUrl;
        mangaHost.shell = p.core();
        mangaPanels =
            std::make_unique<kestrel::TMangaPanels>(p.engine(), *p.settings(), *p.mainWindow(), std::move(mangaHost));
        mangaPanels->attach();
        p.core()->currentMangaId = [panels = mangaPanels.get()] { return panels->detailId(); };
        // The search of the service's database, also opened by recognition.
        searchWindow =
            std::make_unique<kestrel::TSearchWindowOwner>(p.engine(),
                                                          kestrel::ProgramSearchHost(
                                                              p, [module] { return &module->api(); }, pictures));
        kestrel::AttachSearchWindow(p, *searchWindow);
        // Continuous numbering rules, refreshed at most once a day.
        relations = std::make_unique<kestrel::TRelationsSource>(p.paths().appData, QUrl(p.endpoints().relationsUrl));
        relations->Start();
        // A fetch that failed offline goes again once the desktop is online.
        if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, window,
                             kestrel::guard("network reachability", [&relations](QNetworkInformation::Reachability r) {
                                 if (r == QNetworkInformation::Reachability::Online && relations)
                                     relations->NetworkBack();
                             }));
        // The tags editor: the lists' tags in one table, sent by the update engine.
        tagsEditor =
            std::make_unique<kestrel::TTagsEditorOwner>(p.engine(), *p.core(), p.endpoints().serviceUrl, [window] {
                return bool(window->windowFlags() & Qt::WindowStaysOnTopHint);
            });
        kestrel::AttachTagsEditor(p, *tagsEditor);
        commands[QStringLiteral("TagsEditor")] = [&tagsEditor] { tagsEditor->show(); };
        // The season browser: one at a time, from the main menu.
        seasonBrowser =
            std::make_unique<kestrel::TSeasonBrowserOwner>(p.engine(), [&p] { return kestrel::ProgramSeasonHost(p); });
        kestrel::AttachSeasonBrowser(p, *seasonBrowser);
        commands[QStringLiteral("SeasonBrowser")] = [&seasonBrowser] { seasonBrowser->show(); };
        // Recognition: every five seconds, what the enabled players play.
        p.engine().setFactory(kestrel::PlugRecognition, [&p, &searchWindow, &relations] {
            kestrel::TAppCore *core = p.core();
            const kestrel::TAppState *state = &p.state();
            kestrel::TRecognitionHost host;
            host.busy = [state] { return state->busy; };
            host.busyOn = [core] { core->BusyOn(); };
            host.busyOff = [core] { core->BusyOff(); };
            host.statusLine = [core](const QString &text) { core->SetStatusLine(text); };
            host.nowPlayingKey = [&p] { return kestrel::NowPlayingKey(p.engine()); };
            host.nowLivePlayStat = [&p] {
                const auto *np = p.engine().pluginAs<kestrel::TNowPlayingRecords>(kestrel::PlugNowPlaying);
                return np ? int(np->NowLivePlayStat) : 0;
            };
            host.openSearch = [&searchWindow](const QString &title) {
                if (searchWindow)
                    searchWindow->show(1, title);
            };
            host.relation = [&relations](int id, int ep) { return relations ? relations->Map(id, ep) : std::nullopt; };
            // The status window's live picture shows the detected player's window.
            return std::make_unique<kestrel::TPlgRecognition>(
                p.engine(), *p.settings(),
                kestrel::LiveDetectionSource(*p.settings(), kestrel::ShellHooks(*core), &core->playerWindow), host);
        });
        // Torrents: the feeds' new episodes of the list, in a window of their own.
        p.engine().setFactory(kestrel::PlugTorrents, [&p, &settingsWindow, &torrentsWindow] {
            kestrel::TAppCore *core = p.core();
            kestrel::TTorrentsHost host;
            host.loggedIn = [&p] { return p.state().loginState == kestrel::lsLoggedIn; };
            host.busyOn = [core] { core->BusyOn(); };
            host.busyOff = [core] { core->BusyOff(); };
            host.statusLine = [core](const QString &text) { core->SetStatusLine(text); };
            host.saveSettings = [&p] { p.settings()->SaveSettings(); };
            host.openUrl = [core](const QUrl &url) { core->openUrl(url); };
            host.showMessage = [core](const QString &text) { core->message(text, kestrel::platform::MsgKind::Error); };
            host.serviceUrl = p.endpoints().serviceUrl;
            host.referrer = p.endpoints().maker(QStringLiteral("/")).toString();
            host.hosts = kestrel::TorrentHostsFromEnvironment();
            host.userFolder = p.paths().profile;
            host.created = [&settingsWindow, &torrentsWindow](kestrel::TPlgTorrents &plugin) {
                torrentsWindow = std::make_unique<kestrel::TTorrentsWindow>(plugin);
                torrentsWindow->openSettings = [&settingsWindow] { settingsWindow->show(QStringLiteral("Torrents")); };
                torrentsWindow->showMinimized();
            };
            host.destroyed = [&torrentsWindow] { torrentsWindow.reset(); };
            host.lastNotice = [core] {
                const auto &shown = core->notices().current();
                return shown ? shown->text : QString();
            };
            host.bringForward = [&torrentsWindow] {
                if (torrentsWindow)
                    torrentsWindow->restore();
            };
            return std::make_unique<kestrel::TPlgTorrents>(p.engine(), *p.settings(), host);
        });
        // Now playing: the panel, the most-watched and friends lists.
        auto *stats = new kestrel::TPlayStatsView(window->searchTab());
        if (!window->searchTab()->layout())
            new QVBoxLayout(window->searchTab());
        window->searchTab()->layout()->addWidget(stats);
        const kestrel::TNowPlayingHost npHost = NowPlayingCoreHost(p, stats, pictures, shell);
        p.engine().setFactory(kestrel::PlugNowPlaying, [&p, npHost] {
            return std::make_unique<kestrel::TPlgNowPlaying>(p.engine(), *p.settings(), npHost);
        });
        window->onNowPlayingButton = [&p] {
            if (auto *np = p.engine().pluginAs<kestrel::TPlgNowPlaying>(kestrel::PlugNowPlaying)) {
                np->NowPlayWindow()->ShowWindow(true);
            }
        };
    };
    const int rc = program.run();
    tagsEditor.reset();
    seasonBrowser.reset();
    searchWindow.reset();
    relations.reset();
    torrentsWindow.reset();
    settingsWindow.reset();
    bookmarks.reset();
    mangaPanels.reset();
    animePanels.reset();
    online.reset();
    return rc;
}
