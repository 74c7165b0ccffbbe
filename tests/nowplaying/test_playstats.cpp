// The most-watched list and the friends list against the local list service.
#include "nowplaying/PlgNowPlaying.h"
#include "support/DetailsRig.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace kestrel;

namespace {

class PlayStats : public test::DetailsTest {
protected:
    static void SetUpTestSuite() { test::ensureWidgetApp(); }

    void SetUp() override
    {
        DetailsTest::SetUp();
        if (HasFatalFailure())
            return;
        view = std::make_unique<TPlayStatsView>();
        engine.setFactory(PlugNowPlaying, [this] {
            TNowPlayingHost host;
            host.panel = panelHost;
            host.statsView = view.get();
            host.busyOn = [this] { ++busyOns; };
            host.busyOff = [this] { ++busyOffs; };
            host.statusLine = [this](const QString &t) { statusLines << t; };
            host.maxAnswerBytes = cap;
            return std::make_unique<TPlgNowPlaying>(engine, *settings, host);
        });
        ASSERT_TRUE(engine.LoadPlugin(PlugNowPlaying));
    }
    void TearDown() override
    {
        DetailsTest::TearDown();
        view.reset();
    }

    TPlgNowPlaying *np() { return engine.pluginAs<TPlgNowPlaying>(PlugNowPlaying); }
    bool idle() { return !np()->requestPending(); }
    QStringList row(QTreeWidget *lv, int i)
    {
        QStringList out;
        for (int c = 0; c < lv->columnCount(); ++c)
            out << lv->topLevelItem(i)->text(c);
        return out;
    }
    bool buttonsEnabled()
    {
        for (QPushButton *b : view->MostWatchedButtons)
            if (!b->isEnabled())
                return false;
        return true;
    }

    std::unique_ptr<TPlayStatsView> view;
    qint64 cap = 2 * 1024 * 1024;
    int busyOns = 0;
    int busyOffs = 0;
    QStringList statusLines;
};

TEST(MostWatched, RowsFromTheStatistics)
{
    const MostWatchedStats s = ParseMostWatched(
        "<?xml version=\"1.0\"?><stats><miscdata><totalwatched>120</totalwatched><totalanime>7</totalanime></miscdata>"
        "<row><url>http://x/anime.php?id=12</url><name>A &amp; B</name><watched>9</watched><now>2</now><chat>1</chat></row>"
        "<row><url>http://x/no-id</url><name>C</name><watched>3</watched><now>0</now><chat>0</chat></row></stats>");
    EXPECT_EQ(s.totalWatched, "120");
    EXPECT_EQ(s.totalAnime, "7");
    ASSERT_EQ(s.rows.size(), 2);
    EXPECT_EQ(s.rows[0].id, "12");
    EXPECT_EQ(s.rows[0].anime, "#1 A & B");
    EXPECT_EQ(s.rows[0].watched, "9");
    EXPECT_EQ(s.rows[1].id, "http://x/no-id"); // no "=": the whole url
    EXPECT_EQ(s.rows[1].anime, "#2 C");
}

TEST_F(PlayStats, MostWatchedFillsTheList)
{
    view->MostWatchedButtons[0]->click(); // "15"
    EXPECT_FALSE(buttonsEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    const int catalogue = int(svc.state().anime.size());
    ASSERT_EQ(view->PlayStatsLV->topLevelItemCount(), std::min(15, catalogue));
    const QStringList first = row(view->PlayStatsLV, 0);
    EXPECT_TRUE(first[1].startsWith("#1 "));
    EXPECT_TRUE(svc.state().anime.contains(first[0].toInt())) << first[0].toStdString();
    EXPECT_TRUE(view->PlayStatsLV->isColumnHidden(0));
    EXPECT_TRUE(view->StatsLabel->text().startsWith("Stats: "));
    EXPECT_TRUE(view->StatsLabel->text().endsWith(" episodes watched | Anime Series: " + QString::number(catalogue)));
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_EQ(busyOns, 1);
    EXPECT_EQ(busyOffs, 1);
    const auto asked = requestsTo("/apps/stats.php");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].value("target").toString().endsWith("mostwatchedxml=15"));
    EXPECT_EQ(asked[0].value("referer").toString(), endpoints.makerUrl);

    // A double-click opens the anime's page on the service.
    emit view->PlayStatsLV->itemDoubleClicked(view->PlayStatsLV->topLevelItem(0), 1);
    EXPECT_EQ(shell.opened, QList<QUrl>{endpoints.service("/anime/" + first[0])});
}

