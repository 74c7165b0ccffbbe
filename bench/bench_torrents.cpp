// One torrents check: 3,150 feed items (seven feeds of 450) read and matched
// against a 2,000-entry anime list, then filtered.
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "BenchSupport.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "media/NameParser.h"
#include "torrents/TorrentFeed.h"
#include "torrents/TorrentSelection.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

// Seven feeds of 450 items give 3150 items per check, matched against a list of 2000 entries.
constexpr int kEntries = 2000;
constexpr int kFeeds = 7;
constexpr int kItemsPerFeed = 450;

struct Rig {
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    std::unique_ptr<TPlgRecognition> matcher;
    QList<QByteArray> feeds;

    Rig()
    {
        settings.SetDefaults();
        // The factory captures this, so the Rig must stay at one address. It is kept as a
        // function-local static in rig().
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, dir.path()); });
        engine.LoadPlugin(PlugAnimeList);
        auto *list = engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
        bench::FillAnimeList(*list, kEntries, [](TAnime &a) {
            a.series_synonym = {QStringLiteral("Synonym %1").arg(a.series_animedb_id)};
            a.data_hassynonym = true;
            a.series_episodes = 24;
            a.my_watched_episodes = 3;
            // Status is indexed by id % 5 into 1, 2, 3, 4, 6, so ids that are multiples of five
            // get status 1. Every entry has 24 episodes, 3 of them watched.
            a.my_status = std::array{1, 2, 3, 4, 6}[a.series_animedb_id % 5];
        });
        // The detection callback always returns an empty TDetection.
        matcher = std::make_unique<TPlgRecognition>(engine, settings, [] { return TDetection{}; });
        // One item in ten is a series of the list; the rest are not.
        int n = 0;
        for (int f = 0; f < kFeeds; ++f) {
            QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel>";
            // n counts items across all feeds, from 0 to 3149. For a matching item, n / 10 modulo
            // 399 keeps the id a multiple of five between 5 and 1995. For example, n = 30 gives
            // Series Number 20. Because n % 5 is 0 whenever n % 10 is 0, the episode is always 4.
            for (int i = 0; i < kItemsPerFeed; ++i, ++n) {
                // Entries whose id is a multiple of five are being watched.
                const QString title = n % 10 == 0
                    ? QStringLiteral("[Grp] Series Number %1 Story - %2 [720p].mkv")
                          .arg(5 + 5 * (n / 10 % (kEntries / 5 - 1)))
                          .arg(4 + n % 5)
                    : QStringLiteral("[Other] Unrelated Show Called Thing %1 - %2 [1080p].mkv").arg(n).arg(1 + n % 12);
                // The link embeds n, so every item's link differs. The description carries the
                // size as escaped HTML.
                xml += "<item><title>" + title.toUtf8() + "</title><link>https://x/" + QByteArray::number(n)
                    + "</link><description>&lt;br /&gt;Size: 300MB</description></item>";
            }
            feeds.append(xml + "</channel></rss>");
        }
    }
    int match(const TTRSS &t) { return matcher->MatchAny(CleanTitle(t.Name), t.Episode, t.UnNumbered, t.MaxEps, -1); }
};

// The Rig is built only once per process, on the first call, outside any timed loop. ensureApp
// runs first so that an application object exists before the Rig's Qt objects.
Rig &rig()
{
    bench::ensureApp();
    static Rig r;
    return r;
}

void BM_TorrentCheck3150Items2000Entries(benchmark::State &state)
{
    Rig &r = rig();
    auto *list = r.engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    TorrentCheckInput in;
    in.match = [&r](const TTRSS &t) { return r.match(t); };
    // The lookup goes by anime id. A negative index means the id is not in the list and yields
    // nullptr.
    in.entry = [list](int id) -> const TAnime * {
        const int i = list->GetIndexByAnimeID(id);
        return i < 0 ? nullptr : list->CurrentAnimes[size_t(i)].get();
    };
    size_t shown = 0;
    for (auto _ : state) {
        QList<TTRSS> items;
        // seen is fresh in each iteration and is passed to all seven ParseFeed calls of that
        // iteration.
        QStringList seen;
        for (const QByteArray &feed : r.feeds)
            items += ParseFeed(feed, {{}, QStringLiteral("Anime"), 1}, seen);
        shown = size_t(SelectTorrents(items, in, r.settings).size());
    }
    state.counters["rows"] = double(shown);
    // Each iteration counts 7 × 450 = 3150 items processed.
    state.SetItemsProcessed(state.iterations() * kFeeds * kItemsPerFeed);
}
BENCHMARK(BM_TorrentCheck3150Items2000Entries)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
