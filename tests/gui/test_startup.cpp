/*
 * Runs the program's whole start, TKestrelMain::run, against throw-away data, runtime and config
 * folders, and checks what it creates, asks and saves on first and later starts. The StartupTest
 * fixture gives each test fresh folders, a URL opener that only records, and runProgram, which
 * registers two plugin classes through onCoreCreated and shuts the core down in beforeLoop so that
 * run returns instead of waiting in the event loop. The remaining tests build TKestrelMain by hand
 * to end the session, or leave some other way, at chosen moments: before the loop, while a delayed
 * list download waits, or while a real modal box is open.
 */
#include "LocalListService.h"
#include "gui/shell/AppCore.h"
#include "app/OnlineWiring.h"
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "gui/shell/MainWindow.h"
#include "core/Settings.h"
#include "gui/shell/Splash.h"
#include "gui/shell/Startup.h"
#include "lists/PlgAnimeList.h"
#include "service/OnlineModule.h"
#include "support/EventWait.h"
#include "platform/MiniHttpServer.h"
#include "platform/FileUtil.h"
#include "platform/Opener.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "gui/shell/QtDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kestrel;
using kestrel::test::ScriptedDialogs;

namespace {

// Creates the single QApplication that every test in this file shares; later calls find the
// instance and do nothing.
void ensureApp()
{
    // Static because QApplication keeps references to argc and argv for as long as it exists, so
    // they must outlive this call.
    static int argc = 1;
    static char name[] = "test_startup";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        auto *app = new QApplication(argc, argv);
        // With the default, closing the last window (the splash or a question box) would quit the
        // application while later tests still need its loop.
        app->setQuitOnLastWindowClosed(false);
    }
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        // A QTemporaryDir that could not be created is invalid; the assertion stops the test
        // before anything is written to a wrong place.
        ASSERT_TRUE(data.isValid() && runtime.isValid() && config.isValid());
        // Moves the user's config folder into the temporary one, so the autostart entry is written
        // where autostartEntry() looks and never into the real desktop config.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }
    // The browser of every program run here.
    std::function<bool(const QUrl &)> opener()
    {
        // Every URL the program asks to open is kept in `opened` and reported as opened; no
        // browser is started.
        return [this](const QUrl &u) {
            opened << u;
            return true;
        };
    }

    // Runs the whole main block; the loop ends as soon as it starts.
    int runProgram(ScriptedDialogs &dialogs, TStartOptions options = {}, const QString &resources = {},
                   bool *reachedLoop = nullptr)
    {
        // The data folder is always the fixture's own, whatever the caller's options say.
        options.dataDir = data.path();
        TKestrelMain program(options);
        program.dialogs = &dialogs;
        program.urlOpener = opener();
        program.runtimeDir = runtime.path();
        if (!resources.isEmpty())
            program.resourcesPath = resources;
        // Classes for two of the plugins the settings choose, as main() registers them.
        program.onCoreCreated = [](TKestrelMain &p) {
            // Both plugins get plain TPlugin objects, which is enough for PluginActive to report
            // them as loaded in beforeLoop.
            for (Plugins id : {PlugAnimeList, PlugRecognition})
                p.engine().setFactory(id, [] { return std::make_unique<TPlugin>(); });
        };
        bool loop = false;
        // Runs only when the start reaches the loop, so `loop` stays false when the start ends
        // early, for example when the profile name is cancelled or the resources are missing.
        program.beforeLoop = [&](TKestrelMain &p) {
            loop = true;
            profileDir = p.paths().profile;
            pluginsWereLoaded = p.engine().PluginActive(PlugAnimeList) && p.engine().PluginActive(PlugRecognition);
            // Shutting the core down here is what lets run() return instead of waiting in the
            // loop.
            p.core()->CoreShutdown();
        };
        const int rc = program.run();
        // Optional: callers that do not care whether the loop was reached pass nullptr.
        if (reachedLoop)
            *reachedLoop = loop;
        // Read only after run() returns, so it counts the settings saves made between the loop and
        // the end.
        savesAfterLoop = program.settingsSavesAfterLoop();
        return rc;
    }
    QString file(const QString &rel) const { return data.filePath(rel); }
    QString autostartEntry() const
    {
        // The autostart entry under the temporary XDG_CONFIG_HOME set in SetUp.
        return config.filePath(QStringLiteral("autostart/io.github.kestrel.Kestrel.desktop"));
    }
    QByteArray entryBytes() const
    {
        QByteArray bytes;
        platform::readFile(autostartEntry(), &bytes);
        return bytes;
    }

