// Edits made in the detail panel reach the local list service through the
// update engine, one PATCH each, and the panel then shows what the service
// confirmed.
#include "support/gui/WidgetApp.h"
#include "support/gui/PanelRig.h"
#include "support/LocalServiceFixture.h"
#include "updates/ListsServiceHost.h"
#include "updates/PlgMALUpdates.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

class PanelEdits : public LocalServiceTest {
protected:
    static void SetUpTestSuite() { ensureWidgetApp(); }

    void SetUp() override
    {
        LocalServiceTest::SetUp();
        // If the base setup stopped on a fatal failure, the rest would run against an unready
        // service and API, so it returns before building the rig.
        if (HasFatalFailure())
            return;
        grantTokens();
        rig = std::make_unique<PanelRig>();
        rig->api = api.get();
        TSettings &s = *rig->settings;
        // This leaves direct update as the only one of the four update modes switched on. The test
        // expects exactly one PATCH per edit under that mode.
        s.PlgOpt_MALUpdates_NeverUpdate = s.PlgOpt_MALUpdates_ScheduledUpdate = s.PlgOpt_MALUpdates_SmartUpdate = false;
        s.PlgOpt_MALUpdates_DirectUpdate = true;
        servicesHost = std::make_unique<TListsServiceHost>(rig->engine);
        // The API reaches the list services through this host, which is built on the rig's engine.
        api->Host = servicesHost.get();
        // The plugin's API getter reads the fixture's api each time it is called, rather than
        // holding the pointer as it was when the factory ran.
        rig->engine.setFactory(PlugMALUpdates, [this] {
            auto p = std::make_unique<TPlgMALUpdates>(rig->engine, *rig->settings, rig->dir.path());
            p->host.api = [this] { return api.get(); };
            return p;
        });
        // The list plugin is loaded and its list fully refreshed before the updates plugin, so the
        // panel already has rows. The assert below stops the test if none came back.
        rig->engine.LoadPlugin(PlugAnimeList);
        rig->list()->RetrieveAnimeList2();
        rig->list()->WaitForRefresh();
        ASSERT_GT(rig->panels->model()->rowCount(), 0);
        rig->engine.LoadPlugin(PlugMALUpdates);
        // Drops the list download's requests, so patches() in the test counts only requests caused
        // by the edits.
        svc.clearRequests();
    }
    void TearDown() override
    {
        // Guarded because SetUp may return early before the rig exists. The updates plugin is
        // unloaded while the rig and its engine are still alive.
        if (rig)
            rig->engine.UnloadPlugin(PlugMALUpdates);
        rig.reset();
    }

    // Looks up a widget by object name under the panel's root. Qt's findChild gives nullptr when
    // no child of that type and name exists.
    template <class T> T *child(const char *name) const
    {
        return rig->panels->root()->findChild<T *>(QString::fromLatin1(name));
    }

    std::unique_ptr<TListsServiceHost> servicesHost;
    std::unique_ptr<PanelRig> rig;
};

TEST_F(PanelEdits, EpisodeScoreAndStatusEachOnePatchThenShownConfirmed)
{
    TAnimePanels &p = *rig->panels;
    // A watching anime with episodes left to watch.
    int id = 0, watched = 0;
    // Stops at the first usable row. The condition watched + 1 < episodes keeps an episode left
    // after the increment: with watched 10 and episodes 12, 11 < 12 picks the row, but with
    // episodes 11 it is skipped. Rows with unknown episode counts are skipped.
    for (int r = 0; r < p.model()->rowCount() && id == 0; ++r) {
        const TAnimeRow *row = p.model()->row(r);
        if (!row->unknownEps && row->watched + 1 < row->episodes) {
            id = row->id;
            watched = row->watched;
            p.listView()->selectRow(r);
        }
    }
    ASSERT_GT(id, 0);
    ASSERT_EQ(p.detailId(), id);
    const QString path = QStringLiteral("/v2/anime/%1/my_list_status").arg(id);

    // Episode: typed into the edit, Enter.
    auto *ep = child<QLineEdit>("APanelEp");
    // Selecting the old text first makes the typed digits replace it instead of being appended.
    ep->selectAll();
    QTest::keyClicks(ep, QString::number(watched + 1));
    QTest::keyClick(ep, Qt::Key_Return);
    // The test takes the edit being enabled again as the update's round trip being over.
    ASSERT_TRUE(waitUntil([&] { return ep->isEnabled(); }));
    ASSERT_EQ(patches().size(), 1);
    EXPECT_EQ(patches()[0].value(QLatin1String("path")).toString(), path);
    EXPECT_EQ(form(patches()[0], "num_watched_episodes"), QString::number(watched + 1));
    EXPECT_EQ(ep->text(), QString::number(watched + 1));
    EXPECT_EQ(p.model()->row(p.model()->rowOfId(id))->watched, watched + 1);

    // Score: chosen in the box.
    auto *score = child<QComboBox>("APanelScore");
    // Always a real change: if the current index is 3 it picks 4, otherwise 3 (e.g. 7 gives 3).
    const int newScore = score->currentIndex() == 3 ? 4 : 3;
    // Emits activated directly, as a user's choice would, rather than setting the index, which
    // would not emit it.
    score->activated(newScore);
    ASSERT_TRUE(waitUntil([&] { return patches().size() == 2; }));
    EXPECT_EQ(form(patches()[1], "score"), QString::number(newScore));
    EXPECT_EQ(score->currentIndex(), newScore);
    EXPECT_EQ(p.model()->row(p.model()->rowOfId(id))->score, QString::number(newScore));

    // Status: On-Hold. The anime moves to its page, the panel follows it.
    auto *status = child<QComboBox>("APanelStatus");
    status->activated(status->findText(QStringLiteral("On-Hold")));
    ASSERT_TRUE(waitUntil([&] { return patches().size() == 3; }));
    EXPECT_EQ(form(patches()[2], "status"), QStringLiteral("on_hold"));
    EXPECT_EQ(status->currentText(), QStringLiteral("On-Hold"));
    // Tab 1 is the On-Hold page. The row must still be in the model and in the detail panel after
    // the move.
    EXPECT_EQ(p.tabs()->currentIndex(), 1);
    EXPECT_GE(p.model()->rowOfId(id), 0);
    EXPECT_EQ(p.detailId(), id);
    // No further PATCH may follow the status edit, e.g. one caused by the anime changing pages.
    EXPECT_EQ(patches().size(), 3);
}
