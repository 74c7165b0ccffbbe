// The shell's own widgets as the user meets them every day: the main
// window's status line beside the filter box, where the folder picker
// opens, the music bar's running song, and the work that waits for the
// window's first paint.
#include "gui/shell/MainWindow.h"
#include "core/Commands.h"
#include "gui/shell/AfterStart.h"
#include "gui/shell/MarqueeLabel.h"
#include "gui/shell/QtDialogs.h"
#include "support/EventWait.h"
#include "support/gui/WidgetApp.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QMenu>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class ShellWidgets : public testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureWidgetApp(); }
};

// A long status text is cut at the end with its whole text in the tooltip;
// the filter box keeps its width and the window its size.
TEST_F(ShellWidgets, ALongStatusNeverSqueezesTheFilterBox)
{
    TMalMain w;
    w.resize(887, 581);
    w.show();
    QCoreApplication::processEvents();
    auto *filter = w.findChild<QLineEdit *>(QStringLiteral("FiltersIncludeText"));
    auto *status = w.findChild<QLabel *>(QStringLiteral("StatusLab"));
    ASSERT_TRUE(filter && status);
    const int width = filter->width();
    EXPECT_GE(width, 150);

    const QString text = QStringLiteral("Detected: ") + QStringLiteral("A Rather Long Series Title ").repeated(12)
        + QStringLiteral("# 12");
    w.setStatusLine(text);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.statusLine(), text);
    EXPECT_EQ(w.width(), 887);
    EXPECT_EQ(filter->width(), width);
    EXPECT_LE(status->geometry().right(), filter->geometry().left());
    EXPECT_NE(status->text(), text);
    EXPECT_TRUE(text.startsWith(status->text().chopped(1))) << status->text().toStdString();
    EXPECT_TRUE(status->toolTip().contains(QStringLiteral("# 12")));
    const QString shots = qEnvironmentVariable("KESTREL_SCREENSHOTS");
    if (!shots.isEmpty())
        w.grab().save(shots + QStringLiteral("/status-long.png"));

    w.setStatusLine(QStringLiteral("Status: Idle"));
    EXPECT_EQ(status->text(), QStringLiteral("Status: Idle"));
    EXPECT_TRUE(status->toolTip().isEmpty());

    // Narrower still: the text gives way, the filter box does not.
    w.setStatusLine(text);
    w.resize(600, 581);
    QCoreApplication::processEvents();
    EXPECT_EQ(filter->width(), width);
    EXPECT_EQ(w.statusLine(), text);
}

// The folder picker opens in the folder given when it exists, else in the
// user's videos folder, else at home; never in the working folder.
TEST_F(ShellWidgets, TheFolderPickerStartsInTheVideosFolder)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    const QString videos = home.filePath(QStringLiteral("Videos"));
    QTemporaryDir anime;

    // What the dialog shows, read while it is open; then it is closed.
    auto opened = [](const QString &given) {
        QString shown;
        QTimer::singleShot(0, [&shown] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                shown = d->directory().absolutePath();
                d->reject();
            }
        });
        gui::QtDialogs dialogs;
        QString folder = given;
        EXPECT_FALSE(dialogs.chooseFolder(QStringLiteral("Pick a folder"), &folder));
        return shown;
    };
    EXPECT_EQ(opened(QString()), QDir(home.path()).absolutePath()) << "no videos folder: home";
    ASSERT_TRUE(QDir().mkpath(videos));
    EXPECT_EQ(opened(QString()), videos);
    EXPECT_EQ(opened(QStringLiteral("/no/such/folder")), videos);
    EXPECT_EQ(opened(anime.path()), QDir(anime.path()).absolutePath());

    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The top buttons name themselves in MenuButtonsCaption while the mouse is