    QTemporaryDir data;
    QTemporaryDir runtime;
    QTemporaryDir config;
    QList<QUrl> opened;
    QString profileDir;
    bool pluginsWereLoaded = false;
    int savesAfterLoop = 0;
};

// Scans the top-level widgets for the splash; nullptr tells a caller that no splash exists at that
// moment.
TSplash *findSplash()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<TSplash *>(w))
            return s;
    return nullptr;
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // A Show event adds one, since the bool converts to 0 or 1; returning false lets every
        // event reach the splash unchanged.
        shows += e->type() == QEvent::Show;
        return false;
    }
};

} // namespace

TEST_F(StartupTest, FirstStartCreatesEverythingAndTheSecondAsksNothing)
{
    {
        ScriptedDialogs d;
        // ".." is refused as a profile name, which is why a second name prompt follows and "alice"
        // is taken.
        d.inputs = {QStringLiteral(".."), QStringLiteral("alice")};
        // bad-name notice, club question, autostart question
        d.results = {platform::MsgResult::Ok, platform::MsgResult::No, platform::MsgResult::No};
        bool loop = false;
        EXPECT_EQ(runProgram(d, {}, {}, &loop), 0);
        EXPECT_TRUE(loop);
        EXPECT_EQ(d.prompts.size(), 2) << "asked again after a refused name";
        ASSERT_GE(d.shown.size(), 2);
        EXPECT_TRUE(d.shown[d.shown.size() - 2].startsWith(QStringLiteral("Please consider joining the Kestrel club")));
        EXPECT_EQ(d.shown.last(), QStringLiteral("Start Kestrel when you log in to your desktop?"));
    }
    EXPECT_FALSE(QFileInfo::exists(autostartEntry())) << "written although the user said No";
    for (const char *f : {"Themes", "ThemeThumbs", "AnimePics", "MangaPics", "Users", "Users/alice/Settings"})
        EXPECT_TRUE(QFileInfo(file(QString::fromLatin1(f))).isDir()) << f;
    EXPECT_EQ(platform::readLines(file(QStringLiteral("defuser"))), QStringList{QStringLiteral("alice")});
    EXPECT_EQ(platform::readLines(file(QStringLiteral("Users/alice/Settings/PreInit"))),
              QStringList({QStringLiteral("System_JoinedClub=1"), QStringLiteral("System_WizardUsed=1")}));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Users/alice/Settings/SettingsExtended.xml"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("dummy"))));
    // 0x00FF covers the group and other permission bits, so any access beyond the owner's fails
    // this check.
    EXPECT_EQ(QFile::permissions(file(QStringLiteral("Users/alice"))) & 0x00FF, 0) << "profile must be private";
    // The first start saves its full settings exactly once after the loop.
    EXPECT_EQ(savesAfterLoop, 1);
    EXPECT_TRUE(pluginsWereLoaded);

    // The second run reuses the same data folder, so the profile named in defuser is found and
    // nothing is asked.
    ScriptedDialogs d;
    bool loop = false;
    EXPECT_EQ(runProgram(d, {}, {}, &loop), 0);
    EXPECT_TRUE(loop);
    EXPECT_TRUE(d.prompts.isEmpty());
    EXPECT_TRUE(d.shown.isEmpty()) << d.shown.join(QLatin1Char('|')).toStdString();
    // The profile path comes from defuser and ends in a slash.
    EXPECT_EQ(profileDir, file(QStringLiteral("Users/alice/")));
    EXPECT_FALSE(QFileInfo::exists(autostartEntry()));
}

// The entry exists only when the user asked for it; the demo's option keeps
// the program's hands off an entry that is already there.
TEST_F(StartupTest, AutostartEntryOnlyWhenTheUserTurnsItOn)
{
    {
        ScriptedDialogs d; // "Yes" to every question
        TStartOptions o;
        o.profile = QStringLiteral("bob");
        // bob is a new profile, so the autostart question is asked, and the scripted yes writes
        // the entry.
        EXPECT_EQ(runProgram(d, o), 0);
        EXPECT_TRUE(d.shown.contains(QStringLiteral("Start Kestrel when you log in to your desktop?")));
    }
    ASSERT_TRUE(QFileInfo::exists(autostartEntry()));
    const QByteArray entry = entryBytes();

    // A new profile started by the demo neither asks, nor writes, nor removes.
    ScriptedDialogs d;
    TStartOptions o;
    o.profile = QStringLiteral("demo");
    // With noAutostart a new profile skips the question, and the existing entry must stay byte for
    // byte.
    o.noAutostart = true;
    EXPECT_EQ(runProgram(d, o), 0);
    EXPECT_FALSE(d.shown.contains(QStringLiteral("Start Kestrel when you log in to your desktop?")));
    EXPECT_EQ(entryBytes(), entry);
    // The demo profile's saved settings record autostart as off, even though an entry from bob's
    // run remains on disk.
    TSettings demo(file(QStringLiteral("Users/demo/Settings")));
    demo.LoadSettings();
    EXPECT_FALSE(demo.Opt_System_StartUpWindows);
    EXPECT_EQ(entryBytes(), entry);
}

