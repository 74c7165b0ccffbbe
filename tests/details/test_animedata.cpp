// The anime detail panel with no window: its refresh cycle against the local
// list service, the picture cache, the web data and the display record it
// makes of them, its actions, and the detail panels the anime list opens and
// frees.
#include "details/AnimeDataObject.h"
#include "support/DetailsRig.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using namespace kestrel;

namespace {

// Builds panels against the fixture's shared engine, settings and panel host. It counts requests
// from the local list service's log and edits that service's anime data.
class AnimeData : public test::DetailsTest {
protected:
    std::unique_ptr<TAnimeDataObject> panel(int id, bool nowPlaying = false)
    {
        return std::make_unique<TAnimeDataObject>(id, nowPlaying, engine, *settings, panelHost);
    }
    // Counts the requests the local service logged for this path.
    int requestCount(const QString &path) const { return int(requestsTo(path).size()); }
    void setSynopsis(int id, const QString &text)
    {
        // The stored JSON object is edited as a copy and then written back with insert, so the
        // next web-data request sees the new synopsis.
        QJsonObject n = svc.state().anime.value(id);
        n.insert("synopsis", text);
        svc.state().anime.insert(id, n);
    }
};

// Six refresh cycles are steps 0 to 5. The picture is fetched only on the first step. The web data
// is fetched on step 0 and again on step 5, which is why there are two ajax requests and two
// FullMediaLoaded events carrying steps 0 and 5.
TEST_F(AnimeData, RefreshCyclesLoadThePictureOnceAndTheWebDataEveryFifth)
{
    auto p = panel(1217);
    EXPECT_EQ(p->view(), nullptr);
    for (int i = 0; i < 6; ++i)
        p->ProcessLivePlay();
    EXPECT_EQ(requestCount("/images/anime/1217l.jpg"), 1);
    EXPECT_EQ(requestCount("/includes/ajax.inc.php"), 2);
    const auto gathered = eventsOf(ev::LivePlayGathered);
    ASSERT_EQ(gathered.size(), 6);
    // The last gathered event carries its step "5" and the anime id "1217" as text.
    EXPECT_EQ(gathered[5], TCoreEvent(ev::LivePlayGathered, 0, 0, 0, "5", "1217"));
    const auto loaded = eventsOf(ev::FullMediaLoaded);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], TCoreEvent(ev::FullMediaLoaded, 0, 1217));
    EXPECT_EQ(loaded[1], TCoreEvent(ev::FullMediaLoaded, 5, 1217));
    EXPECT_TRUE(p->timerActive());
    EXPECT_EQ(p->timerInterval(), TAnimeDataObject::RefreshInterval);
    EXPECT_FALSE(p->display().loading);

    // The cache: both variants in AnimePics, the large one shown.
    const TPictureFiles files = PictureFiles(dir.filePath("AnimePics/"), 1217);
    EXPECT_TRUE(QFileInfo::exists(files.cover));
    EXPECT_TRUE(QFileInfo::exists(files.large));
    EXPECT_EQ(p->display().picture.size(), QSize(175, 230));
    // A new panel of the same anime takes the picture from the cache.
    auto again = panel(1217);
    // A second panel for the same id finds the cached picture, so the request count stays at one.
    again->ProcessLivePlay();
    EXPECT_EQ(requestCount("/images/anime/1217l.jpg"), 1);
    EXPECT_FALSE(again->display().picture.isNull());
}

TEST_F(AnimeData, APictureThatCannotBeHadIsReported)
{
    // First nothing in the cache and no download, then a cache of junk.
    panelHost.downloadPicture = [](const QString &, const QString &, int) { return false; };
    const QList<QPair<QString, QString>> expected{{"Network Error", "Failure retrieving Anime picture"},
                                                  {"Jpeg Error, ", "Failure loading Anime picture"}};
    // The first pass has an empty cache, so it gives a network error. It then writes junk into
    // both cache files, so the second pass finds files that cannot be decoded and reports a
    // picture-loading error instead.
    for (const auto &[text, title] : expected) {
        // Clears the events recorded by the previous pass, so each pass is checked alone.
        got.clear();
        auto p = panel(1217);
        p->ProcessLivePlay();
        EXPECT_TRUE(p->display().picture.isNull()) << title.toStdString();
        const auto notes = eventsOf(ev::TrayNotify);
        ASSERT_EQ(notes.size(), 1) << title.toStdString();
        // Only the start of the notification text is fixed.
        EXPECT_TRUE(notes[0].st1.startsWith(text)) << notes[0].st1.toStdString();
        EXPECT_EQ(notes[0].st2, title);
        const TPictureFiles files = PictureFiles(dir.filePath("AnimePics/"), 1217);
        for (const QString &f : {files.cover, files.large}) {
            QFile junk(f);
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write("not a picture");
        }
    }
}

