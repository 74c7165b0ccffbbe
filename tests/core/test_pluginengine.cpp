/*
 * Tests TPluginEngine, which creates plugins from per-id factories and delivers events and signals
 * to the active plugins and view receivers in fixed orders. It reports back to an IEngineHost for
 * menu state, shutdown and reactions. The fixture sets up recording plugins, recording views and a
 * host, all writing to one shared log, and gives the engine a settings map. Each log line has the
 * form "id:E<event>" or "id:S<signal>/<plugin>", so a test checks delivery order by reading the
 * ids back. The engine keeps a plugin that is freed mid-delivery alive until the delivery ends,
 * and it catches exceptions thrown by receivers.
 */
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kestrel;

namespace {

// Shared by every recorder: the ordered delivery lines, and how many plugins have been destroyed.
struct Log {
    QStringList lines;
    int destroyed = 0;
};

// A plugin that logs each signal and event it gets, then runs the optional hook, so a test can
// unload plugins or throw from inside a delivery.
class Recorder : public TPlugin {
public:
    // The log is held by reference, so the fixture's Log must outlive every recorder.
    Recorder(Plugins id, Log &log) : id(id), log(log) {}
    ~Recorder() override { ++log.destroyed; }
    void PluginSignal(int ev, Plugins plug) override
    {
        log.lines << QStringLiteral("%1:S%2/%3").arg(id).arg(ev).arg(plug);
        if (onSignal)
            onSignal(ev);
    }
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override
    {
        log.lines << QStringLiteral("%1:E%2").arg(id).arg(ev);
        if (onEvent)
            onEvent(ev);
    }
    Plugins id;
    Log &log;
    std::function<void(int)> onEvent;
    std::function<void(int)> onSignal;
};

// Records deliveries for the panel and window ids. These receivers are owned by the fixture, not
// by the engine.
class ViewRecorder : public IViewReceiver {
public:
    ViewRecorder(Plugins id, Log &log) : id(id), log(log) {}
    void PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &) override
    {
        log.lines << QStringLiteral("%1:E%2").arg(id).arg(ev);
    }
    void PluginSignal(int ev, Plugins plug) override
    {
        log.lines << QStringLiteral("%1:S%2/%3").arg(id).arg(ev).arg(plug);
    }
    Plugins id;
    Log &log;
};

// Records what the engine asks of its host. shutting makes FreePlugins act as it does at
// application exit.
class RecordingHost : public IEngineHost {
public:
    void setPluginMenuChecked(Plugins id, bool checked) override { menu[id] = checked; }
    bool shuttingDown() const override { return shutting; }
    void simpleEventReaction(int code) override { reactions << QStringLiteral("simple %1").arg(code); }
    void eventReaction(int code, int, int, int, const QString &, const QString &, const QString &) override
    {
        reactions << QStringLiteral("event %1").arg(code);
    }
    void taskbarReaction(int code) override { reactions << QStringLiteral("taskbar %1").arg(code); }
    QHash<int, bool> menu;
    QStringList reactions;
    bool shutting = false;
};

// The twenty-one ids given recording factories; panel and window ids are handled by views instead.
const Plugins kAllClasses[] = {
    PlugAnimeList,     PlugMangaList,      PlugMALUpdates, PlugPlayNext,   PlugNotifications, PlugNowPlaying,
    PlugNetworkPlayer, PlugFileProcessing, PlugTorrents,   PlugIRCVideo,   PlugIRCAudio,      PlugMSNVideo,
    PlugPHPSignature,  PlugRecognition,    PlugHotkeys,    PlugSystemInfo, PlugSounds,        PlugLogging,
    PlugCheats,        PlugMalMessages,    PlugTwitter};

