// The detail panel's window: the names it is found by, the cover and the web
// text it shows, the record rendered into its labels, and its buttons, menus
// and close box reaching the panel's actions.
#include "details/AnimeDataObject.h"
#include "gui/notify/StatusWindow.h"
#include "support/EventWait.h"
#include "support/gui/DetailsViewRig.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

using namespace kestrel;

namespace {

class AnimeDataView : public test::WithWindows<test::DetailsTest> {
protected:
    std::unique_ptr<TAnimeDataObject> panel(int id)
    {
        return std::make_unique<TAnimeDataObject>(id, false, engine, *settings, panelHost);
    }
};

TEST_F(AnimeDataView, RefreshCyclesShowTheCoverFromTheCache)
{
    auto p = panel(1217);
    TAnimeDataWindow *w = test::windowOf(p.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "KestrelADataWindow_1217");
    EXPECT_EQ(w->windowTitle(), "Starlight Courier");
    for (int i = 0; i < 6; ++i)
        p->ProcessLivePlay();
    EXPECT_EQ(w->NPElements_Image->pixmap().size(), QSize(175, 230));
    // A new panel of the same anime takes the picture from the cache.
    auto again = panel(1217);
    again->ProcessLivePlay();
    EXPECT_EQ(requestsTo("/images/anime/1217l.jpg").size(), 1);
    EXPECT_FALSE(test::windowOf(again.get())->NPElements_Image->pixmap().isNull());
}

TEST_F(AnimeDataView, WebTextIsShownAsPlainText)
{
    const QString text = QStringLiteral("<b>Bold</b> claims & <img src=\"x.png\"> stay as written.");
    QJsonObject n = svc.state().anime.value(1217);
    n.insert("synopsis", text);
    svc.state().anime.insert(1217, n);
    auto p = panel(1217);
    p->SetModeMediaLoading();
    p->ProcessLivePlay();
    p->SetModeMediaFull();
    TAnimeDataWindow *w = test::windowOf(p.get());
    EXPECT_EQ(w->NPElements_Synopsis->toPlainText(), text);
    EXPECT_TRUE(w->NPElements_InfoStats->text().contains("Members: " + p->LiveInfo.Members));
    for (QLabel *l : w->findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
}

// The texts themselves are the record's (tests/details); the window shows
// them as they are.
TEST_F(AnimeDataView, TextsAreTheRecords)
{
    engine.SendEvent(ev::EditNameQuery, 3032, 0, 0, QStringLiteral("Iron Meadow: The Long Winter Before the Ferry"), {},
                     {}, "test");
    settings->PlgOpt_NowPlaying_DisableExtendedInfo = true;
    for (int id : {1217, 3032, 9177}) {
        auto p = panel(id);
        p->SetModeMediaBasic();
        const RAnimeDataDisplay &d = p->display();
        const TAnimeDataWindow *w = test::windowOf(p.get());
        EXPECT_EQ(w->NPElements_AnimeName->text(), d.title);
        EXPECT_EQ(w->NPElements_AnimeName->font().pointSize(), d.titleSize) << id;
        EXPECT_EQ(w->NPElements_PlayNextButton->text(), d.playNext);
        EXPECT_EQ(w->NPElements_YourDetailsScore->text(), d.myScore);
        EXPECT_EQ(w->NPElements_YourDetailsMisc->text(), d.myDetails);
        EXPECT_EQ(w->NPElements_InfoStats->text(), d.infoStats);
    }
}

class Idle : public TPlugin {};

TEST_F(AnimeDataView, Actions)
{
    auto p = panel(1217);
    p->SetModeMediaFull();
    TAnimeDataWindow *w = test::windowOf(p.get());
    w->NPElements_AnimeInfoButton->click();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened[0], endpoints.service("/anime/1217"));
    w->NPElements_SearchTorrentsButton->click();
    EXPECT_EQ(shell.opened.last().path(), "/search.php");
    EXPECT_EQ(shell.opened.last().query(), "terms=Starlight Courier&type=1");

    // The score chooser needs the update plugin.
    p->ScoreClick();
    EXPECT_EQ(shell.shown, QStringList{"MAL Updates plugin is disabled"});
    EXPECT_TRUE(w->NPElements_ScoreBox->isVisibleTo(w));
    engine.setFactory(PlugMALUpdates, [] { return std::make_unique<Idle>(); });
    engine.LoadPlugin(PlugMALUpdates);
    w->NPElements_ScoreBox->setCurrentIndex(7);
    w->NPElements_ScoreButton->click();
    EXPECT_FALSE(w->NPElements_ScoreBox->isVisibleTo(w));
    ASSERT_EQ(eventsOf(ev::UpdateScoreRequest).size(), 1);
    EXPECT_EQ(eventsOf(ev::UpdateScoreRequest)[0],
              TCoreEvent(ev::UpdateScoreRequest, 1217, 1217, 7, "Starlight Courier"));

    // The IRC menu: four fixed items, then one per channel.
    settings->PlgOpt_IRCVideo_IRCVideoChannels = QStringLiteral("#one, #two");
    p->RebuildIRCMenu();
    const QList<QAction *> items = w->NPElements_IRCMenu->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_FALSE(items[1]->isEnabled());
    items[5]->trigger();
    ASSERT_EQ(eventsOf(ev::IrcSendAnnouncement).size(), 1);
    EXPECT_EQ(eventsOf(ev::IrcSendAnnouncement)[0], TCoreEvent(ev::IrcSendAnnouncement, 1217, 5, 1, "#two"));
}

TEST_F(AnimeDataView, DetailWindowsShowAndCloseFromTheirBox)
{
    list()->makeDetailPanel = [this](int id) {
        return std::make_unique<TAnimeDetailPanel>(id, engine, *settings, panelHost);
    };
    engine.SendEvent(ev::OpenAnimeDataWindow, 1217, 0, 0, {}, {}, {}, "test");
    ASSERT_EQ(list()->ADataList.size(), 1u);
    auto *opened = static_cast<TAnimeDetailPanel *>(list()->ADataList[0].get());
    TAnimeDataWindow *w = test::windowOf(&opened->object());
    EXPECT_TRUE(w->isVisible());

    // A list change reloads the window.
    engine.SendEvent(ev::EpisodeUpdated, 1217, 6, 0, {}, {}, {}, "test");
    EXPECT_EQ(w->NPElements_YourDetailsMisc->text(), "Status: Watching\nEpisodes: 6/26");

    // Its close box asks the list to free it.
    w->CloseButton->click();
    ASSERT_TRUE(test::waitUntil([&] { return list()->ADataList.empty(); }));
    EXPECT_EQ(eventsOf(ev::AnimeDataWindowClose).size(), 1);
}

} // namespace

