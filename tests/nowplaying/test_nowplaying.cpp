// The now-playing plugin through the plugin engine, with a recording view:
// recognition events in, its records, its panel's modes and display record,
// and the events it sends out.
#include "support/NowPlayingRig.h"

using namespace kestrel;

namespace {

// Recording views let each test read what the panel showed and whether its window popped up,
// without real widgets.
class NowPlaying : public test::NowPlayingTest {
protected:
    // Set in the constructor, which gtest runs before SetUp.
    NowPlaying() { views = test::recordingViews(); }

    // The title the panel last displayed.
    QString title() { return panel()->display().title; }
    // Whether the recorded view shows its window.
    bool windowShown() { return test::recordingViewOf(panel())->windowShown; }
};

TEST_F(NowPlaying, StartsWithNoMediaAndMirrorsThePanel)
{
    // Before any recognition event the plugin reports no media, and the panel's now-play mode is
    // on.
    EXPECT_EQ(np()->NowLivePlayStat, lpsNoMedia);
    EXPECT_TRUE(panel()->IsNowPlay);
    EXPECT_EQ(title(), "No Media Detected");
    EXPECT_FALSE(panel()->display().elementsShown);
    EXPECT_FALSE(windowShown());
    // The engine hands out the same object under the records interface as np().
    EXPECT_EQ(engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying), static_cast<TNowPlayingRecords *>(np()));
}

TEST_F(NowPlaying, MatchFillsTheRecordsFromTheList)
{
    // The expected values below come from the rig's list entry for id 1217, not from the event.
    match(1217, 6, QStringLiteral("Starlight Courier"));
    const AnimeEpSet &s = np()->NowPlaySet;
    EXPECT_EQ(s.MyAnimeDB, 1217);
    EXPECT_EQ(s.Name, "Starlight Courier");
    EXPECT_EQ(s.Ep, 6);
    EXPECT_EQ(s.EpTotal, 26);
    EXPECT_TRUE(s.FullData);
    EXPECT_EQ(s.AType, "TV");
    EXPECT_EQ(s.PlayingFile, "[Grp] Starlight Courier - 05 [720p].mkv");
    EXPECT_EQ(s.PlayingFolder, "/nowhere");
    EXPECT_EQ(s.SubGroup, "Grp");
    EXPECT_EQ(np()->NowLivePlayStat, lpsMediaFull);
    EXPECT_FALSE(np()->NowPlayLiveInfo.Synopsis.isEmpty()); // the web data of the first cycle
    // The key is the lower-cased name followed by the episode: "starlight courier" + "6".
    EXPECT_EQ(NowPlayingKey(engine), "starlight courier6");
    // The invariant: the plugin's copies equal the panel's.
    EXPECT_EQ(np()->NowPlayLiveInfo.Members, panel()->LiveInfo.Members);
    EXPECT_EQ(np()->NowPlaySet.Name, panel()->ThisPlaySet.Name);
    // The panel pops up, showing the episode and the web data.
    EXPECT_TRUE(windowShown());
    // The title has the form "[episode] name".
    EXPECT_EQ(title(), "[6] Starlight Courier");
    EXPECT_EQ(panel()->display().synopsis, np()->NowPlayLiveInfo.Synopsis);
    EXPECT_TRUE(panel()->display().elementsShown);
    EXPECT_FALSE(panel()->display().picture.isNull());
}

TEST_F(NowPlaying, NewMediaThenNoMediaKeepsTheEarlierRecord)
{
    match(1217, 6, QStringLiteral("Starlight Courier"));
    // A title that is not on the list gives id 0 and leaves the last record on the earlier match,
    // 1217.
    newMedia(QStringLiteral("Something Else"), 2);
    EXPECT_EQ(np()->LastPlaySet.MyAnimeDB, 1217);
    EXPECT_EQ(np()->NowPlaySet.Name, "Something Else");
    EXPECT_EQ(np()->NowPlaySet.MyAnimeDB, 0);
    EXPECT_EQ(title(), "[2] Something Else");
    // NoMedia empties the current record; the unmatched "Something Else" never replaces the last
    // one.
    send(ev::NoMedia);
    EXPECT_EQ(np()->LastPlaySet.MyAnimeDB, 1217);
    EXPECT_EQ(np()->LastPlaySet.Ep, 6);
    EXPECT_EQ(np()->NowPlaySet.Name, "");
    EXPECT_EQ(np()->NowPlaySet.MyAnimeDB, 0);
    EXPECT_EQ(np()->NowPlaySet.PlayingFile, "");
    EXPECT_EQ(NowPlayingKey(engine), "");
    EXPECT_FALSE(windowShown());
    // Playing ends directly: the played record becomes the last one.
    match(3032, 13, QStringLiteral("Iron Meadow"));
    send(ev::NoMedia);
    EXPECT_EQ(np()->LastPlaySet.MyAnimeDB, 3032);
}