TEST_F(PlayStats, FailuresSendTheirErrors)
{
    struct Case {
        const char *what;
        std::function<void()> fault;
        std::function<void()> request;
        TCoreEvent expected;
    };
    const QList<Case> cases{
        {"most watched, 500", [this] { svc.faults().failNext(1, 500, "/apps/stats.php"); },
         [this] { np()->ListMostWatchedXML(30); },
         TCoreEvent(ev::NetworkError, 0, 0, 0, "Network Error", "Error gathering LivePlay Info.")},
        {"friends, 500", [this] { svc.faults().failNext(1, 500, "/myfriends.php"); },
         [this] { np()->CheckFriends(); },
         TCoreEvent(ev::NetworkError, 0, 0, 0, "Network Error", "Error gathering Friends Info.")},
    };
    for (const Case &c : cases) {
        got.clear();
        c.fault();
        c.request();
        ASSERT_TRUE(test::waitUntil([&] { return idle(); })) << c.what;
        const auto errors = eventsOf(ev::NetworkError);
        ASSERT_EQ(errors.size(), 1) << c.what;
        EXPECT_EQ(errors[0], c.expected) << c.what;
    }
    EXPECT_EQ(view->PlayStatsLV->topLevelItemCount(), 0);
    EXPECT_EQ(view->FriendsLV->topLevelItemCount(), 0);
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_TRUE(np()->friendsTimerActive()); // the cool-down runs after a failure too
    EXPECT_EQ(busyOns, busyOffs);

    // No answer at all: the error's own text.
    got.clear();
    svc.faults().dropNext(3, "/apps/stats.php"); // Qt sends a GET again once on a dropped connection
    np()->ListMostWatchedXML(15);
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    const auto errors = eventsOf(ev::NetworkError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].st1.isEmpty());
    EXPECT_NE(errors[0].st1, "Network Error");
    EXPECT_EQ(errors[0].st2, "Error gathering LivePlay Info.");
    EXPECT_EQ(statusLines.last(), "");

    // An answer over the cap is dropped whole.
    engine.UnloadPlugin(PlugNowPlaying);
    cap = 300;
    ASSERT_TRUE(engine.LoadPlugin(PlugNowPlaying));
    got.clear();
    np()->ListMostWatchedXML(100);
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    ASSERT_EQ(eventsOf(ev::NetworkError).size(), 1);
    EXPECT_EQ(eventsOf(ev::NetworkError)[0].st1, "The answer is too large");
    EXPECT_EQ(view->PlayStatsLV->topLevelItemCount(), 0);
}

TEST_F(PlayStats, FriendsAndWhatTheyWatch)
{
    view->FriendsCheck->click();
    EXPECT_FALSE(view->FriendsCheck->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    ASSERT_EQ(view->FriendsLV->topLevelItemCount(), 3);
    // Columns: ID, Friends, Anime, Episode, In your list.
    EXPECT_EQ(row(view->FriendsLV, 0), (QStringList{"1217", "marisol", "Starlight Courier", "3", "Yes"}));
    EXPECT_EQ(row(view->FriendsLV, 1), (QStringList{"-", "kenji_k", "private", "", ""}));
    EXPECT_EQ(row(view->FriendsLV, 2), (QStringList{"-", "quietfox", "no data", "", ""}));
    EXPECT_EQ(view->FriendsLabel->text(), "-");
    const auto page = requestsTo("/myfriends.php");
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page[0].value("user_agent").toString(), ClientKey);
    EXPECT_EQ(requestsTo("/apps/stats.php").size(), 3);

    // The cool-down: 60 ticks, then "Check" again.
    ASSERT_TRUE(np()->friendsTimerActive());
    np()->FriendsTimerTick();
    EXPECT_EQ(view->FriendsCheck->text(), "59");
    for (int i = 0; i < 58; ++i)
        np()->FriendsTimerTick();
    EXPECT_EQ(view->FriendsCheck->text(), "1");
    EXPECT_FALSE(view->FriendsCheck->isEnabled());
    np()->FriendsTimerTick();
    EXPECT_EQ(view->FriendsCheck->text(), "Check");
    EXPECT_TRUE(view->FriendsCheck->isEnabled());
    EXPECT_FALSE(np()->friendsTimerActive());
    EXPECT_EQ(np()->friendsCounter(), 60);
}

TEST_F(PlayStats, NoFriendsAndNoAnimeList)
{
    svc.state().friends.clear();
    np()->CheckFriends();
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    EXPECT_EQ(view->FriendsLabel->text(), "No friends! :( Edit your \"Top Friends\" in MAL");
    EXPECT_TRUE(requestsTo("/apps/stats.php").isEmpty());

    engine.UnloadPlugin(PlugAnimeList);
    svc.clearRequests();
    np()->CheckFriends();
    EXPECT_EQ(view->FriendsLabel->text(), "AnimeList plugin must be enabled");
    EXPECT_TRUE(svc.requests().isEmpty());
}

} // namespace
