/*
 * A fixture for the anime panels. It builds a main window, attaches the panels to it, and connects
 * the plugin engine to a host that records every event reaction it is given. The panels and the
 * anime list plugin share the rig's busy and playing fields, unless the caller supplies its own
 * callbacks for the panels. Unanswered panel dialogs go to the rig's ScriptedDialogs. A test calls
 * load() to put items into the list plugin and announce them, then reads host.events or
 * host.sent(code) to see what was sent back.
 */
#pragma once
// The anime panels in a main window under the offscreen platform, with the
// anime list plugin and an engine host that records what is sent.
#include "core/Events.h"
#include "gui/shell/MainWindow.h"
#include "core/Settings.h"
#include "gui/panels/AnimePanels.h"
#include "lists/PlgAnimeList.h"

#include "support/EventWait.h"
#include "support/gui/WidgetApp.h"
#include "support/ScriptedDialogs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kestrel::test {

// One recorded reaction. A simple reaction is stored with zeros and empty strings, and the third
// string of a full reaction is not kept.
struct SentEvent {
    int code, v1, v2, v3;
    QString st1, st2;
    bool operator==(const SentEvent &) const = default;
};

inline void PrintTo(const SentEvent &e, std::ostream *os)
{
    *os << '{' << e.code << ", " << e.v1 << ", " << e.v2 << ", " << e.v3 << ", \"" << e.st1.toStdString() << "\", \""
        << e.st2.toStdString() << "\"}";
}

// shuttingDown() reports down, so a test can set down to make the engine believe it is stopping.
class RecordingHost : public IEngineHost {
public:
    QList<SentEvent> events;
    bool down = false;
    void simpleEventReaction(int code) override { events.append({code, 0, 0, 0, {}, {}}); }
    void eventReaction(int code, int v1, int v2, int v3, const QString &st1, const QString &st2,
                       const QString &) override
    {
        events.append({code, v1, v2, v3, st1, st2});
    }
    bool shuttingDown() const override { return down; }
    // Returns the reactions with this code, in the order they arrived.
    QList<SentEvent> sent(int code) const
    {
        QList<SentEvent> out;
        for (const SentEvent &e : events)
            if (e.code == code)
                out.append(e);
        return out;
    }
};

// One item of the list.
inline std::unique_ptr<TAnime> makeAnime(int id, const QString &title, int status, int watched, int episodes,
                                         int airing = 1, int type = 1)
{
    auto a = std::make_unique<TAnime>();
    a->series_animedb_id = id;
    a->show_title = title;
    a->my_status = status;
    a->my_watched_episodes = watched;
    a->series_episodes = episodes;
    a->series_airingstatus = airing;
    a->series_type = type;
    // my_id is derived from the id, so id 7 gets my_id 70.
    a->my_id = id * 10;
    return a;
}

struct PanelRig {
    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    TPluginEngine engine;
    RecordingHost host;
    std::unique_ptr<TMalMain> window;
    std::unique_ptr<TAnimePanels> panels;
    TMALApi *api = nullptr;
    bool busy = false;
    int playing = 0;
    // Answers the panels' boxes and records the pages they open.
    ScriptedDialogs shell;
    QList<QUrl> &opened = shell.opened;

    // settingsXml: the main window's Settings.xml, loaded before the panels exist.
    explicit PanelRig(TAnimePanelsHost panelsHost = {}, const QString &settingsXml = {})
    {
        ensureWidgetApp();
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        engine.setHost(&host);
        window = std::make_unique<TMalMain>();
        window->resize(1000, 600);
        if (!settingsXml.isEmpty()) {
            window->formStorage().setFileName(settingsXml);
            window->formStorage().load();
        }
        // Callbacks the caller left empty are filled with the rig's own fields, so changing busy
        // or playing later still takes effect through them.
        if (!panelsHost.busy)
            panelsHost.busy = [this] { return busy; };
        if (!panelsHost.nowPlayingId)
            panelsHost.nowPlayingId = [this] { return playing; };
        if (!panelsHost.shell)
            panelsHost.shell = &shell;
        panels = std::make_unique<TAnimePanels>(engine, *settings, *window, std::move(panelsHost));
        panels->attach();
        // Play requests have a receiver, as play next will be.
        engine.setFactory(PlugPlayNext, [] { return std::make_unique<TPlugin>(); });
        engine.setFactory(PlugAnimeList, [this] {
            // api stays null unless a test sets it before LoadPlugin.
            auto p = std::make_unique<TPlgAnimeList>(engine, *settings, api, dir.path());
            p->host.nowPlayingId = [this] { return playing; };
            p->host.busy = [this] { return busy; };
            return p;
        });
    }
    // Unloads the list plugin first, then drops the panels, and both happen before any member is
    // destroyed.
    ~PanelRig()
    {
        engine.UnloadPlugin(PlugAnimeList);
        panels.reset();
    }

    TPlgAnimeList *list() const { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }

    // Loads the plugin with the given items as its list and announces it.
    TPlgAnimeList *load(std::vector<std::unique_ptr<TAnime>> items)
    {
        engine.LoadPlugin(PlugAnimeList);
        TPlgAnimeList *p = list();
        for (auto &a : items)
            p->CurrentAnimes.push_back(std::move(a));
        engine.SendEvent(ev::AnimeListParsed, 1, 0, 0, {}, {}, {}, "test");
        return p;
    }
};

} // namespace kestrel::test