TEST_F(NowPlaying, EpisodeOutOfRangeWarnsOnce)
{
    struct Case {
        int ep;
        int warnings;
    };
    // Episode 7 warns once; episodes 6 and 3 do not. got is cleared for each case, and each case
    // ends with NoMedia so the next match starts from no media.
    for (const Case c : {Case{7, 1}, Case{6, 0}, Case{3, 0}}) {
        got.clear();
        match(1217, c.ep, QStringLiteral("Starlight Courier"));
        const auto warnings = eventsOf(ev::TrayNotify);
        ASSERT_EQ(warnings.size(), c.warnings) << "episode " << c.ep;
        if (c.warnings) {
            // The warning is shown for 3500 with the "btWarning" style.
            EXPECT_EQ(warnings[0],
                      TCoreEvent(ev::TrayNotify, 0, 0, 3500, "WARNING",
                                 "Episode out of range, higher than your last one.", "btWarning"));
        }
        send(ev::NoMedia);
    }
}

TEST_F(NowPlaying, RemovedOrMissingAnimeAsksForANewCheck)
{
    match(1217, 6, QStringLiteral("Starlight Courier"));
    got.clear();
    // Removing some other anime asks for nothing; only removing the now-playing one asks for
    // exactly one media check.
    send(ev::AnimeRemoved, 3032);
    EXPECT_TRUE(eventsOf(ev::ForceMediaCheck).isEmpty());
    send(ev::AnimeRemoved, 1217);
    EXPECT_EQ(eventsOf(ev::ForceMediaCheck).size(), 1);

    got.clear();
    // A parsed list that still holds the anime keeps the full record and asks for nothing.
    send(ev::AnimeListParsed, 1); // the anime is still on the list
    EXPECT_TRUE(eventsOf(ev::ForceMediaCheck).isEmpty());
    EXPECT_EQ(np()->NowLivePlayStat, lpsMediaFull);
    // Erases 1217 from the list directly, so the next parse no longer finds the playing anime,
    // resets to no media and asks for a check.
    list()->CurrentAnimes.erase(list()->CurrentAnimes.begin() + list()->GetIndexByAnimeID(1217));
    got.clear();
    send(ev::AnimeListParsed, 1);
    EXPECT_EQ(eventsOf(ev::ForceMediaCheck).size(), 1);
    EXPECT_EQ(np()->NowLivePlayStat, lpsNoMedia);
    EXPECT_EQ(np()->NowPlaySet.MyAnimeDB, 0);
}

TEST_F(NowPlaying, UnloadingTheAnimeListResetsToNoMedia)
{
    match(1217, 6, QStringLiteral("Starlight Courier"));
    // Without the anime list nothing can back the match, so the record drops to no media while the
    // last record keeps 1217.
    engine.UnloadPlugin(PlugAnimeList);
    EXPECT_EQ(np()->NowLivePlayStat, lpsNoMedia);
    EXPECT_EQ(np()->NowPlaySet.MyAnimeDB, 0);
    EXPECT_EQ(np()->LastPlaySet.MyAnimeDB, 1217);
    EXPECT_EQ(title(), "No Media Detected");
}

TEST_F(NowPlaying, LoggingOffResetsAndLoggedOffAsksForACheck)
{
    match(1217, 6, QStringLiteral("Starlight Courier"));
    got.clear();
    // LoggingOff only resets; LoggedOff is the event that asks for a new check.
    send(ev::LoggingOff);
    EXPECT_EQ(np()->NowLivePlayStat, lpsNoMedia);
    EXPECT_TRUE(eventsOf(ev::ForceMediaCheck).isEmpty());
    send(ev::LoggedOff);
    EXPECT_EQ(eventsOf(ev::ForceMediaCheck).size(), 1);
}

