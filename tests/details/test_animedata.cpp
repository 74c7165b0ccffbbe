// The anime detail panel: its refresh cycle against the local list service,
// the picture cache, the web data shown as plain text, its texts and actions,
// and the detail windows the anime list opens and frees.
#include "details/AnimeDataObject.h"
#include "details/AnimeDataWindow.h"
#include "platform/Opener.h"
#include "support/DetailsRig.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kestrel;

namespace {

class AnimeData : public test::DetailsTest {
protected:
    std::unique_ptr<TAnimeDataObject> panel(int id, bool nowPlaying = false)
    {
        return std::make_unique<TAnimeDataObject>(id, nowPlaying, engine, *settings, panelHost);
    }
    int requestCount(const QString &path) const { return int(requestsTo(path).size()); }
    void setSynopsis(int id, const QString &text)
    {
        QJsonObject n = svc.state().anime.value(id);
        n.insert("synopsis", text);
        svc.state().anime.insert(id, n);
    }
};

TEST_F(AnimeData, RefreshCyclesLoadThePictureOnceAndTheWebDataEveryFifth)
{
    auto p = panel(1217);
    EXPECT_EQ(p->ADataWindow->objectName(), "KestrelADataWindow_1217");
    EXPECT_EQ(p->ADataWindow->windowTitle(), "Starlight Courier");
    for (int i = 0; i < 6; ++i)
        p->ProcessLivePlay();
    EXPECT_EQ(requestCount("/images/anime/1217l.jpg"), 1);
    EXPECT_EQ(requestCount("/includes/ajax.inc.php"), 2);
    const auto gathered = eventsOf(ev::LivePlayGathered);
    ASSERT_EQ(gathered.size(), 6);
    EXPECT_EQ(gathered[5], TCoreEvent(ev::LivePlayGathered, 0, 0, 0, "5", "1217"));
    const auto loaded = eventsOf(ev::FullMediaLoaded);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], TCoreEvent(ev::FullMediaLoaded, 0, 1217));
    EXPECT_EQ(loaded[1], TCoreEvent(ev::FullMediaLoaded, 5, 1217));
    EXPECT_TRUE(p->timerActive());
    EXPECT_EQ(p->timerInterval(), TAnimeDataObject::RefreshInterval);

    // The cache: both variants in AnimePics, the large one shown.
    const TPictureFiles files = PictureFiles(dir.filePath("AnimePics/"), 1217);
    EXPECT_TRUE(QFileInfo::exists(files.cover));
    EXPECT_TRUE(QFileInfo::exists(files.large));
    EXPECT_EQ(p->ADataWindow->NPElements_Image->pixmap().size(), QSize(175, 230));
    // A new panel of the same anime takes the picture from the cache.
    auto again = panel(1217);
    again->ProcessLivePlay();
    EXPECT_EQ(requestCount("/images/anime/1217l.jpg"), 1);
    EXPECT_FALSE(again->ADataWindow->NPElements_Image->pixmap().isNull());
}

