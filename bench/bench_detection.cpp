// One detection tick with every player row and the browser row enabled: on
// this machine's processes, on a made-up list of several hundred, and among
// about 2,000 processes beside the floor of any tick there: a bare walk over
// each process's open files (listing /proc/<pid>/fd, nothing more).
#include "core/Settings.h"
#include "media/PlayerDetection.h"
#include "platform/Processes.h"
#include "platform/X11Windows.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

using namespace kestrel;

namespace {

void enableEverything(TSettings &settings)
{
    settings.PlgRecognitionPlayers = AllPlayers();
    settings.PlgOpt_Recognition_UsePlayer = true;
    settings.PlgOpt_Recognition_UseWeb = true;
}

// Ticks on the machine's processes as they are.
void liveTicks(benchmark::State &state)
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

void BM_DetectionTickLive(benchmark::State &state)
{
    liveTicks(state);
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

// Sleeping processes until about count run on the machine.
class Crowd {
public:
    explicit Crowd(int count)
    {
        const int running = int(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}).size());
        char sleep[] = "sleep", time[] = "600";
        char *argv[] = {sleep, time, nullptr};
        for (int i = running; i < count; ++i) {
            pid_t pid = 0;
            if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~Crowd()
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

constexpr int kCrowd = 2000;

void BM_DetectionTickCrowd(benchmark::State &state)
{
    Crowd crowd(kCrowd);
    liveTicks(state);
}
BENCHMARK(BM_DetectionTickCrowd)->Unit(benchmark::kMicrosecond);

void BM_BareOpenFilesWalk(benchmark::State &state)
{
    Crowd crowd(kCrowd);
    for (auto _ : state) {
        size_t files = 0;
        DIR *proc = ::opendir("/proc");
        while (const dirent *p = ::readdir(proc)) {
            if (p->d_name[0] < '0' || p->d_name[0] > '9')
                continue;
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%s/fd", p->d_name);
            if (DIR *fd = ::opendir(path)) {
                while (::readdir(fd))
                    ++files;
                ::closedir(fd);
            }
        }
        ::closedir(proc);
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_BareOpenFilesWalk)->Unit(benchmark::kMicrosecond);

} // namespace
