// The manga panels over the manga list plugin: the list downloaded from the
// local list service shown per status; chapter edits reaching the service
// as one PATCH each through the update engine; filters and sorting.
#include "core/Events.h"
#include "core/Settings.h"
#include "gui/panels/MangaPanels.h"
#include "gui/shell/MainWindow.h"
#include "lists/PlgMangaList.h"
#include "support/EventWait.h"
#include "support/LocalServiceFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"
#include "updates/ListsServiceHost.h"
#include "updates/PlgMALUpdates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// The manga panels in a main window, with the manga list plugin.
struct MangaPanelRig {
    // Declared first so it is destroyed last: members go in reverse order, and the settings file
    // and the plugin's files live in this directory.
    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    TPluginEngine engine;
    std::unique_ptr<TMalMain> window;
    std::unique_ptr<TMangaPanels> panels;
    // Null until a fixture sets it; the plugin factory reads it when the plugin is loaded, not
    // when the rig is built, so it only has to be set before LoadPlugin.
    TMALApi *api = nullptr;
    // Declared last, so it would be destroyed before the panels that hold a pointer to it; the
    // destructor resets the panels early to keep that order safe.
    ScriptedDialogs shell;

    MangaPanelRig()
    {
        // A QApplication must exist before any widget, including the main window below, is
        // created.
        ensureWidgetApp();
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        window = std::make_unique<TMalMain>();
        window->resize(1000, 600);
        TMangaPanelsHost host;
        host.shell = &shell;
        // The panels keep references to the engine, the settings and the window, so these members
        // must outlive them; the host, with the shell pointer, is moved in.
        panels = std::make_unique<TMangaPanels>(engine, *settings, *window, std::move(host));
        panels->attach();
        // The factory runs only on LoadPlugin, so tests choose when the plugin exists; until then
        // list() has nothing to return.
        engine.setFactory(PlugMangaList,
                          [this] { return std::make_unique<TPlgMangaList>(engine, *settings, api, dir.path()); });
    }
    // Unloads the plugin while the panels are still attached, so they see it go, then destroys the
    // panels before the shell they point to.
    ~MangaPanelRig()
    {
        engine.UnloadPlugin(PlugMangaList);
        panels.reset();
    }
    TPlgMangaList *list() const { return engine.pluginAs<TPlgMangaList>(PlugMangaList); }
    // Looks up a widget by object name under the panels' root; findChild gives null when no widget
    // has that name or type.
    template <class T> T *child(const QString &name) const { return panels->root()->findChild<T *>(name); }
    int rowOf(int id) const { return panels->model()->rowOfId(id); }
    // Reads the display text of column c for every row, in the model's current order, so sorting
    // and filtering can be checked as one list.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < panels->model()->rowCount(); ++r)
            out << panels->model()->index(r, c).data().toString();
        return out;
    }
};

// Builds a list entry whose listed and real counts match (chapters as given, 2 volumes), so none
// of its counts is unknown; read counts keep TManga's defaults.
std::unique_ptr<TManga> makeManga(int id, const QString &title, int status, int score, int type, int publishing,
                                  int chapters = 10)
{
    auto m = std::make_unique<TManga>();
    m->manga_mangadb_id = id;
    m->manga_title = title;
    m->my_status = status;
    m->my_score = score;
    m->manga_series_type = type;
    m->manga_publishing_status = publishing;
    m->manga_chapters = chapters;
    m->manga_volumes = 2;
    m->data_RealChaps = chapters;
    m->data_RealVols = 2;
    return m;
}

class MangaPanels : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureWidgetApp(); }
};

} // namespace