TEST_F(StartupTest, DeletedDefaultProfileAsksForANewOneAndCancelEnds)
{
    // defuser names a profile whose folder does not exist.
    platform::writeLines(file(QStringLiteral("defuser")), {QStringLiteral("gone")});
    ScriptedDialogs d; // no answer queued: the input box is cancelled
    bool loop = false;
    // Cancelling the name prompt ends the start with code 0 before the loop, and no folder for the
    // old name is created.
    EXPECT_EQ(runProgram(d, {}, {}, &loop), 0);
    EXPECT_FALSE(loop);
    EXPECT_EQ(d.prompts, QStringList{QStringLiteral("Please type a name for the profile (required)")});
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Users/gone"))));
}

TEST_F(StartupTest, OlderLayoutIsImportedAndOldFilesGoOnlyAfterTheirCopy)
{
    // Builds the older layout at the data folder's top: a Settings folder plus loose log and list
    // files.
    QDir().mkpath(file(QStringLiteral("Settings")));
    platform::writeFileAtomic(file(QStringLiteral("Settings/PlgPlayNextFolders")), "[|1|][|/v|]\r\n");
    platform::writeFileAtomic(file(QStringLiteral("AnimeLog2.log")), "log");
    platform::writeFileAtomic(file(QStringLiteral("alist.xml")), "<myanimelist/>");
    ScriptedDialogs d;
    // The single Ok accepts the import question, which comes before any other message.
    d.results = {platform::MsgResult::Ok}; // import: yes
    TStartOptions o;
    o.profile = QStringLiteral("bob");
    EXPECT_EQ(runProgram(d, o), 0);
    EXPECT_EQ(d.shown.first(), QStringLiteral("Settings from an older version were found. Import? (recommended)"));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Settings"))));
    // The imported file is read back line by line, so its CRLF ending is not part of the compared
    // line.
    EXPECT_EQ(platform::readLines(file(QStringLiteral("Users/bob/Settings/PlgPlayNextFolders"))),
              QStringList{QStringLiteral("[|1|][|/v|]")});
    // Each loose file ends up in the profile folder and is gone from the top, so it is only
    // removed after it has been copied.
    for (const char *f : {"AnimeLog2.log", "alist.xml"}) {
        EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Users/bob/") + QString::fromLatin1(f)))) << f;
        EXPECT_FALSE(QFileInfo::exists(file(QString::fromLatin1(f)))) << f;
    }
}

TEST_F(StartupTest, MissingResourcesEndTheStartWithoutTouchingTheSettings)
{
    ScriptedDialogs d;
    TStartOptions o;
    o.profile = QStringLiteral("carol");
    bool loop = false;
    // A resource file path that does not exist makes run() return 1 before the loop.
    EXPECT_EQ(runProgram(d, o, data.filePath(QStringLiteral("nowhere/Resources.rcc")), &loop), 1);
    EXPECT_FALSE(loop);
    ASSERT_FALSE(d.shown.isEmpty());
    EXPECT_TRUE(d.shown.last().startsWith(QStringLiteral("Error: resource DLL not found.")));
    // Neither settings file is written, so the failed start leaves no half-made profile.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Users/carol/Settings/SettingsExtended.xml"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Users/carol/Settings/PreInit"))));
}

