// The now-playing plugin through the plugin engine: recognition events in,
// its records, its panel's modes and the events it sends out.
#include "details/AnimeDataWindow.h"
#include "nowplaying/PlgNowPlaying.h"
#include "support/DetailsRig.h"

#include <QLabel>
#include <QPushButton>

using namespace kestrel;

namespace {

const QString kFile = QStringLiteral("/nowhere/[Grp] Starlight Courier - 05 [720p].mkv");

class NowPlaying : public test::DetailsTest {
protected:
    void SetUp() override
    {
        DetailsTest::SetUp();
        if (HasFatalFailure())
            return;
        engine.setFactory(PlugNowPlaying, [this] {
            TNowPlayingHost host;
            host.panel = panelHost;
            return std::make_unique<TPlgNowPlaying>(engine, *settings, host);
        });
        ASSERT_TRUE(engine.LoadPlugin(PlugNowPlaying));
    }

    TPlgNowPlaying *np() { return engine.pluginAs<TPlgNowPlaying>(PlugNowPlaying); }
    TAnimeDataObject *panel() { return np()->NowPlayWindow(); }
    QString title() { return panel()->ADataWindow->NPElements_AnimeName->text(); }

    void send(int code, int v1 = 0, int v2 = 0, int v3 = 0, const QString &st1 = {}, const QString &st2 = {},
              const QString &st3 = {})
    {
        engine.SendEvent(code, v1, v2, v3, st1, st2, st3, "test");
    }
    void newMedia(const QString &title, int ep, const QString &file = kFile)
    {
        send(ev::NewMedia, 0, 0, 0, title, QString::number(ep), file);
    }
    void match(int id, int ep, const QString &title)
    {
        newMedia(title, ep);
        send(ev::MatchFound, ep, id, 0, title, {}, kFile);
    }
};

TEST_F(NowPlaying, StartsWithNoMediaAndMirrorsThePanel)
{
    EXPECT_EQ(np()->NowLivePlayStat, lpsNoMedia);
    EXPECT_EQ(panel()->ADataWindow->objectName(), "AData_NowPlay");
    EXPECT_EQ(panel()->ADataWindow->windowTitle(), "Now Playing:");
    EXPECT_EQ(title(), "No Media Detected");
    EXPECT_FALSE(panel()->ADataWindow->isVisible());
    EXPECT_EQ(engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying), static_cast<TNowPlayingRecords *>(np()));
}

TEST_F(NowPlaying, MatchFillsTheRecordsFromTheList)
{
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
    EXPECT_EQ(NowPlayingKey(engine), "starlight courier6");
    // The invariant: the plugin's copies equal the panel's.
    EXPECT_EQ(np()->NowPlayLiveInfo.Members, panel()->LiveInfo.Members);
    EXPECT_EQ(np()->NowPlaySet.Name, panel()->ThisPlaySet.Name);
}

TEST_F(NowPlaying, NewMediaThenNoMediaKeepsTheEarlierRecord)
{
    match(1217, 6, QStringLiteral("Starlight Courier"));
    newMedia(QStringLiteral("Something Else"), 2);
    EXPECT_EQ(np()->LastPlaySet.MyAnimeDB, 1217);
    EXPECT_EQ(np()->NowPlaySet.Name, "Something Else");
    EXPECT_EQ(np()->NowPlaySet.MyAnimeDB, 0);
    send(ev::NoMedia);
    EXPECT_EQ(np()->LastPlaySet.MyAnimeDB, 1217);
    EXPECT_EQ(np()->LastPlaySet.Ep, 6);
    EXPECT_EQ(np()->NowPlaySet.Name, "");
    EXPECT_EQ(np()->NowPlaySet.MyAnimeDB, 0);
    EXPECT_EQ(np()->NowPlaySet.PlayingFile, "");
    EXPECT_EQ(NowPlayingKey(engine), "");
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
    for (const Case c : {Case{7, 1}, Case{6, 0}, Case{3, 0}}) {
        got.clear();
        match(1217, c.ep, QStringLiteral("Starlight Courier"));
        const auto warnings = eventsOf(ev::TrayNotify);
        ASSERT_EQ(warnings.size(), c.warnings) << "episode " << c.ep;
        if (c.warnings) {
            EXPECT_EQ(warnings[0], TCoreEvent(ev::TrayNotify, 0, 0, 3500, "WARNING",
                                              "Episode out of range, higher than your last one.", "btWarning"));
        }
        send(ev::NoMedia);
    }
}

TEST_F(NowPlaying, RemovedOrMissingAnimeAsksForANewCheck)
{
    match(1217, 6, QStringLiteral("Starlight Courier"));
    got.clear();
    send(ev::AnimeRemoved, 3032);
    EXPECT_TRUE(eventsOf(ev::ForceMediaCheck).isEmpty());
    send(ev::AnimeRemoved, 1217);
    EXPECT_EQ(eventsOf(ev::ForceMediaCheck).size(), 1);

    got.clear();
    send(ev::AnimeListParsed, 1); // the anime is still on the list
    EXPECT_TRUE(eventsOf(ev::ForceMediaCheck).isEmpty());
    EXPECT_EQ(np()->NowLivePlayStat, lpsMediaFull);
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
    send(ev::LoggingOff);
    EXPECT_EQ(np()->NowLivePlayStat, lpsNoMedia);
    EXPECT_TRUE(eventsOf(ev::ForceMediaCheck).isEmpty());
    send(ev::LoggedOff);
    EXPECT_EQ(eventsOf(ev::ForceMediaCheck).size(), 1);
}

