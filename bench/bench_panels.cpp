// The anime list panels with 5,000 entries: building the rows and drawing
// the visible part of the view, and re-filtering on every keystroke of the
// text filter. Runs on Qt's offscreen platform.
#include "core/Events.h"
#include "gui/shell/MainWindow.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "gui/panels/AnimePanels.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kestrel;

namespace {

constexpr int kEntries = 5000;

// The platform variable is set before the static application is first built. Later calls return
// that same instance.
QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

// Members are built in declaration order: dir before settings, which uses its path, and engine,
// settings and window before panels, which takes them.
struct Rig {
    QTemporaryDir dir;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    IEngineHost host;
    TMalMain window;
    TAnimePanels panels{engine, settings, window, TAnimePanelsHost{}};

    Rig()
    {
        // The host is set and the panels are attached before the plugin is loaded through the
        // factory; the list gets no API pointer.
        engine.setHost(&host);
        panels.attach();
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, dir.path()); });
        engine.LoadPlugin(PlugAnimeList);
        auto *list = engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
        // Every item on the first page, so the view holds all 5,000 rows.
        for (int i = 1; i <= kEntries; ++i) {
            // Fields vary with small moduli, so the rows differ. For i = 42: type 1, airing status
            // 1, 15 episodes, 6 watched, score 9, not rewatching, year 2018, tag "tag42", title
            // "Title & Co 42 Season 0".
            auto a = std::make_unique<TAnime>();
            a->series_animedb_id = i;
            a->show_title = QStringLiteral("Title & Co %1 Season %2").arg(i).arg(i % 7);
            a->series_synonym = {QStringLiteral("Synonym %1").arg(i), QStringLiteral("別名 %1").arg(i)};
            a->series_genres = QStringLiteral("Action, Drama");
            a->series_type = 1 + i % 6;
            a->series_airingstatus = 1 + i % 3;
            a->series_episodes = 12 + i % 13;
            a->my_watched_episodes = i % 12;
            a->pd_DiskEpisodes = i % 14;
            a->my_score = i % 11;
            a->my_status = 1;
            a->my_rewatching = i % 17 == 0;
            a->apiSeason = QStringLiteral("spring");
            a->apiSeasonYear = 2000 + i % 24;
            a->my_tags = QStringLiteral("tag%1").arg(i % 50);
            list->CurrentAnimes.push_back(std::move(a));
        }
        window.resize(1000, 700);
        window.show();
        // Sent only after all 5,000 entries are in place and the window is shown.
        engine.SendEvent(ev::AnimeListParsed, 1, 0, 0, {}, {}, {}, "bench");
    }
};

void BM_RenderAndDraw5000(benchmark::State &state)
{
    app();
    Rig r;
    QTableView *view = r.panels.listView();
    for (auto _ : state) {
        r.panels.RenderAnimePanels("bench");
        // Grabbing the viewport paints the rows it shows into an image, which keeps the drawing
        // inside the timing.
        QImage shot = view->viewport()->grab().toImage();
        benchmark::DoNotOptimize(shot);
    }
    state.counters["rows"] = r.panels.model()->rowCount();
}
BENCHMARK(BM_RenderAndDraw5000)->Unit(benchmark::kMillisecond);

void BM_FilterKeystrokes5000(benchmark::State &state)
{
    app();
    Rig r;
    QLineEdit *text = r.window.findChild<QLineEdit *>(QStringLiteral("FiltersIncludeText"));
    const QString typed = QStringLiteral("title & co 42");
    // The typed text is 13 characters long, so each iteration makes 13 setText calls and one
    // clear, 14 changes in all. That is the typed.size() + 1 the keystroke counter uses.
    for (auto _ : state) {
        // Each keystroke re-filters and redraws the list.
        for (qsizetype n = 1; n <= typed.size(); ++n)
            text->setText(typed.left(n));
        text->clear();
    }
    state.counters["keystrokes"] =
        benchmark::Counter(double(typed.size() + 1) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilterKeystrokes5000)->Unit(benchmark::kMillisecond);

} // namespace