TEST_F(StartupTest, SessionEndBeforeTheLoopSavesOnceAndEnds)
{
    ScriptedDialogs d;
    TStartOptions o;
    o.profile = QStringLiteral("dave");
    o.dataDir = data.path();
    TKestrelMain program(o);
    program.dialogs = &d;
    program.urlOpener = opener();
    program.runtimeDir = runtime.path();
    int savesBeforeLoop = -1;
    bool loopRan = false;
    // Ending the session inside beforeLoop makes the program save then and mark itself as shutting
    // down, so loopRan becomes false.
    program.beforeLoop = [&](TKestrelMain &p) {
        p.sessionEnding();
        savesBeforeLoop = p.settings()->fullSavesWritten();
        loopRan = !p.state().shuttingDown;
    };
    EXPECT_EQ(program.run(), 0);
    EXPECT_EQ(savesBeforeLoop, 1);
    EXPECT_FALSE(loopRan);
    // The save at session end is the only one; the way out after the loop does not save again.
    EXPECT_EQ(program.settingsSavesAfterLoop(), 0) << "saved at the session end, not again";
    EXPECT_TRUE(program.state().savedAtSessionEnd);
}

TEST(StartupFolders, PortableModeAndDataDirOption)
{
    // An executable whose name contains "portable", in any letter case, keeps its data in AppData
    // beside it and reports portable mode.
    bool portable = false;
    EXPECT_EQ(TKestrelMain::applicationDataFolder({}, QStringLiteral("/opt/k/KestrelPortable.EXE"), &portable),
              QStringLiteral("/opt/k/AppData/"));
    EXPECT_TRUE(portable);
    EXPECT_EQ(TKestrelMain::applicationDataFolder({}, QStringLiteral("/opt/k/kestrelportable"), &portable),
              QStringLiteral("/opt/k/AppData/"));
    // An explicit data folder wins, gains a trailing slash, and turns portable mode off.
    EXPECT_EQ(TKestrelMain::applicationDataFolder(QStringLiteral("/d/x"), QStringLiteral("/opt/k/kestrel"), &portable),
              QStringLiteral("/d/x/"));
    EXPECT_FALSE(portable);
    // With neither, the data goes to a per-user folder whose path ends in "Kestrel 2".
    EXPECT_TRUE(TKestrelMain::applicationDataFolder({}, QStringLiteral("/opt/k/kestrel"), &portable)
                    .endsWith(QStringLiteral("/Kestrel 2/")));
}

TEST_F(StartupTest, NoQuestionIsHiddenBehindTheSplash)
{
    struct Asked {
        QString text;
        bool splashExists;
        bool splashVisible;
    };
    QList<Asked> asked;
    ShowCounter counter;
    ScriptedDialogs d;
    // Only a name and the club's No are queued; the autostart question gets the scripted default,
    // and the auto-login notice needs no choice.
    d.inputs = {QStringLiteral("erin")};
    d.results = {platform::MsgResult::No}; // club question
    // Called as each question is asked; records whether the splash exists and is visible, and
    // counts the splash's later Show events.
    d.onAsk = [&](const QString &text) {
        TSplash *splash = findSplash();
        asked.append({text, splash != nullptr, splash && splash->isVisible()});
        if (splash)
            splash->installEventFilter(&counter);
    };
    TStartOptions o;
    // Auto-login with no stored login adds the fourth message, the failed auto-login notice.
    o.autologin = true; // nothing stored: one more message after the club question
    bool loop = false;
    EXPECT_EQ(runProgram(d, o, {}, &loop), 0);
    EXPECT_TRUE(loop);
    ASSERT_EQ(asked.size(), 4) << d.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(asked[0].text, QStringLiteral("Please type a name for the profile (required)"));
    // The profile prompt comes before the splash exists, so only questions 1 to 3 can find it.
    EXPECT_FALSE(asked[0].splashExists) << "the profile is chosen before the splash";
    EXPECT_TRUE(asked[1].text.startsWith(QStringLiteral("Please consider joining the Kestrel club")));
    EXPECT_EQ(asked[2].text, QStringLiteral("Start Kestrel when you log in to your desktop?"));
    EXPECT_TRUE(asked[3].text.startsWith(QStringLiteral("Auto-Login failed")));
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(asked[i].splashExists) << i;
        EXPECT_FALSE(asked[i].splashVisible) << "the splash covers: " << asked[i].text.toStdString();
    }
    // The three questions asked with the splash present each hide it, and it is shown again after
    // each answer.
    EXPECT_EQ(counter.shows, 3) << "the splash comes back after each answer while the start goes on";
    EXPECT_EQ(findSplash(), nullptr) << "and goes at the end of the start";
}