TEST_F(AnimeData, TheTimerWaitsWhileTheProgramIsBusy)
{
    auto p = panel(1217);
    p->ProcessLivePlay();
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

TEST_F(AnimeData, WebTextIsShownAsPlainText)
{
    const QString text = QStringLiteral("<b>Bold</b> claims & <img src=\"x.png\"> stay as written.");
    setSynopsis(1217, text);
    auto p = panel(1217);
    p->SetModeMediaLoading();
    p->ProcessLivePlay();
    p->SetModeMediaFull();
    EXPECT_EQ(p->LiveInfo.Synopsis, text);
    EXPECT_EQ(p->ADataWindow->NPElements_Synopsis->toPlainText(), text);
    EXPECT_FALSE(p->LiveInfo.GlobalScore.isEmpty());
    EXPECT_TRUE(p->ADataWindow->NPElements_InfoStats->text().contains("Members: " + p->LiveInfo.Members));
    for (QLabel *l : p->ADataWindow->findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
}

TEST_F(AnimeData, NotEnoughVotesTakesNothing)
{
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
        {"too slow", [this] {
             panelHost.webTimeoutMs = 300;
             svc.faults().delayMs = 3000;
             svc.faults().delayPrefix = "/includes/";
         }, 0},
        {"server error", [this] { svc.faults().failNext(1, 500, "/includes/"); }, 1},
    };
    for (const Case &c : cases) {
        got.clear();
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
    engine.SendEvent(ev::EditNameQuery, 3032, 0, 0, QStringLiteral("Iron Meadow: The Long Winter Before the Ferry"),
                     {}, {}, "test");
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
    settings->PlgOpt_NowPlaying_DisableExtendedInfo = true;
    for (const Case &c : cases) {
        auto p = panel(c.id);
        p->SetModeMediaBasic();
        const TAnimeDataWindow *w = p->ADataWindow;
        EXPECT_EQ(w->NPElements_AnimeName->text(), c.title);
        EXPECT_EQ(w->NPElements_AnimeName->font().pointSize(), c.size) << c.id;
        EXPECT_EQ(w->NPElements_PlayNextButton->text(), c.playNext);
        EXPECT_EQ(w->NPElements_YourDetailsScore->text(), c.score);
        EXPECT_EQ(w->NPElements_YourDetailsMisc->text(), c.details);
        EXPECT_EQ(w->NPElements_InfoStats->text(), "Type: TV\nSeason: ");
        EXPECT_EQ(p->LivePlayStat, lpsMediaBasic);
    }
}

class Idle : public TPlugin {};

TEST_F(AnimeData, Actions)
{
    QList<QUrl> opened;
    platform::setUrlOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    test::ScriptedDialogs dialogs;
    auto p = panel(1217);
    p->SetModeMediaFull();
    TAnimeDataWindow *w = p->ADataWindow;
    w->NPElements_AnimeInfoButton->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], endpoints.service("/anime/1217"));
    w->NPElements_SearchTorrentsButton->click();
    EXPECT_EQ(opened.last().path(), "/search.php");
    EXPECT_EQ(opened.last().query(), "terms=Starlight Courier&type=1");

    // The score chooser needs the update plugin.
    p->ScoreClick();
    EXPECT_EQ(dialogs.shown, QStringList{"MAL Updates plugin is disabled"});
    EXPECT_TRUE(w->NPElements_ScoreBox->isVisibleTo(w));
    engine.setFactory(PlugMALUpdates, [] { return std::make_unique<Idle>(); });
    engine.LoadPlugin(PlugMALUpdates);
    w->NPElements_ScoreBox->setCurrentIndex(7);
    w->NPElements_ScoreButton->click();
    EXPECT_FALSE(w->NPElements_ScoreBox->isVisibleTo(w));
    ASSERT_EQ(eventsOf(ev::UpdateScoreRequest).size(), 1);
    EXPECT_EQ(eventsOf(ev::UpdateScoreRequest)[0], TCoreEvent(ev::UpdateScoreRequest, 1217, 1217, 7, "Starlight Courier"));

    // The IRC menu: four fixed items, then one per channel.
    settings->PlgOpt_IRCVideo_IRCVideoChannels = QStringLiteral("#one, #two");
    p->RebuildIRCMenu();
    const QList<QAction *> items = w->NPElements_IRCMenu->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_FALSE(items[1]->isEnabled());
    items[5]->trigger();
    ASSERT_EQ(eventsOf(ev::IrcSendAnnouncement).size(), 1);
    EXPECT_EQ(eventsOf(ev::IrcSendAnnouncement)[0], TCoreEvent(ev::IrcSendAnnouncement, 1217, 5, 1, "#two"));
    platform::setUrlOpener(nullptr);
}

TEST_F(AnimeData, TheAnimeListOpensAndFreesDetailWindows)
{
    test::ScriptedDialogs dialogs;
    list()->host.shell = &dialogs;
    list()->makeDetailPanel = [this](int id) {
        return std::make_unique<TAnimeDetailPanel>(id, engine, *settings, panelHost);
    };
    engine.SendEvent(ev::OpenAnimeDataWindow, 1217, 0, 0, {}, {}, {}, "test");
    ASSERT_EQ(list()->ADataList.size(), 1u);
    auto *opened = static_cast<TAnimeDetailPanel *>(list()->ADataList[0].get());
    EXPECT_TRUE(opened->object().ADataWindow->isVisible());
    EXPECT_EQ(opened->object().LivePlayStat, lpsMediaFull);
    EXPECT_TRUE(opened->object().timerActive());
    engine.SendEvent(ev::OpenAnimeDataWindow, 1217, 0, 0, {}, {}, {}, "test");
    EXPECT_EQ(list()->ADataList.size(), 1u);

    // A list change reloads the window.
    engine.SendEvent(ev::EpisodeUpdated, 1217, 6, 0, {}, {}, {}, "test");
    EXPECT_EQ(opened->object().ADataWindow->NPElements_YourDetailsMisc->text(), "Status: Watching\nEpisodes: 6/26");

    // Its close box asks the list to free it.
    opened->object().ADataWindow->CloseButton->click();
    ASSERT_TRUE(test::waitUntil([&] { return list()->ADataList.empty(); }));
    EXPECT_EQ(eventsOf(ev::AnimeDataWindowClose).size(), 1);
    engine.SendEvent(ev::AnimeDataWindowClose, 1217, 0, 0, {}, {}, {}, "test");
    EXPECT_EQ(dialogs.shown, QStringList{"unexpected error (1)"});
}

} // namespace
