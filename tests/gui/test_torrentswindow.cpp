// The torrents window over a real check of the local service's feeds: the
// groups and colours, and the clicks that fetch, discard and open a page.
#include "gui/torrents/TorrentsWindow.h"
#include "support/TorrentsRig.h"
#include "support/gui/WidgetApp.h"
#include "media/NameParser.h"
#include "platform/Taskbar.h"
#include "torrents/TorrentFeed.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// The widget application is created once for the whole suite; the rig supplies the settings, the
// service, the torrents and the client's recorded calls.
class TorrentsWindowTest : public TorrentsRig {
protected:
    static void SetUpTestSuite() { ensureWidgetApp(); }
    // Searches column 3, which holds the raw file name, for an exact match through the groups.
    // Returns the first hit or nullptr.
    QTreeWidgetItem *itemOf(TTorrentsWindow &w, const QString &raw)
    {
        const auto found = w.rowsView()->findItems(raw, Qt::MatchExactly | Qt::MatchRecursive, 3);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The row is scrolled into view first so that its rectangle lies inside the viewport where the
    // click lands; twice makes it a double click.
    void click(TTorrentsWindow &w, QTreeWidgetItem *item, Qt::MouseButton button, bool twice = false)
    {
        QTreeWidget *view = w.rowsView();
        view->scrollToItem(item);
        const QPoint at = view->visualItemRect(item).center();
        if (twice)
            QTest::mouseDClick(view->viewport(), button, {}, at);
        else
            QTest::mouseClick(view->viewport(), button, {}, at);
    }
};

} // namespace

TEST_F(TorrentsWindowTest, RowsByGroupAndTheClicksOnThem)
{
    // The raw feed is turned on and the rig's client is set as the program that receives torrents.
    settings->PlgOpt_Torrents_RSSRaw = true;
    settings->PlgOpt_Torrents_uTorrentSet = true;
    settings->PlgOpt_Torrents_uTorrentPath = client;
    TTorrentsWindow w(*torrents());
    w.resize(1000, 500);
    w.show();
    check();
    QTreeWidget *view = w.rowsView();
    waitUntil([&] { return view->topLevelItemCount() > 0; });
    // Rows are grouped under two headings in order, Anime then Raw, and each row's colour follows
    // its group's index.
    ASSERT_EQ(view->topLevelItemCount(), 2);
    EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("Anime"));
    EXPECT_EQ(view->topLevelItem(1)->text(0), QStringLiteral("Raw"));
    EXPECT_EQ(w.windowTitle(), torrents()->Caption());

    const QString mkv = QStringLiteral("[Kestrel-Subs] Iron Meadow - 12 [720p].mkv");
    QTreeWidgetItem *item = itemOf(w, mkv);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(1), QStringLiteral("Iron Meadow (Iron Meadow)"));
    EXPECT_EQ(item->text(2), QStringLiteral("12 (11)"));
    EXPECT_EQ(item->foreground(0).color(), TTorrentsWindow::GroupColour(0));
    const QString rawName = QStringLiteral("[RawGroup] Iron Meadow - 12 [1080p][RAW].mp4");
    QTreeWidgetItem *raw = itemOf(w, rawName);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->foreground(0).color(), TTorrentsWindow::GroupColour(1));
    QTreeWidgetItem *batch = nullptr;
    // The batch row is found by "Batch" in its raw name under the Anime group. Its "-----" and
    // handled colour show it starts out already handled.
    for (int i = 0; i < view->topLevelItem(0)->childCount(); ++i)
        if (view->topLevelItem(0)->child(i)->text(3).contains(QLatin1String("Batch")))
            batch = view->topLevelItem(0)->child(i);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->text(4), QStringLiteral("-----"));
    EXPECT_EQ(batch->foreground(0).color(), TTorrentsWindow::kHandledColour);
    w.grab().save(QStringLiteral(KESTREL_BIN_DIR "/../torrents-window.png"));

    // Double click: handed to the client, logged, shown handled.
    const int open = torrents()->unhandled();
    click(w, item, Qt::LeftButton, true);
    // The client is called asynchronously, so the test waits up to 10 seconds; its third recorded
    // call must be the magnet link.
    ASSERT_TRUE(waitUntil([&] { return calls().size() >= 3; }, 10000));
    EXPECT_TRUE(calls()[2].startsWith(QStringLiteral("magnet:")));
    EXPECT_EQ(w.logView()->topLevelItemCount(), 1);
    EXPECT_EQ(w.logView()->topLevelItem(0)->text(1), QStringLiteral("Iron Meadow"));
    // The row is marked handled with "-----" later than the call, so this is polled too.
    ASSERT_TRUE(waitUntil([&] { return itemOf(w, mkv)->text(4) == QLatin1String("-----"); }));
    EXPECT_EQ(torrents()->unhandled(), open - 1);

    // Right click discards; a click on a heading does nothing.
    click(w, itemOf(w, rawName), Qt::RightButton);
    EXPECT_EQ(torrents()->unhandled(), open - 2);
    EXPECT_TRUE(waitUntil([&] { return w.windowTitle().startsWith(QStringLiteral("[%1]").arg(open - 2)); }));
    click(w, view->topLevelItem(0), Qt::RightButton);
    EXPECT_EQ(torrents()->unhandled(), open - 2);
    EXPECT_EQ(calls().size(), 3);
}

