// The most-watched list and the friends list against the local list service:
// the records the now-playing plugin keeps of them, with no view.
#include "support/NowPlayingRig.h"

using namespace kestrel;

namespace {

// Columns in the friends list order: ID, Friends, Anime, Episode, In your list.
QStringList row(const FriendRow &f)
{
    return {f.id, f.name, f.anime, f.episode, f.inList};
}

class PlayStats : public test::NowPlayingTest {
protected:
    // The plugin's play-stats record, read after each request ends.
    const RPlayStats &stats() { return np()->playStats(); }
};

TEST(MostWatched, RowsFromTheStatistics)
{
    // The totals come from miscdata; each row's id is taken after the '=' in its url, "&amp;" is
    // decoded, and the anime text gets its rank, e.g. "#1 A & B".
    const MostWatchedStats s = ParseMostWatched(
        "<?xml version=\"1.0\"?><stats><miscdata><totalwatched>120</totalwatched><totalanime>7</totalanime></miscdata>"
        "<row><url>http://x/anime.php?id=12</url><name>A &amp; "
        "B</name><watched>9</watched><now>2</now><chat>1</chat></row>"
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

TEST(Friends, WhatTheStatisticsSay)
{
    // Only 1217 counts as in the user's list, so "Yes" appears only for that id.
    const auto inList = [](int id) { return id == 1217; };
    struct Case {
        int status;
        QString answer;
        QStringList row;
    };
    // A 200 answer "id#name#episode" fills the row and everything after the second '#' stays in
    // the episode, e.g. "1#b". Other text gives "private", empty text gives "no data", and a
    // status other than 200 gives "error" whatever the body says.
    const QList<Case> cases{
        {200, "1217#Starlight Courier#3", {"1217", "x", "Starlight Courier", "3", "Yes"}},
        {200, "44#Other#1#b", {"44", "x", "Other", "1#b", "No"}},
        {200, "the list is private", {"-", "x", "private", "", ""}},
        {200, "", {"-", "x", "no data", "", ""}},
        {500, "1217#Starlight Courier#3", {"-", "x", "error", "", ""}},
    };
    for (const Case &c : cases) {
        FriendRow f;
        f.name = QStringLiteral("x");
        ReadFriendWatching(f, c.status, c.answer, inList);
        EXPECT_EQ(row(f), c.row) << c.answer.toStdString();
    }
    // Names are the link texts after each borderClass cell, with entities decoded: "a&amp;b"
    // becomes "a&b".
    EXPECT_EQ(ParseFriendNames("<td valign=\"top\" class=\"borderClass\"><strong><a href=\"/p/a\">a&amp;b</a>"
                               "<td valign=\"top\" class=\"borderClass\"><strong><a href=\"/p/c\">c</a>"),
              (QStringList{"a&b", "c"}));
}

TEST_F(PlayStats, MostWatchedFillsTheList)
{
    // The loading flag is set at once, before any answer arrives.
    np()->ListMostWatchedXML(15);
    EXPECT_TRUE(stats().mostWatchedLoading);
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    const int catalogue = int(svc.state().anime.size());
    // The service may hold fewer anime than asked for, so the count is the smaller of 15 and the
    // catalogue size.
    ASSERT_EQ(stats().mostWatched.size(), std::min(15, catalogue));
    const MostWatchedRow &first = stats().mostWatched[0];
    EXPECT_TRUE(first.anime.startsWith("#1 "));
    EXPECT_TRUE(svc.state().anime.contains(first.id.toInt())) << first.id.toStdString();
    EXPECT_TRUE(stats().statsText.startsWith("Stats: "));
    // The statistics line ends with the catalogue size as the series count.
    EXPECT_TRUE(stats().statsText.endsWith(" episodes watched | Anime Series: " + QString::number(catalogue)));
    EXPECT_FALSE(stats().mostWatchedLoading);
    // Exactly one busy-on and one busy-off for one request.
    EXPECT_EQ(busyOns, 1);
    EXPECT_EQ(busyOffs, 1);
    const auto asked = requestsTo("/apps/stats.php");
    ASSERT_EQ(asked.size(), 1);
    // The count asked for goes at the end of the target, and the referer is the maker's url.
    EXPECT_TRUE(asked[0].value("target").toString().endsWith("mostwatchedxml=15"));
    EXPECT_EQ(asked[0].value("referer").toString(), endpoints.makerUrl);

    // A row opens the anime's page on the service.
    np()->OpenAnime(first.id);
    EXPECT_EQ(shell.opened, QList<QUrl>{endpoints.service("/anime/" + first.id)});
}

TEST_F(PlayStats, FailuresSendTheirErrors)
{
    struct Case {
        const char *what;
        std::function<void()> fault;
        std::function<void()> request;
        TCoreEvent expected;
    };
    // Each case arms one failure for its path, makes its request and expects exactly one
    // NetworkError with that request's fixed texts.
    const QList<Case> cases{
        {"most watched, 500", [this] { svc.faults().failNext(1, 500, "/apps/stats.php"); },
         [this] { np()->ListMostWatchedXML(30); },
         TCoreEvent(ev::NetworkError, 0, 0, 0, "Network Error", "Error gathering LivePlay Info.")},
        {"friends, 500", [this] { svc.faults().failNext(1, 500, "/myfriends.php"); }, [this] { np()->CheckFriends(); },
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
    EXPECT_TRUE(stats().mostWatched.isEmpty());
    EXPECT_TRUE(stats().friends.isEmpty());
    EXPECT_FALSE(stats().mostWatchedLoading);
    EXPECT_TRUE(np()->friendsTimerActive()); // the cool-down runs after a failure too
    // Busy is switched off as often as on, failures included.
    EXPECT_EQ(busyOns, busyOffs);

    // No answer at all: the error's own text.
    got.clear();
    svc.faults().dropNext(3, "/apps/stats.php"); // Qt sends a GET again once on a dropped connection
    np()->ListMostWatchedXML(15);
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    const auto errors = eventsOf(ev::NetworkError);
    ASSERT_EQ(errors.size(), 1);
    // With no answer at all, the first text carries the transport error instead of the fixed
    // "Network Error" title.
    EXPECT_FALSE(errors[0].st1.isEmpty());
    EXPECT_NE(errors[0].st1, "Network Error");
    EXPECT_EQ(errors[0].st2, "Error gathering LivePlay Info.");
    // The status line is cleared once the request ends.
    EXPECT_EQ(statusLines.last(), "");

    // An answer over the cap is dropped whole.
    engine.UnloadPlugin(PlugNowPlaying);
    cap = 300;
    ASSERT_TRUE(engine.LoadPlugin(PlugNowPlaying));
    got.clear();
    np()->ListMostWatchedXML(100);
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    ASSERT_EQ(eventsOf(ev::NetworkError).size(), 1);
    // An answer over the cap is not parsed in part; the list stays empty.
    EXPECT_EQ(eventsOf(ev::NetworkError)[0].st1, "The answer is too large");
    EXPECT_TRUE(stats().mostWatched.isEmpty());
}

TEST_F(PlayStats, FriendsAndWhatTheyWatch)
{
    // Check is disabled as soon as the request starts.
    np()->CheckFriends();
    EXPECT_FALSE(stats().checkEnabled);
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    ASSERT_EQ(stats().friends.size(), 3);
    // Columns: ID, Friends, Anime, Episode, In your list.
    EXPECT_EQ(row(stats().friends[0]), (QStringList{"1217", "marisol", "Starlight Courier", "3", "Yes"}));
    EXPECT_EQ(row(stats().friends[1]), (QStringList{"-", "kenji_k", "private", "", ""}));
    EXPECT_EQ(row(stats().friends[2]), (QStringList{"-", "quietfox", "no data", "", ""}));
    EXPECT_EQ(stats().friendsNote, "-");
    const auto page = requestsTo("/myfriends.php");
    ASSERT_EQ(page.size(), 1);
    // The friends page is asked for with ClientKey as its user agent.
    EXPECT_EQ(page[0].value("user_agent").toString(), ClientKey);
    // One statistics request per friend: three friends, three requests.
    EXPECT_EQ(requestsTo("/apps/stats.php").size(), 3);

    // The cool-down: 60 ticks, then "Check" again.
    ASSERT_TRUE(np()->friendsTimerActive());
    // The counter starts at 60 and each tick shows what is left: one tick gives "59", 58 more give
    // "1", and the 60th restores "Check", enables it, stops the timer and resets the counter to
    // 60.
    np()->FriendsTimerTick();
    EXPECT_EQ(stats().checkText, "59");
    for (int i = 0; i < 58; ++i)
        np()->FriendsTimerTick();
    EXPECT_EQ(stats().checkText, "1");
    EXPECT_FALSE(stats().checkEnabled);
    np()->FriendsTimerTick();
    EXPECT_EQ(stats().checkText, "Check");
    EXPECT_TRUE(stats().checkEnabled);
    EXPECT_FALSE(np()->friendsTimerActive());
    EXPECT_EQ(np()->friendsCounter(), 60);
}

TEST_F(PlayStats, NoFriendsAndNoAnimeList)
{
    // With no friends the note says so and no per-friend request is sent.
    svc.state().friends.clear();
    np()->CheckFriends();
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    EXPECT_EQ(stats().friendsNote, "No friends! :( Edit your \"Top Friends\" in MAL");
    EXPECT_TRUE(requestsTo("/apps/stats.php").isEmpty());

    // Without the anime list the note is set at once and no request of any kind goes out.
    engine.UnloadPlugin(PlugAnimeList);
    svc.clearRequests();
    np()->CheckFriends();
    EXPECT_EQ(stats().friendsNote, "AnimeList plugin must be enabled");
    EXPECT_TRUE(svc.requests().isEmpty());
}

} // namespace

namespace {

// Without the maker's service, most watched and friends say so where their
// lists are and send nothing: no request, no network error, not busy.
TEST_F(PlayStats, WithoutTheMakerServiceTheyAreNotConfigured)
{
    // Reloaded with an empty maker url, which the plugin reads when it loads.
    engine.UnloadPlugin(PlugNowPlaying);
    panelHost.endpoints.makerUrl.clear();
    ASSERT_TRUE(engine.LoadPlugin(PlugNowPlaying));
    svc.clearRequests();
    got.clear();
    // Repeated calls must stay silent too, not only the first.
    for (int i = 0; i < 3; ++i) {
        np()->ListMostWatchedXML(15);
        np()->CheckFriends();
    }
    // Nothing is pending right after the calls, since nothing was sent.
    EXPECT_TRUE(idle());
    EXPECT_EQ(stats().statsText, "Most watched: Kestrel's web service is not configured (start with --maker-url URL).");
    EXPECT_EQ(stats().friendsNote, "Friends: Kestrel's web service is not configured (start with --maker-url URL).");
    EXPECT_FALSE(stats().mostWatchedLoading);
    EXPECT_TRUE(eventsOf(ev::NetworkError).isEmpty());
    EXPECT_TRUE(svc.requests().isEmpty());
    EXPECT_EQ(busyOns, 0);
}

} // namespace
