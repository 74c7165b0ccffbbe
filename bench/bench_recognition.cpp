// A recognition cycle against a 5,000-entry list: an exact hit near the end,
// and a miss that runs every matcher.
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "BenchSupport.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

constexpr int kEntries = 5000;

struct Rig {
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    TDetection playing{DetectStatus::Found, {}, QStringLiteral("mpv")};

    Rig()
    {
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, dir.path()); });
        engine.setFactory(PlugRecognition, [this] {
            return std::make_unique<TPlgRecognition>(engine, settings, [this] { return playing; });
        });
        engine.LoadPlugin(PlugAnimeList);
        auto *list = engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
        bench::FillAnimeList(*list, kEntries, [](TAnime &a) {
            a.series_synonym = {QStringLiteral("Synonym %1").arg(a.series_animedb_id)};
            a.data_hassynonym = true;
            a.series_episodes = 24;
            a.my_status = std::array{1, 2, 3, 4, 6}[a.series_animedb_id % 5];
        });
        engine.LoadPlugin(PlugRecognition);
    }
    TPlgRecognition *recog() { return engine.pluginAs<TPlgRecognition>(PlugRecognition); }
};

Rig &rig()
{
    bench::ensureApp();
    static Rig r;
    return r;
}

void run(benchmark::State &state, const QString &media)
{
    Rig &r = rig();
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

BENCHMARK(BM_RecognitionHit);
BENCHMARK(BM_RecognitionMiss);

} // namespace
