#pragma once
// The parts of the program above the application core: made by the wiring
// once the core exists, freed in order after the message loop.
#include "lists/PlgAnimeList.h"
#include "service/HttpClient.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kestrel {

namespace gui {
class TThemeApplier;
}
class TAnimeLogs;
class TAnimePanels;
class TBatchToolOwner;
class TBookmarksWindow;
class TCommands;
class TG15Display;
class TListsServiceHost;
class TMangaPanels;
class TOnlineModule;
class TPictureDownloader;
class TRelationsSource;
class TSearchWindowOwner;
class TSeasonBrowserOwner;
class TSettingsWindowOwner;
class TTagsEditorOwner;
class TTorrentsWindow;

struct TProgramParts {
    TProgramParts();
    ~TProgramParts(); // frees the windows first, the list service client last
    TProgramParts(const TProgramParts &) = delete;
    TProgramParts &operator=(const TProgramParts &) = delete;

    // The anime list's cache, read from the start on; the list plugin takes it.
    std::unique_ptr<TPlgAnimeList::TCacheReadWork> animeCacheRead;
    std::unique_ptr<TOnlineModule> online;
    std::unique_ptr<TListsServiceHost> listsHost;
    std::shared_ptr<TPictureDownloader> pictures;
    std::unique_ptr<TSettingsWindowOwner> settingsWindow;
    std::unique_ptr<TBookmarksWindow> bookmarks;
    std::unique_ptr<TAnimePanels> animePanels;
    std::unique_ptr<TMangaPanels> mangaPanels;
    std::unique_ptr<TSearchWindowOwner> searchWindow;
    std::unique_ptr<TRelationsSource> relations;
    std::unique_ptr<TTagsEditorOwner> tagsEditor;
    std::unique_ptr<TSeasonBrowserOwner> seasonBrowser;
    std::unique_ptr<TTorrentsWindow> torrentsWindow;
    std::unique_ptr<gui::TThemeApplier> themeApplier;
    std::unique_ptr<TAnimeLogs> logsWindow;
    std::unique_ptr<TBatchToolOwner> batchTool;
    std::unique_ptr<TG15Display> g15;
    THttpClient reportClient;              // the wrong-recognition report
    QList<QPointer<QWidget>> forumWindows; // open forum comments windows
    QList<QPointer<QObject>> chatWindows;  // open anime chat windows
    TCommands *commands = nullptr;
};

} // namespace kestrel
