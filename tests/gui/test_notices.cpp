// Notices as the user meets them: through the desktop's notification service
// on a session bus of the test's own (a recording service), through the tray
// balloon where no service runs, and the schedule status window.
#include "core/Events.h"
#include "core/Settings.h"
#include "gui/notify/StatusWindow.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "notify/PlgNotifications.h"
#include "support/EventWait.h"
#include "support/NotificationService.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResource>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class NoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureWidgetApp();
        // Loads the resource file built next to the test binary before the core starts.
        QResource::registerResource(QStringLiteral(KESTREL_BIN_DIR "/Resources.rcc"));
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        // Defaults matter here: the status window test asserts that the themed window option is on
        // by default.
        settings->SetDefaults();
        mainWindow = std::make_unique<TMalMain>();
        core = std::make_unique<TAppCore>(state, engine, *settings, *mainWindow, commands, TEndpoints{}, &dialogs);
        // Records each tray balloon instead of showing one; returning true reports it as shown.
        core->noticeCenter().showTrayBalloon = [this](const TNotice &n) {
            trayBalloons << n;
            return true;
        };
        // Collects the code of every event the engine sends, for checks on what a click or a
        // notice leads to.
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) { sent << e.code; };
        // The hooks are installed before StartCore, so they are in place for anything the core
        // sends from then on.
        core->StartCore();
    }
    void TearDown() override { core->CoreShutdown(); }
    // A session bus counts as present when its address variable is set; tests that need the
    // desktop service skip without one.
    bool hasBus() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }
    // A closed status window can still be a top-level widget until it is freed, so closed ones are
    // passed over; null when no open one exists.
    TStatusWindow *statusWindow() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TStatusWindow *>(w); s && s->phase() != TStatusWindow::Phase::Closed)
                return s;
        return nullptr;
    }

    QTemporaryDir dir;
    test::ScriptedDialogs dialogs;
    TAppState state;
    TPluginEngine engine;
    TCommands commands;
    std::unique_ptr<TMalMain> mainWindow;
    std::unique_ptr<TSettings> settings;
    std::unique_ptr<TAppCore> core;
    QList<TNotice> trayBalloons;
    QList<int> sent;
};

// A player's window with a picture of its own.
class FakePlayer : public QWidget {
public:
    // A fixed 640 x 360 window at the origin, whose size the status window's thumbnail is checked
    // against.
    FakePlayer()
    {
        setWindowTitle(QStringLiteral("show 01.mkv - mpv"));
        resize(640, 360);
        move(0, 0);
    }

protected:
    // Paints a gradient and large text so a grab of this window gives a picture that is not empty.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x10, 0x60, 0xc0));
        g.setColorAt(1, QColor(0xc0, 0x30, 0x60));
        p.fillRect(rect(), g);
        p.setPen(Qt::white);
        QFont f = font();
        f.setPixelSize(64);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("EPISODE 3"));
    }
};

} // namespace

TEST_F(NoticesTest, UpdatesReachTheNotificationServiceOneAtATime)
{
    if (!hasBus())
        GTEST_SKIP() << "needs a session bus: run it through ctest (dbus-run-session)";
    test::NotificationService service;
    ASSERT_TRUE(service.start());

    // Three events: an episode update, a failure, and the same failure again, which is merged with
    // the first failure instead of queued twice.
    engine.SendEvent(ev::EpisodeUpdated, 5, 12, 0, QStringLiteral("Title"), {}, {}, "Plug MalUpdates Ep Updated");
    engine.SendEvent(ev::UpdateFailed, 6, 0, 0, QStringLiteral("Other"), {}, {}, "Plug MalUpdates Update Failed Ep");
    engine.SendEvent(ev::UpdateFailed, 6, 0, 0, QStringLiteral("Other"), {}, {}, "the same again");
    // Only one notice is on the desktop at a time; the rest wait.
    ASSERT_TRUE(test::waitUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("Episode Updated"));
    EXPECT_EQ(service.shown[0].body, QStringLiteral("Title: 12"));
    EXPECT_EQ(service.shown[0].timeoutMs, 2500);
    EXPECT_EQ(core->notices().waiting().size(), 1) << "the failure waits; its twin was merged";

    // The desktop lets the first go; the next comes.
    service.expire(service.shown[0].id);
    ASSERT_TRUE(test::waitUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[1].summary, QStringLiteral("Update Failed!"));
    EXPECT_EQ(service.shown[1].body, QStringLiteral("Other"));
    EXPECT_EQ(service.shown[1].icon, QStringLiteral("dialog-error"));
    EXPECT_TRUE(trayBalloons.isEmpty()) << "no tray balloon while the desktop shows notices";

    // With update messages off only the failure, which is forced, comes.
    settings->PlgOpt_Notifications_DisableUpdateMessages = true;
    core->notices().closed();
    engine.SendEvent(ev::EpisodeUpdated, 5, 13, 0, QStringLiteral("Title"), {}, {}, "test");
    engine.SendEvent(ev::UpdateFailed, 5, 0, 0, QStringLiteral("Title"), {}, {}, "test");
    ASSERT_TRUE(test::waitUntil([&] { return service.shown.size() == 3; }));
    EXPECT_EQ(service.shown[2].summary, QStringLiteral("Update Failed!"));
    // The episode update is dropped: no fourth notice turns up within 300 ms.
    EXPECT_FALSE(test::waitUntil([&] { return service.shown.size() > 3; }, 300));
}