class EngineTest : public ::testing::Test {
protected:
    // The host is set before any plugin exists. Each factory makes a new Recorder for its own id,
    // and missing settings read as 0.
    void SetUp() override
    {
        engine.setHost(&host);
        for (Plugins id : kAllClasses)
            engine.setFactory(id, [this, id] { return std::make_unique<Recorder>(id, log); });
        for (Plugins id :
             {PlugAnimePanels, PlugMangaPanels, NPlugTagsEditor, NPlugSeasonBrowser, NPlugFileFolderTools}) {
            views.push_back(std::make_unique<ViewRecorder>(id, log));
            engine.setViewReceiver(id, views.back().get());
        }
        engine.readSetting = [this](const QString &k) { return settings.value(k, 0); };
        engine.writeSetting = [this](const QString &k, int v) { settings[k] = v; };
    }
    // The engine's live plugin for an id, seen as a Recorder so hooks can be set on it.
    Recorder *rec(Plugins id) { return engine.pluginAs<Recorder>(id); }
    // Loads every class and turns every view on, then clears the log, so a test sees only its own
    // deliveries.
    void loadEverything()
    {
        for (Plugins id : kAllClasses)
            engine.LoadPlugin(id);
        for (Plugins id : {PlugAnimePanels, PlugMangaPanels, NPlugTagsEditor, NPlugSeasonBrowser, NPlugFileFolderTools})
            engine.SetViewState(id, 1);
        log.lines.clear();
    }
    // The receivers that appear in the log, as ids.
    QList<int> receivers() const
    {
        QList<int> out;
        for (const QString &l : log.lines)
            out << l.section(QLatin1Char(':'), 0, 0).toInt();
        return out;
    }

    Log log;
    RecordingHost host;
    TPluginEngine engine;
    std::vector<std::unique_ptr<ViewRecorder>> views;
    QHash<QString, int> settings;
};

QList<int> ids(std::initializer_list<int> l)
{
    return QList<int>(l);
}

} // namespace

// Without advanced mode, only the anime list (set to 1) and the plugins with no stored key here
// (MAL updates, play next, recognition) are created. Advanced mode adds logging, sounds, torrents
// and Twitter. The manga list (0) and IRC audio (-1) stay off in both.
TEST_F(EngineTest, CreatePluginsFollowsTheSettingsAndAdvancedMode)
{
    settings = {{QStringLiteral("PlugPanelAnimeList"), 1}, {QStringLiteral("PlugPanelMangaList2"), 0},
                {QStringLiteral("PlugPanelLogging"), 1},   {QStringLiteral("PlugPanelSounds"), 1},
                {QStringLiteral("PlugPanelTorrents"), 1},  {QStringLiteral("PlugPanelTwitter"), 1},
                {QStringLiteral("PlugPanelIRCAudio"), -1}};
    struct Case {
        int advanced;
        QList<int> created;
    } cases[] = {
        {0, ids({PlugAnimeList, PlugMALUpdates, PlugPlayNext, PlugRecognition})},
        {1,
         ids({PlugLogging, PlugSounds, PlugAnimeList, PlugMALUpdates, PlugPlayNext, PlugTorrents, PlugTwitter,
              PlugRecognition})},
    };
    for (const Case &c : cases) {
        settings[QStringLiteral("Opt_System_AdvancedMode")] = c.advanced;
        log.lines.clear();
        engine.CreatePlugins();
        // A loaded plugin gets its own load signal (see the next-but-three test), so the distinct
        // plugin ids named in the load-signal lines, in first-seen order, give the creation order.
        QList<int> loaded;
        for (const QString &l : log.lines)
            if (l.contains(QStringLiteral(":S18033/"))) {
                const int who = l.section(QLatin1Char('/'), 1).toInt();
                if (!loaded.contains(who))
                    loaded << who;
            }
        EXPECT_EQ(loaded, c.created) << "advanced " << c.advanced;
        // Every id up to kPluginCount is checked, so no plugin outside the expected list may be
        // active after CreatePlugins.
        for (int id = 0; id < kPluginCount; ++id)
            EXPECT_EQ(engine.PluginActive(id), c.created.contains(id)) << "id " << id;
        // Freeing while shutting writes no keys, so the settings above still hold when the second
        // case runs.
        host.shutting = true; // keeps the stored keys for the next case
        engine.FreePlugins();
        host.shutting = false;
    }
}