// The now-playing window and the status window never cover each other:
// whichever shows second goes beside or above the first, on its screen.
TEST_F(AnimeDataView, TheNowPlayingAndStatusWindowsNeverOverlap)
{
    auto np = std::make_unique<TAnimeDataObject>(1217, true, engine, *settings, panelHost);
    TAnimeDataWindow *w = test::windowOf(np.get());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->objectName(), QLatin1String(TAnimeDataWindow::kNowPlayingName));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint corner(area.right() + 1 - w->width(), area.bottom() + 1 - w->height());
    auto rested = [](TStatusWindow *s) {
        s->start();
        return test::waitUntil([s] { return s->phase() == TStatusWindow::Phase::Resting; }, 5000);
    };
    const QString shots = qEnvironmentVariable("KESTREL_SCREENSHOTS");

    // The status window first, in the bottom right corner; then the
    // now-playing window, last left there too.
    // They free themselves once faded.
    QPointer<TStatusWindow> first = new TStatusWindow(QStringLiteral("Updating Show #3 in 2 minutes"), {});
    ASSERT_TRUE(rested(first));
    w->move(corner);
    np->ShowWindow();
    EXPECT_FALSE(w->frameGeometry().intersects(first->frameGeometry())) << w->frameGeometry().y();
    EXPECT_TRUE(area.contains(w->frameGeometry()));
    if (!shots.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QStringLiteral("/apart-status-first.png"));
    delete first.data();

    // The now-playing window first, in that corner; then the status window.
    w->move(corner);
    QPointer<TStatusWindow> second = new TStatusWindow(QStringLiteral("Updating Show #4 in 2 minutes"), {});
    ASSERT_TRUE(rested(second));
    EXPECT_FALSE(second->frameGeometry().intersects(w->frameGeometry())) << second->frameGeometry().y();
    EXPECT_TRUE(area.contains(second->frameGeometry()));
    if (!shots.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QStringLiteral("/apart-playing-first.png"));
    np->HideWindow();
    delete second.data();
}