TEST(SplashAwareDialogs, StepsAsideWhileAskingAndComesBackUnlessTheStartEnds)
{
    ensureApp();
    QPixmap picture(40, 30);
    picture.fill(Qt::darkBlue);
    // QPointer becomes null when the splash is deleted, which the last part of the test relies on.
    QPointer<TSplash> splash = new TSplash(picture, false);
    splash->start();
    ScriptedDialogs inner;
    bool ending = false;
    // The third argument tells the wrapper whether the start is ending; while it returns true the
    // splash is not shown again after an answer.
    TSplashAwareDialogs dialogs(inner, splash, [&] { return ending; });
    QList<bool> visibleWhileAsked;
    inner.onAsk = [&](const QString &) { visibleWhileAsked << (splash && splash->isVisible()); };

    dialogs.message(QStringLiteral("one"));
    QString value;
    dialogs.inputText(QStringLiteral("t"), QStringLiteral("two"), &value);
    // The splash was hidden during both questions and shown again after each.
    EXPECT_EQ(visibleWhileAsked, (QList<bool>{false, false}));
    EXPECT_TRUE(splash->isVisible());

    ending = true;
    dialogs.message(QStringLiteral("three"));
    EXPECT_FALSE(splash->isVisible()) << "a start that ends keeps it away";

    // Freed while a question is open: nothing is shown again, nothing breaks.
    ending = false;
    splash->show();
    // Deletes the splash in the middle of the question, while the wrapper still means to show it
    // again afterwards.
    inner.onAsk = [&](const QString &) { delete splash.data(); };
    dialogs.message(QStringLiteral("four"));
    EXPECT_TRUE(splash.isNull());
    // All three messages reached the inner dialogs, the one whose splash was deleted included.
    EXPECT_EQ(inner.shown, (QStringList{QStringLiteral("one"), QStringLiteral("three"), QStringLiteral("four")}));
}

TEST_F(StartupTest, ClientIdFromTheCommandLineTheEnvironmentOrTheSetting)
{
    const QString builtIn = QString::fromLatin1(kClientId);
    const struct {
        const char *option;
        const char *environment;
        const char *setting;
        QString expected;
    } cases[] = {
        {"", "", "", builtIn},
        {"", "", "   ", builtIn},
        {"", "", "fromsetting", QStringLiteral("fromsetting")},
        {"", "fromenv", "fromsetting", QStringLiteral("fromenv")},
        {"fromoption", "fromenv", "fromsetting", QStringLiteral("fromoption")},
        {"fromoption", "", "", QStringLiteral("fromoption")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString() + " / case " + std::to_string(n));
        // A profile that logs in at start through the browser.
        const QString profile = QStringLiteral("client%1").arg(n++);
        {
            TSettings settings(file(QStringLiteral("Users/%1/Settings").arg(profile)));
            settings.SetDefaults();
            settings.Opt_System_AutoLogin = true;
            settings.Opt_System_UserBox = QStringLiteral("demo");
            settings.PasswordBox_Text = QStringLiteral("demo");
            settings.Opt_System_ClientID = QString::fromLatin1(c.setting);
            ASSERT_TRUE(settings.SaveSettings(false, 0, true));
            // PreInit marks club and wizard as done, so the start asks nothing and goes straight
            // to the login.
            platform::writeFileAtomic(file(QStringLiteral("Users/%1/Settings/PreInit").arg(profile)),
                                      "System_JoinedClub=1\r\nSystem_WizardUsed=1\r\n");
        }
        // An empty environment value is unset rather than set empty, so the case really has no
        // variable.
        if (*c.environment)
            qputenv("KESTREL_CLIENT_ID", c.environment);
        else
            qunsetenv("KESTREL_CLIENT_ID");
        TStartOptions o;
        o.profile = profile;
        o.dataDir = data.path();
        o.clientId = QString::fromLatin1(c.option);
        // A service that answers, so that the login goes on to the browser.
        platform::MiniHttpServer service;
        service.setHandler([](const platform::HttpRequest &, platform::MiniHttpServer::Responder respond) {
            respond(platform::HttpResponse::text(404, "Not Found"));
        });
        // Port 0 takes any free port; the server answers every request with 404, which is enough
        // for the login to go on to the browser.
        ASSERT_TRUE(service.listen(0));
        o.serviceUrl = service.baseUrl().toString();
        ScriptedDialogs d;
        QList<QUrl> pages;
        {
            TKestrelMain program(o);
            std::unique_ptr<TOnlineModule> online;
            program.dialogs = &d;
            program.runtimeDir = runtime.path();
            program.urlOpener = [&](const QUrl &u) {
                pages << u;
                return true;
            };
            // The online module is created from the program's core, engine, settings and state,
            // and attached to the core.
            program.onCoreCreated = [&](TKestrelMain &p) {
                online = std::make_unique<TOnlineModule>(*p.core(), p.engine(), *p.settings(), p.mutableState(),
                                                         p.endpoints());
                AttachOnlineModule(*p.core(), *online);
                // "0" lets the local login server take any free port.
                online->api().mAuth.ServerPort = QStringLiteral("0");
                online->Start();
            };
            program.beforeLoop = [](TKestrelMain &p) { p.core()->CoreShutdown(); };
            EXPECT_EQ(program.run(), 0);
            // The module is freed while the program, whose parts it was given, still exists.
            online.reset();
        }
        // Cleared so that the next case and later tests do not inherit this case's variable.
        qunsetenv("KESTREL_CLIENT_ID");
        EXPECT_TRUE(d.shown.isEmpty()) << d.shown.join(QLatin1Char('|')).toStdString();
        // Exactly one page was opened, the authorize page, and its client_id is where the chosen
        // id shows.
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages[0].path(), QStringLiteral("/v1/oauth2/authorize"));
        EXPECT_EQ(QUrlQuery(pages[0]).queryItemValue(QStringLiteral("client_id")), c.expected);
    }
}

