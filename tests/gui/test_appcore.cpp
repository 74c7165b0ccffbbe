// The core's own reactions to events, before the plugins see them.
#include "gui/shell/AppCore.h"
#include "app/ListsWiring.h"
#include "core/Events.h"
#include "gui/shell/MainWindow.h"
#include "core/Settings.h"
#include "platform/FileUtil.h"
#include "platform/Opener.h"
#include "platform/Taskbar.h"
#include "support/EventWait.h"
#include "support/gui/WidgetApp.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResource>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Records what it receives, with the taskbar state at that moment.
class Probe : public TPlugin {
public:
    // Holds a reference to the fixture's log, so the log must outlive every probe. The state
    // function is called on each event, not once here.
    Probe(QStringList &log, std::function<int()> taskbarState) : log(log), taskbarState(std::move(taskbarState)) {}
    // Formats each received event as one line: the code, v1 (shown as v1/v2 for wheel events),
    // st1, and the taskbar state at the moment of delivery. The other parameters are ignored, so
    // tests can only compare these fields.
    void PluginEvent(int ev, int v1, int v2, int, const QString &st1, const QString &, const QString &) override
    {
        log << QStringLiteral("%1 v1=%2 st1=%3 taskbar=%4")
                   .arg(ev)
                   .arg(ev == ev::Wheel ? QStringLiteral("%1/%2").arg(v1).arg(v2) : QString::number(v1))
                   .arg(st1)
                   .arg(taskbarState());
    }
    // Every probe made by makeProbe writes to this same list, so events from several plugins end
    // up interleaved in one delivery order.
    QStringList &log;
    // Read at delivery time, so the logged value shows what the core had already set on the
    // taskbar before it passed the event on.
    std::function<int()> taskbarState;
};

// Each test gets a fresh settings file in a temporary directory, a fresh window, state, engine and
// core, with a probe loaded in the anime list slot.
class AppCoreTest : public ::testing::Test {
protected:
    // The order matters here. The core is given references to the settings and the window, so
    // those are built first. The factory must be set before LoadPlugin so that the engine creates
    // a Probe. The log is cleared last, so start-up and load events never reach the tests.
    void SetUp() override
    {
        // A widget application has to exist before any QWidget, such as the main window, is
        // constructed.
        test::ensureWidgetApp();
        // The settings file lives inside the temporary directory, so each test starts from
        // defaults and writes nothing outside it.
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        settings->SetDefaults();
        mainWindow = std::make_unique<TMalMain>();
        // Passing the scripted dialogs means message boxes and prompts take prepared answers and
        // record what was shown, instead of blocking.
        core = std::make_unique<TAppCore>(state, engine, *settings, *mainWindow, commands, TEndpoints{}, &dialogs);
        engine.setFactory(PlugAnimeList, [this] { return makeProbe(); });
        // StartCore runs before LoadPlugin, so the probe only sees events sent after the core is
        // running.
        core->StartCore();
        engine.LoadPlugin(PlugAnimeList);
        log.clear();
    }
    // Shuts the core down explicitly while every object it refers to is still alive.
    void TearDown() override { core->CoreShutdown(); }
    std::unique_ptr<Probe> makeProbe()
    {
        // Captures this and reaches the core lazily. Probes made for another engine still report
        // this fixture core's taskbar.
        return std::make_unique<Probe>(log, [this] { return int(core->taskbar().state()); });
    }

    // Members are destroyed in reverse order: core goes first and dir goes last. The core
    // therefore never outlives the settings, window, engine, state, commands or dialogs it holds.
    QTemporaryDir dir;
    test::ScriptedDialogs dialogs;
    QStringList log;
    TAppState state;
    TPluginEngine engine;
    TCommands commands;
    std::unique_ptr<TMalMain> mainWindow;
    std::unique_ptr<TSettings> settings;
    std::unique_ptr<TAppCore> core;
};

} // namespace