// A check shows on the program's taskbar button: the feeds read of all while
// it runs, nothing once it is done, an error after a feed that failed until
// the next good check; nothing at all with the option off.
TEST_F(TorrentsWindowTest, ACheckShowsOnTheTaskbarButton)
{
    // With the second feed on, a check starts at 0 of 2 on the taskbar.
    settings->PlgOpt_Torrents_RSSAnimeSuki = true; // two feeds
    TTorrentsWindow w(*torrents());
    w.show();
    const platform::Taskbar &bar = torrents()->taskbar();
    EXPECT_EQ(bar.state(), platform::Taskbar::None);
    torrents()->DoCheck();
    EXPECT_EQ(bar.state(), platform::Taskbar::Normal);
    EXPECT_EQ(std::pair(bar.done(), bar.total()), std::pair(qint64(0), qint64(2)));
    ASSERT_TRUE(waitUntil([&] { return !torrents()->checking(); }, 20000));
    EXPECT_EQ(bar.state(), platform::Taskbar::None);

    // Only the next request to /rss.php fails, with a 500. That check ends in Error, and a new
    // check clears it back to Normal.
    svc.faults().failNext(1, 500, QStringLiteral("/rss.php"));
    check();
    EXPECT_EQ(bar.state(), platform::Taskbar::Error);
    torrents()->DoCheck();
    EXPECT_EQ(bar.state(), platform::Taskbar::Normal) << "a new check starts from an empty bar";
    ASSERT_TRUE(waitUntil([&] { return !torrents()->checking(); }, 20000));
    EXPECT_EQ(bar.state(), platform::Taskbar::None);

    // With the taskbar option off, a check leaves the button showing nothing.
    settings->Opt_System_UseW7Taskbar = false;
    torrents()->DoCheck();
    EXPECT_EQ(bar.state(), platform::Taskbar::None);
    ASSERT_TRUE(waitUntil([&] { return !torrents()->checking(); }, 20000));
}

// The window shows a title as the feed writes it: its apostrophe stays,
// while the matching goes by the cleaned title.
TEST_F(TorrentsWindowTest, TitlesKeepTheirPunctuation)
{
    TTorrentsWindow w(*torrents());
    w.show();
    check();
    QTreeWidgetItem *item = itemOf(w, QStringLiteral("[Kestrel-Subs] The Lantern Keeper's Apprentice - 07 [720p].mkv"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(1), QStringLiteral("The Lantern Keeper's Apprentice (The Lantern Keeper's Apprentice)"));
    EXPECT_EQ(item->text(2), QStringLiteral("7 (6)"));
    // Titles written otherwise.
    const std::pair<const char *, const char *> cases[] = {
        {"[G] Is the Order a Rabbit?? - 05 [720p].mkv", "Is the Order a Rabbit??"},
        {"Steins;Gate_0_-_03_[1080p].mkv", "Steins;Gate 0"},
        {"Re:Zero kara - 01.mkv", "Re:Zero kara"},
        {"[HorribleSubs] Working!! - 05 [720p].mkv", "Working!!"},
        {"[Subtitles] Title - 05 [720p].mkv", "Title"},
    };
    // Each raw name is parsed first, and TitleAsWritten takes the parsed name to recover the title
    // as it appears in the raw text, punctuation included.
    for (const auto &[raw, shown] : cases) {
        const NameEpSet set = ParseMediaName(QString::fromUtf8(raw));
        EXPECT_EQ(TitleAsWritten(QString::fromUtf8(raw), set.Name), QString::fromUtf8(shown)) << raw;
    }
}
