// Reading list pages of the service into the entry dictionary.
#include "service/MalApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

// A list page as the service sends it: every field of the list download.
QByteArray listPage(int entries, int firstId)
{
    QJsonArray data;
    for (int i = 0; i < entries; ++i) {
        const int id = firstId + i;
        QJsonObject node{
            {"id", id},
            {"title", QStringLiteral("Series number %1").arg(id)},
            {"main_picture", QJsonObject{{"medium", QStringLiteral("https://cdn.example/images/anime/%1/m.jpg").arg(id)},
                                         {"large", QStringLiteral("https://cdn.example/images/anime/%1/l.jpg").arg(id)}}},
            {"alternative_titles", QJsonObject{{"synonyms", QJsonArray{QStringLiteral("Syn %1").arg(id), "Other"}},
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
            {"genres", QJsonArray{QJsonObject{{"id", 1}, {"name", "Action"}}, QJsonObject{{"id", 8}, {"name", "Drama"}}}},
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
    return QJsonDocument(QJsonObject{{"data", data}, {"paging", QJsonObject{}}}).toJson(QJsonDocument::Compact);
}

// The first read creates the records, the later ones update them in place.
void BM_ReadAnimeListPage(benchmark::State &state)
{
    const QByteArray page = listPage(1000, 1);
    TAnimeDict dict;
    for (auto _ : state) {
        QSet<QString> seen;
        QString next;
        benchmark::DoNotOptimize(ReadAnimeListPage(page, dict, seen, next));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    state.counters["entries"] = double(dict.size());
}
BENCHMARK(BM_ReadAnimeListPage)->Unit(benchmark::kMillisecond);

} // namespace
