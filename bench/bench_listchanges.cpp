// The longest stretch the window's thread spends on one change to a list of
// 50,000 entries (the rule: none over 16 ms), in that thread's CPU time, with the recognition plugin
// following the list as in the program. A change is timed as the call that
// makes it, then a recognition of new media (the player tick), then every
// event it left queued and every look at the title index until the index
// stands for the list again (its key slices, taking the built index), each
// stretch on its own. Also the refresh's merge alone. BENCH_SHOW=1 prints
// every stretch over 8 ms. The refresh runs until its list is in place.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "BenchSupport.h"
#include "lists/AnimeListCore.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

using namespace kestrel;

namespace {

constexpr int kEntries = 50000;

// CPU time of the calling thread, ns: what the window's thread spends,
// whatever else the machine runs meanwhile.
qint64 threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Stopwatch {
    qint64 start = threadNs();
    qint64 nsecsElapsed() const { return threadNs() - start; }
};

// Times every event the application delivers; nested deliveries are part
// of the outer one.
class TimingApp : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    qint64 longest = 0; // ns
    bool notify(QObject *o, QEvent *e) override
    {
        if (m_depth++ > 0) {
            const bool r = QCoreApplication::notify(o, e);
            --m_depth;
            return r;
        }
        const Stopwatch t;
        const bool r = QCoreApplication::notify(o, e);
        longest = std::max(longest, t.nsecsElapsed());
        if (qEnvironmentVariableIsSet("BENCH_SHOW") && t.nsecsElapsed() > 8000000)
            fprintf(stderr, "event %d to %s: %.1f ms\n", int(e->type()), o->metaObject()->className(),
                    t.nsecsElapsed() / 1e6);
        --m_depth;
        return r;
    }

private:
    int m_depth = 0;
};

TimingApp &app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static TimingApp a(argc, argv);
    return a;
}

struct Rig {
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    TDetection playing{DetectStatus::Found, {}, QStringLiteral("mpv")};
    int turn = 0;

    Rig()
    {
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, dir.path()); });
        engine.setFactory(PlugRecognition, [this] {
            return std::make_unique<TPlgRecognition>(engine, settings, [this] { return playing; });
        });
        engine.LoadPlugin(PlugAnimeList);
        refill();
        engine.LoadPlugin(PlugRecognition);
        recog()->WaitForTitleIndex();
    }
    void refill()
    {
        list()->CurrentAnimes.clear();
        bench::FillAnimeList(*list(), kEntries, [](TAnime &a) {
            a.series_synonym = {QStringLiteral("Synonym %1").arg(a.series_animedb_id)};
            a.data_hassynonym = true;
            a.series_episodes = 24;
            a.my_status = std::array{1, 2, 3, 4, 6}[a.series_animedb_id % 5];
        });
    }
    TPlgAnimeList *list() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }
    TPlgRecognition *recog() { return engine.pluginAs<TPlgRecognition>(PlugRecognition); }
    // An id on the list, a different one each turn.
    int someId()
    {
        return list()->CurrentAnimes[size_t(++turn * 7919 % int(list()->CurrentAnimes.size()))]->series_animedb_id;
    }
};

Rig &rig()
{
    app();
    static Rig r;
    return r;
}

qint64 timed(const std::function<void()> &f, const char *what = "")
{
    const Stopwatch t;
    f();
    if (qEnvironmentVariableIsSet("BENCH_SHOW") && t.nsecsElapsed() > 8000000)
        fprintf(stderr, "%s: %.1f ms\n", what, t.nsecsElapsed() / 1e6);
    return t.nsecsElapsed();
}