// The program of a profile that logs in at start; its anime list answers
// late, and `duringWait` runs while the start waits for it.
struct WaitingDownload {
    // -1 means run() has not returned; every field is filled in after it.
    int rc = -1;
    bool loopRan = false;
    bool savedAtSessionEnd = false;
    int savesAfterLoop = -1;
    qint64 elapsedMs = 0;
    QStringList shown;
};

// Starts a local list service with sample data and a profile "frank" whose stored tokens are valid
// for 3000 more seconds, then runs the fully wired program. Replies to the anime list path are
// delayed by delayMs, and duringWait runs as soon as that request has arrived, while the start
// still waits for its reply.
WaitingDownload runWithWaitingListDownload(const QString &dataDir, const QString &runtimeDir, int delayMs,
                                           const std::function<void(TKestrelMain &, TOnlineModule &)> &duringWait)
{
    WaitingDownload out;
    localservice::LocalListService svc;
    svc.loadSample();
    EXPECT_TRUE(svc.start());
    const auto tokens = svc.grantTokens();
    const QString settingsDir = dataDir + QStringLiteral("/Users/frank/Settings");
    {
        TSettings settings(settingsDir);
        settings.SetDefaults();
        settings.Opt_System_AutoLogin = true;
        settings.Sys_AccessToken = tokens.access;
        settings.Sys_RefToken = tokens.refresh;
        // The expiry lies ahead, so the start uses the stored token instead of logging in through
        // the browser.
        settings.Sys_AccTokenExpires = QDateTime::currentSecsSinceEpoch() + 3000;
        settings.Sys_AccTokenLastRef = QDateTime::currentSecsSinceEpoch();
        EXPECT_TRUE(settings.SaveSettings(false, 0, true));
        platform::writeFileAtomic(settingsDir + QStringLiteral("/PreInit"),
                                  "System_JoinedClub=1\r\nSystem_WizardUsed=1\r\n");
    }
    // Only requests under this path wait; the rest of the start is answered at once.
    svc.faults().delayMs = delayMs;
    svc.faults().delayPrefix = QStringLiteral("/v2/users/@me/animelist");
    TStartOptions o;
    o.profile = QStringLiteral("frank");
    o.dataDir = dataDir;
    const QString url = svc.baseUrl().toString();
    // All three service addresses point at the local service.
    o.serviceUrl = o.apiUrl = o.makerUrl = url;
    ScriptedDialogs d;
    TKestrelMain program(o);
    auto parts = std::make_unique<TProgramParts>();
    program.dialogs = &d;
    program.runtimeDir = runtimeDir;
    program.urlOpener = [](const QUrl &) { return true; };
    WireProgram(program, *parts);
    // svc is the connection's context, and program and parts outlive run(), so the references
    // captured here stay valid for as long as the signal can fire.
    QObject::connect(&svc, &localservice::LocalListService::requestLogged, &svc, [&](const QJsonObject &r) {
        if (r.value(QLatin1String("path")).toString() == QLatin1String("/v2/users/@me/animelist"))
            QTimer::singleShot(0, &svc, [&] { duringWait(program, *parts->online); });
    });
    program.beforeLoop = [&](TKestrelMain &p) { out.loopRan = !p.state().shuttingDown; };
    QElapsedTimer clock;
    clock.start();
    out.rc = program.run();
    out.elapsedMs = clock.elapsed();
    // The wired parts are freed before the program's state is read, and while the program still
    // exists.
    parts.reset();
    out.savedAtSessionEnd = program.state().savedAtSessionEnd;
    out.savesAfterLoop = program.settingsSavesAfterLoop();
    out.shown = d.shown;
    return out;
}

