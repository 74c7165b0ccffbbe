// The most-watched and friends lists of the misc/tools tab: the plugin's
// records shown in them, their buttons reaching the plugin, and the buttons
// as at start once the plugin goes.
#include "gui/nowplaying/PlayStatsLink.h"
#include "gui/nowplaying/PlayStatsView.h"
#include "support/NowPlayingRig.h"
#include "support/gui/DetailsViewRig.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace kestrel;

namespace {

// Runs the now-playing rig with windows. Each plugin instance it creates is linked to this one
// view.
class PlayStatsView : public test::WithWindows<test::NowPlayingTest> {
protected:
    PlayStatsView()
    {
        // Set in the constructor, so the factory is in place before any setup of the base fixture
        // runs.
        statsViews = [this](TPlgNowPlaying &plugin) { return std::make_unique<TPlayStatsLink>(view.get(), plugin); };
    }
    void TearDown() override
    {
        // The view is reset only after the base teardown. The link holds view.get() as a raw
        // pointer, and it must not point at a freed view while the plugin is torn down.
        NowPlayingTest::TearDown();
        view.reset();
    }

    const RPlayStats &stats() { return np()->playStats(); }
    // Gathers the text of every column of top-level item i. Qt returns nullptr for an index out of
    // range, so i must be below the item count.
    QStringList row(QTreeWidget *lv, int i)
    {
        QStringList out;
        for (int c = 0; c < lv->columnCount(); ++c)
            out << lv->topLevelItem(i)->text(c);
        return out;
    }
    // True only when every most-watched button is enabled; a failure anywhere gives false.
    bool buttonsEnabled()
    {
        for (QPushButton *b : view->MostWatchedButtons)
            if (!b->isEnabled())
                return false;
        return true;
    }

    std::unique_ptr<TPlayStatsView> view = std::make_unique<TPlayStatsView>();
};

TEST_F(PlayStatsView, MostWatchedFillsTheList)
{
    // Clicking is expected to disable all the buttons until the request is over, and idle() marks
    // its end.
    view->MostWatchedButtons[0]->click(); // "15"
    EXPECT_FALSE(buttonsEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    ASSERT_EQ(view->PlayStatsLV->topLevelItemCount(), stats().mostWatched.size());
    ASSERT_GT(stats().mostWatched.size(), 0);
    const MostWatchedRow &first = stats().mostWatched[0];
    EXPECT_EQ(row(view->PlayStatsLV, 0), (QStringList{first.id, first.anime, first.watched, first.now, first.chat}));
    // The id column is hidden but still holds first.id, which the double-click below uses.
    EXPECT_TRUE(view->PlayStatsLV->isColumnHidden(0));
    EXPECT_EQ(view->StatsLabel->text(), stats().statsText);
    EXPECT_TRUE(buttonsEnabled());
    // The request target must end with the count of the button that was clicked.
    EXPECT_TRUE(requestsTo("/apps/stats.php")[0].value("target").toString().endsWith("mostwatchedxml=15"));

    // A double-click opens the anime's page on the service.
    emit view->PlayStatsLV->itemDoubleClicked(view->PlayStatsLV->topLevelItem(0), 1);
    EXPECT_EQ(shell.opened, QList<QUrl>{endpoints.service("/anime/" + first.id)});
}

TEST_F(PlayStatsView, FailuresLeaveTheListsEmptyAndTheButtonsOn)
{
    // One 500 from each endpoint. Afterwards both lists stay empty and the buttons come back on.
    svc.faults().failNext(1, 500, "/apps/stats.php");
    np()->ListMostWatchedXML(30);
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    svc.faults().failNext(1, 500, "/myfriends.php");
    np()->CheckFriends();
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    EXPECT_EQ(view->PlayStatsLV->topLevelItemCount(), 0);
    EXPECT_EQ(view->FriendsLV->topLevelItemCount(), 0);
    EXPECT_TRUE(buttonsEnabled());
}

TEST_F(PlayStatsView, FriendsAndWhatTheyWatch)
{
    view->FriendsCheck->click();
    // The check button is disabled while the friends request is in flight.
    EXPECT_FALSE(view->FriendsCheck->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    ASSERT_EQ(view->FriendsLV->topLevelItemCount(), 3);
    // Columns: ID, Friends, Anime, Episode, In your list.
    EXPECT_EQ(row(view->FriendsLV, 0), (QStringList{"1217", "marisol", "Starlight Courier", "3", "Yes"}));
    // Friends without usable data get "-" as id and a note in the anime column, with the last two
    // columns empty.
    EXPECT_EQ(row(view->FriendsLV, 1), (QStringList{"-", "kenji_k", "private", "", ""}));
    EXPECT_EQ(row(view->FriendsLV, 2), (QStringList{"-", "quietfox", "no data", "", ""}));
    EXPECT_EQ(view->FriendsLabel->text(), "-");

    // The cool-down: 60 ticks, then "Check" again.
    np()->FriendsTimerTick();
    EXPECT_EQ(view->FriendsCheck->text(), "59");
    for (int i = 0; i < 58; ++i)
        np()->FriendsTimerTick();
    EXPECT_EQ(view->FriendsCheck->text(), "1");
    EXPECT_FALSE(view->FriendsCheck->isEnabled());
    np()->FriendsTimerTick();
    EXPECT_EQ(view->FriendsCheck->text(), "Check");
    EXPECT_TRUE(view->FriendsCheck->isEnabled());
}

TEST_F(PlayStatsView, FriendsLabelAndTheButtonsOnceThePluginGoes)
{
    engine.UnloadPlugin(PlugAnimeList);
    // With the list plugin gone, the check is expected to set this label instead of reaching the
    // service.
    np()->CheckFriends();
    EXPECT_EQ(view->FriendsLabel->text(), "AnimeList plugin must be enabled");
    engine.LoadPlugin(PlugAnimeList);
    // An empty friends list on the service gives the "No friends" label, and the cool-down still
    // starts.
    svc.state().friends.clear();
    view->FriendsCheck->click();
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    EXPECT_EQ(view->FriendsLabel->text(), "No friends! :( Edit your \"Top Friends\" in MAL");
    EXPECT_FALSE(view->FriendsCheck->isEnabled()); // cooling down
    // Unloading the plugin mid cool-down must put the check button and the most-watched buttons
    // back as at start.
    engine.UnloadPlugin(PlugNowPlaying);
    EXPECT_TRUE(view->FriendsCheck->isEnabled());
    EXPECT_EQ(view->FriendsCheck->text(), "Check");
    EXPECT_TRUE(buttonsEnabled());
    view->MostWatchedButtons[0]->click(); // nothing listens any more
    // With no plugin, a click must send no request.
    EXPECT_TRUE(requestsTo("/apps/stats.php").isEmpty());
}

} // namespace
