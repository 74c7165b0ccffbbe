// A 5,000-entry manga list: downloaded from the local list service, merged
// into the list, and shown in the manga panels (offscreen platform).
#include "LocalListService.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "gui/panels/MangaPanels.h"
#include "gui/shell/MainWindow.h"
#include "lists/PlgMangaList.h"
#include "service/MalApi.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kestrel;
using kestrel::localservice::Kind;

namespace {

// Both the size of the generated list and the least number of entries an iteration must end with.
constexpr int kEntries = 5000;

// Never destroyed: a static application would outlive the platform at exit.
void app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    // Set before the application is built, because the platform plugin is chosen when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

// Members are built in declaration order: dir before settings, which takes its path, and engine,
// settings and window before panels, which takes all three. They are destroyed in reverse order.
struct Rig {
    localservice::LocalListService svc;
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    IEngineHost host;
    std::unique_ptr<TMALApi> api;
    TMalMain window;
    TMangaPanels panels{engine, settings, window, TMangaPanelsHost{}};
    bool ok = false;

    // If the service cannot start, the constructor returns early and ok stays false, which the
    // benchmark turns into a skip.
    Rig()
    {
        svc.loadSample();
        svc.fillList(Kind::Manga, kEntries);
        if (!svc.start())
            return;
        TEndpoints endpoints;
        // The service, API and maker endpoints all point at the one local service.
        endpoints.serviceUrl = endpoints.apiUrl = endpoints.makerUrl = svc.baseUrl().toString();
        api = std::make_unique<TMALApi>(endpoints);
        // The service's tokens are written straight into the API's auth state, with the refresh
        // time 3000 seconds after now, and AuthReady is set.
        const auto t = svc.grantTokens();
        api->mAuth.Tokens.access_token = t.access;
        api->mAuth.Tokens.refresh_token = t.refresh;
        api->mAuth.Tokens.TokenRefreshTime = QDateTime::currentSecsSinceEpoch() + 3000;
        api->mAuth.Tokens.LastTokenRefresh = QDateTime::currentSecsSinceEpoch();
        api->AuthReady = true;
        engine.setHost(&host);
        panels.attach();
        // The factory runs on every LoadPlugin, handing the plugin the Rig's api pointer. api
        // therefore has to outlive every plugin it creates.
        engine.setFactory(PlugMangaList,
                          [this] { return std::make_unique<TPlgMangaList>(engine, settings, api.get(), dir.path()); });
        window.resize(1000, 700);
        window.show();
        // The manga tab is made current, so its panels are the ones on screen.
        window.mainTabs()->setCurrentWidget(window.mangaTab());
        ok = true;
    }
};

// Each iteration: a fresh plugin downloads the list (the first parse), then
// downloads it again (the merge), and the panels render both.
void BM_DownloadMergeShow5000(benchmark::State &state)
{
    app();
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("the local list service did not start");
        return;
    }
    for (auto _ : state) {
        rig.engine.LoadPlugin(PlugMangaList);
        auto *list = rig.engine.pluginAs<TPlgMangaList>(PlugMangaList);
        list->RetrieveMangaList2();
        list->WaitForRefresh();
        // The second download reaches a list that is already filled, so this pass is the merge.
        list->RetrieveMangaList2();
        list->WaitForRefresh();
        QApplication::processEvents();
        // Hidden and current entries together; fewer than 5,000 marks the run as failed.
        const size_t n = list->CurrentMangas.size() + list->HiddenMangas.size();
        if (n < size_t(kEntries))
            state.SkipWithError("the list is short");
        benchmark::DoNotOptimize(rig.panels.model()->rowCount());
        // Unloading is left out of the timing.
        state.PauseTiming();
        rig.engine.UnloadPlugin(PlugMangaList);
        state.ResumeTiming();
    }
    // Each iteration counts as 5,000 items, even though it downloads the list twice.
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_DownloadMergeShow5000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