TEST_F(StartupTest, SessionEndWhileTheListDownloadWaitsEndsAfterIt)
{
    // 300 ms delay: the session ends while the list request waits.
    const WaitingDownload r = runWithWaitingListDownload(data.path(), runtime.path(), 300,
                                                         [](TKestrelMain &p, TOnlineModule &) { p.sessionEnding(); });
    EXPECT_EQ(r.rc, 0);
    // The start ends without entering the loop, having saved at the session end and never after
    // it.
    EXPECT_FALSE(r.loopRan);
    EXPECT_TRUE(r.savedAtSessionEnd);
    EXPECT_EQ(r.savesAfterLoop, 0);
    EXPECT_TRUE(r.shown.isEmpty()) << r.shown.join(QLatin1Char('|')).toStdString();
}

// Every way out waits until the request that waits has returned: the
// plugin waiting for it is never freed under it (the sanitizers would say).
TEST_F(StartupTest, EveryWayOutWhileTheListDownloadWaitsFreesNothingUnderIt)
{
    const struct {
        const char *way;
        std::function<void(TKestrelMain &, TOnlineModule &)> take;
    } ways[] = {
        {"Exit", [](TKestrelMain &p, TOnlineModule &) { p.core()->Command(QStringLiteral("Exit")); }},
        {"tray middle click",
         [](TKestrelMain &p, TOnlineModule &) {
             QSystemTrayIcon *icon = p.core()->trayIcon().icon();
             ASSERT_NE(icon, nullptr);
             // Emitting the tray icon's activated signal stands for the user's click.
             emit icon->activated(QSystemTrayIcon::MiddleClick);
         }},
        {"program update", [](TKestrelMain &, TOnlineModule &online) { online.shutdown(); }},
        {"close box", [](TKestrelMain &p, TOnlineModule &) { p.core()->CloseButton(); }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        // A fresh data folder per case, so each run starts from the same saved profile.
        QTemporaryDir fresh;
        const WaitingDownload r = runWithWaitingListDownload(fresh.path(), runtime.path(), 300, w.take);
        EXPECT_EQ(r.rc, 0);
        EXPECT_FALSE(r.loopRan);
        // Unlike a session end, these ways out save once after the loop.
        EXPECT_EQ(r.savesAfterLoop, 1);
        EXPECT_TRUE(r.shown.isEmpty()) << r.shown.join(QLatin1Char('|')).toStdString();
    }
}

// A request that would wait long is given up after a few seconds: the end
// of the session does not wait for the request's own time-out.
TEST_F(StartupTest, SessionEndGivesUpARequestThatWaitsTooLong)
{
    // The 60 s delay is longer than the list request's own time-out, so only giving up early can
    // keep the run under 20 s.
    const WaitingDownload r = runWithWaitingListDownload(data.path(), runtime.path(), 60000,
                                                         [](TKestrelMain &p, TOnlineModule &) { p.sessionEnding(); });
    EXPECT_EQ(r.rc, 0);
    EXPECT_FALSE(r.loopRan);
    EXPECT_TRUE(r.savedAtSessionEnd);
    EXPECT_LT(r.elapsedMs, 20000) << "the list request's own time-out is 30 s";
}

// Real modal boxes (offscreen): each question opens a Qt box that stays open
// until something closes it; whileOpen runs once the box is up.
class RealBoxes : public platform::IDialogs {
public:
    QStringList asked;
    std::function<void(const QString &)> whileOpen;

    // arm() must run before the box opens, because the box's own event loop blocks here until it
    // closes.
    platform::MsgResult message(const QString &text, platform::MsgKind kind, platform::MsgButtons buttons) override
    {
        asked << text;
        arm(text);
        return m_qt.message(text, kind, buttons);
    }
    bool inputText(const QString &title, const QString &prompt, QString *value) override
    {
        asked << prompt;
        arm(prompt);
        return m_qt.inputText(title, prompt, value);
    }

private:
    // Polls every 20 ms from inside the box's event loop until a modal widget is active, then
    // stops, schedules its own deletion, and calls whileOpen once with the question's text.
    void arm(const QString &text)
    {
        auto *poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, text] {
            if (!QApplication::activeModalWidget())
                return;
            poll->stop();
            poll->deleteLater();
            if (whileOpen)
                whileOpen(text);
        });
        poll->start();
    }
    gui::QtDialogs m_qt;
};