// The longest stretch of one change and what follows it, in ns.
qint64 longestStretch(Rig &r, const std::function<void()> &change)
{
    app().longest = 0;
    qint64 longest = timed(change, "change");
    r.playing.Text = QStringLiteral("[Grp] Nothing Like It At All - %1 [720p].mkv").arg(r.turn % 90 + 1);
    longest = std::max(longest, timed([&] { r.recog()->RunRecognition(false); }, "recognition"));
    for (;;) {
        bool pending = false;
        longest = std::max(longest, timed([&] { pending = r.recog()->TitleIndexPending(); }, "index"));
        pending = pending || r.list()->Refreshing();
        if (!pending)
            break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QCoreApplication::processEvents();
    return std::max(longest, app().longest);
}

void runChange(benchmark::State &state, const std::function<void(Rig &)> &change)
{
    Rig &r = rig();
    qint64 worst = 0;
    for (auto _ : state) {
        const qint64 ns = longestStretch(r, [&] { change(r); });
        worst = std::max(worst, ns);
        state.SetIterationTime(double(ns) / 1e9);
    }
    state.counters["worst_ms"] = double(worst) / 1e6;
    state.counters["entries"] = double(r.list()->CurrentAnimes.size());
}

void send(Rig &r, int ev, int v1, int v2, const QString &st1 = {})
{
    r.engine.SendEvent(ev, v1, v2, 0, st1, {}, {}, "bench");
}

void BM_Rename(benchmark::State &state)
{
    runChange(state,
              [](Rig &r) { send(r, ev::EditNameQuery, r.someId(), 0, QStringLiteral("Renamed %1").arg(r.turn)); });
}
void BM_ScoreChange(benchmark::State &state)
{
    runChange(state, [](Rig &r) { send(r, ev::ScoreUpdated, r.someId(), r.turn % 10 + 1); });
}
void BM_StatusChange(benchmark::State &state)
{
    runChange(state, [](Rig &r) { send(r, ev::StatusUpdated, r.someId(), std::array{1, 2, 3, 4, 6}[r.turn % 5]); });
}
void BM_Deletion(benchmark::State &state)
{
    runChange(state, [](Rig &r) { send(r, ev::AnimeDeleted, r.someId(), 0); });
}
// A downloaded list like the one in memory but for one score, each turn.
// wall_ms: from the download to the list in place, by the clock.
void fullRefresh(benchmark::State &state, bool atOnce)
{
    Rig &r = rig();
    TAnime &changed = *r.list()->CurrentAnimes[kEntries / 2];
    const QString same = r.list()->CacheText();
    changed.my_score = 7;
    const QString other = r.list()->CacheText();
    changed.my_score = 0;
    qint64 wall = 0;
    int runs = 0;
    const auto parsed = r.engine.onEventSent;
    QElapsedTimer clock;
    r.engine.onEventSent = [&](const TPluginEngine::SentEvent &e) {
        if (e.code == ev::AnimeListParsed) {
            wall += clock.nsecsElapsed();
            ++runs;
        }
    };
    runChange(state, [&](Rig &r) {
        clock.start();
        const QString &text = r.turn++ % 2 ? same : other;
        if (atOnce)
            r.list()->ParseListDocument(text, false);
        else
            r.list()->RefreshFromDocument(text);
    });
    r.engine.onEventSent = parsed;
    state.counters["wall_ms"] = runs ? double(wall) / runs / 1e6 : 0;
}
void BM_FullRefresh(benchmark::State &state)
{
    fullRefresh(state, false);
}
// The same read and merged at once on the window's thread.
void BM_FullRefreshAtOnce(benchmark::State &state)
{
    fullRefresh(state, true);
}

// The merge of a refresh alone: a parsed list of 50,000 entries, one changed,
// into the live list.
void BM_Merge(benchmark::State &state)
{
    Rig &r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        AnimeCore::Items current, hidden, parsed;
        for (const auto &a : r.list()->CurrentAnimes) {
            current.push_back(AnimeTraits::copy(*a));
            parsed.push_back(AnimeTraits::copy(*a));
        }
        parsed[size_t(r.turn++ % kEntries)]->my_score = 10;
        state.ResumeTiming();
        benchmark::DoNotOptimize(AnimeCore::Merge(parsed, current, hidden));
        state.PauseTiming();
        current.clear();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_Rename)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_ScoreChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_StatusChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Deletion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FullRefresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FullRefreshAtOnce)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(5);
