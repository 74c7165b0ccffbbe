// TLibXML2 on a list cache of 5,000 elements with 24 children each.
#include "core/LibraryXML2.h"

#include <benchmark/benchmark.h>

using kestrel::TLibXML2;

namespace {

constexpr int kElements = 5000;
constexpr int kChildren = 24;

const QStringList &childNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (int c = 0; c < kChildren; ++c)
            n << QStringLiteral("series_field_%1").arg(c);
        return n;
    }();
    return names;
}

void writeList(TLibXML2 &x)
{
    const QStringList &names = childNames();
    x.WNew();
    x.WOpenNode(QStringLiteral("myanimelist"));
    for (int i = 0; i < kElements; ++i) {
        x.WOpenSubNode(QStringLiteral("anime"));
        for (int c = 0; c < kChildren; ++c) {
            if (c % 3 == 0)
                x.WAddChildInt(names[c], i * kChildren + c);
            else if (c % 3 == 1)
                x.WAddChild(names[c], QStringLiteral("Title & Co <%1>").arg(i), true, true);
            else
                x.WAddChildInt64(names[c], qint64(i) * 1000000007LL);
        }
        x.WCloseSubNode(QStringLiteral("anime"));
    }
    x.WCloseNode(QStringLiteral("myanimelist"));
}

void BM_Write(benchmark::State &state)
{
    for (auto _ : state) {
        TLibXML2 x;
        writeList(x);
        benchmark::DoNotOptimize(x.Data.size());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_SetMainNode(benchmark::State &state)
{
    TLibXML2 x;
    writeList(x);
    for (auto _ : state) {
        x.SetMainNode(QStringLiteral("anime"));
        benchmark::DoNotOptimize(x.Nodes);
    }
    state.SetBytesProcessed(state.iterations() * x.Data.size() * 2);
}
BENCHMARK(BM_SetMainNode)->Unit(benchmark::kMillisecond);

void BM_ReadAll(benchmark::State &state)
{
    TLibXML2 x;
    writeList(x);
    const QStringList &names = childNames();
    for (auto _ : state) {
        x.SetMainNode(QStringLiteral("anime"));
        qint64 sum = 0;
        for (quint32 i = 1; x.LoadNode(i); ++i) {
            for (const QString &name : names)
                sum += x.GetItemCase(name).size();
            x.CloseNode();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond);

} // namespace