TEST_F(AnimeData, TheTimerWaitsWhileTheProgramIsBusy)
{
    auto p = panel(1217);
    p->ProcessLivePlay();
    // While the program is busy, a tick does not advance the step and re-arms with the shorter
    // retry interval. The next tick that is not busy advances and restores the normal interval.
    busy = true;
    p->RefreshTimerTick();
    EXPECT_EQ(p->LiveStep, 0);
    EXPECT_EQ(p->timerInterval(), TAnimeDataObject::BusyRetryInterval);
    busy = false;
    p->RefreshTimerTick();
    EXPECT_EQ(p->LiveStep, 1);
    EXPECT_EQ(p->timerInterval(), TAnimeDataObject::RefreshInterval);

    // The now-playing panel with nothing shown stops instead of refreshing.
    auto np = panel(0, true);
    np->SetModeNoMedia();
    np->StartTimer();
    np->RefreshTimerTick();
    EXPECT_FALSE(np->timerActive());
    EXPECT_EQ(np->LiveStep, -1);
}

TEST_F(AnimeData, WebTextReachesTheRecordAsWritten)
{
    // Markup, an ampersand and an image tag pass into both LiveInfo and the display record
    // unchanged.
    const QString text = QStringLiteral("<b>Bold</b> claims & <img src=\"x.png\"> stay as written.");
    setSynopsis(1217, text);
    auto p = panel(1217);
    p->SetModeMediaLoading();
    p->ProcessLivePlay();
    p->SetModeMediaFull();
    EXPECT_EQ(p->LiveInfo.Synopsis, text);
    EXPECT_EQ(p->display().synopsis, text);
    EXPECT_FALSE(p->LiveInfo.GlobalScore.isEmpty());
    EXPECT_TRUE(p->display().infoStats.contains("Members: " + p->LiveInfo.Members));
    EXPECT_TRUE(p->display().infoStats.contains("Global Score: " + p->LiveInfo.GlobalScore));
}

TEST_F(AnimeData, NotEnoughVotesTakesNothing)
{
    // A mean of 0 stands for too few votes. Only the first web-data request is made, and score,
    // members and genres stay empty.
    QJsonObject n = svc.state().anime.value(3032);
    n.insert("mean", 0);
    svc.state().anime.insert(3032, n);
    auto p = panel(3032);
    p->ProcessLivePlay();
    p->SetModeMediaFull();
    EXPECT_EQ(requestCount("/includes/ajax.inc.php"), 1);
    EXPECT_TRUE(p->LiveInfo.GlobalScore.isEmpty());
    EXPECT_TRUE(p->LiveInfo.Members.isEmpty());
    EXPECT_TRUE(p->LiveInfo.Genres.isEmpty());
}

TEST_F(AnimeData, PageReadsAreCappedAndTimed)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        int errors;
    };
    const QList<Case> cases{
        {"too large", [this] { setSynopsis(1217, QString(600 * 1024, QLatin1Char('x'))); }, 0},
        {"too slow",
         [this] {
             // A 300 ms limit against a 3000 ms delay applied only to paths under /includes/, so
             // the picture request is not slowed.
             panelHost.webTimeoutMs = 300;
             svc.faults().delayMs = 3000;
             svc.faults().delayPrefix = "/includes/";
         },
         0},
        {"server error", [this] { svc.faults().failNext(1, 500, "/includes/"); }, 1},
    };
    for (const Case &c : cases) {
        got.clear();
        // Reset before each case: faults are cleared, the sample is reloaded (undoing the
        // oversized synopsis) and the timeout goes back to 15000 ms.
        svc.faults().clear();
        svc.loadSample();
        panelHost.webTimeoutMs = 15000;
        c.arrange();
        auto p = panel(1217);
        p->ProcessLivePlay();
        EXPECT_TRUE(p->LiveInfo.Synopsis.isEmpty()) << c.what;
        EXPECT_TRUE(eventsOf(ev::FullMediaLoaded).isEmpty()) << c.what;
        const auto errors = eventsOf(ev::NetworkError);
        ASSERT_EQ(errors.size(), c.errors) << c.what;
        if (c.errors) {
            EXPECT_EQ(errors[0].st1, "Status Change Error 500");
        }
    }
}