TEST_F(EngineTest, EventsReachEveryActiveReceiverInTheFixedOrder)
{
    loadEverything();
    // After all receivers, the host gets one eventReaction and then one taskbarReaction for the
    // same code.
    engine.SendEvent(ev::MatchFound, 5, 42, 0, QStringLiteral("T"), QString(), QString(), "label");
    QList<int> expected;
    // Every receiver that loadEverything made active appears exactly once, in EventOrder.
    for (Plugins id : TPluginEngine::EventOrder())
        expected << id;
    EXPECT_EQ(receivers(), expected);
    EXPECT_EQ(host.reactions, QStringList({QStringLiteral("event 5029"), QStringLiteral("taskbar 5029")}));

    // Inactive receivers get nothing; id 19 never is active.
    engine.UnloadPlugin(PlugTorrents);
    engine.SetViewState(PlugAnimePanels, 0);
    log.lines.clear();
    engine.SendSimpleEvent(ev::NoMedia, "label");
    expected.removeAll(PlugTorrents);
    expected.removeAll(PlugAnimePanels);
    EXPECT_EQ(receivers(), expected);
    // Ids 19, 27 and -1 report inactive instead of failing.
    EXPECT_FALSE(engine.PluginActive(PlugRemoteControl));
    EXPECT_FALSE(engine.PluginActive(27));
    EXPECT_FALSE(engine.PluginActive(-1));
}

// BroadcastSignal follows SignalOrder, which leaves out the panel and tool windows.
TEST_F(EngineTest, SignalsFollowTheirOwnOrderWithoutPanelsAndTools)
{
    loadEverything();
    engine.BroadcastSignal(ev::PluginLoaded, PlugTorrents);
    QList<int> expected;
    for (Plugins id : TPluginEngine::SignalOrder())
        expected << id;
    EXPECT_EQ(receivers(), expected);
    EXPECT_FALSE(expected.contains(PlugAnimePanels));
    EXPECT_FALSE(expected.contains(NPlugFileFolderTools));
}

// A send made inside a receiver runs to completion before the outer send moves to its next
// receiver.
TEST_F(EngineTest, NestedSendsAreDepthFirst)
{
    loadEverything();
    rec(PlugAnimeList)->onEvent = [this](int code) {
        if (code == ev::EpisodeUpdated)
            engine.SendSimpleEvent(ev::AnimeListParsed, "nested");
    };
    engine.SendSimpleEvent(ev::EpisodeUpdated, "outer");
    // cheats and anime list see the outer event, then the whole nested broadcast runs,
    // then the outer one goes on with the manga list.
    ASSERT_GE(log.lines.size(), 4);
    // Id 21 is cheats, 0 the anime list and 1 the manga list. Both broadcasts start at cheats.
    EXPECT_EQ(log.lines[0], QStringLiteral("21:E6032"));
    EXPECT_EQ(log.lines[1], QStringLiteral("0:E6032"));
    EXPECT_EQ(log.lines[2], QStringLiteral("21:E6052"));
    const int nestedEnd = log.lines.lastIndexOf(QStringLiteral("26:E6052"));
    EXPECT_EQ(log.lines[nestedEnd + 1], QStringLiteral("1:E6032"));
    // Each broadcast reached 26 receivers once, and nothing was delivered twice.
    EXPECT_EQ(log.lines.size(), 2 * 26);
}

// Cheats (21) and torrents (10) are loaded. Torrents gets its own load signal, but on unload only
// cheats logs the signal, so the unloaded plugin receives none.
TEST_F(EngineTest, PluginGetsItsOwnLoadSignalButNotItsUnloadSignal)
{
    engine.LoadPlugin(PlugCheats);
    engine.LoadPlugin(PlugTorrents);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("10:S18033/10")));
    log.lines.clear();
    engine.UnloadPlugin(PlugTorrents);
    EXPECT_EQ(log.lines, QStringList({QStringLiteral("21:S18032/10")}));
}