TEST_F(MangaPanels, FiltersSortingAndCounters)
{
    MangaPanelRig rig;
    // Loaded first: rig.list() has no plugin to return before this.
    rig.engine.LoadPlugin(PlugMangaList);
    TPlgMangaList *l = rig.list();
    ASSERT_TRUE(rig.panels->active());
    // The entries go straight into the plugin's list; the panels only pick them up when the
    // MangaListParsed event below reaches them.
    l->CurrentMangas.push_back(makeManga(1, u"beta"_qs, 1, 9, 1, 21));
    l->CurrentMangas.push_back(makeManga(2, u"Alpha"_qs, 1, 10, 5, 22));
    l->CurrentMangas.push_back(makeManga(3, u"gamma"_qs, 1, 0, 2, 23));
    l->CurrentMangas.push_back(makeManga(4, u"Delta"_qs, 2, 7, 1, 21));
    rig.engine.SendEvent(ev::MangaListParsed, 1, 0, 0, {}, {}, {}, "test");
    TMangaPanels &p = *rig.panels;
    // Only the three status-1 entries are shown on the open page; Delta, with status 2, only
    // raises the Completed counter.
    EXPECT_EQ(p.model()->rowCount(), 3);
    EXPECT_EQ(p.tabs()->tabText(0), u"Current [3]"_qs);
    EXPECT_EQ(p.tabs()->tabText(2), u"Plan To Read [0]"_qs);
    EXPECT_EQ(p.tabs()->tabText(3), u"Completed [1]"_qs);
    // Unknown series dates: no season.
    EXPECT_EQ(rig.column(TMangaListModel::ColSeason), (QStringList{u"No Data"_qs, u"No Data"_qs, u"No Data"_qs}));

    // Scores as numbers, highest first, none blank as for anime; names ignoring case.
    p.listView()->horizontalHeader()->sectionClicked(TMangaListModel::ColScore);
    // After the sort, 10 and 9 come first, and gamma's score of 0 shows as an empty cell at the
    // end.
    EXPECT_EQ(rig.column(TMangaListModel::ColScore), (QStringList{u"10"_qs, u"9"_qs, QString()}));
    p.listView()->horizontalHeader()->sectionClicked(TMangaListModel::ColName);
    EXPECT_EQ(rig.column(TMangaListModel::ColName), (QStringList{u"Alpha"_qs, u"beta"_qs, u"gamma"_qs}));
    // The type column follows the rows as the name sort left them, so each type name belongs to
    // the row beside it.
    EXPECT_EQ(rig.column(TMangaListModel::ColType), (QStringList{u"Manhwa"_qs, u"Manga"_qs, u"Novel"_qs}));

    // Each filter by itself, then back.
    const struct {
        const char *box;
        QStringList shown;
    } cases[] = {
        {"MFiltersFinished", {u"Alpha"_qs, u"gamma"_qs}},    {"MFiltersPublishing", {u"beta"_qs, u"gamma"_qs}},
        {"MFiltersNotPublished", {u"Alpha"_qs, u"beta"_qs}}, {"MFiltersTypeManhwa", {u"beta"_qs, u"gamma"_qs}},
        {"MFiltersTypeNovel", {u"Alpha"_qs, u"beta"_qs}},
    };
    // Every box is checked again before the next case, so each case starts from all three rows, as
    // the row count check confirms.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        auto *box = rig.child<QCheckBox>(QString::fromLatin1(c.box));
        ASSERT_NE(box, nullptr);
        box->setChecked(false);
        EXPECT_EQ(rig.column(TMangaListModel::ColName), c.shown);
        box->setChecked(true);
        EXPECT_EQ(p.model()->rowCount(), 3);
    }
    // This box narrows when checked: only gamma, the one row with score 0, stays.
    rig.child<QCheckBox>(u"MFiltersNotScored"_qs)->setChecked(true);
    EXPECT_EQ(rig.column(TMangaListModel::ColName), QStringList{u"gamma"_qs});
    rig.child<QCheckBox>(u"MFiltersNotScored"_qs)->setChecked(false);
    // The text "ALP" still finds "Alpha", so the match ignores case.
    rig.child<QLineEdit>(u"MFiltersIncludeText"_qs)->setText(u"ALP"_qs);
    EXPECT_EQ(rig.column(TMangaListModel::ColName), QStringList{u"Alpha"_qs});
    rig.child<QLineEdit>(u"MFiltersIncludeText"_qs)->clear();
    // The dates count only when "Dates" is checked: unknown dates fail it.
    rig.child<QCheckBox>(u"MFiltersDates"_qs)->setChecked(true);
    EXPECT_EQ(p.model()->rowCount(), 0);
    rig.child<QCheckBox>(u"MFiltersDates"_qs)->setChecked(false);
    EXPECT_EQ(p.model()->rowCount(), 3);

    // A row shows its manga in the detail panel; the folder button says
    // when the folder is missing.
    p.listView()->selectRow(0);
    EXPECT_EQ(p.detailId(), 2);
    // The chapter field shows 0 because makeManga leaves the read count at its default.
    EXPECT_EQ(rig.child<QLineEdit>(u"MPanelEp"_qs)->text(), u"0"_qs);
    // The score box's index matches Alpha's score of 10 here.
    EXPECT_EQ(rig.child<QComboBox>(u"MPanelScore"_qs)->currentIndex(), 10);
    // Selecting a row also stores its id in the settings as the last one viewed.
    EXPECT_EQ(rig.settings->PlgOpt_MangaList_LastViewed, 2);

    // The plugin switched off: nothing is drawn from it any more.
    rig.engine.UnloadPlugin(PlugMangaList);
    EXPECT_EQ(p.model()->rowCount(), 0);
    p.RenderMangaPanels("test");
    EXPECT_EQ(p.model()->rowCount(), 0);
    EXPECT_FALSE(p.detailPanel()->isEnabled());
}