TEST_F(AnimeData, Texts)
{
    // Renames anime 3032 to a long title, which the first checks show gets the smaller title size
    // of 10 instead of 13.
    engine.SendEvent(ev::EditNameQuery, 3032, 0, 0, QStringLiteral("Iron Meadow: The Long Winter Before the Ferry"), {},
                     {}, "test");
    struct Case {
        int id;
        QString title;
        int size;
        QString playNext;
        QString score;
        QString details;
    };
    const QList<Case> cases{
        {1217, "Starlight Courier", 13, "Play Next Ep. [6]", "Score: ?/10 - Click to Change",
         "Status: Watching\nEpisodes: 5/26"},
        {3032, "Iron Meadow: The Long Winter Before the Ferry", 10, "Play Next Ep.", "Score: 8/10 - Click to Change",
         "Status: Completed\nEpisodes: 13/13"},
        {9177, "Paper Moon Radio", 13, "Play Next Ep. [5]", "Score: 7/10 - Click to Change",
         "Status: Watching\nEpisodes: 4/?"},
    };
    // With extended info turned off, infoStats holds only the type and season lines. Play Next
    // shows the next episode number unless the anime is completed, and an unscored entry shows
    // "?".
    settings->PlgOpt_NowPlaying_DisableExtendedInfo = true;
    for (const Case &c : cases) {
        auto p = panel(c.id);
        p->SetModeMediaBasic();
        const RAnimeDataDisplay &d = p->display();
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.titleSize, c.size) << c.id;
        EXPECT_EQ(d.playNext, c.playNext);
        EXPECT_EQ(d.myScore, c.score);
        EXPECT_EQ(d.myDetails, c.details);
        EXPECT_EQ(d.infoStats, "Type: TV\nSeason: ");
        EXPECT_TRUE(d.elementsShown);
        EXPECT_TRUE(d.titleEnabled);
        EXPECT_EQ(p->LivePlayStat, lpsMediaBasic);
    }
}

TEST_F(AnimeData, ModesMakeTheirRecords)
{
    auto p = panel(1217);
    p->SetModeMediaFull();
    EXPECT_TRUE(p->display().elementsShown);
    EXPECT_EQ(p->display().title, "Starlight Courier");
    EXPECT_FALSE(p->display().myDetails.isEmpty());
    p->SetModeNoMedia();
    EXPECT_FALSE(p->display().elementsShown);
    EXPECT_FALSE(p->display().titleEnabled);
    EXPECT_TRUE(p->display().faded);
    EXPECT_EQ(p->display().title, "No Media Detected");
    EXPECT_TRUE(p->display().myDetails.isEmpty());
    EXPECT_EQ(p->LivePlayStat, lpsNoMedia);
    p->SetModeMediaLoading();
    EXPECT_EQ(p->display().title, "Loading data...");
    p->SetNowPlaySet(0, QStringLiteral("Unknown Show"), {}, true, false, 3);
    p->SetModeMediaNotFound();
    // The not-found title is built from the values given to SetNowPlaySet; the panel stays
    // clickable but shows no elements.
    EXPECT_EQ(p->display().title, "[3][Raw] Unknown Show");
    EXPECT_TRUE(p->display().titleEnabled);
    EXPECT_FALSE(p->display().elementsShown);
    EXPECT_EQ(p->LivePlayStat, lpsMediaNotFound);
}

// A plugin with no behaviour, loaded only so that PlugMALUpdates counts as present.
class Idle : public TPlugin {};

TEST_F(AnimeData, Actions)
{
    // Recording views let the test read what the panel handed to its view.
    panelHost.makeView = test::recordingViews();
    auto p = panel(1217);
    p->SetModeMediaFull();
    test::RecordingDataView *view = test::recordingViewOf(p.get());
    ASSERT_NE(view, nullptr);
    p->TitleClick();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened[0], endpoints.service("/anime/1217"));
    p->SearchTorrents();
    EXPECT_EQ(shell.opened.last().path(), "/search.php");
    EXPECT_EQ(shell.opened.last().query(), "terms=Starlight Courier&type=1");

    // The score chooser needs the update plugin; it opens at the list's score.
    p->ScoreClick();
    // Without the update plugin, ScoreClick shows a message, yet the chooser still opens at the
    // list's score of 0.
    EXPECT_EQ(shell.shown, QStringList{"MAL Updates plugin is disabled"});
    EXPECT_EQ(view->chooserScores, QList<int>{0});
    p->SendScore(7);
    // Sending a score while the plugin is not loaded makes no request.
    EXPECT_TRUE(eventsOf(ev::UpdateScoreRequest).isEmpty());
    engine.setFactory(PlugMALUpdates, [] { return std::make_unique<Idle>(); });
    engine.LoadPlugin(PlugMALUpdates);
    p->SendScore(7);
    ASSERT_EQ(eventsOf(ev::UpdateScoreRequest).size(), 1);
    EXPECT_EQ(eventsOf(ev::UpdateScoreRequest)[0],
              TCoreEvent(ev::UpdateScoreRequest, 1217, 1217, 7, "Starlight Courier"));

    // The IRC channels come from the settings.
    settings->PlgOpt_IRCVideo_IRCVideoChannels = QStringLiteral("#one, #two");
    p->RebuildIRCMenu();
    // The comma-separated setting is split and trimmed into channel names.
    EXPECT_EQ(view->ircChannels, (QStringList{"#one", "#two"}));
    p->SendIrcTo(QStringLiteral("#two"));
    p->SendIrcToEachChannel();
    const auto sent = eventsOf(ev::IrcSendAnnouncement);
    ASSERT_EQ(sent.size(), 3);
    // The announcement carries the anime id, the list's watched count of 5 and the chosen channel.
    // Sending to each channel then emits one event per channel in setting order.
    EXPECT_EQ(sent[0], TCoreEvent(ev::IrcSendAnnouncement, 1217, 5, 1, "#two"));
    EXPECT_EQ(sent[1].st1, "#one");
    EXPECT_EQ(sent[2].st1, "#two");

    // The folder: none on the list yet.
    p->OpenFolder();
    // With no folder on the list, a message naming an empty path is shown and nothing more is
    // opened.
    EXPECT_EQ(shell.shown.last(), "Directory doesn't exist: ");
    EXPECT_EQ(shell.opened.size(), 2);
}

