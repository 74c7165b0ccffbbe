// Start to main window: the floor (a bare Qt program with a window and a tray
// icon) and Kestrel on a profile holding no list, 5,000 and 50,000 entries,
// in the same run. x_floor is each start's mean against the floor's; list_ms
// and list_x_floor the same up to the list drawn in the window.
// Runs on $DISPLAY (under Xvfb, say) or, without one, on the offscreen platform.
#include "ProgramStart.h"

#include <benchmark/benchmark.h>
#include <map>

using namespace kestrel::bench;

namespace {

double floorSeconds = 0;

const ListProfile &profile(int entries)
{
    static std::map<int, std::unique_ptr<ListProfile>> made;
    auto &p = made[entries];
    if (!p)
        p = std::make_unique<ListProfile>(entries);
    return *p;
}

// One start per iteration; the time is the start's, the stop is not counted.
// *listMean: the mean time until the list is drawn too.
double startLoop(benchmark::State &state, const ListProfile *data, double *listMean = nullptr)
{
    double total = 0;
    double listTotal = 0;
    for (auto _ : state) {
        StartedProgram program(data);
        const double seconds = program.waitShown();
        const double list = data ? program.waitShown(60, kListShown) : seconds;
        if (seconds < 0 || list < 0) {
            state.SkipWithError("no main window or list within a minute");
            return 0;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        listTotal += list;
        state.PauseTiming();
        program.stop();
        state.ResumeTiming();
    }
    if (listMean)
        *listMean = listTotal / double(state.iterations());
    return total / double(state.iterations());
}

void BM_StartFloor(benchmark::State &state)
{
    floorSeconds = startLoop(state, nullptr);
}
BENCHMARK(BM_StartFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_StartKestrel(benchmark::State &state)
{
    const ListProfile &data = profile(int(state.range(0)));
    StartedProgram(&data).waitShown(); // the first start after writing the profile warms the file cache
    double list = 0;
    const double mean = startLoop(state, &data, &list);
    state.counters["list_ms"] = list * 1000;
    if (floorSeconds > 0) {
        state.counters["x_floor"] = mean / floorSeconds;
        state.counters["list_x_floor"] = list / floorSeconds;
    }
}
BENCHMARK(BM_StartKestrel)
    ->ArgName("entries")
    ->Arg(0)
    ->Arg(5000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

} // namespace