// over them, and nothing stays there once it left.
TEST_F(ShellWidgets, TopButtonsNameThemselvesWhileHovered)
{
    TMalMain w;
    w.show();
    QCoreApplication::processEvents();
    auto *caption = w.findChild<QLabel *>(QStringLiteral("MenuButtonsCaption"));
    ASSERT_TRUE(caption);
    const struct {
        const char *button;
        const char *caption;
    } cases[] = {
        {"TabButtonAP", "Anime List"}, {"TabButtonNP", "Now Playing"},         {"TabButtonSR", "Misc/Tools"},
        {"TabButtonMP", "Manga List"}, {"NewMalMessages", "Go to your Inbox"}, {"LoginButton", "Log in"},
    };
    for (const auto &c : cases) {
        auto *b = w.findChild<QPushButton *>(QString::fromLatin1(c.button));
        ASSERT_TRUE(b) << c.button;
        QEnterEvent enter(QPointF(2, 2), b->mapTo(&w, QPointF(2, 2)), b->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(b, &enter);
        EXPECT_EQ(caption->text(), QString::fromLatin1(c.caption)) << c.button;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
        EXPECT_EQ(caption->text(), QString()) << c.button;
    }
    // A press and release with the mouse still over a button changes nothing.
    auto *anime = w.findChild<QPushButton *>(QStringLiteral("TabButtonAP"));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), anime->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(anime, &enter);
    QTest::mouseClick(anime, Qt::LeftButton);
    EXPECT_EQ(caption->text(), QStringLiteral("Anime List"));
}

// The menu button: left opens the main menu, right the settings' plugins
// page, middle their system page.
TEST_F(ShellWidgets, MenuButtonOpensTheSettingsPagesWithTheOtherButtons)
{
    TMalMain w;
    TCommands commands;
    QStringList ran;
    commands.add(QStringLiteral("Settings"), QStringLiteral("Settings"),
                 [&](const QString &page) { ran << QStringLiteral("Settings:") + page; });
    commands.add(QStringLiteral("PluginSettings"), QStringLiteral("Plugins"),
                 [&] { ran << QStringLiteral("PluginSettings"); });
    w.setCommands(&commands);
    w.show();
    QCoreApplication::processEvents();
    auto *menu = w.findChild<QPushButton *>(QStringLiteral("MainMenuButton"));
    ASSERT_TRUE(menu);
    // The right press asks for a context menu first: not the background's.
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(2, 2), menu->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(menu, &context);
    EXPECT_FALSE(w.mainMenu()->isVisible());
    QTest::mouseClick(menu, Qt::RightButton);
    QTest::mouseClick(menu, Qt::MiddleButton);
    // Released away from the button: nothing.
    QTest::mousePress(menu, Qt::RightButton);
    QTest::mouseRelease(menu, Qt::RightButton, {}, QPoint(-20, -20));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("PluginSettings"), QStringLiteral("Settings:System")}));
    w.mainMenu()->hide();
}

// While the user moves the window it goes see-through, and back to its own
// alpha once the moves stop; not at all when the setting says so.
TEST_F(ShellWidgets, TheWindowFadesWhileMovedUnlessTurnedOff)
{
    for (const bool fades : {true, false}) {
        TMalMain w;
        w.fadeOnMove = [fades] { return fades; };
        w.setWindowOpacity(0.9);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        ASSERT_TRUE(test::waitUntil([&] { return !w.fadedForMove(); }));
        w.move(w.pos() + QPoint(30, 20));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.fadedForMove(), fades);
        EXPECT_NEAR(w.windowOpacity(), fades ? TMalMain::kMovingAlpha / 255.0 : 0.9, 0.01) << fades;
        ASSERT_TRUE(test::waitUntil([&] { return !w.fadedForMove(); }));
        EXPECT_NEAR(w.windowOpacity(), 0.9, 0.01) << fades;
    }
}