TEST_F(NowPlaying, ListChangesReachTheRecords)
{
    match(3032, 12, QStringLiteral("Iron Meadow"));
    // Both the plugin's record and the panel's copy take the flag.
    send(ev::UpdateScheduled, 9999);
    EXPECT_TRUE(np()->NowPlaySet.ScheduledUpdate);
    EXPECT_TRUE(panel()->ThisPlaySet.ScheduledUpdate);
    // The update engine's word on the flag outlives a reload of the same media.
    send(ev::EpisodeUpdated, 3032, 12);
    EXPECT_TRUE(np()->NowPlaySet.ScheduledUpdate);
    // Cleared by hand; an episode update for the same media then leaves it cleared on both
    // records.
    np()->NowPlaySet.ScheduledUpdate = false;
    send(ev::EpisodeUpdated, 3032, 12);
    EXPECT_FALSE(np()->NowPlaySet.ScheduledUpdate);
    EXPECT_FALSE(panel()->ThisPlaySet.ScheduledUpdate);
    send(ev::UpdateScheduled, 3032);
    // Matching 1217 moves 3032 into the last record, so the updates below for 3032 change
    // LastPlaySet's episode, score and status.
    match(1217, 6, QStringLiteral("Starlight Courier"));
    ASSERT_EQ(np()->LastPlaySet.MyAnimeDB, 3032);
    send(ev::EpisodeUpdated, 3032, 13);
    send(ev::ScoreUpdated, 3032, 9);
    send(ev::StatusUpdated, 3032, 2);
    EXPECT_EQ(np()->LastPlaySet.Ep, 13);
    EXPECT_EQ(np()->LastPlaySet.Score, 9);
    EXPECT_EQ(np()->LastPlaySet.Status, 2);
    // The now-playing anime's change reloads the panel from the list.
    got.clear();
    // A change to the now-playing anime reloads the panel from the list, announced by one
    // LivePlayGathered event.
    send(ev::EpisodeUpdated, 1217, 6);
    EXPECT_EQ(eventsOf(ev::LivePlayGathered).size(), 1);
    EXPECT_EQ(panel()->display().myDetails, "Status: Watching\nEpisodes: 6/26");

    // A found folder is cached together with its anime id.
    send(ev::FolderFound, 1217, 0, 0, QStringLiteral("/some/folder"));
    EXPECT_EQ(np()->FlCache, "/some/folder");
    EXPECT_EQ(np()->FlCacheID, 1217);
}

TEST_F(NowPlaying, PluginSignalsSwitchTheActions)
{
    match(1217, 6, QStringLiteral("Starlight Courier"));
    const RAnimeDataDisplay &d = panel()->display();
    // d is a reference, so each check reads the panel's current display record after every
    // broadcast.
    EXPECT_FALSE(d.ircEnabled);
    engine.BroadcastSignal(ev::PluginLoaded, PlugIRCVideo);
    EXPECT_TRUE(d.ircEnabled);
    engine.BroadcastSignal(ev::PluginLoaded, PlugPlayNext);
    EXPECT_TRUE(d.playNextEnabled);
    // Loading PlayNext does not enable the folder action while the anime has no folder.
    EXPECT_FALSE(d.folderEnabled); // no folder for the anime
    engine.BroadcastSignal(ev::PluginUnloaded, PlugPlayNext);
    EXPECT_FALSE(d.playNextEnabled);
    engine.BroadcastSignal(ev::PluginLoaded, PlugMALUpdates);
    EXPECT_TRUE(d.scoreEnabled);
}

TEST_F(NowPlaying, RunsWithoutAView)
{
    // Reloaded with no view factory: the plugin must keep its records and the panel its display
    // record with no view at all.
    engine.UnloadPlugin(PlugNowPlaying);
    views = nullptr;
    panelHost.makeView = nullptr;
    ASSERT_TRUE(engine.LoadPlugin(PlugNowPlaying));
    EXPECT_EQ(panel()->view(), nullptr);
    match(1217, 6, QStringLiteral("Starlight Courier"));
    EXPECT_EQ(np()->NowLivePlayStat, lpsMediaFull);
    EXPECT_EQ(title(), "[6] Starlight Courier");
    send(ev::NoMedia);
    EXPECT_EQ(title(), "No Media Detected");
}

} // namespace
