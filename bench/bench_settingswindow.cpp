// The settings window with 1,000 anime in the per-anime torrent filter view
// (half of them with a filter): creating it and filling it from the
// settings, and filling it again as every later opening does. Runs on Qt's
// offscreen platform.
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "core/TorrentSubs.h"
#include "gui/settings/SettingsWindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

constexpr int kAnime = 1000;

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    // The platform must be set before the QApplication is constructed. The static construction
    // happens only on the first call, and later calls return the same instance.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

struct Rig {
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    TSettingsWindowHost host;
    QList<TorrentFilterAnime> anime;

    Rig()
    {
        app();
        settings.SetDefaults();
        settings.PlgOpt_Torrents_FiltersDontShowCompleted = false;
        // Statuses cycle through 1, 2, 3, 4, 6 by i % 5; for example, i = 7 gets 3. Every third
        // anime gets its last field set to true.
        const int statuses[] = {1, 2, 3, 4, 6};
        // Every even id gets a filter through subs, which is built on settings.PlgTorrentsSubs, so
        // 500 of the 1000 anime carry one.
        TTorrentSubs subs(settings.PlgTorrentsSubs);
        for (int i = 1; i <= kAnime; ++i) {
            anime.append({i, QStringLiteral("Series number %1").arg(i), statuses[i % 5], i % 3 == 0});
            if (i % 2 == 0)
                subs.set(i, QStringLiteral("[Group%1]").arg(i % 17), QStringLiteral("1080p mkv"), QStringLiteral("LQ"));
        }
        // The lambda returns a copy of anime and captures this, so the Rig must outlive any window
        // that uses the host.
        host.filterAnime = [this] { return anime; };
    }
};

void BM_OpenAndFill(benchmark::State &state)
{
    Rig rig;
    for (auto _ : state) {
        // The window is constructed inside the loop, so each iteration times creating it as well
        // as filling it.
        TSettingsWindow w(rig.settings, rig.engine, rig.host);
        w.FillSettingsWindow();
        benchmark::DoNotOptimize(w.torrentFilters()->tree()->topLevelItemCount());
    }
}
BENCHMARK(BM_OpenAndFill)->Unit(benchmark::kMillisecond);

void BM_FillAgain(benchmark::State &state)
{
    Rig rig;
    TSettingsWindow w(rig.settings, rig.engine, rig.host);
    for (auto _ : state) {
        w.FillSettingsWindow();
        benchmark::DoNotOptimize(w.torrentFilters()->tree()->topLevelItemCount());
    }
    // After the loop the tree must hold exactly one row per anime; otherwise the run is marked
    // skipped.
    if (w.torrentFilters()->tree()->topLevelItemCount() != kAnime)
        state.SkipWithError("not every anime has a row");
}
BENCHMARK(BM_FillAgain)->Unit(benchmark::kMillisecond);

} // namespace
