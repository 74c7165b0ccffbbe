// A recognition cycle against lists of 5,000 and 50,000 entries: an exact hit
// near the end, a miss that runs every matcher, a miss right after one entry
// was renamed, and the title index's build.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "BenchSupport.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "lists/TitleIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

using namespace kestrel;

namespace {

struct Rig {
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    TDetection playing{DetectStatus::Found, {}, QStringLiteral("mpv")};

    explicit Rig(int entries)
    {
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, dir.path()); });
        engine.setFactory(PlugRecognition, [this] {
            return std::make_unique<TPlgRecognition>(engine, settings, [this] { return playing; });
        });
        engine.LoadPlugin(PlugAnimeList);
        bench::FillAnimeList(*list(), entries, [](TAnime &a) {
            a.series_synonym = {QStringLiteral("Synonym %1").arg(a.series_animedb_id)};
            a.data_hassynonym = true;
            a.series_episodes = 24;
            a.my_status = std::array{1, 2, 3, 4, 6}[a.series_animedb_id % 5];
        });
        engine.LoadPlugin(PlugRecognition);
        recog()->WaitForTitleIndex();
    }
    TPlgAnimeList *list() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }
    TPlgRecognition *recog() { return engine.pluginAs<TPlgRecognition>(PlugRecognition); }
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

void run(benchmark::State &state, const QString &media)
{
    Rig &r = rig(int(state.range(0)));
    r.playing.Text = media;
    for (auto _ : state) {
        r.recog()->LastMedia.clear();
        r.recog()->RunRecognition(false);
    }
}

void BM_RecognitionHit(benchmark::State &state)
{
    run(state, QStringLiteral("[Grp] Series Number 4990 Story - 05 [720p].mkv"));
}
void BM_RecognitionMiss(benchmark::State &state)
{
    run(state, QStringLiteral("[Grp] Nothing Like It At All - 05 [720p].mkv"));
}

// One entry renamed, then a miss: what the window pays for a change.
void BM_RenameThenMiss(benchmark::State &state)
{
    Rig &r = rig(int(state.range(0)));
    r.playing.Text = QStringLiteral("[Grp] Nothing Like It At All - 05 [720p].mkv");
    int n = 0;
    for (auto _ : state) {
        r.engine.SendEvent(ev::EditNameQuery, 77, 0, 0, QStringLiteral("Renamed Show %1").arg(++n), {}, {}, "bench");
        r.recog()->LastMedia.clear();
        r.recog()->RunRecognition(false);
    }
    r.recog()->WaitForTitleIndex();
}

// The whole index from the list's keys (done off the window's thread).
void BM_TitleIndexBuild(benchmark::State &state)
{
    Rig &r = rig(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TTitleIndex(TTitleIndex::snapshot(r.list()->CurrentAnimes, 0)));
}

// What the window's thread pays before a build: the keys' snapshot.
void BM_TitleIndexSnapshot(benchmark::State &state)
{
    Rig &r = rig(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TTitleIndex::snapshot(r.list()->CurrentAnimes, 0));
}

// Closing the plugin while the index of the whole list is built: the wall
// time of the unload until the plugin is deleted, against closing it with
// its index built and opening it again (reload_ms).
void BM_CloseDuringIndexBuild(benchmark::State &state)
{
    Rig &r = rig(int(state.range(0)));
    const size_t slices = r.list()->CurrentAnimes.size() / 4096 + 2;
    qint64 loading = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer load;
        load.start();
        r.engine.UnloadPlugin(PlugRecognition);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        r.engine.LoadPlugin(PlugRecognition);
        loading += load.nsecsElapsed();
        for (size_t i = 0; i < slices; ++i)
            r.recog()->TitleIndexPending(); // the keys taken, the build started
        state.ResumeTiming();
        r.engine.UnloadPlugin(PlugRecognition);
        // The plugin is deleted once the event loop has control again.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.PauseTiming();
        r.engine.LoadPlugin(PlugRecognition);
        r.recog()->WaitForTitleIndex();
        state.ResumeTiming();
    }
    state.counters["reload_ms"] = double(loading) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_CloseDuringIndexBuild)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK(BM_RecognitionHit)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecognitionMiss)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenameThenMiss)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleIndexBuild)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleIndexSnapshot)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
