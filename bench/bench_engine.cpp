// One event delivered to every receiver of the engine.
#include "core/Events.h"
#include "core/PluginEngine.h"

#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

class Counter : public TPlugin {
public:
    void PluginEvent(int ev, int v1, int, int, const QString &st1, const QString &, const QString &) override
    {
        sum += ev + v1 + st1.size();
    }
    long sum = 0;
};

class ViewCounter : public IViewReceiver {
public:
    void PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &) override { sum += ev; }
    long sum = 0;
};

void BM_SendEventToAllReceivers(benchmark::State &state)
{
    TPluginEngine engine;
    ViewCounter views[5];
    const Plugins viewIds[] = {PlugAnimePanels, PlugMangaPanels, NPlugTagsEditor, NPlugSeasonBrowser,
                               NPlugFileFolderTools};
    for (int i = 0; i < 5; ++i) {
        engine.setViewReceiver(viewIds[i], &views[i]);
        engine.SetViewState(viewIds[i], 1);
    }
    int receivers = 5;
    for (int id = 0; id < kPluginCount; ++id) {
        const auto pid = static_cast<Plugins>(id);
        engine.setFactory(pid, [] { return std::make_unique<Counter>(); });
        if (engine.LoadPlugin(pid))
            ++receivers;
    }
    const QString title = QStringLiteral("Some Series Title");
    for (auto _ : state)
        engine.SendEvent(ev::MatchFound, 5, 42, 0, title, QString(), QString(), "bench");
    state.counters["receivers"] = receivers;
}
BENCHMARK(BM_SendEventToAllReceivers);

} // namespace
