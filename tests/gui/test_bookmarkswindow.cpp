// The bookmarks window over the anime list plugin: its rows, the play
// request of a double click and deleting a row.
#include "gui/lists/BookmarksWindow.h"
#include "support/AnimeListRig.h"
#include "support/EventWait.h"
#include "support/gui/WidgetApp.h"

#include <QTreeWidget>

using namespace kestrel;

namespace {

using Sent = test::ListSent;
using test::readAll;
const QString &kGolden = test::kAnimeListGolden;

class BookmarksWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureWidgetApp(); }
    test::AnimeListRig rig;
};

} // namespace

TEST_F(BookmarksWindow, RowsPlayAndDelete)
{
    rig.putCache(readAll(kGolden));
    rig.settings->PlgAnimeListBookmarks = {u"[|21|][|12|][|cliffhanger|]"_qs, u"garbage"_qs,
                                           u"[|999|][|3|][|gone|]"_qs};
    TPlgAnimeList *p = rig.load();
    TBookmarksWindow window(rig.engine);
    window.RedoBookmarksView();
    QTreeWidget *lv = window.list();
    ASSERT_EQ(lv->topLevelItemCount(), 2);
    const QString title = p->AnimeInfobyID_series_title(21);
    auto row = [lv](int i) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << lv->topLevelItem(i)->text(c);
        return cells;
    };
    EXPECT_EQ(row(0), (QStringList{u"21"_qs, title, u"12"_qs, u"cliffhanger"_qs}));
    EXPECT_EQ(row(1), (QStringList{u"-1"_qs, u"Invalid Entry"_qs, {}, {}}));
    EXPECT_EQ(lv->topLevelItem(1)->foreground(0).color(), QColor(Qt::red));

    rig.host.events.clear();
    window.activate(lv->topLevelItem(1)); // an invalid row plays nothing
    window.activate(lv->topLevelItem(0));
    EXPECT_EQ(rig.host.events, (QList<Sent>{{ev::PlayEpisodeRequest, 21, 12, {}}}));

    // An invalid row can still be deleted: its stored line goes.
    window.deleteRow(lv->topLevelItem(1));
    EXPECT_EQ(rig.settings->PlgAnimeListBookmarks, (QStringList{u"[|21|][|12|][|cliffhanger|]"_qs, u"garbage"_qs}));
    rig.unload();
    window.RedoBookmarksView(); // the list plugin is gone: an empty view, no crash
    EXPECT_EQ(lv->topLevelItemCount(), 0);
}
