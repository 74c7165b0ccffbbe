/*
 * Sets how the program's parts are wired and torn down. WireProgram installs two callbacks on the
 * program: once the profile is ready, the anime list cache starts reading; once the core exists,
 * every feature is wired in a fixed order and the online module is started partway through. The
 * destructor undoes this: the commands go first, then the windows, and the online module last.
 */
#include "app/ProgramWiring.h"

#include "app/ProgramParts.h"
#include "core/Commands.h"
#include "gui/files/BatchToolOwner.h"
#include "gui/lists/BookmarksWindow.h"
#include "gui/notify/AnimeLogs.h"
#include "gui/panels/AnimePanels.h"
#include "gui/panels/MangaPanels.h"
#include "gui/search/SearchWindowOwner.h"
#include "gui/seasons/SeasonBrowserOwner.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/shell/Startup.h"
#include "gui/tags/TagsEditorOwner.h"
#include "gui/themes/ThemeApplier.h"
#include "hotkeys/G15Display.h"
#include "gui/torrents/TorrentsWindow.h"
#include "lists/RelationsSource.h"
#include "service/OnlineModule.h"
#include "service/Pictures.h"
#include "updates/ListsServiceHost.h"

namespace kestrel {

TProgramParts::TProgramParts() = default;

TProgramParts::~TProgramParts()
{
    // The commands' actions point into these parts.
    if (commands)
        commands->clear();
    // A window already closed and deleted leaves a null pointer here, and deleting null does
    // nothing.
    for (const QPointer<QWidget> &w : std::as_const(forumWindows))
        delete w.data();
    g15.reset();
    for (const QPointer<QObject> &w : std::as_const(chatWindows))
        delete w.data();
    themeApplier.reset();
    batchTool.reset();
    tagsEditor.reset();
    seasonBrowser.reset();
    searchWindow.reset();
    relations.reset();
    torrentsWindow.reset();
    logsWindow.reset();
    settingsWindow.reset();
    bookmarks.reset();
    mangaPanels.reset();
    animePanels.reset();
    // Last, since settings, search and others hold pointers to the module; members not reset here
    // are destroyed after this body, in reverse order of declaration.
    online.reset();
}

void WireProgram(TKestrelMain &program, TProgramParts &parts)
{
    program.onProfileReady = [&parts](TKestrelMain &p) {
        parts.animeCacheRead = TPlgAnimeList::StartCacheRead(p.paths().profile);
    };
    program.onCoreCreated = [&parts](TKestrelMain &p) {
        parts.commands = &p.commands();
        // First, because settings and search read parts.online and later features share
        // parts.pictures, both made here.
        WireOnline(p, parts);
        WireSettings(p, parts);
        WireRecognition(p, parts);
        WireLists(p, parts);
        // Started once settings, recognition and lists are wired, before the remaining features.
        parts.online->Start();
        WirePlayNext(p, parts);
        WireUpdates(p, parts);
        WireSearch(p, parts);
        WireTagsEditor(p, parts);
        WireSeasonBrowser(p, parts);
        WireTorrents(p, parts);
        WireNowPlaying(p, parts);
        WireThemes(p, parts);
        WireLogging(p, parts);
        WireSounds(p, parts);
        WireFiles(p, parts);
        WireHotKeys(p, parts);
        WireForumComments(p, parts);
        WireChat(p, parts);
        WireAnnouncers(p, parts);
        WireOutlets(p, parts);
    };
}

} // namespace kestrel
