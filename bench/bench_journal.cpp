// The journal of 100,000 entries: reading the file, writing it, and opening
// the log window over it (offscreen).
#include "BenchSupport.h"
#include "core/PluginEngine.h"
#include "gui/notify/AnimeLogs.h"
#include "notify/Journal.h"
#include "notify/PlgLogging.h"
#include "platform/FileUtil.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

constexpr int kEntries = 100000;

QByteArray journalBytes()
{
    static const QByteArray bytes = [] {
        TJournal logs;
        for (int i = 0; i < kEntries; ++i)
            logs.push_back({QString::number(i), QStringLiteral("Anime Played"),
                            QStringLiteral("Series number %1 | /home/user/Videos/Series %1 - 01.mkv").arg(i),
                            QString::number(i % 24), QStringLiteral("14/12/2026 01:28:18")});
        return JournalToBytes(logs);
    }();
    return bytes;
}

void BM_ReadJournal(benchmark::State &state)
{
    const QByteArray bytes = journalBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(JournalFromBytes(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadJournal)->Unit(benchmark::kMillisecond);

void BM_WriteJournal(benchmark::State &state)
{
    const TJournal logs = JournalFromBytes(journalBytes());
    QTemporaryDir dir;
    TJournalFile file(dir.filePath(QStringLiteral("AnimeLog2.log")));
    for (auto _ : state)
        file.save(logs);
}
BENCHMARK(BM_WriteJournal)->Unit(benchmark::kMillisecond);

// From the file on disk to the window showing its first rows.
void BM_OpenLogWindow(benchmark::State &state)
{
    bench::widgetApp();
    QTemporaryDir dir;
    const QString profile = dir.path() + QLatin1Char('/');
    platform::writeFileAtomic(profile + QStringLiteral("AnimeLog2.log"), journalBytes());
    TPluginEngine engine;
    for (auto _ : state) {
        std::unique_ptr<TAnimeLogs> window;
        TLoggingHost host;
        host.createWindow = [&](TPlgLogging &p) { window = std::make_unique<TAnimeLogs>(p, false); };
        host.showWindow = [&] { window->showWindow(); };
        host.destroyWindow = [&] { window.reset(); };
        TPlgLogging plugin(engine, profile, host);
        plugin.Create();
        plugin.ShowLogsWindow();
        QApplication::processEvents();
        if (window->table()->model()->rowCount() != kEntries)
            state.SkipWithError("the journal did not open whole");
        state.PauseTiming();
        plugin.Destroy();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLogWindow)->Unit(benchmark::kMillisecond);

} // namespace