TEST_F(NowPlaying, ListChangesReachTheRecords)
{
    match(3032, 12, QStringLiteral("Iron Meadow"));
    send(ev::UpdateScheduled, 9999);
    EXPECT_TRUE(np()->NowPlaySet.ScheduledUpdate);
    EXPECT_TRUE(panel()->ThisPlaySet.ScheduledUpdate);
    // The update engine's word on the flag outlives a reload of the same media.
    send(ev::EpisodeUpdated, 3032, 12);
    EXPECT_TRUE(np()->NowPlaySet.ScheduledUpdate);
    np()->NowPlaySet.ScheduledUpdate = false;
    send(ev::EpisodeUpdated, 3032, 12);
    EXPECT_FALSE(np()->NowPlaySet.ScheduledUpdate);
    EXPECT_FALSE(panel()->ThisPlaySet.ScheduledUpdate);
    send(ev::UpdateScheduled, 3032);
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
    send(ev::EpisodeUpdated, 1217, 6);
    EXPECT_EQ(eventsOf(ev::LivePlayGathered).size(), 1);
    EXPECT_EQ(panel()->ADataWindow->NPElements_YourDetailsMisc->text(), "Status: Watching\nEpisodes: 6/26");

    send(ev::FolderFound, 1217, 0, 0, QStringLiteral("/some/folder"));
    EXPECT_EQ(np()->FlCache, "/some/folder");
    EXPECT_EQ(np()->FlCacheID, 1217);
}

TEST_F(NowPlaying, PanelModesFollowTheEvents)
{
    struct Step {
        const char *what;
        std::function<void()> act;
        LivePlayStates stat;
        QString title;
        bool visible;
        bool buttons;
    };
    const QList<Step> steps{
        {"not recognised", [this] { send(ev::MediaNotRecognized, 0, 0, 0, QStringLiteral("/x/clip.mkv")); },
         lpsNoMedia, "Unrecognized Media", false, false},
        {"not in list", [this] { send(ev::MediaNotInList, 3, 0, 0, QStringLiteral("Unknown Show"), {}, kFile); },
         lpsMediaNotFound, "[3] Unknown Show", false, false},
        {"not in list, raw", [this] { send(ev::MediaNotInList, 3, 0, 1, QStringLiteral("Unknown Show"), {}, kFile); },
         lpsMediaNotFound, "[3][Raw] Unknown Show", false, false},
        {"new media", [this] { newMedia(QStringLiteral("Starlight Courier"), 5); }, lpsMediaNotFound,
         "[5] Starlight Courier", false, false},
        {"match", [this] { send(ev::MatchFound, 5, 1217, 0, QStringLiteral("Starlight Courier"), {}, kFile); },
         lpsMediaFull, "[5] Starlight Courier", true, true},
        {"no media", [this] { send(ev::NoMedia); }, lpsNoMedia, "No Media Detected", false, false},
        {"match, basic", [this] {
             settings->PlgOpt_NowPlaying_DisableExtendedInfo = true;
             match(1217, 6, QStringLiteral("Starlight Courier"));
         }, lpsMediaBasic, "[6] Starlight Courier", true, true},
        {"recognition unloaded", [this] { engine.BroadcastSignal(ev::PluginUnloaded, PlugRecognition); },
         lpsNoMedia, "No Media Detected", false, false},
    };
    for (const Step &s : steps) {
        s.act();
        TAnimeDataWindow *w = panel()->ADataWindow;
        EXPECT_EQ(np()->NowLivePlayStat, s.stat) << s.what;
        EXPECT_EQ(title(), s.title) << s.what;
        EXPECT_EQ(w->isVisible(), s.visible) << s.what;
        EXPECT_EQ(w->NPElements_AnimeInfoButton->isVisibleTo(w), s.buttons) << s.what;
        EXPECT_EQ(w->NPElements_Image->isVisibleTo(w), s.buttons) << s.what;
        EXPECT_EQ(panel()->timerActive(), s.buttons) << s.what;
        if (s.stat == lpsMediaBasic) {
            EXPECT_EQ(w->NPElements_InfoStats->text().count('\n'), 1) << s.what;
        }
        if (s.stat == lpsMediaFull) {
            EXPECT_TRUE(w->NPElements_InfoStats->text().contains("Global Score: ")) << s.what;
        }
    }
}

TEST_F(NowPlaying, PluginSignalsEnableTheButtons)
{
    match(1217, 6, QStringLiteral("Starlight Courier"));
    TAnimeDataWindow *w = panel()->ADataWindow;
    EXPECT_FALSE(w->NPElements_SendIRCButton->isEnabled());
    engine.BroadcastSignal(ev::PluginLoaded, PlugIRCVideo);
    EXPECT_TRUE(w->NPElements_SendIRCButton->isEnabled());
    engine.BroadcastSignal(ev::PluginLoaded, PlugPlayNext);
    EXPECT_TRUE(w->NPElements_PlayNextButton->isEnabled());
    EXPECT_FALSE(w->NPElements_OpenFolder->isEnabled()); // no folder for the anime
    engine.BroadcastSignal(ev::PluginUnloaded, PlugPlayNext);
    EXPECT_FALSE(w->NPElements_PlayNextButton->isEnabled());
    engine.BroadcastSignal(ev::PluginLoaded, PlugMALUpdates);
    EXPECT_TRUE(w->NPElements_YourDetailsScore->isEnabled());
}

} // namespace