// Replacing the tray hook with one that reports success keeps notices off the status line, so only
// the core's own status text is checked.
TEST_F(AppCoreTest, StatusLineReactions)
{
    // The notices of these events go to a tray here, not to the status line.
    core->noticeCenter().showTrayBalloon = [](const TNotice &) { return true; };
    const QString t = QStringLiteral("Title");
    // Worked case: MatchFound with v1 5 shows "# 5", while NewMedia shows st2 "05" as given. The
    // title always travels as st1.
    const struct {
        int code;
        int v1;
        QString st2;
        const char *line;
    } cases[] = {
        {ev::NewMedia, 0, QStringLiteral("05"), "Status: Detected: Title # 05"},
        {ev::MatchFound, 5, QString(), "Status: Detected: Title # 5"},
        {ev::MediaNotRecognized, 0, QString(), "Status: Unable to identify media."},
        {ev::MediaNotInList, 3, QString(), "Status: Media not found in your list"},
    };
    for (const auto &c : cases) {
        engine.SendEvent(c.code, c.v1, 0, 0, t, c.st2, QString(), "test");
        // Streaming the code after the expectation names the failing case in the report.
        EXPECT_EQ(mainWindow->statusLine(), QString::fromUtf8(c.line)) << c.code;
    }
    // NoMedia carries no values, so the simple form of sending is enough.
    engine.SendSimpleEvent(ev::NoMedia, "test");
    EXPECT_EQ(mainWindow->statusLine(), QStringLiteral("Status: No players/media found"));
}

TEST_F(AppCoreTest, LoginStateFollowsSessionEvents)
{
    // Logging off sets both the label and the shared state, and LoginComplete clears the label
    // again. Both effects are checked right after each send, with no event loop running in
    // between.
    engine.SendSimpleEvent(ev::LoggedOff, "AppCore Logged Off");
    EXPECT_EQ(mainWindow->statusLabel(), QStringLiteral("Offline"));
    EXPECT_EQ(state.loginState, lsOffline);
    engine.SendSimpleEvent(ev::LoginComplete, "login");
    EXPECT_EQ(mainWindow->statusLabel(), QString());
    EXPECT_EQ(state.loginState, lsLoggedIn);
}

