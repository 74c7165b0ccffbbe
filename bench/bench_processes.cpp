// A process snapshot, and the open files of the player processes in it: the
// work of one detection tick.
#include "platform/Processes.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kestrel::platform;

namespace {

const QStringList kPlayers{QStringLiteral("mpv.exe"), QStringLiteral("vlc.exe"), QStringLiteral("Kodi.exe"),
                           QStringLiteral("kbplayer.exe")};

// A stand-in player: sleep under the name "kbplayer" holding 40 files open.
struct FakePlayer {
    FakePlayer()
    {
        // A link to sleep named kbplayer, so the running process carries that name.
        QFile::link(QStandardPaths::findExecutable(QStringLiteral("sleep")), dir.filePath(QStringLiteral("kbplayer")));
        QString script;
        // For bash -c, "bash" becomes $0, the link becomes $1, and the 40 file names appended
        // below become $2 and onwards.
        QStringList args{QStringLiteral("-c"), QString(), QStringLiteral("bash"),
                         dir.filePath(QStringLiteral("kbplayer"))};
        // Thirty-nine .ass files and one .mkv as the fortieth.
        for (int i = 0; i < 40; ++i) {
            const QString name =
                dir.filePath(QStringLiteral("file%1.%2").arg(i).arg(QLatin1String(i == 39 ? "mkv" : "ass")));
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            // For i = 0 this gives exec 3<"${2}", opening file0 on descriptor 3; for i = 39 it
            // opens the .mkv from ${41} on descriptor 42. The braces are needed for positional
            // parameters above 9.
            script += QStringLiteral("exec %1<\"${%2}\"; ").arg(i + 3).arg(i + 2);
            args << name;
        }
        // The script ends by replacing the shell with the link, run as sleep 600, which keeps the
        // 40 open descriptors.
        args[1] = script + QStringLiteral("exec \"$1\" 600");
        process.start(QStringLiteral("bash"), args); // sh takes single-digit descriptors only
        process.waitForStarted();
        // Polls every 10 ms, for at most 500 tries (about 5 s), until 40 files show; any other
        // count stops the program.
        for (int i = 0; i < 500 && ListOpenFiles(quint32(process.processId())).size() < 40; ++i)
            QThread::msleep(10);
        if (ListOpenFiles(quint32(process.processId())).size() != 40)
            qFatal("the stand-in player did not open its files");
    }
    ~FakePlayer()
    {
        process.kill();
        process.waitForFinished();
    }
    QTemporaryDir dir;
    QProcess process;
};

void BM_Snapshot(benchmark::State &state)
{
    for (auto _ : state) {
        TProcessCollection c;
        c.UpdateProcesses();
        benchmark::DoNotOptimize(c.Count());
    }
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

void BM_SnapshotAndPlayerFiles(benchmark::State &state)
{
    FakePlayer player;
    for (auto _ : state) {
        TProcessInfo info;
        // One snapshot per iteration, then a lookup for each of the four player names against it.
        info.UpdateList();
        for (const QString &exe : kPlayers)
            benchmark::DoNotOptimize(FindPlayingFile(exe, &info));
    }
}
BENCHMARK(BM_SnapshotAndPlayerFiles)->Unit(benchmark::kMicrosecond);

void BM_ListOpenFiles(benchmark::State &state)
{
    FakePlayer player;
    // The process id is read once; only the listing is timed.
    const quint32 pid = quint32(player.process.processId());
    for (auto _ : state)
        benchmark::DoNotOptimize(ListOpenFiles(pid));
}
BENCHMARK(BM_ListOpenFiles)->Unit(benchmark::kMicrosecond);

} // namespace