TEST_F(AnimeData, TorrentSearchOpensTheIndexTheEnvironmentNames)
{
    const bool wasSet = qEnvironmentVariableIsSet("KESTREL_TORRENTS_URL");
    const QByteArray before = qgetenv("KESTREL_TORRENTS_URL");
    // Restores or unsets the variable when the test ends, so later tests see the environment as it
    // was.
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("KESTREL_TORRENTS_URL", before);
        else
            qunsetenv("KESTREL_TORRENTS_URL");
    });
    auto p = panel(1217);
    p->SetModeMediaFull();
    const struct {
        const char *environment; // null: not set
        const char *opened;
    } cases[] = {
        {nullptr, "https://www.tokyotosho.info/search.php?terms=Starlight%20Courier&type=1"},
        {"", "https://www.tokyotosho.info/search.php?terms=Starlight%20Courier&type=1"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/search.php?terms=Starlight%20Courier&type=1"},
        {" http://127.0.0.1:8123/torrents/ ",
         "http://127.0.0.1:8123/torrents/search.php?terms=Starlight%20Courier&type=1"},
    };
    // An unset or empty variable uses the default index. A set value replaces the base URL, with
    // surrounding blanks trimmed and any path kept in front of search.php.
    for (const auto &c : cases) {
        if (c.environment)
            qputenv("KESTREL_TORRENTS_URL", c.environment);
        else
            qunsetenv("KESTREL_TORRENTS_URL");
        p->SearchTorrents();
        ASSERT_FALSE(shell.opened.isEmpty());
        // The fully encoded form shows the space in the title as %20.
        EXPECT_EQ(shell.opened.last().toString(QUrl::FullyEncoded), QString::fromLatin1(c.opened))
            << (c.environment ? c.environment : "(not set)");
    }
}

TEST_F(AnimeData, TheAnimeListOpensAndFreesDetailWindows)
{
    panelHost.makeView = test::recordingViews();
    list()->host.shell = &shell;
    list()->makeDetailPanel = [this](int id) {
        return std::make_unique<TAnimeDetailPanel>(id, engine, *settings, panelHost);
    };
    engine.SendEvent(ev::OpenAnimeDataWindow, 1217, 0, 0, {}, {}, {}, "test");
    ASSERT_EQ(list()->ADataList.size(), 1u);
    // The list keeps generic panels; this one was made by makeDetailPanel above, so the cast
    // matches.
    auto *opened = static_cast<TAnimeDetailPanel *>(list()->ADataList[0].get());
    EXPECT_TRUE(test::recordingViewOf(&opened->object())->windowShown);
    EXPECT_EQ(opened->object().LivePlayStat, lpsMediaFull);
    EXPECT_TRUE(opened->object().timerActive());
    // Opening the same id again adds no second panel.
    engine.SendEvent(ev::OpenAnimeDataWindow, 1217, 0, 0, {}, {}, {}, "test");
    EXPECT_EQ(list()->ADataList.size(), 1u);

    // A list change reloads the panel.
    engine.SendEvent(ev::EpisodeUpdated, 1217, 6, 0, {}, {}, {}, "test");
    EXPECT_EQ(opened->object().display().myDetails, "Status: Watching\nEpisodes: 6/26");

    // Its close box asks the list to free it.
    opened->object().CloseClicked();
    // The panel is freed after the close request has been handled, so the test waits for the list
    // to empty instead of checking at once.
    ASSERT_TRUE(test::waitUntil([&] { return list()->ADataList.empty(); }));
    EXPECT_EQ(eventsOf(ev::AnimeDataWindowClose).size(), 1);
    // A second close for an id that is no longer open shows an error message.
    engine.SendEvent(ev::AnimeDataWindowClose, 1217, 0, 0, {}, {}, {}, "test");
    EXPECT_EQ(shell.shown, QStringList{"unexpected error (1)"});
}

} // namespace
