// Reading list pages of the service into the entry dictionary, and whole
// list downloads from the local list service over loopback.
#include "LocalListService.h"
#include "service/MalApi.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

// A list page as the service sends it: every field of the list download.
QByteArray listPage(int entries, int firstId)
{
    // Each element of data pairs a "node" object with a "list_status" object. With entries 1000
    // and firstId 1, the ids run from 1 to 1000.
    QJsonArray data;
    for (int i = 0; i < entries; ++i) {
        const int id = firstId + i;
        // Titles, picture URLs and synonyms are built from id, so they differ from entry to entry.
        // Rank equals id and popularity is twice id. The synopsis is a fixed 400-character string,
        // which gives each node a realistic body size.
        QJsonObject node{
            {"id", id},
            {"title", QStringLiteral("Series number %1").arg(id)},
            {"main_picture",
             QJsonObject{{"medium", QStringLiteral("https://cdn.example/images/anime/%1/m.jpg").arg(id)},
                         {"large", QStringLiteral("https://cdn.example/images/anime/%1/l.jpg").arg(id)}}},
            {"alternative_titles",
             QJsonObject{{"synonyms", QJsonArray{QStringLiteral("Syn %1").arg(id), "Other"}},
                         {"en", QStringLiteral("English %1").arg(id)},
                         {"ja", QStringLiteral("日本語 %1").arg(id)}}},
            {"start_date", "2015-04-05"},
            {"end_date", "2015-06"},
            {"synopsis", QString(400, QLatin1Char('s'))},
            {"mean", 7.85},
            {"rank", id},
            {"popularity", id * 2},
            {"num_list_users", 123456},
            {"num_scoring_users", 65432},
            {"nsfw", "white"},
            {"genres",
             QJsonArray{QJsonObject{{"id", 1}, {"name", "Action"}}, QJsonObject{{"id", 8}, {"name", "Drama"}}}},
            {"created_at", "2015-01-01T00:00:00+00:00"},
            {"updated_at", "2023-03-04T05:06:07+00:00"},
            {"media_type", "tv"},
            {"status", "finished_airing"},
            {"num_episodes", 12},
            {"start_season", QJsonObject{{"year", 2015}, {"season", "spring"}}},
            {"broadcast", QJsonObject{{"day_of_the_week", "sunday"}, {"start_time", "01:30"}}},
            {"source", "manga"},
            {"average_episode_duration", 1440},
            {"rating", "pg_13"},
            {"studios", QJsonArray{QJsonObject{{"id", 4}, {"name", "Bones"}}}},
        };
        // The same list status goes with every entry, so only the node part differs between
        // entries.
        const QJsonObject status{{"status", "watching"},
                                 {"score", 8},
                                 {"num_episodes_watched", 5},
                                 {"is_rewatching", false},
                                 {"start_date", "2023-01-02"},
                                 {"priority", 0},
                                 {"num_times_rewatched", 0},
                                 {"rewatch_value", 0},
                                 {"tags", QJsonArray{"a", "b"}},
                                 {"comments", ""},
                                 {"updated_at", "2023-03-04T05:06:07+00:00"}};
        data.append(QJsonObject{{"node", node}, {"list_status", status}});
    }
    // The page is built once per benchmark, before the timed loop, so making and serializing it is
    // not part of the measurement.
    return QJsonDocument(QJsonObject{{"data", data}, {"paging", QJsonObject{}}}).toJson(QJsonDocument::Compact);
}

// The first read creates the records, the later ones update them in place.
void BM_ReadAnimeListPage(benchmark::State &state)
{
    const QByteArray page = listPage(1000, 1);
    // The dictionary is declared outside the loop, so its records carry over from one iteration to
    // the next.
    TAnimeDict dict;
    for (auto _ : state) {
        // seen and next are fresh in each iteration. Only dict carries state between reads.
        QSet<QString> seen;
        QString next;
        benchmark::DoNotOptimize(ReadAnimeListPage(page, dict, seen, next));
    }
    // Throughput is page bytes times iterations. A page of N bytes read 50 times counts as 50·N
    // bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    // The count is taken after all iterations, so it shows how many records the repeated reads
    // left in the dictionary, not a count for one read.
    state.counters["entries"] = double(dict.size());
}
BENCHMARK(BM_ReadAnimeListPage)->Unit(benchmark::kMillisecond);

// For comparison: the JSON reader alone on the same page.
void BM_JsonOfListPage(benchmark::State &state)
{
    const QByteArray page = listPage(1000, 1);
    // Using object().size() keeps the parse from being discarded. It counts only the two top-level
    // keys, data and paging, and does not walk the entries.
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(page).object().size());
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}
BENCHMARK(BM_JsonOfListPage)->Unit(benchmark::kMillisecond);

void ensureApp()
{
    // QCoreApplication keeps references to argc and argv, so they are static and stay valid for
    // the whole life of the instance.
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    // The instance is never deleted. Later calls, from other benchmark runs, find it and reuse it
    // instead of creating a second one.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    // Debug output from the kestrel categories is switched off so that logging does not add to the
    // timed downloads.
    QLoggingCategory::setFilterRules(QStringLiteral("kestrel.*.debug=false"));
}

// Five pages of 1,000 over loopback. Arg 0: into an empty dictionary;
// arg 1: updating the records of the previous download in place.
void BM_DownloadAnimeList(benchmark::State &state)
{
    ensureApp();
    // A fresh local service is set up for each run, that is for each Arg, holding 5000 anime that
    // the client fetches as five pages of 1000.
    localservice::LocalListService svc;
    svc.loadSample();
    svc.fillList(localservice::Kind::Anime, 5000);
    // If the server cannot start, the run is marked skipped and no time is reported.
    if (!svc.start()) {
        state.SkipWithError("local service did not start");
        return;
    }
    TEndpoints e;
    // All three endpoint URLs point at the local server, so every request of the download goes
    // over loopback.
    e.serviceUrl = e.apiUrl = e.makerUrl = svc.baseUrl().toString();
    TMALApi api(e);
    // Tokens granted by the local service go straight into the API's auth state. The refresh time
    // is set 3000 seconds ahead and the last refresh to now, so the tokens look freshly issued.
    const auto tokens = svc.grantTokens();
    api.mAuth.Tokens.access_token = tokens.access;
    api.mAuth.Tokens.refresh_token = tokens.refresh;
    api.mAuth.Tokens.TokenRefreshTime = QDateTime::currentSecsSinceEpoch() + 3000;
    api.mAuth.Tokens.LastTokenRefresh = QDateTime::currentSecsSinceEpoch();
    const bool inPlace = state.range(0) == 1;
    // For arg 1, one download before the timed loop fills AList, so even the first timed iteration
    // updates existing records.
    if (inPlace)
        api.Api_GetUserAList(QStringLiteral("@me"));
    for (auto _ : state) {
        if (!inPlace) {
            // Clearing AList happens with the timer paused, so arg 0 times only the download into
            // an empty dictionary.
            state.PauseTiming();
            api.AList.clear();
            state.ResumeTiming();
        }
        // A failed download ends the loop and marks the run skipped, so no time is reported for
        // partial work.
        if (!api.Api_GetUserAList(QStringLiteral("@me"))) {
            state.SkipWithError("download failed");
            break;
        }
        // The service's clearRequests is called after every download, so whatever it keeps per
        // request is reset between iterations.
        svc.clearRequests();
    }
    state.counters["entries"] = double(api.AList.size());
}
// UseRealTime reports wall-clock time, because waiting on loopback is not CPU time of the
// benchmark thread.
BENCHMARK(BM_DownloadAnimeList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
