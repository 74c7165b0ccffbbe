// ParseMediaName over 10,000 varied release names and web titles, and over
// 64 KB names of the shapes that made the removals slow.
#include "media/NameParser.h"

#include <QStringList>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

// Cycles 10 shapes and 8 titles until there are 10,000 names. For i = 0 this gives "[SubGroup]
// Hoshi no Kaze - 01 [720p].mkv", and for i = 10 it gives "[SubGroup] Sora Monogatari - 11
// [720p].mkv". The episode is i % 120 + 1, zero-padded to two digits. In "%2 - %1.avi" the first
// arg() still fills %1, because QString::arg replaces the lowest-numbered marker first.
QStringList names()
{
    const QStringList titles = {
        QStringLiteral("Hoshi no Kaze"),     QStringLiteral("Sora Monogatari"),   QStringLiteral("Kaze no Uta!"),
        QStringLiteral("Title 2nd Season"),  QStringLiteral("Mahou Shoujo Sora"), QStringLiteral("Dev1l Hunter"),
        QStringLiteral("Gin no Tsubasa S2"), QStringLiteral("Yoru no Mori 2011"),
    };
    const QStringList shapes = {
        QStringLiteral("[SubGroup] %1 - %2 [720p].mkv"),
        QStringLiteral("[Grp]_%1_%2_(1280x720_Blu-Ray_FLAC)_[ABCD1234].mkv"),
        QStringLiteral("%1 Ep %2 (BD 1080p).mp4"),
        QStringLiteral("[Grp] %1 - %2v2 [ABCDEF01].mkv"),
        QStringLiteral("%2 - %1.avi"),
        QStringLiteral("%1_Episode_%2_ [xvid].avi"),
        QStringLiteral("%1.%2.[1080p].x264.mkv"),
        QStringLiteral("%1 [%2 of 24].avi"),
        QStringLiteral("[Raws] %1 Movie [%2].mkv"),
        QStringLiteral("%1 (Grp] - %2.mkv"),
    };
    QStringList out;
    out.reserve(10000);
    for (int i = 0; out.size() < 10000; ++i)
        out << shapes.at(i % shapes.size())
                   .arg(titles.at((i / shapes.size()) % titles.size()))
                   .arg(i % 120 + 1, 2, 10, QChar(u'0'));
    return out;
}

void BM_ParseMediaName(benchmark::State &state)
{
    const QStringList list = names();
    // Default options, built once outside the timed loop.
    const NameParserOptions opt;
    for (auto _ : state)
        for (const QString &n : list)
            benchmark::DoNotOptimize(ParseMediaName(n, opt));
    // Counts 10,000 names per iteration.
    state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_ParseMediaName)->Unit(benchmark::kMillisecond);

// 64 KB of nested noise words and of bracket groups: refused at once.
void BM_ParseLongName(benchmark::State &state)
{
    // half is 32,768 characters. Argument 0 gives 32,768 'v' then 32,768 '1', 65,536 in all.
    // Argument 1 gives "[a]" repeated 10,922 times (32,766 characters) and then 32,768 closing
    // brackets.
    const qsizetype half = 32 * 1024;
    const QString name = state.range(0) == 0 ? QString(half, u'v') + QString(half, u'1')
                                             : QStringLiteral("[a]").repeated(half / 3) + QString(half, u']');
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseMediaName(name));
    // Characters times two bytes per QChar, so argument 0 counts 131,072 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * name.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_ParseLongName)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The longest name taken, full of nested noise: one pass over it.
void BM_ParseLongestName(benchmark::State &state)
{
    // Each half takes about half of kMaxMediaNameLength: 6-character pieces times length / 12, and
    // 4-character pieces times length / 8. Integer division rounds both down, so the name never
    // exceeds the limit.
    const QString name = QStringLiteral("vvvver").repeated(kMaxMediaNameLength / 12)
        + QStringLiteral("1111").repeated(kMaxMediaNameLength / 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseMediaName(name));
}
BENCHMARK(BM_ParseLongestName)->Unit(benchmark::kMicrosecond);

} // namespace