// Switching a loaded plugin unloads it, unchecks its menu entry and stores 0. Switching it again
// reloads it, checks the entry and stores 1. The plugin again receives its own load signal.
TEST_F(EngineTest, SwitchingTogglesMenuAndKeepsTheKey)
{
    settings[QStringLiteral("PlugPanelTorrents")] = 1;
    engine.LoadPlugin(PlugCheats);
    engine.LoadPlugin(PlugTorrents);
    log.lines.clear();
    engine.SwitchPlugin(PlugTorrents);
    EXPECT_FALSE(engine.PluginActive(PlugTorrents));
    EXPECT_FALSE(host.menu.value(PlugTorrents, true));
    EXPECT_EQ(settings[QStringLiteral("PlugPanelTorrents")], 0);
    engine.SwitchPlugin(PlugTorrents);
    EXPECT_TRUE(engine.PluginActive(PlugTorrents));
    EXPECT_TRUE(host.menu.value(PlugTorrents, false));
    EXPECT_EQ(settings[QStringLiteral("PlugPanelTorrents")], 1);
    EXPECT_EQ(
        log.lines,
        QStringList({QStringLiteral("21:S18032/10"), QStringLiteral("21:S18033/10"), QStringLiteral("10:S18033/10")}));

    // Switching the always-present, reserved and window ids does nothing.
    for (Plugins id : {PlugNotifications, PlugNowPlaying, PlugRemoteControl, PlugCheats, NPlugTagsEditor,
                       NPlugSeasonBrowser, NPlugFileFolderTools}) {
        const bool before = engine.PluginActive(id);
        engine.SwitchPlugin(id);
        EXPECT_EQ(engine.PluginActive(id), before) << "id " << id;
    }
    // The panels switch through their views.
    engine.SwitchPlugin(PlugAnimePanels);
    EXPECT_TRUE(engine.PluginActive(PlugAnimePanels));
    engine.SwitchPlugin(PlugAnimePanels);
    EXPECT_FALSE(engine.PluginActive(PlugAnimePanels));
}

// While shutting down, plugins are freed in FreeOrder and the tags editor goes last. Cheats, still
// loaded, logs each unload signal in that order. Every stored key must keep its value of 1.
TEST_F(EngineTest, ShutdownFreesInOrderAndKeepsTheStoredKeys)
{
    loadEverything();
    for (Plugins id : kAllClasses)
        if (const char *k = TPluginEngine::SettingsKey(id))
            settings[QString::fromLatin1(k)] = 1;
    const auto before = settings;
    host.shutting = true;
    engine.FreePlugins();
    QList<int> freed;
    for (const QString &l : log.lines)
        if (l.startsWith(QStringLiteral("21:S18032/")))
            freed << l.section(QLatin1Char('/'), 1).toInt();
    QList<int> expected;
    for (Plugins id : TPluginEngine::FreeOrder())
        expected << id;
    expected << NPlugTagsEditor;
    EXPECT_EQ(freed, expected);
    EXPECT_EQ(settings, before);
    EXPECT_FALSE(engine.PluginActive(NPlugTagsEditor));
    // The always-present plugins stay for the core to free.
    EXPECT_TRUE(engine.PluginActive(PlugCheats));
    EXPECT_TRUE(engine.PluginActive(PlugNowPlaying));
    EXPECT_TRUE(engine.PluginActive(PlugNotifications));
}

// The anime list frees the torrents plugin, which comes later in the order, and then itself.
// Torrents gets no further event, and neither plugin is destroyed until the delivery returns.
TEST_F(EngineTest, PluginFreedDuringDeliveryGetsNothingMoreAndDiesAfterwards)
{
    loadEverything();
    const int destroyedBefore = log.destroyed;
    // The anime list frees the torrents plugin (later in the order) and itself.
    rec(PlugAnimeList)->onEvent = [this](int code) {
        if (code != ev::LoggedOff)
            return;
        engine.UnloadPlugin(PlugTorrents);
        engine.UnloadPlugin(PlugAnimeList);
        EXPECT_EQ(log.destroyed, 0);
    };
    engine.SendSimpleEvent(ev::LoggedOff, "x");
    EXPECT_FALSE(log.lines.contains(QStringLiteral("10:E2026")));
    // Without an application nothing else can run: they go at once.
    EXPECT_EQ(log.destroyed - destroyedBefore, 2);
}

