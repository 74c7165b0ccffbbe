// LoadSettings and SaveSettings of a full settings folder.
#include "core/Settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using kestrel::TSettings;

namespace {

// Every key set, every list file holding 200 entries.
void fill(TSettings &s)
{
    s.PasswordBox_Text = QStringLiteral("secret");
    s.Opt_System_UserBox = QStringLiteral("user <name>");
    // Each list file's pointer-to-member selects the QStringList of TSettings that backs it, so
    // the loop fills every list without naming them. Each list gets 200 lines numbered 0 to 199.
    for (const auto &l : TSettings::listFiles()) {
        QStringList &list = s.*l.member;
        for (int i = 0; i < 200; ++i)
            list << QStringLiteral("[|%1|][|/media/Anime/Series %1|]").arg(i);
    }
}

void BM_SaveSettings(benchmark::State &state)
{
    QTemporaryDir dir;
    TSettings s(dir.filePath(QStringLiteral("Settings")));
    fill(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.SaveSettings(false, 0, true));
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond);

void BM_LoadSettings(benchmark::State &state)
{
    QTemporaryDir dir;
    TSettings s(dir.filePath(QStringLiteral("Settings")));
    fill(s);
    // One save before the loop puts the files on disk, so each LoadSettings reads back what fill
    // wrote rather than an empty folder.
    s.SaveSettings(false, 0, true);
    for (auto _ : state) {
        s.LoadSettings();
        benchmark::DoNotOptimize(s.PlugPanelAnimeList);
    }
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

} // namespace