TEST_F(NoticesTest, AClickOnTheDesktopsNoticeIsABalloonClick)
{
    if (!hasBus())
        GTEST_SKIP() << "needs a session bus: run it through ctest (dbus-run-session)";
    test::NotificationService service;
    ASSERT_TRUE(service.start());
    engine.SendEvent(ev::NewTorrents, 0, 0, 0, {}, {}, {}, "Plug Torrents New");
    ASSERT_TRUE(test::waitUntil([&] { return service.shown.size() == 1; }));
    EXPECT_TRUE(service.shown[0].actions.contains(QStringLiteral("default")));
    // Cleared, so only the events sent by the click itself are checked.
    sent.clear();
    service.click(service.shown[0].id);
    ASSERT_TRUE(test::waitUntil([&] { return sent.contains(ev::TrayBalloonClicked); }));
    // Clicking the notice also removes it from the queue's current slot.
    EXPECT_FALSE(core->notices().current().has_value()) << "the clicked notice has gone";
}

TEST_F(NoticesTest, WithoutANotificationServiceTheTrayBalloonShowsThem)
{
    // No notification service is started in this test, so notices go to the tray balloon.
    engine.SendEvent(ev::EpisodeUpdated, 5, 12, 0, QStringLiteral("Title"), {}, {}, "Plug MalUpdates Ep Updated");
    engine.SendEvent(ev::UpdateFailed, 6, 0, 0, QStringLiteral("Other"), {}, {}, "Plug MalUpdates Update Failed Ep");
    // Only the first balloon is up; the failure waits until closed() is called.
    ASSERT_EQ(trayBalloons.size(), 1);
    EXPECT_EQ(trayBalloons[0], (TNotice{"Episode Updated", "Title: 12", "btInfo", 2500, false}));
    core->notices().closed(); // the balloon was clicked away
    ASSERT_EQ(trayBalloons.size(), 2);
    // The failure gets the error icon name and a longer timeout, 3500 ms against 2500.
    EXPECT_EQ(trayBalloons[1], (TNotice{"Update Failed!", "Other", "btError", 3500, false}));

    // Without a tray either: the status line.
    core->noticeCenter().showTrayBalloon = [](const TNotice &) { return false; };
    core->notices().closed();
    engine.SendEvent(ev::MediaNotInList, 1, 0, 0, QStringLiteral("Unknown Show"), {}, {}, "test");
    EXPECT_EQ(mainWindow->statusLine(), QStringLiteral("Status: Media not found in your list: Unknown Show"));
}