// Against the local list service, with the update engine.
class MangaPanelEdits : public LocalServiceTest {
protected:
    static void SetUpTestSuite() { ensureWidgetApp(); }

    // The order matters: the service must run and tokens must be granted before the list plugin
    // downloads, and api must be set on the rig before LoadPlugin runs its factory.
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        // Without the local service there is nothing to test, so the rest of the setup is skipped.
        if (HasFatalFailure())
            return;
        grantTokens();
        rig = std::make_unique<MangaPanelRig>();
        rig->api = api.get();
        TSettings &s = *rig->settings;
        // Both update options are set before the update plugin is loaded; the completion test
        // expects status and volumes in the last PATCH.
        s.PlgOpt_MALUpdates_SetComplete = true;
        s.PlgOpt_MALUpdates_SetWatching = true;
        servicesHost = std::make_unique<TListsServiceHost>(rig->engine);
        TPluginEngine *engine = &rig->engine;
        // Looks up a manga for the service host through FillMangaItem on the engine and api, at
        // call time.
        servicesHost->fillManga = [this, engine](int id, TManga &m) { return FillMangaItem(*engine, *api, id, m); };
        // The api keeps a raw pointer to the host; servicesHost is declared before rig, so it
        // outlives the rig and its plugins.
        api->Host = servicesHost.get();
        rig->engine.setFactory(PlugMALUpdates, [this, engine] {
            auto p = std::make_unique<TPlgMALUpdates>(*engine, *rig->settings, rig->dir.path());
            // The update plugin asks for the api through this lambda each time instead of holding
            // the pointer.
            p->host.api = [this] { return api.get(); };
            p->host.fillManga = [this, engine](int id, TManga &m) { return FillMangaItem(*engine, *api, id, m); };
            return p;
        });
        rig->engine.LoadPlugin(PlugMangaList);
        rig->list()->RetrieveMangaList2();
        // Waits for the download to end, so the panels have rows for pickReading to scan.
        rig->list()->WaitForRefresh();
        ASSERT_GT(rig->panels->model()->rowCount(), 0);
        // Loaded after the list is filled, and the request log is cleared afterwards, so
        // mangaPatches only counts the test's own edits.
        rig->engine.LoadPlugin(PlugMALUpdates);
        svc.clearRequests();
    }
    void TearDown() override
    {
        // Unloads the update plugin while the rig and its engine still exist.
        if (rig)
            rig->engine.UnloadPlugin(PlugMALUpdates);
        rig.reset();
    }
    // Keeps only the logged PATCH requests whose path starts with the manga prefix.
    QList<QJsonObject> mangaPatches() const { return patches(QStringLiteral("/v2/manga/")); }
    // A reading manga with known counts and chapters left; selected.
    int pickReading(TManga &m)
    {
        TMangaPanels &p = *rig->panels;
        for (int r = 0; r < p.model()->rowCount(); ++r) {
            const int id = p.model()->row(r)->id;
            if (rig->list()->FillTManga(m, id) && !m.data_UnknownChaps && !m.data_UnknownVols
                && m.my_read_chapters + 2 < m.manga_chapters && m.my_read_volumes < m.manga_volumes) {
                p.listView()->selectRow(r);
                return id;
            }
        }
        // 0 means no row qualified; callers assert a positive id.
        return 0;
    }
    // Selecting all first makes the typed digits replace the old count; Return commits the edit.
    void typeChapter(int n)
    {
        auto *ep = rig->child<QLineEdit>(u"MPanelEp"_qs);
        ep->selectAll();
        QTest::keyClicks(ep, QString::number(n));
        QTest::keyClick(ep, Qt::Key_Return);
    }

    std::unique_ptr<TListsServiceHost> servicesHost;
    std::unique_ptr<MangaPanelRig> rig;
};