TEST_F(StartupTest, SessionEndClosesTheOpenBoxAndEnds)
{
    // Each kind of profile leads to a different first box: the club question, the name prompt, the
    // failed auto-login notice, or the import question.
    enum Profile { NewNamed, NewUnnamed, NoStoredLogin, NewBesideAnOldLayout };
    const struct {
        const char *box;
        Profile profile;
        const char *asked;
        bool settingsSaved;
    } cases[] = {
        {"the club question of a first start", NewNamed, "Please consider joining the Kestrel club", true},
        {"the profile name of a first start", NewUnnamed, "Please type a name for the profile (required)", false},
        {"auto-login failed", NoStoredLogin, "Auto-Login failed", true},
        // Before the settings are read: the start ends with nothing to save.
        {"the import question of a first start", NewBesideAnOldLayout, "Settings from an older version were found",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        QTemporaryDir fresh;
        TStartOptions o;
        o.dataDir = fresh.path();
        // Without a profile option the start has to ask for a name.
        if (c.profile != NewUnnamed)
            o.profile = QStringLiteral("ida");
        const QString settingsDir = fresh.filePath(QStringLiteral("Users/ida/Settings"));
        // A Settings folder at the top of the data folder is the older layout, which raises the
        // import question before the settings are read.
        if (c.profile == NewBesideAnOldLayout)
            ASSERT_TRUE(QDir().mkpath(fresh.filePath(QStringLiteral("Settings"))));
        // Auto-login turned on with no stored tokens, and the first-start questions marked as
        // done, so the failed auto-login notice is the first box.
        if (c.profile == NoStoredLogin) {
            TSettings settings(settingsDir);
            settings.SetDefaults();
            settings.Opt_System_AutoLogin = true;
            ASSERT_TRUE(settings.SaveSettings(false, 0, true));
            platform::writeFileAtomic(settingsDir + QStringLiteral("/PreInit"),
                                      "System_JoinedClub=1\r\nSystem_WizardUsed=1\r\n");
        }
        RealBoxes boxes;
        TKestrelMain program(o);
        program.dialogs = &boxes;
        program.urlOpener = opener();
        program.runtimeDir = runtime.path();
        program.onCoreCreated = [](TKestrelMain &p) {
            p.engine().setFactory(PlugAnimeList, [] { return std::make_unique<TPlugin>(); });
        };
        // The session ends while the first box is open; the program is expected to close that box
        // itself.
        boxes.whileOpen = [&](const QString &) { program.sessionEnding(); };
        // Should nothing close them, the boxes are closed from here, and the
        // test fails rather than hangs.
        bool stuck = false;
        QTimer watchdog;
        watchdog.setInterval(15000);
        // After 15 s it closes every modal box and marks the case as stuck, so run() can still
        // return and the case fails instead of hanging.
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            stuck = true;
            while (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        watchdog.start();
        bool loopRan = false;
        program.beforeLoop = [&](TKestrelMain &p) { loopRan = !p.state().shuttingDown; };
        EXPECT_EQ(program.run(), 0);
        watchdog.stop();
        EXPECT_FALSE(stuck) << "the box stayed open after the session's end";
        EXPECT_FALSE(loopRan);
        // Only the first box was ever opened; nothing was asked after the session's end.
        ASSERT_EQ(boxes.asked.size(), 1) << boxes.asked.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes.asked[0].startsWith(QLatin1String(c.asked))) << boxes.asked[0].toStdString();
        EXPECT_EQ(program.state().savedAtSessionEnd, c.settingsSaved);
        // settings() may be null when the start ended before the settings were read, which counts
        // as no save.
        EXPECT_EQ(program.settings() ? program.settings()->fullSavesWritten() : 0, c.settingsSaved ? 1 : 0);
        // A question the session's end closed is asked again at the next start.
        EXPECT_EQ(QFileInfo::exists(settingsDir + QStringLiteral("/PreInit")), c.profile == NoStoredLogin);
        // Closing the name prompt writes no default profile.
        if (c.profile == NewUnnamed)
            EXPECT_FALSE(QFileInfo::exists(fresh.filePath(QStringLiteral("defuser"))));
    }
}