TEST_F(NoticesTest, StatusWindowSlidesRestsAndFadesWithoutTakingTheFocus)
{
    // The user types somewhere else meanwhile.
    QLineEdit typing;
    // Another window holds the focus, so the test can check that the status window never takes it.
    typing.setWindowTitle(QStringLiteral("typing"));
    typing.move(300, 40);
    typing.show();
    typing.activateWindow();
    typing.setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == &typing; }));

    FakePlayer player;
    player.show();
    ASSERT_TRUE(test::waitUntil([&] { return player.isVisible(); }));
    // Gives the status window the player's window to take its picture from.
    core->noticeCenter().playerWindow = [&player] { return quint32(player.winId()); };
    // Showing the player can move the focus, so it is given back to the typing window before the
    // notice.
    typing.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == &typing; }));

    ASSERT_TRUE(settings->PlgOpt_Notifications_EpUpdateUseThemedWindow);
    engine.SendEvent(ev::StatusWindowText, 0, 0, 0, QStringLiteral("Updating Show #3 in 2 minutes"), {}, {},
                     "Plug MalUpdates Req Status Window Scheduler 2");
    TStatusWindow *w = statusWindow();
    ASSERT_NE(w, nullptr);
    const QPointer<TStatusWindow> alive(w);
    EXPECT_EQ(w->text(), QStringLiteral("Updating Show #3 in 2 minutes"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(w->slideTimer().interval(), TStatusWindow::kStepMs);
    EXPECT_EQ(w->fadeTimer().interval(), TStatusWindow::kStepMs);

    // A second request while it is open is dropped.
    engine.SendEvent(ev::StatusWindowText, 0, 0, 0, QStringLiteral("second"), {}, {}, "test");
    int windows = 0;
    for (QWidget *t : QApplication::topLevelWidgets())
        windows += qobject_cast<TStatusWindow *>(t) != nullptr;
    EXPECT_EQ(windows, 1);

    // The window rests with its bottom on the work area's bottom edge: with the work area ending
    // at y 1039 and a window 100 high, restTop is 940; x keeps it against the screen's right edge.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int restTop = area.bottom() + 1 - w->height();
    EXPECT_EQ(w->x(), QGuiApplication::primaryScreen()->geometry().right() + 1 - w->width());
    EXPECT_GT(w->y(), restTop) << "starts below the work area";

    // Mid-slide: part of it shows above the bottom edge.
    ASSERT_TRUE(test::waitUntil([&] { return w->y() <= restTop + w->height() / 2; }, 5000));
    EXPECT_EQ(w->phase(), TStatusWindow::Phase::Sliding);
    // Saves a screen grab next to the build directory for a look by eye.
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(KESTREL_BIN_DIR "/../status-window-mid-slide.png"));

    ASSERT_TRUE(test::waitUntil([&] { return w->phase() == TStatusWindow::Phase::Resting; }, 5000));
    EXPECT_EQ(w->y(), restTop);
    // 192 x 108 keeps the player's 16:9 shape: 640 x 360 scaled by 0.3.
    EXPECT_EQ(w->thumbRect(), QRect(0, 0, 192, 108)) << "the player's 640 x 360 window, kept in shape";
    EXPECT_FALSE(w->thumbnail().isNull());
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(KESTREL_BIN_DIR "/../status-window-resting.png"));

    ASSERT_TRUE(test::waitUntil([&] { return w->phase() == TStatusWindow::Phase::Fading; }, 5000));
    // Opacity under 0.9 shows the fade has started.
    ASSERT_TRUE(test::waitUntil([&] { return w->windowOpacity() < 0.9; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), &typing) << "the focus never moved";
    EXPECT_NE(QApplication::activeWindow(), w);
    // The QPointer goes null once the window is deleted, which proves it was freed and not just
    // hidden.
    ASSERT_TRUE(test::waitUntil([&] { return alive.isNull(); }, 5000)) << "closed and freed";
    EXPECT_EQ(QApplication::focusWidget(), &typing);

    auto *plugin = engine.pluginAs<TPlgNotifications>(PlugNotifications);
    ASSERT_NE(plugin, nullptr);
    // The plugin marks the window as closed, so the next request below opens a new one.
    EXPECT_FALSE(plugin->StatusWindowOpen);
    engine.SendEvent(ev::StatusWindowText, 0, 0, 0, QStringLiteral("next"), {}, {}, "test");
    ASSERT_NE(statusWindow(), nullptr) << "a new one once the last has gone";
    EXPECT_EQ(statusWindow()->text(), QStringLiteral("next"));
}

TEST_F(NoticesTest, StatusWindowWithoutAPlayerShowsNoPictureAndClicksHurryTheFade)
{
    // A player window of 0 means there is no player, so no picture is taken.
    core->noticeCenter().playerWindow = [] { return quint32(0); };
    engine.SendEvent(ev::StatusWindowText, 0, 0, 0, QStringLiteral("Updating Show #4"), {}, {}, "test");
    TStatusWindow *w = statusWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return w->phase() == TStatusWindow::Phase::Resting; }, 5000));
    EXPECT_TRUE(w->thumbnail().isNull());
    // A click hurries the fade along by one step, either button.
    QTest::mouseClick(w, Qt::LeftButton);
    const double once = w->windowOpacity();
    EXPECT_LT(once, 1.0);
    QTest::mouseClick(w, Qt::RightButton);
    EXPECT_LT(w->windowOpacity(), once);
    EXPECT_EQ(w->phase(), TStatusWindow::Phase::Resting);
}

TEST_F(NoticesTest, WithoutFadingTheStatusWindowGoesWhenItsRestEnds)
{
    core->noticeCenter().playerWindow = [] { return quint32(0); };
    // With fading off, the window goes straight from Resting to Closed.
    core->noticeCenter().statusFades = false; // "Disable Fade" ticked
    engine.SendEvent(ev::StatusWindowText, 0, 0, 0, QStringLiteral("Updating Show #4"), {}, {}, "test");
    // Held by QPointer because the window may be deleted while the waits run; each check allows
    // for null.
    QPointer<TStatusWindow> w = statusWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return w && w->phase() == TStatusWindow::Phase::Resting; }, 5000));
    const double opacity = w->windowOpacity();
    ASSERT_TRUE(test::waitUntil([&] { return !w || w->phase() != TStatusWindow::Phase::Resting; }, 5000));
    EXPECT_TRUE(!w || w->phase() == TStatusWindow::Phase::Closed) << "no fading phase";
    // If the window is still around, its opacity has not changed since it rested.
    EXPECT_TRUE(!w || w->windowOpacity() == opacity);
}
