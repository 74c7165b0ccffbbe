// One detection tick with every player row and the browser row enabled: on
// this machine's processes, and on a made-up list of several hundred.
#include "core/Settings.h"
#include "media/PlayerDetection.h"
#include "platform/Processes.h"
#include "platform/X11Windows.h"

#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

void enableEverything(TSettings &settings)
{
    settings.PlgRecognitionPlayers = AllPlayers();
    settings.PlgOpt_Recognition_UsePlayer = true;
    settings.PlgOpt_Recognition_UseWeb = true;
}

void BM_DetectionTickLive(benchmark::State &state)
{
    TSettings settings{QString()};
    enableEverything(settings);
    platform::TProcessInfo processes;
    platform::X11Windows windows;
    TLivePlayerSystem system(processes, windows);
    TPlayerDetection detection(settings, system);
    for (auto _ : state)
        benchmark::DoNotOptimize(detection.DetectMedia());
}
BENCHMARK(BM_DetectionTickLive)->Unit(benchmark::kMicrosecond);

void BM_DetectionTickListed(benchmark::State &state)
{
    TSettings settings{QString()};
    enableEverything(settings);
    TListedPlayerSystem system;
    for (quint32 pid = 1; pid <= quint32(state.range(0)); ++pid) {
        system.processes.append({pid, QStringLiteral("proc%1").arg(pid), {}});
        system.windows.append({pid, pid, QStringLiteral("class%1").arg(pid), QStringLiteral("Window %1").arg(pid)});
    }
    // Only the last row finds something.
    system.processes.append({9999, QStringLiteral("mpv"), QStringLiteral("/v/[Group] Title - 05 [720p].mkv")});
    system.processes.append({9998, QStringLiteral("firefox"), {}});
    system.windows.append(
        {9998, 9998, QStringLiteral("firefox"), QStringLiteral("Crunchyroll - Title 05 \u2014 Mozilla Firefox")});
    TPlayerDetection detection(settings, system);
    for (auto _ : state)
        benchmark::DoNotOptimize(detection.DetectMedia());
}
BENCHMARK(BM_DetectionTickListed)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace
