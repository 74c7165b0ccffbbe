// Hot keys: the system-wide play-next key, and the G15 keyboard's display
// with its four soft buttons.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "core/Events.h"
#include "gui/panels/AnimePanels.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/Startup.h"
#include "hotkeys/G15Display.h"
#include "hotkeys/PlgHotKeys.h"
#include "lists/PlgAnimeList.h"
#include "platform/Processes.h"
#include "service/NowPlayingRecords.h"

#include <QPointer>

namespace kestrel {

namespace {

void g15Action(TKestrelMain &p, TProgramParts &parts, int action)
{
    TPluginEngine &e = p.engine();
    switch (action) {
    case 1: { // the next episode of the anime the panels show
        const int id = parts.animePanels ? parts.animePanels->detailId() : 0;
        const auto *list = e.PluginActive(PlugAnimeList) ? e.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
        if (id > 0 && list && list->IsADBidValid(id))
            e.SendEvent(ev::PlayEpisodeRequest, id, list->AnimeInfobyID_my_watched_episodes(id) + 1, 0, {}, {}, {},
                        "Plug APanels PN Req 2");
        break;
    }
    case 2: { // what plays now, to every IRC channel at once
        const auto *np = e.PluginActive(PlugNowPlaying) ? e.pluginAs<TNowPlayingRecords>(PlugNowPlaying) : nullptr;
        if (np && np->NowPlaySet.MyAnimeDB > 0)
            e.SendEvent(ev::IrcSendAnnouncement, np->NowPlaySet.MyAnimeDB, np->NowPlaySet.Ep, 1, {}, {}, {},
                        "G15 mIRC");
        break;
    }
    case 3: p.commands().run(QStringLiteral("SeasonBrowser")); break;
    case 4: p.commands().run(QStringLiteral("MyProfile")); break;
    default: break;
    }
}

} // namespace

void WireHotKeys(TKestrelMain &p, TProgramParts &parts)
{
    p.engine().setFactory(PlugHotkeys, [&p] { return std::make_unique<TPlgHotKeys>(p.engine(), *p.settings()); });

    TAppCore *core = p.core();
    TG15DisplayHost host;
    host.perform = [&p, &parts](int action) { g15Action(p, parts, action); };
    host.tray = [core](const QString &title, const QString &text, const QString &kind) {
        core->TrayBalloon(title, text, kind, 3000);
    };
    parts.g15 = std::make_unique<TG15Display>(std::move(host));
    // The core may outlive the display.
    QPointer<TG15Display> display = parts.g15.get();
    core->g15().lcdManagerRunning = [] { return platform::IsProcessRunning(QStringLiteral("g15daemon")); };
    core->g15().startDisplay = [display] {
        if (display)
            display->start();
    };
    core->g15().stopDisplay = [display] {
        if (display)
            display->stop();
    };
}

} // namespace kestrel
