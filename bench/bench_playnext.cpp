// The new-episode scan over 20,000 files in 500 folders against a 1,000-entry
// list (every series on it) and a 500-entry list (half the series unknown):
// the walk and parsing off the main thread, the matching on it.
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

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 40;

struct Rig {
    QTemporaryDir dir;
    QTemporaryDir disk;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    int found = 0;

    explicit Rig(int entries)
    {
        // The tree once: a folder per series, some not on the list.
        for (int s = 1; s <= kFolders; ++s) {
            const QString folder = disk.filePath(QStringLiteral("Series Number %1 Story").arg(s * 2));
            QDir().mkpath(folder);
            for (int e = 1; e <= kFilesPerFolder; ++e) {
                QFile f(QStringLiteral("%1/[Grp] Series Number %2 Story - %3 [720p].mkv")
                            .arg(folder)
                            .arg(s * 2)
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

Rig &rig(int entries)
{
    bench::ensureApp();
    static std::map<int, std::unique_ptr<Rig>> rigs;
    auto &r = rigs[entries];
    if (!r)
        r = std::make_unique<Rig>(entries);
    return *r;
}

void runScan(benchmark::State &state, int mode)
{
    Rig &r = rig(int(state.range(0)));
    for (auto _ : state) {
        r.found = 0;
        r.pn()->FindNewEpisodes(mode);
        while (r.pn()->scanning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    state.counters["found"] = r.found;
    state.counters["files"] = kFolders * kFilesPerFolder;
}

void BM_FindNewEpisodesStrict(benchmark::State &state)
{
    runScan(state, 1);
}
void BM_FindNewEpisodesFull(benchmark::State &state)
{
    runScan(state, 2);
}

} // namespace

BENCHMARK(BM_FindNewEpisodesStrict)->Arg(1000)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindNewEpisodesFull)->Arg(1000)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