// Each state has a picture of its own, drawn by the build into
// Resources.rcc; the hint follows the state.
// Logged in, the login button offers the log-off and does it.
TEST_F(AppCoreTest, LoginButtonLogsOffWhileLoggedIn)
{
    // The button is found by its object name, so renaming that object breaks this lookup.
    auto *button = mainWindow->findChild<QPushButton *>(QStringLiteral("LoginButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Login"));
    engine.SendSimpleEvent(ev::LoginComplete, "login");
    EXPECT_EQ(button->text(), QStringLiteral("Log off"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Log off"));
    // The click logs off synchronously. The state and the caption are already reset on the next
    // line.
    button->click();
    EXPECT_EQ(state.loginState, lsOffline);
    EXPECT_EQ(button->text(), QStringLiteral("Login"));
    // The tooltip reads "Log in" even though the caption reads "Login".
    EXPECT_EQ(button->toolTip(), QStringLiteral("Log in"));
}

// The tray names each site once: on one host (a local test service) the
// maker's item keeps its own caption.
TEST_F(AppCoreTest, TrayNamesEachHostOnce)
{
    const struct {
        const char *service;
        const char *maker;
        const char *serviceCaption;
        const char *makerCaption;
    } cases[] = {
        {"http://127.0.0.1:9/", "http://127.0.0.1:8", "127.0.0.1", "Kestrel Website"},
        {"https://myanimelist.net", "https://kestrel.example.org", "myanimelist.net", "kestrel.example.org"},
        {"https://myanimelist.net", "", "myanimelist.net", "Kestrel Website"},
    };
    // Each case builds its own core around its own endpoints but shares the fixture's settings and
    // dialogs. Everything is destroyed at the end of each iteration.
    for (const auto &c : cases) {
        TEndpoints e;
        e.serviceUrl = QString::fromLatin1(c.service);
        e.makerUrl = QString::fromLatin1(c.maker);
        TAppState s2;
        TPluginEngine engine2;
        TMalMain window2;
        TCommands commands2;
        // Declared after the objects it refers to, so it is destroyed before them.
        TAppCore core2(s2, engine2, *settings, window2, commands2, e, &dialogs);
        core2.StartCore();
        QStringList shown;
        // Only the two site items are collected, in menu order, so the expected list also fixes
        // their order: service first, then maker.
        for (QAction *a : window2.trayMenu()->actions())
            if (a->objectName() == QLatin1String("ServiceSite") || a->objectName() == QLatin1String("KestrelWebsite"))
                shown << a->text();
        EXPECT_EQ(shown, (QStringList{QString::fromLatin1(c.serviceCaption), QString::fromLatin1(c.makerCaption)}))
            << c.service << " " << c.maker;
        core2.CoreShutdown();
    }
}

TEST_F(AppCoreTest, TrayPictureFollowsTheState)
{
    // The macro comes from the build and points at the directory holding the compiled resource
    // file.
    const QString rcc = QStringLiteral(KESTREL_BIN_DIR "/Resources.rcc");
    // Without the registered resources the icon pictures would be empty, and the isNull check
    // below would stop the test.
    ASSERT_TRUE(QResource::registerResource(rcc));
    // Renders the current icon at a fixed 22×22 size so that pictures can be compared pixel for
    // pixel.
    auto picture = [this] { return core->trayIcon().icon()->icon().pixmap(22, 22).toImage(); };
    EXPECT_EQ(core->trayIcon().image(), TrayOffline) << "logged out at start";
    // Several steps share an image; for example, login states 5 and 2 both give TrayError. Only
    // the hint tells those cases apart, while the picture must be identical.
    const struct {
        std::function<void()> act;
        int image;
        const char *hint;
    } steps[] = {
        {[this] { core->ShowLoginState(0); }, TrayLoggingIn, "Kestrel :: Logging In"},
        {[this] { core->ShowLoginState(1); }, TrayIdle, "Kestrel :: Logged In"},
        {[this] { core->SetTrayIcon(3, QStringLiteral("Loading Anime List")); }, TrayLoading,
         "Kestrel :: Loading Anime List"},
        {[this] { core->SetTrayIcon(4, QStringLiteral("Update Scheduled")); }, TrayScheduled,
         "Kestrel :: Update Scheduled"},
        {[this] { core->SetTrayIcon(2, QStringLiteral("Idle")); }, TrayIdle, "Kestrel :: Idle"},
        {[this] { core->ShowLoginState(5); }, TrayError, "Kestrel :: Network Error"},
        {[this] { core->ShowLoginState(2); }, TrayError, "Kestrel :: Login Failed"},
        {[this] { core->ShowLoginState(7); }, TrayOffline, "Kestrel :: Offline"},
        {[this] { core->SetTrayIcon(9, QString()); }, TrayOffline, "Kestrel :: Offline"},
    };
    // Keyed by image id. The first picture seen for an id becomes the reference for later steps
    // with the same id.
    QMap<int, QImage> pictures;
    for (const auto &step : steps) {
        step.act();
        // Placed after the action, so every expectation below reports which hint it was checking.
        SCOPED_TRACE(step.hint);
        EXPECT_EQ(core->trayIcon().image(), step.image);
        EXPECT_EQ(core->trayIcon().icon()->toolTip(), QString::fromLatin1(step.hint));
        const QImage shown = picture();
        ASSERT_FALSE(shown.isNull());
        if (pictures.contains(step.image))
            EXPECT_EQ(pictures[step.image], shown);
        pictures.insert(step.image, shown);
    }
    // The steps must reach every one of the TrayImageCount images. The loop below then checks each
    // pair once, which is n·(n−1)/2 comparisons.
    ASSERT_EQ(pictures.size(), int(TrayImageCount));
    for (auto a = pictures.cbegin(); a != pictures.cend(); ++a)
        for (auto b = std::next(a); b != pictures.cend(); ++b)
            EXPECT_NE(a.value(), b.value()) << a.key() << " looks like " << b.key();
    QResource::unregisterResource(rcc);
}

// A plugin this build lacks never counts as active: its menu item is
// disabled and says why, and so are the commands only it would carry out.
TEST_F(AppCoreTest, PluginsNotBuiltAreNeverActive)
{
    // Looks the menu action up by the name that the engine's menu table gives for the plugin id.
    auto item = [this](Plugins id) {
        return mainWindow->action(QString::fromLatin1(TPluginEngine::MenuItem(id)->name));
    };
    for (Plugins id : {PlugTorrents, PlugIRCVideo, PlugLogging, PlugMangaList, PlugTwitter, PlugPlayNext}) {
        SCOPED_TRACE(int(id));
        EXPECT_FALSE(engine.PluginBuilt(id));
        EXPECT_FALSE(engine.PluginActive(id));
        // Switching an unbuilt plugin must leave it inactive, not create one without a class.
        engine.SwitchPlugin(id);
        EXPECT_FALSE(engine.PluginActive(id)) << "switched on without a class";
        if (id == PlugPlayNext)
            continue; // no menu item of its own
        ASSERT_NE(item(id), nullptr);
        EXPECT_FALSE(item(id)->isEnabled());
        EXPECT_EQ(item(id)->toolTip(), TMalMain::kNotInThisVersion);
    }
    // The anime list is built and was loaded in SetUp, so its item stays enabled.
    EXPECT_TRUE(item(PlugAnimeList)->isEnabled());
    EXPECT_TRUE(engine.PluginActive(PlugAnimeList));

    // These commands belong to plugins this build lacks, so each one carries the same disabling
    // tooltip.
    for (const char *name : {"PlayNextEpisode", "StrictScan", "FullScan", "OfflineEditChapter", "LogWindow"}) {
        SCOPED_TRACE(name);
        QAction *a = mainWindow->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->toolTip(), TMalMain::kNotInThisVersion);
    }
    auto *cancel = mainWindow->findChild<QPushButton *>(QStringLiteral("BarIRCVideoCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(cancel->toolTip(), TMalMain::kNotInThisVersion);
    // The anime list's offline edit is its wiring's: on once registered.
    QAction *offline = mainWindow->action(QStringLiteral("OfflineEditEpisode"));
    // The window follows the command registry: the action stays disabled until a command of that
    // name is added. It becomes enabled at once, with no further event.
    EXPECT_FALSE(offline->isEnabled());
    // A no-op handler is enough, since only the registration is tested.
    commands.add(QStringLiteral("OfflineEditEpisode"), QStringLiteral("Offline: Edit episode"), [] {});
    EXPECT_TRUE(offline->isEnabled());
    EXPECT_NE(offline->toolTip(), TMalMain::kNotInThisVersion);
}

TEST_F(AppCoreTest, TaskbarErrorIsShownBeforeThePluginsSeeIt)
{
    // The two errors differ only in v2, and only the v2 0 send leaves a nonzero taskbar state by
    // the time the plugin sees it.
    engine.SendEvent(ev::NetworkError, 0, 1, 0, QStringLiteral("quiet"), QString(), QString(), "test");
    engine.SendEvent(ev::NetworkError, 0, 0, 0, QStringLiteral("loud"), QString(), QString(), "test");
    engine.SendSimpleEvent(ev::EpisodeUpdated, "test");
    engine.SendSimpleEvent(ev::UpdateFailed, "test");
    // Because the probe reads the taskbar during delivery, these lines prove the core updates the
    // taskbar before the plugins are called. The later EpisodeUpdated resets the state to 0.
    EXPECT_EQ(
        log,
        QStringList({QStringLiteral("3025 v1=0 st1=quiet taskbar=0"), QStringLiteral("3025 v1=0 st1=loud taskbar=4"),
                     QStringLiteral("6032 v1=0 st1= taskbar=0"), QStringLiteral("6048 v1=0 st1= taskbar=4")}));
    // With the taskbar option off, a settings save still clears it.
    settings->Opt_System_UseW7Taskbar = false;
    engine.SendEvent(ev::SettingsSaved, 0, 0, 0, QStringLiteral("0"), QString(), QString(), "Settings Saved");
    EXPECT_EQ(core->taskbar().state(), platform::Taskbar::None);
}

TEST_F(AppCoreTest, FolderMoveAnnouncesTheNewFolderAndStoresIt)
{
    const QString folder = dir.filePath(QStringLiteral("Series A"));
    const QString parent = dir.filePath(QStringLiteral("Archive"));
    // Creates the folder together with one file inside it.
    ASSERT_TRUE(platform::writeFileAtomic(folder + QStringLiteral("/01.mkv"), "x"));
    // A second probe in the PlayNext slot makes both loaded plugins log into the same list.
    engine.setFactory(PlugPlayNext, [this] { return makeProbe(); });
    engine.LoadPlugin(PlugPlayNext);
    log.clear();

    // The source folder is given with a trailing slash, yet the result lands in parent + "/Series
    // A". The folder's own name is taken without that slash.
    engine.SendEvent(ev::MoveFolderRequest, 42, 0, 0, folder + QLatin1Char('/'), parent, QString(), "move");
    const QString moved = parent + QStringLiteral("/Series A");
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/01.mkv")));
    EXPECT_FALSE(QFileInfo::exists(folder));
    QStringList codes;
    // Keeps only the first space-separated field of each line: the event code.
    for (const QString &l : log)
        codes << l.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(codes.first(), QStringLiteral("15025"));
    const int notify = codes.indexOf(QStringLiteral("17026"));
    const int setFolder = codes.indexOf(QStringLiteral("12030"));
    ASSERT_GE(notify, 0);
    // The announcement code must come before the code that carries the new folder, and its v1 must
    // echo the request's 42.
    ASSERT_GT(setFolder, notify);
    EXPECT_TRUE(log[setFolder].contains(QStringLiteral("v1=42 st1=") + moved)) << log[setFolder];
    // The busy flag is released after a successful move.
    EXPECT_FALSE(state.busy);
    // The folder list is stored as a file in the settings directory.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Settings/PlgPlayNextFolders"))));

    // A second move onto an existing folder fails and says so.
    ASSERT_TRUE(QDir().mkpath(folder));
    engine.SendEvent(ev::MoveFolderRequest, 42, 0, 0, folder, parent, QString(), "move");
    // The scripted dialogs record the error text. On failure the source folder is left in place
    // and busy is still released.
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("Move operation failed.")});
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_FALSE(state.busy);
}

TEST_F(AppCoreTest, BalloonBeforeTheCoreIsReadyWaits)
{
    TAppState fresh;
    TPluginEngine otherEngine;
    TMalMain otherMain;
    TCommands otherCommands;
    TAppCore early(fresh, otherEngine, *settings, otherMain, otherCommands, TEndpoints{}, &dialogs);
    // A balloon requested before StartCore is held, not shown. Its empty text is later replaced by
    // the title.
    early.TrayBalloon(QStringLiteral("Title"), QString(), QStringLiteral("btInfo"), 1000);
    EXPECT_TRUE(early.shownBalloons().isEmpty());
    // Starting the core shows the held balloon.
    early.StartCore();
    ASSERT_EQ(early.shownBalloons().size(), 1);
    EXPECT_EQ(early.shownBalloons().first().text, QStringLiteral("Title")) << "empty text takes the title";
    early.CoreShutdown();
}

TEST_F(AppCoreTest, WheelSendsOneEventPerLineOrPage)
{
    // Worked cases: in line mode, 5 lines on a −120 notch send 5 events with v2 1. A request for
    // 1000 lines sends only 50, so the count is capped. Page mode sends one event per notch, with
    // v2 3 for −120 and 2 for +120.
    const struct {
        bool lineScrolling;
        int lines;
        int delta;
        QStringList expected;
    } cases[] = {
        {true, 5, -120, QStringList(5, QStringLiteral("18027 v1=277/1 st1= taskbar=0"))},
        {true, 1000, 120, QStringList(50, QStringLiteral("18027 v1=277/0 st1= taskbar=0"))},
        {false, 5, -120, QStringList{QStringLiteral("18027 v1=277/3 st1= taskbar=0")}},
        {false, 5, 120, QStringList{QStringLiteral("18027 v1=277/2 st1= taskbar=0")}},
    };
    for (const auto &c : cases) {
        log.clear();
        // The settings are read on each Wheel call, so changing them between cases takes effect at
        // once.
        settings->Opt_System_ScrollType = c.lineScrolling;
        settings->Opt_System_ScrollTypeLines = c.lines;
        core->Wheel(c.delta);
        EXPECT_EQ(log, c.expected) << c.lines;
    }
    log.clear();
    // With the score box open, the wheel sends nothing at all.
    core->scoreBoxOpen = true;
    core->Wheel(-120);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AppCoreTest, MenuCommandsOpenPagesAndSendEvents)
{
    QList<QUrl> opened;
    TEndpoints e;
    e.serviceUrl = QStringLiteral("http://127.0.0.1:9/");
    e.makerUrl = QStringLiteral("http://127.0.0.1:8");
    TAppState s2;
    TPluginEngine engine2;
    TMalMain window2;
    TCommands commands2;
    TAppCore core2(s2, engine2, *settings, window2, commands2, e, &dialogs);
    // Replaces opening in a browser; each URL is recorded instead, and returning true reports
    // success.
    core2.urlOpener = [&](const QUrl &u) {
        opened << u;
        return true;
    };
    // This probe logs into the fixture's log, but its taskbar value still reads the fixture's
    // core, not core2.
    engine2.setFactory(PlugAnimeList, [this] { return makeProbe(); });
    core2.StartCore();
    engine2.LoadPlugin(PlugAnimeList);
    // Worked example: "a b/ü?" becomes a%20b%2F%C3%BC%3F. The slash is escaped too, so the name
    // stays a single path segment.
    settings->Opt_System_UserBox = QStringLiteral("a b/ü?");
    const struct {
        const char *command;
        const char *url;
    } pages[] = {
        {"MyProfile", "http://127.0.0.1:9/profile/a%20b%2F%C3%BC%3F"},
        {"MyAnimeList", "http://127.0.0.1:9/animelist/a%20b%2F%C3%BC%3F"},
        {"KestrelClub", "http://127.0.0.1:9/clubs.php?cid=70129&referer=kestrel"},
        {"ServiceSite", "http://127.0.0.1:9/panel.php?referer=kestrel"},
        {"ServiceForums", "http://127.0.0.1:9/forum/?referer=kestrel"},
        {"HelpOnline", "http://127.0.0.1:8/Kestrel/wiki/index.php?title=Main_Page"},
        {"ChangeLog", "http://127.0.0.1:8/changelog.php"},
    };
    for (const auto &p : pages) {
        opened.clear();
        // Menu items through the menu; the bar's change-log button by name.
        if (QAction *a = window2.action(QString::fromLatin1(p.command)))
            a->trigger();
        else
            core2.Command(QString::fromLatin1(p.command));
        // Exactly one page per command; a second open or a silent failure both fail here.
        ASSERT_EQ(opened.size(), 1) << p.command;
        EXPECT_EQ(opened.first().toString(QUrl::FullyEncoded), QString::fromLatin1(p.url)) << p.command;
    }
    EXPECT_EQ(window2.action(QStringLiteral("ServiceSite"))->text(), QStringLiteral("127.0.0.1"));

    // The service's messages icon: the messages plugin's clicks.
    for (const auto &[command, event] : {std::pair{"MessagesLeft", "18034"}, std::pair{"MessagesRight", "18035"}}) {
        log.clear();
        // Command returns true when the core handled the name itself.
        EXPECT_TRUE(core2.Command(QString::fromLatin1(command)));
        ASSERT_FALSE(log.isEmpty()) << command;
        EXPECT_TRUE(log.last().startsWith(QString::fromLatin1(event))) << command << " " << log.last();
    }
    // Offline episode edit for the anime shown in the panel.
    dialogs.inputs = {QStringLiteral("7"), QStringLiteral("x")};
    log.clear();
    OfflineEdit(engine2, core2, ev::EpisodeUpdated, 42);
    OfflineEdit(engine2, core2, ev::EpisodeUpdated, 42); // not a number: nothing
    // Only the first edit sends anything, and the logged v1 is the anime id 42 passed to
    // OfflineEdit.
    EXPECT_EQ(log, QStringList{QStringLiteral("6032 v1=42 st1= taskbar=0")});
    EXPECT_EQ(dialogs.prompts.first(), QStringLiteral("Enter new episode number"));

    // Commands of features above the core are not the core's.
    for (const char *other : {"BarMALUpdatesNow", "PlayNext", "OfflineEditEpisode", "WrongRecognition", "Bookmarks"})
        EXPECT_FALSE(core2.Command(QString::fromLatin1(other))) << other;
    core2.CoreShutdown();
}

TEST_F(AppCoreTest, ResetAllAsksFirst)
{
    settings->Opt_System_UserBox = QStringLiteral("someone");
    // A No answer leaves the user name alone and does not start a shutdown. A Yes answer clears
    // the settings and sets shuttingDown.
    dialogs.results = {platform::MsgResult::No};
    EXPECT_FALSE(core->ResetAll());
    EXPECT_EQ(settings->Opt_System_UserBox, QStringLiteral("someone"));
    EXPECT_FALSE(state.shuttingDown);
    dialogs.results = {platform::MsgResult::Yes};
    EXPECT_TRUE(core->ResetAll());
    EXPECT_TRUE(settings->Opt_System_UserBox.isEmpty());
    EXPECT_TRUE(state.shuttingDown);
}

TEST_F(AppCoreTest, MinimiseGoesToTheTrayOnlyWhenAsked)
{
    settings->Opt_System_MinimizeTray = false;
    mainWindow->show();
    // Called directly rather than through a real window state change, so the result does not
    // depend on the window manager.
    mainWindow->onMinimized();
    EXPECT_TRUE(state.minimised);
    EXPECT_TRUE(mainWindow->isVisible());
    settings->Opt_System_MinimizeTray = true;
    mainWindow->onMinimized();
    // Without a tray the window is minimised instead of hidden.
    EXPECT_EQ(mainWindow->isVisible(), !core->trayAvailable());
}

TEST_F(AppCoreTest, G15DisplayStartsWhenTheLcdManagerRunsOrAfterTenTries)
{
    int started = 0;
    bool running = false;
    core->g15().startDisplay = [&] { ++started; };
    core->g15().lcdManagerRunning = [&] { return running; };
    // With no LCD manager running, the display still starts once the try count reaches 10. The 20
    // s wait leaves room for the time between tries.
    core->g15().start();
    ASSERT_TRUE(test::waitUntil([&] { return started == 1; }, 20000));
    EXPECT_EQ(core->g15().tries(), 10);
    running = true;
    // Once the manager is running, start launches the display with the try count reading 0.
    core->g15().start();
    ASSERT_TRUE(test::waitUntil([&] { return started == 2; }, 5000));
    EXPECT_EQ(core->g15().tries(), 0);
}

TEST_F(AppCoreTest, KeysCarryTheirModifiers)
{
    // A plain press leaves st1 empty, while the same key with Control and Shift sends st1 "1" with
    // the same v1.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier);
    QKeyEvent ctrlShift(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(mainWindow.get(), &plain);
    QCoreApplication::sendEvent(mainWindow.get(), &ctrlShift);
    EXPECT_EQ(log,
              QStringList({QStringLiteral("18026 v1=78 st1= taskbar=0"), // 'N'
                           QStringLiteral("18026 v1=78 st1=1 taskbar=0")}));
}

TEST_F(AppCoreTest, KeysAreAnnouncedAsVirtualKeyCodes)
{
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        // Worked case: a dead accent key sends nothing, so the log must stay empty.
        const char *expected; // empty: nothing is sent
    } cases[] = {
        {Qt::Key_F5, Qt::NoModifier, "18026 v1=116 st1= taskbar=0"},
        {Qt::Key_Left, Qt::NoModifier, "18026 v1=37 st1= taskbar=0"},
        {Qt::Key_Escape, Qt::NoModifier, "18026 v1=27 st1= taskbar=0"},
        {Qt::Key_5, Qt::KeypadModifier, "18026 v1=101 st1= taskbar=0"},
        {Qt::Key_Exclam, Qt::ShiftModifier, "18026 v1=49 st1=0 taskbar=0"},
        {Qt::Key_Slash, Qt::ControlModifier, "18026 v1=191 st1=1 taskbar=0"},
        {Qt::Key_Dead_Acute, Qt::NoModifier, ""},
    };
    for (const auto &c : cases) {
        log.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        QCoreApplication::sendEvent(mainWindow.get(), &press);
        // An empty expected string means no event at all, not one line with empty fields.
        EXPECT_EQ(log, *c.expected ? QStringList{QString::fromLatin1(c.expected)} : QStringList()) << c.key;
    }
}

TEST_F(AppCoreTest, TrayNotificationsBecomeBalloonsUnlessSuppressed)
{
    // forced is passed as v2 and 3000 as the third number. Only the title varies, which names each
    // balloon.
    const auto notify = [this](int forced, const char *title) {
        engine.SendEvent(ev::TrayNotify, 1, forced, 3000, QString::fromLatin1(title), QStringLiteral("text"),
                         QStringLiteral("btInfo"), "test");
    };
    notify(0, "shown");
    // With update messages disabled, an unforced notice is dropped, while a forced one still gets
    // through.
    settings->PlgOpt_Notifications_DisableUpdateMessages = true;
    notify(0, "suppressed");
    notify(1, "forced");
    // One at a time: the second waits until the first has gone.
    QStringList titles;
    for (const auto &b : core->shownBalloons())
        titles << b.title;
    EXPECT_EQ(titles, QStringList({QStringLiteral("shown")}));
    // Reporting the first balloon as closed lets the queued forced balloon be shown.
    core->notices().closed();
    titles.clear();
    for (const auto &b : core->shownBalloons())
        titles << b.title;
    EXPECT_EQ(titles, QStringList({QStringLiteral("shown"), QStringLiteral("forced")}));
}
