// Loading and saving a 5,000-entry alist4.xml through the anime list plugin.
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

constexpr int kEntries = 5000;

struct Profile {
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;

    std::unique_ptr<TPlgAnimeList> plugin()
    {
        return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, dir.path());
    }

    Profile()
    {
        auto p = plugin();
        for (int i = 1; i <= kEntries; ++i) {
            auto a = std::make_unique<TAnime>();
            a->series_animedb_id = i;
            a->show_title = QStringLiteral("Title & Co <%1> Season %2").arg(i).arg(i % 7);
            a->series_synonym = {QStringLiteral("Synonym %1").arg(i), QStringLiteral("別名 %1").arg(i)};
            a->series_type = 1;
            a->series_episodes = 12 + i % 13;
            a->data_RealEps = a->series_episodes;
            a->series_start = QDate(2000 + i % 24, 1 + i % 12, 1 + i % 28);
            a->series_imageurl = QStringLiteral("https://cdn.example/images/anime/%1/%2.jpg").arg(i % 9).arg(i);
            a->my_watched_episodes = i % 12;
            a->my_status = std::array{1, 2, 3, 4, 6}[i % 5];
            a->my_tags = QStringLiteral("tag%1").arg(i % 50);
            a->my_last_updated = 1700000000.0 + i;
            TPlgAnimeList::ComputeTitleKeys(*a);
            p->CurrentAnimes.push_back(std::move(a));
        }
        p->SaveListCache();
    }
};

Profile &profile()
{
    static Profile p;
    return p;
}

void BM_LoadAlist4(benchmark::State &state)
{
    Profile &pr = profile();
    for (auto _ : state) {
        auto p = pr.plugin();
        p->LoadListCache();
        if (p->CurrentAnimes.size() != size_t(kEntries))
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(p->CurrentAnimes.items().data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_LoadAlist4)->Unit(benchmark::kMillisecond);

void BM_SaveAlist4(benchmark::State &state)
{
    Profile &pr = profile();
    auto p = pr.plugin();
    p->LoadListCache();
    for (auto _ : state)
        benchmark::DoNotOptimize(p->SaveListCache());
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_SaveAlist4)->Unit(benchmark::kMillisecond);

} // namespace