// The music bar's song runs from right to left, round and round, while the
// bar shows and has a song; a new song starts from the beginning.
TEST_F(ShellWidgets, TheMusicBarSongScrolls)
{
    TMalMain w;
    w.resize(887, 581);
    w.show();
    QWidget *bar = w.findChild<QWidget *>(QStringLiteral("BarIRCAudio"));
    auto *song = w.findChild<TMarqueeLabel *>(QStringLiteral("BarIRCAudioSong"));
    ASSERT_TRUE(bar && song);
    EXPECT_EQ(song->textFormat(), Qt::PlainText);
    song->setText(QStringLiteral(" - <b>Artist</b> - A rather long song title that goes on"));
    bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(song->running());
    // A very long song never widens the window.
    EXPECT_EQ(w.width(), 887);

    // One round later it is where it began.
    const QFontMetrics fm(song->font());
    const int round = fm.horizontalAdvance(song->text()) + fm.horizontalAdvance(QStringLiteral("     "));
    while (song->offset() != 0)
        song->step();
    const QImage first = song->grab().toImage();
    EXPECT_TRUE(test::waitUntil([&] { return song->offset() >= 5; }, 3000)) << song->offset();
    EXPECT_NE(song->grab().toImage(), first);
    while (song->offset() != 0)
        song->step();
    EXPECT_EQ(song->grab().toImage(), first);
    for (int i = 0; i < round - 1; ++i)
        song->step();
    EXPECT_EQ(song->offset(), round - 1);
    song->step();
    EXPECT_EQ(song->offset(), 0);

    for (int i = 0; i < 10; ++i)
        song->step();
    song->setText(QStringLiteral(" - Another song"));
    song->step();
    EXPECT_EQ(song->offset(), 1);

    // No song: nothing moves, and no timer wakes the program for it.
    song->setText(QString());
    song->step();
    EXPECT_FALSE(song->running());
    song->setText(QStringLiteral(" - Back again"));
    EXPECT_TRUE(test::waitUntil([&] { return song->running(); }, 3000));

    bar->hide();
    EXPECT_FALSE(song->running());
}

// Work queued at start runs after the window's first paint, in order, one
// task per turn of the loop; a task whose owner is gone is dropped, and
// nothing runs once the program closes.
TEST_F(ShellWidgets, WorkAfterStartWaitsForTheFirstPaint)
{
    QWidget window;
    window.resize(200, 100);
    bool painted = false;
    struct PaintSeen : QObject {
        bool *seen;
        explicit PaintSeen(bool *s) : seen(s) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                *seen = true;
            return false;
        }
    } paintSeen(&painted);
    window.installEventFilter(&paintSeen);

    TAfterStart after;
    QStringList ran;
    auto gone = std::make_unique<QObject>();
    after.add(nullptr, [&] {
        ran << (painted ? u"first after paint"_qs : u"first before paint"_qs);
        after.add(nullptr, [&] { ran << u"added while running"_qs; });
    });
    after.add(gone.get(), [&] { ran << u"owner gone"_qs; });
    after.add(nullptr, [&] { ran << u"second"_qs; });
    gone.reset();
    window.show();
    after.begin(&window);
    EXPECT_TRUE(ran.isEmpty()); // nothing before the loop runs
    ASSERT_TRUE(test::waitUntil([&] { return ran.size() == 3; }, 3000));
    EXPECT_EQ(ran, (QStringList{u"first after paint"_qs, u"second"_qs, u"added while running"_qs}));

    // Later work still goes through the loop; none once stopped.
    after.add(nullptr, [&] { ran << u"later"_qs; });
    EXPECT_EQ(ran.size(), 3);
    ASSERT_TRUE(test::waitUntil([&] { return ran.size() == 4; }, 3000));
    after.add(nullptr, [&] { ran << u"after stop"_qs; });
    after.stop();
    QTest::qWait(50);
    EXPECT_EQ(ran.size(), 4);

    // Started in the tray (no window shown): the work still runs.
    TAfterStart tray;
    bool trayRan = false;
    tray.add(nullptr, [&] { trayRan = true; });
    tray.begin(nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return trayRan; }, 3000));
}

} // namespace
