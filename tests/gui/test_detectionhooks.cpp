// A detection tick in the program: the busy state and its events go through
// the application core and the plugin engine.
#include "gui/shell/AppCore.h"
#include "core/Events.h"
#include "gui/shell/MainWindow.h"
#include "core/Settings.h"
#include "media/PlayerDetection.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Keeps only BusyOn and BusyOff events, in the order they arrive, so the test can check that the
// core brackets a detection tick with exactly that pair.
class Probe : public TPlugin {
public:
    explicit Probe(QList<int> &events) : events(events) {}
    void PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &) override
    {
        if (ev == ev::BusyOn || ev == ev::BusyOff)
            events << ev;
    }
    // Bound by reference to the test's list, so each event the engine delivers is appended where
    // the test reads it.
    QList<int> &events;
};

} // namespace

TEST(DetectionHooks, TheCoreBracketsATickAndABusyCoreSkipsIt)
{
    test::ensureWidgetApp();
    QTemporaryDir dir;
    TSettings settings(dir.filePath(QStringLiteral("Settings")));
    settings.SetDefaults();
    TAppState state;
    TPluginEngine engine;
    TMalMain mainWindow;
    kestrel::test::ScriptedDialogs dialogs;
    TCommands commands;
    TAppCore core(state, engine, settings, mainWindow, commands, TEndpoints{}, &dialogs);
    QList<int> events;
    // The factory captures the list by reference, so the Probe that LoadPlugin creates writes into
    // this list.
    engine.setFactory(PlugAnimeList, [&] { return std::make_unique<Probe>(events); });
    core.StartCore();
    engine.LoadPlugin(PlugAnimeList);
    // Drops any busy events from start-up and plugin loading, so only the tick's events are
    // compared below.
    events.clear();

    TListedPlayerSystem sys;
    sys.processes = {{10, QStringLiteral("mpv"), QStringLiteral("/v/Title 05.mkv")}};
    TPlayerDetection detection(settings, sys, ShellHooks(core));
    // One listed mpv process with an open file: the tick returns its path, and the core's hooks
    // are expected to send BusyOn then BusyOff and leave the busy state off.
    EXPECT_EQ(detection.DetectMedia().Text, QStringLiteral("/v/Title 05.mkv"));
    EXPECT_EQ(events, (QList<int>{ev::BusyOn, ev::BusyOff}));
    EXPECT_FALSE(state.busy);

    core.BusyOn();
    events.clear();
    // With the core already busy, the tick is expected to be skipped without touching the busy
    // state or sending events.
    EXPECT_EQ(detection.DetectMedia().Status, DetectStatus::Skipped);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(state.busy);
    core.BusyOff();
    core.CoreShutdown();
}
