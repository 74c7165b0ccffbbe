// The new-episode scan over 20,000 files in 500 folders against a 1,000-entry
// list (every series on it) and a 500-entry list (half the series unknown),
// and over 40,000 files in 1,000 folders against a 50,000-entry list, once
// with every series on it and once with half unknown: the walk and parsing
// off the main thread, the matching on it. In these trees every title shares
// three words with every entry.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "BenchSupport.h"
#include "lists/PlgAnimeList.h"
#include "playnext/PlgPlayNext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace kestrel;

namespace {

constexpr int kFilesPerFolder = 40;

// A tree: folders of series numbered step, 2 x step, ...
struct Tree {
    int folders;
    int step;
    bool operator<(const Tree &o) const { return std::pair(folders, step) < std::pair(o.folders, o.step); }
};
constexpr Tree kSmall{500, 2};

struct Rig {
    QTemporaryDir dir;
    QTemporaryDir disk;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    int found = 0;

    Rig(int entries, Tree tree)
    {
        // The tree once: a folder per series, some not on the list.
        for (int s = 1; s <= tree.folders; ++s) {
            const QString folder = disk.filePath(QStringLiteral("Series Number %1 Story").arg(s * tree.step));
            QDir().mkpath(folder);
            for (int e = 1; e <= kFilesPerFolder; ++e) {
                QFile f(QStringLiteral("%1/[Grp] Series Number %2 Story - %3 [720p].mkv")
                            .arg(folder)
                            .arg(s * tree.step)
                            .arg(e, 2, 10, QLatin1Char('0')));
                f.open(QIODevice::WriteOnly);
            }
        }
        settings.PlgPlayNextRootFolders = {disk.path()};
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            if (e.code == ev::NewEpisodesFound)
                ++found;
        };
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, dir.path()); });
        engine.setFactory(PlugPlayNext, [this] { return std::make_unique<TPlgPlayNext>(engine, settings); });
        engine.LoadPlugin(PlugAnimeList);
        auto *list = engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
        bench::FillAnimeList(*list, entries, [](TAnime &a) {
            a.series_episodes = 48;
            a.my_status = 1;
        });
        engine.LoadPlugin(PlugPlayNext);
    }
    TPlgPlayNext *pn() { return engine.pluginAs<TPlgPlayNext>(PlugPlayNext); }
};

Rig &rig(int entries, Tree tree)
{
    bench::ensureApp();
    static std::map<std::pair<int, Tree>, std::unique_ptr<Rig>> rigs;
    auto &r = rigs[{entries, tree}];
    if (!r)
        r = std::make_unique<Rig>(entries, tree);
    return *r;
}

void runScan(benchmark::State &state, int mode, int entries, Tree tree)
{
    Rig &r = rig(entries, tree);
    for (auto _ : state) {
        r.found = 0;
        r.pn()->FindNewEpisodes(mode);
        while (r.pn()->scanning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    state.counters["found"] = r.found;
    state.counters["files"] = tree.folders * kFilesPerFolder;
    state.counters["per_file"] =
        benchmark::Counter(double(tree.folders * kFilesPerFolder),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FindNewEpisodesStrict(benchmark::State &state)
{
    runScan(state, 1, int(state.range(0)), kSmall);
}
void BM_FindNewEpisodesFull(benchmark::State &state)
{
    runScan(state, 2, int(state.range(0)), kSmall);
}
// 40,000 files, 50,000 entries; the argument is the tree's step: 50 puts
// every series on the list, 100 half of them.
void BM_FindNewEpisodesFullBigList(benchmark::State &state)
{
    runScan(state, 2, 50000, Tree{1000, int(state.range(0))});
}

} // namespace

BENCHMARK(BM_FindNewEpisodesStrict)->Arg(1000)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindNewEpisodesFull)->Arg(1000)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindNewEpisodesFullBigList)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