// A plugin freed while it sends an event lives until its own code has
// returned to the event loop.
class SelfSender : public TPlugin {
public:
    // Sends an event and keeps using its own members after the engine has freed it during that
    // delivery.
    SelfSender(TPluginEngine &engine, Log &log) : engine(engine), log(log) {}
    ~SelfSender() override { ++log.destroyed; }
    void sendAndCount()
    {
        engine.SendSimpleEvent(ev::LoggedOff, "x");
        ++sent; // after the delivery, in a plugin that was freed during it
        log.lines << QStringLiteral("sent %1").arg(sent);
    }
    TPluginEngine &engine;
    Log &log;
    int sent = 0;
};

// With an application running, the freed sender is not destroyed when the delivery ends. It is
// destroyed once the posted DeferredDelete events are processed, after sendAndCount has finished.
TEST_F(EngineTest, ASenderFreedDuringItsOwnEventFinishesFirst)
{
    test::ensureCoreApp();
    engine.setFactory(PlugRecognition, [this] { return std::make_unique<SelfSender>(engine, log); });
    loadEverything();
    rec(PlugAnimeList)->onEvent = [this](int code) {
        if (code == ev::LoggedOff)
            engine.UnloadPlugin(PlugRecognition);
    };
    const int destroyedBefore = log.destroyed;
    // Recognition was given a SelfSender factory above, so this id holds a SelfSender.
    SelfSender *sender = engine.pluginAs<SelfSender>(PlugRecognition);
    ASSERT_TRUE(sender);
    sender->sendAndCount();
    EXPECT_FALSE(engine.PluginActive(PlugRecognition));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("sent 1")));
    EXPECT_EQ(log.destroyed, destroyedBefore);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log.destroyed - destroyedBefore, 1);
}

// A receiver that throws is logged and skipped: the others still get the
// event or signal, in order, and the sender never sees the exception.
TEST_F(EngineTest, AReceiverThatThrowsStopsNeitherTheOthersNorTheSender)
{
    loadEverything();
    // Two event receivers and one signal receiver throw, one of them a non-exception type. Each
    // throw is caught and delivery goes on through the whole order.
    rec(PlugMangaList)->onEvent = [](int) { throw std::runtime_error("boom"); };
    rec(PlugAnimeList)->onEvent = [](int) { throw 42; };
    rec(PlugMALUpdates)->onSignal = [](int) { throw std::logic_error("bang"); };
    QList<int> events;
    for (Plugins id : TPluginEngine::EventOrder())
        events << id;
    QList<int> signalled;
    for (Plugins id : TPluginEngine::SignalOrder())
        signalled << id;
    EXPECT_NO_THROW(engine.SendSimpleEvent(ev::LoggedOff, "x"));
    EXPECT_EQ(receivers(), events);
    log.lines.clear();
    EXPECT_NO_THROW(engine.SendEvent(ev::MatchFound, 5, 42, 0, QStringLiteral("T"), {}, {}, "x"));
    EXPECT_EQ(receivers(), events);
    log.lines.clear();
    EXPECT_NO_THROW(engine.BroadcastSignal(ev::PluginLoaded, PlugTorrents));
    EXPECT_EQ(receivers(), signalled);
    // The engine is usable afterwards: no delivery is left open.
    const int destroyedBefore = log.destroyed;
    engine.UnloadPlugin(PlugTorrents);
    // Deletion may be posted when an application exists, so pending deletions are processed before
    // counting.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log.destroyed - destroyedBefore, 1);
}
