// Both readings of media names over 10,000 real release names (the
// yardstick table, repeated): time per name.
#include "media/NameParser.h"
#include "media/ReleaseName.h"

#include <QFile>
#include <QStringList>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

constexpr int kNames = 10000;

const QStringList &names()
{
    // Read once and shared by both benchmarks through the static.
    static const QStringList all = [] {
        QStringList table;
        QFile f(QStringLiteral(KESTREL_SOURCE_DIR "/tests/media/fixtures/release-names.tsv"));
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = f.readAll().split('\n');
            // Starts at 1 to skip the header row, and keeps only the text before the first tab on
            // each line.
            for (qsizetype i = 1; i < lines.size(); ++i)
                if (!lines[i].isEmpty())
                    table << QString::fromUtf8(lines[i].left(lines[i].indexOf('\t')));
        }
        QStringList out;
        // Repeats the table cyclically to exactly 10,000 names. A missing or empty file leaves the
        // list empty, and run reports that as an error.
        for (int i = 0; !table.isEmpty() && i < kNames; ++i)
            out << table[i % table.size()];
        return out;
    }();
    return all;
}

template <typename Parse> void run(benchmark::State &state, Parse parse)
{
    const QStringList &list = names();
    if (list.isEmpty()) {
        state.SkipWithError("the release-name table was not found");
        return;
    }
    for (auto _ : state)
        for (const QString &name : list)
            benchmark::DoNotOptimize(parse(name));
    state.SetItemsProcessed(state.iterations() * list.size());
    // Seconds per name.
    state.counters["per_name"] = benchmark::Counter(double(list.size()) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FirstReading10000Names(benchmark::State &state)
{
    // Both readings go through the same template, so they get identical inputs and counters.
    run(state, [](const QString &n) { return ParseMediaName(n); });
}
BENCHMARK(BM_FirstReading10000Names)->Unit(benchmark::kMillisecond);

void BM_ReleaseReading10000Names(benchmark::State &state)
{
    run(state, [](const QString &n) { return ParseReleaseName(n); });
}
BENCHMARK(BM_ReleaseReading10000Names)->Unit(benchmark::kMillisecond);

} // namespace
