// Memory after idling: resident and peak resident memory of the floor (a
// bare Qt program with a window and a tray icon) and of Kestrel on a profile
// holding no list, 5,000 and 50,000 entries, in the same run, read once the
// window is drawn and the program has idled. The profiles are new, so the
// program fetches the continuous numbering rules at start; the last row is a
// start later in the day, with the rules fetched already. --idle=SECONDS
// sets the idle time (60 unless told). Runs on $DISPLAY or on the offscreen
// platform.
#include "ProgramStart.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <thread>

using namespace kestrel::bench;

namespace {

double idleSeconds = 60;
double floorRss = 0;

void measure(benchmark::State &state, const ListProfile *data)
{
    for (auto _ : state) {
        StartedProgram program(data);
        const double shown = program.waitShown();
        if (shown < 0) {
            state.SkipWithError("no main window within a minute");
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        const StartedProgram::Memory m = program.memory();
        state.SetIterationTime(shown);
        state.counters["rss_MB"] = m.rss / 1e6;
        state.counters["peak_MB"] = m.peak / 1e6;
        if (!data)
            floorRss = m.rss;
        else if (floorRss > 0)
            state.counters["rss_x_floor"] = m.rss / floorRss;
        program.stop();
    }
}

void BM_MemoryFloor(benchmark::State &state)
{
    measure(state, nullptr);
}
BENCHMARK(BM_MemoryFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemoryKestrel(benchmark::State &state)
{
    static std::map<int, std::unique_ptr<ListProfile>> made;
    auto &data = made[int(state.range(0))];
    if (!data)
        data = std::make_unique<ListProfile>(int(state.range(0)));
    measure(state, data.get());
}
BENCHMARK(BM_MemoryKestrel)
    ->ArgName("entries")
    ->Arg(0)
    ->Arg(5000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_MemoryKestrelRulesToday(benchmark::State &state)
{
    static std::unique_ptr<ListProfile> data;
    if (!data) {
        data = std::make_unique<ListProfile>(int(state.range(0)));
        data->rulesFetchedToday();
    }
    measure(state, data.get());
}
BENCHMARK(BM_MemoryKestrelRulesToday)
    ->ArgName("entries")
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--idle=", 7) == 0)
            idleSeconds = std::atof(argv[i] + 7);
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