TEST_F(MangaPanelEdits, ChapterEditIsOnePatchAndTheLastChapterCompletesWithVolumes)
{
    TMangaPanels &p = *rig->panels;
    TManga m;
    const int id = pickReading(m);
    ASSERT_GT(id, 0);
    ASSERT_EQ(p.detailId(), id);
    const QString path = QStringLiteral("/v2/manga/%1/my_list_status").arg(id);

    typeChapter(m.my_read_chapters + 1);
    auto *ep = rig->child<QLineEdit>(u"MPanelEp"_qs);
    // Waits until the chapter field is enabled again before counting requests.
    ASSERT_TRUE(waitUntil([&] { return ep->isEnabled(); }));
    ASSERT_EQ(mangaPatches().size(), 1);
    EXPECT_EQ(mangaPatches()[0].value(QLatin1String("path")).toString(), path);
    // Only the chapter: the service keeps the rest as it is there.
    EXPECT_EQ(mangaPatches()[0].value(QLatin1String("form")).toObject(),
              (QJsonObject{{"num_chapters_read", QString::number(m.my_read_chapters + 1)}}));
    EXPECT_EQ(ep->text(), QString::number(m.my_read_chapters + 1));
    // The row's chapter column shows read/total, for example 8/10.
    EXPECT_EQ(p.model()->row(rig->rowOf(id))->chRead,
              QStringLiteral("%1/%2").arg(m.my_read_chapters + 1).arg(m.manga_chapters));

    // The last chapter completes it, with all its volumes; the panel follows
    // it to the Completed page.
    typeChapter(m.manga_chapters);
    // Waits for both the second PATCH and the field to be enabled, so the list and the panels have
    // taken the completion.
    ASSERT_TRUE(waitUntil([&] { return mangaPatches().size() == 2 && ep->isEnabled(); }));
    const QJsonObject last = mangaPatches()[1];
    EXPECT_EQ(form(last, "num_chapters_read"), QString::number(m.manga_chapters));
    EXPECT_EQ(form(last, "status"), QStringLiteral("completed"));
    EXPECT_EQ(form(last, "num_volumes_read"), QString::number(m.manga_volumes));
    TManga after;
    ASSERT_TRUE(rig->list()->FillTManga(after, id));
    EXPECT_EQ(after.my_status, 2);
    EXPECT_EQ(after.my_read_volumes, m.manga_volumes);
    // Page 3 is the Completed page, whose counter the first test checked; the selection followed
    // the entry there.
    EXPECT_EQ(p.tabs()->currentIndex(), 3);
    EXPECT_EQ(p.detailId(), id);
    EXPECT_EQ(rig->child<QLineEdit>(u"MPanelVol"_qs)->text(), QString::number(m.manga_volumes));
    // Moving to the Completed page and filling in the volumes send no further request.
    EXPECT_EQ(mangaPatches().size(), 2);
}

TEST_F(MangaPanelEdits, ARefusedChapterWaitsInTheQueue)
{
    TManga m;
    const int id = pickReading(m);
    ASSERT_GT(id, 0);
    auto *updates = rig->engine.pluginAs<TPlgMALUpdates>(PlugMALUpdates);
    ASSERT_NE(updates, nullptr);
    // Automatic retries are pushed a minute out, so the failed update stays in the queue for the
    // checks below.
    updates->retryBaseMs = updates->retryMaxMs = 60000; // only the test retries
    // Makes the next manga request answer 500, so the chapter edit is refused.
    svc.faults().failNext(1, 500, QStringLiteral("/v2/manga/"));
    typeChapter(m.my_read_chapters + 1);
    ASSERT_TRUE(waitUntil([&] { return !updates->QueuedUpdates().isEmpty(); }));
    const TQueuedUpdate &q = updates->QueuedUpdates().first();
    EXPECT_EQ(q.kind, ListKind::Manga);
    EXPECT_EQ(q.id, id);
    // The queued update keeps the typed chapter as text.
    EXPECT_EQ(q.manga.Chapter, QString::number(m.my_read_chapters + 1));
    // The list keeps the old count until the service takes it.
    TManga now;
    ASSERT_TRUE(rig->list()->FillTManga(now, id));
    // The list still holds the old count while the update waits in the queue.
    EXPECT_EQ(now.my_read_chapters, m.my_read_chapters);
}
