// The setup wizard on a fresh profile: its steps, and the choices reaching
// the settings file and the plugin engine.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "gui/settings/SettingsWizard.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "platform/Registry.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/SettingsRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class SettingsWizard : public test::SettingsRig {
protected:
    void SetUp() override
    {
        // The rig's own SetUp runs first, so the engine and the scripted dialogs it prepares exist
        // before the factories and host pointers below are set on them.
        SettingsRig::SetUp();
        // Each of the three plugins the wizard offers gets a factory that makes a TPlugin, so the
        // engine can create any of them when a test loads it or ticks its box; later tests check
        // PluginActive on exactly these three ids.
        for (Plugins id : {PlugTorrents, PlugIRCVideo, PlugMSNVideo})
            engine.setFactory(id, [] { return std::make_unique<TPlugin>(); });
        // Pointing the host's shell at the scripted dialogs means a folder picker answers from
        // dialogs.folders and any message lands in dialogs.shown, as the save and root-folder
        // tests rely on.
        host.shell = &dialogs;
        host.registry = &registry;
        // Counts refill requests; a successful save is expected to ask for exactly one.
        host.refillSettingsWindow = [this] { ++refills; };
    }

    // A file-backed registry inside the rig's directory; the wizard looks here for values of an
    // older install, which is what enables the import choices in StepsOfAFreshProfile.
    platform::Registry registry{dir.filePath(QStringLiteral("registry.ini"))};
    TSettingsWizardHost host;
    int refills = 0;
};

} // namespace

TEST_F(SettingsWizard, StepsOfAFreshProfile)
{
    // On a fresh profile the registry file holds nothing, so all three import choices and the
    // ImportButton start disabled and the status tells the user to press Next.
    TSettingsWizard w(*settings, engine, host);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Setup Wizard ^ Kestrel"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(w.importChoice(i)->isEnabled());
    EXPECT_FALSE(w.findChild<QAbstractButton *>(QStringLiteral("ImportButton"))->isEnabled());
    EXPECT_TRUE(w.findChild<QLabel *>(QStringLiteral("ImportStatus"))->text().contains(QLatin1String("press Next")));
    auto *previous = w.findChild<QAbstractButton *>(QStringLiteral("PreviousButton"));
    auto *next = w.findChild<QAbstractButton *>(QStringLiteral("NextButton"));
    EXPECT_FALSE(previous->isEnabled());
    // Titles read "n / 10: name"; nine clicks on Next from step 1 reach step 10, where Next turns
    // into SAVE and going back one step turns it into Next again.
    EXPECT_EQ(w.title(), QStringLiteral("1 / 10: Import Settings"));
    for (int i = 0; i < 9; ++i)
        next->click();
    EXPECT_EQ(w.step(), 10);
    EXPECT_EQ(w.title(), QStringLiteral("10 / 10: Basic Setup is Complete!"));
    EXPECT_EQ(next->text(), QStringLiteral("SAVE"));
    EXPECT_TRUE(previous->isEnabled());
    previous->click();
    EXPECT_EQ(w.title(), QStringLiteral("9 / 10: PlayNext Root Anime Folders"));
    EXPECT_EQ(next->text(), QStringLiteral("Next"));

    // Writing a user name under the older program's key gives a second wizard, built after the
    // write, an install to import from: choice 2 and the ImportButton become enabled while choice
    // 0 stays disabled.
    registry.setValue(QStringLiteral("Software\\Kestrel2\\Main"), QStringLiteral("Opt_System_UserBox"),
                      QStringLiteral("old user"));
    TSettingsWizard withOld(*settings, engine, host);
    EXPECT_FALSE(withOld.importChoice(0)->isEnabled());
    EXPECT_TRUE(withOld.importChoice(2)->isEnabled());
    EXPECT_TRUE(withOld.findChild<QAbstractButton *>(QStringLiteral("ImportButton"))->isEnabled());
}

TEST_F(SettingsWizard, TheChoicesReachTheSettingsFileAndThePlugins)
{
    settings->Opt_System_SSDSafe = true; // the wizard's save is forced: it writes anyway
    // IRCVideo is active before the wizard opens, so unticking its box must unload it; the test
    // checks this at PluginActive and with PlugPanelIRCVideo stored as 0.
    engine.LoadPlugin(PlugIRCVideo);
    TSettingsWizard w(*settings, engine, host);
    qobject_cast<QLineEdit *>(w.control(QStringLiteral("Opt_System_UserBox")))->setText(QStringLiteral("newuser"));
    qobject_cast<QAbstractButton *>(w.control(QStringLiteral("Opt_System_AutoLogin")))->setChecked(true);
    qobject_cast<QAbstractButton *>(w.control(QStringLiteral("PlgOpt_AnimeList_IncludeDropped")))->setChecked(false);
    // Leaves only the row captioned Kodi checked; after the save the stored player list is
    // expected to be the single entry "23# Kodi".
    for (int row = 0; row < w.players()->count(); ++row)
        w.players()->item(row)->setCheckState(w.players()->item(row)->text() == QLatin1String("Kodi") ? Qt::Checked
                                                                                                      : Qt::Unchecked);
    w.pluginBox(PlugTorrents)->setChecked(true);
    w.pluginBox(PlugIRCVideo)->setChecked(false);
    qobject_cast<QLineEdit *>(w.control(QStringLiteral("PlgOpt_IRCVideo_IRCVideoChannels")))
        ->setText(QStringLiteral("#a;#b"));
    // The temporary directory is a folder that exists; the scripted dialog returns it when
    // RootAddButton asks for a folder, and it is expected back in the settings with a trailing
    // slash.
    QTemporaryDir anime;
    dialogs.folders.push_back(anime.path());
    w.findChild<QAbstractButton *>(QStringLiteral("RootAddButton"))->click();
    // Jumping straight to the last step makes the Next button act as SAVE, so one click saves and
    // accepts the dialog.
    w.showStep(10);
    w.findChild<QAbstractButton *>(QStringLiteral("NextButton"))->click();

    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(refills, 1);
    EXPECT_TRUE(engine.PluginActive(PlugTorrents));
    EXPECT_FALSE(engine.PluginActive(PlugIRCVideo));
    EXPECT_FALSE(engine.PluginActive(PlugMSNVideo));
    // The settings are read back from the file, so the checks below see what was written rather
    // than what is held in memory.
    const TSettings s = reloaded();
    EXPECT_EQ(s.Opt_System_UserBox, QStringLiteral("newuser"));
    EXPECT_TRUE(s.Opt_System_AutoLogin);
    EXPECT_FALSE(s.PlgOpt_AnimeList_IncludeDropped);
    EXPECT_EQ(s.PlgOpt_IRCVideo_IRCVideoChannels, QStringLiteral("#a;#b"));
    EXPECT_EQ(s.PlgRecognitionPlayers, QStringList{QStringLiteral("23# Kodi")});
    EXPECT_EQ(s.PlgPlayNextRootFolders, QStringList{anime.path() + QStringLiteral("/")});
    // The panel values follow the boxes: 1 for the ticked Torrents, 0 for the unticked IRCVideo.
    EXPECT_EQ(s.PlugPanelTorrents, 1);
    EXPECT_EQ(s.PlugPanelIRCVideo, 0);
}

TEST_F(SettingsWizard, NoPlayerChosenEmptiesThePlayersAndABadValueStopsTheSave)
{
    TSettingsWizard w(*settings, engine, host);
    // With every player row unticked, the save is expected to store an empty list rather than any
    // default one.
    for (int row = 0; row < w.players()->count(); ++row)
        w.players()->item(row)->setCheckState(Qt::Unchecked);
    // "#a b" is the bad value here, while "#a;#b" and "#a" pass; a failed save leaves the wizard
    // on step 6 where that field lives, writes no full save and shows a message.
    qobject_cast<QLineEdit *>(w.control(QStringLiteral("PlgOpt_IRCVideo_IRCVideoChannels")))
        ->setText(QStringLiteral("#a b"));
    EXPECT_FALSE(w.save());
    EXPECT_EQ(w.step(), 6); // the page of the bad value
    EXPECT_EQ(settings->fullSavesWritten(), 0);
    EXPECT_FALSE(dialogs.shown.isEmpty());
    qobject_cast<QLineEdit *>(w.control(QStringLiteral("PlgOpt_IRCVideo_IRCVideoChannels")))
        ->setText(QStringLiteral("#a"));
    EXPECT_TRUE(w.save());
    // Empty both in memory and in the file read back.
    EXPECT_TRUE(settings->PlgRecognitionPlayers.isEmpty());
    EXPECT_TRUE(reloaded().PlgRecognitionPlayers.isEmpty());
}

namespace {

// The checked state of each players row, by caption.
QMap<QString, bool> ticks(const QListWidget *list)
{
    QMap<QString, bool> t;
    // Keyed by caption in a QMap, so two rows with the same caption would collapse into the last
    // one.
    for (int row = 0; row < list->count(); ++row)
        t.insert(list->item(row)->text(), list->item(row)->checkState() == Qt::Checked);
    return t;
}

// PATH holds only the given programs while it lives.
class FakePath {
public:
    // The old PATH is saved before any change; each named program becomes a small shell script
    // with owner read and execute bits, enough for a lookup on PATH to find it.
    explicit FakePath(const QStringList &programs) : m_old(qgetenv("PATH"))
    {
        for (const QString &name : programs) {
            QFile f(m_dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write("#!/bin/sh\n");
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // PATH now holds only the temporary directory, so programs installed on the machine are
        // hidden and only the listed ones count as installed.
        qputenv("PATH", m_dir.path().toLocal8Bit());
    }
    // Restores the saved PATH, so the fake one lasts only for the object's scope.
    ~FakePath() { qputenv("PATH", m_old); }

private:
    // The destructor body restores PATH before the members die, so the directory is removed only
    // after PATH no longer names it.
    QTemporaryDir m_dir;
    QByteArray m_old;
};

} // namespace

TEST_F(SettingsWizard, PlayersOfThisSystemComeFirstAndAreTickedWhenInstalled)
{
    // mpv, Firefox and Chromium are installed; VLC is not.
    FakePath path({QStringLiteral("mpv"), QStringLiteral("firefox"), QStringLiteral("chromium")});
    TSettingsWizard w(*settings, engine, host);
    QListWidget *list = w.players();
    // This system's players, then the others, each marked.
    QStringList captions;
    for (int row = 0; row < list->count(); ++row)
        captions << list->item(row)->text();
    // The first caption ending in " (Windows)"; at least four of this system's players must come
    // before it, and every row from there on must be a Windows one.
    const qsizetype firstWindows = captions.indexOf(QRegularExpression(QStringLiteral(".* \\(Windows\\)$")));
    ASSERT_GT(firstWindows, 3);
    for (qsizetype i = firstWindows; i < captions.size(); ++i)
        EXPECT_TRUE(captions[i].endsWith(QLatin1String(" (Windows)"))) << captions[i].toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("MPC (all versions) (Windows)")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Winamp (Windows)")));

    // Both browsers are on PATH, but only Firefox, the first found, is ticked; Chromium stays
    // clear because one browser is watched.
    const struct {
        const char *caption;
        bool ticked;
    } cases[] = {
        {"mpv", true},                                  // on PATH
        {"VLC", false},                                 // not installed
        {"Firefox (streaming sites)", true},            // the first browser found
        {"Chrome / Chromium (streaming sites)", false}, // one browser is watched
        {"Network player (another computer)", false},
        {"MPC (all versions) (Windows)", false},
        {"Winamp (Windows)", false},
    };
    const QMap<QString, bool> t = ticks(list);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_TRUE(t.contains(QString::fromUtf8(c.caption)));
        EXPECT_EQ(t.value(QString::fromUtf8(c.caption)), c.ticked);
    }
    // MPRIS is ticked although nothing for it is on the fake PATH.
    EXPECT_TRUE(t.value(QStringLiteral("MPRIS players (Celluloid, Totem and others on D-Bus)")));

    // Ticking the other browser unticks the first.
    list->findItems(QStringLiteral("Chrome / Chromium (streaming sites)"), Qt::MatchExactly)
        .first()
        ->setCheckState(Qt::Checked);
    // Browser rows act as a single choice: checking Chromium unchecks Firefox.
    EXPECT_FALSE(ticks(list).value(QStringLiteral("Firefox (streaming sites)")));
    ASSERT_TRUE(w.save());
    const TSettings s = reloaded();
    // The list holds only mpv and MPRIS; the browser goes to UseWeb and WebBrowser, with 1
    // expected for the Chrome / Chromium row.
    EXPECT_EQ(s.PlgRecognitionPlayers,
              QStringList({QStringLiteral("24# MPV"), QStringLiteral("25# MPRIS (players on D-Bus)")}));
    EXPECT_TRUE(s.PlgOpt_Recognition_UseWeb);
    EXPECT_EQ(s.PlgOpt_Recognition_WebBrowser, 1);

    // Opened again, it shows what was chosen, not what is installed.
    TSettingsWizard again(*settings, engine, host);
    // Built on the same settings after the save, the wizard ticks from what was stored: Chromium
    // over Firefox, even though Firefox would be found first.
    const QMap<QString, bool> t2 = ticks(again.players());
    EXPECT_TRUE(t2.value(QStringLiteral("Chrome / Chromium (streaming sites)")));
    EXPECT_FALSE(t2.value(QStringLiteral("Firefox (streaming sites)")));
    EXPECT_TRUE(t2.value(QStringLiteral("mpv")));
}

TEST_F(SettingsWizard, LogsInThroughTheBrowserAndKeepsThePasswordForTheOlderSearchOnly)
{
    // The host callbacks count login requests and report the name in user, captured by reference
    // so the test can change it between states.
    int logins = 0;
    QString user;
    host.login = [&] { ++logins; };
    host.loggedInAs = [&] { return user; };
    TSettingsWizard w(*settings, engine, host);
    w.showStep(2);
    auto *login = w.findChild<QAbstractButton *>(QStringLiteral("WizardLoginButton"));
    ASSERT_TRUE(login);
    EXPECT_EQ(w.loginStatus()->text(), QStringLiteral("Not logged in."));
    // A click calls host.login once and disables the button until a state arrives.
    login->click();
    EXPECT_EQ(logins, 1);
    EXPECT_FALSE(login->isEnabled()) << "one login at a time";
    EXPECT_TRUE(w.loginStatus()->text().startsWith(QLatin1String("Logging in")));
    // State 5 reads as a failed login and makes the button usable again.
    w.showLoginState(5);
    EXPECT_TRUE(w.loginStatus()->text().startsWith(QLatin1String("Login failed")));
    EXPECT_TRUE(login->isEnabled());
    login->click();
    user = QStringLiteral("demo");
    // With user set to "demo", states 6 and then 1 end in a logged-in status without another login
    // call; the name fills the user box and ticks AutoLogin.
    w.showLoginState(6);
    w.showLoginState(1);
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(w.loginStatus()->text(), QStringLiteral("Logged in as demo."));
    // The name for the profile links, and later starts log in by themselves.
    EXPECT_EQ(qobject_cast<QLineEdit *>(w.control(QStringLiteral("Opt_System_UserBox")))->text(),
              QStringLiteral("demo"));
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(w.control(QStringLiteral("Opt_System_AutoLogin")))->isChecked());

    // The password stays, greyed, for the older search.
    for (const char *key : {"PasswordBox_Text", "Opt_System_SavePassword"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(w.control(QLatin1String(key)));
        EXPECT_FALSE(w.control(QLatin1String(key))->isEnabled());
    }
    auto *note = w.findChild<QLabel *>(QStringLiteral("OlderSearchNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains(QLatin1String("older search")));
}

TEST_F(SettingsWizard, TheClubAndTheAutostartAreAnsweredInTheWizard)
{
    int clubs = 0, chosen = 0;
    host.joinClub = [&] { ++clubs; };
    host.autostartChosen = [&] { ++chosen; };
    settings->Opt_System_StartUpWindows = false; // a first start asks before it starts with the desktop
    TSettingsWizard w(*settings, engine, host);
    auto *club = w.findChild<QAbstractButton *>(QStringLiteral("WizardClubButton"));
    ASSERT_TRUE(club);
    // The club button must sit on the widget named WizardPage2.
    EXPECT_EQ(club->parentWidget(), w.findChild<QWidget *>(QStringLiteral("WizardPage2")));
    club->click();
    EXPECT_EQ(clubs, 1);
    auto *autostart = qobject_cast<QAbstractButton *>(w.control(QStringLiteral("Opt_System_StartUpWindows")));
    ASSERT_TRUE(autostart);
    EXPECT_FALSE(autostart->isChecked());
    autostart->setChecked(true);
    // The save reports the autostart choice to the host once, and the file read back holds it as
    // on.
    ASSERT_TRUE(w.save());
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(reloaded().Opt_System_StartUpWindows);
}

TEST_F(SettingsWizard, HentaiFeedsAreNotTickedUnlessStoredSo)
{
    {
        TSettingsWizard w(*settings, engine, host);
        EXPECT_FALSE(
            qobject_cast<QAbstractButton *>(w.control(QStringLiteral("PlgOpt_Torrents_RSSHentai")))->isChecked());
        EXPECT_TRUE(
            qobject_cast<QAbstractButton *>(w.control(QStringLiteral("PlgOpt_Torrents_RSSAnime")))->isChecked());
    }
    // A file that holds "1" still reads so.
    settings->PlgOpt_Torrents_RSSHentai = true;
    // Writes the true value to the file, and the wizard is built on the reloaded copy, so its box
    // shows what the file stores.
    ASSERT_TRUE(settings->SaveSettings(false, 0, true));
    TSettings stored = reloaded();
    TSettingsWizard w(stored, engine, host);
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(w.control(QStringLiteral("PlgOpt_Torrents_RSSHentai")))->isChecked());
}

TEST_F(SettingsWizard, TheLastPageSaysWhatHappensNext)
{
    TSettingsWizard w(*settings, engine, host);
    auto *text = w.findChild<QLabel *>(QStringLiteral("WizardNextSteps"));
    ASSERT_TRUE(text);
    // The last page's label must contain this sentence word for word.
    EXPECT_TRUE(text->text().contains(
        QLatin1String("Play an episode in mpv or VLC; Kestrel updates your list within five seconds.")));
}

// With KESTREL_SCREENSHOTS set, every step is saved there as a picture.
TEST_F(SettingsWizard, EveryStepShows)
{
    TSettingsWizard w(*settings, engine, host);
    // Shown so each page is laid out as on screen before it is grabbed.
    w.show();
    const QString shots = qEnvironmentVariable("KESTREL_SCREENSHOTS");
    for (int n = 1; n <= TSettingsWizard::kSteps; ++n) {
        w.showStep(n);
        // Lets the step change and its layout settle before the grab.
        QCoreApplication::processEvents();
        const QImage image = w.grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (!shots.isEmpty())
            image.save(QStringLiteral("%1/wizard-%2.png").arg(shots).arg(n, 2, 10, QLatin1Char('0')));
    }
    // Closes without saving.
    w.reject();
}

// A new profile's first start, wired as main() does: the wizard opens by
// itself, with no question before it and no splash over it.
TEST(FirstStart, TheWizardOpensAloneOnceTheSplashIsGone)
{
    // Widgets need a QApplication before anything below is built.
    test::ensureWidgetApp();
    QTemporaryDir data, runtime;
    test::ScriptedDialogs dialogs;
    TStartOptions options;
    options.dataDir = data.path();
    options.profile = QStringLiteral("newcomer");
    options.noAutostart = true;
    // All three service addresses point at port 9 on the local machine, so no request leaves it.
    options.serviceUrl = options.apiUrl = options.makerUrl = QStringLiteral("http://127.0.0.1:9");
    TKestrelMain program(options);
    program.dialogs = &dialogs;
    program.runtimeDir = runtime.path();
    // Reports every URL as opened without opening anything.
    program.urlOpener = [](const QUrl &) { return true; };
    TProgramParts parts;
    WireProgram(program, parts);
    bool seen = false;
    bool splashUp = false;
    QStringList askedBefore;
    QTimer poll;
    poll.setInterval(10);
    // Every 10 ms the top-level widgets are scanned for a visible wizard; on the first one found,
    // polling stops, the dialogs shown so far and any visible "Splash" are recorded, and the
    // wizard is rejected.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *wizard = qobject_cast<TSettingsWizard *>(w);
            if (!wizard || !wizard->isVisible())
                continue;
            poll.stop();
            seen = true;
            askedBefore = dialogs.shown;
            for (QWidget *other : QApplication::topLevelWidgets())
                splashUp = splashUp || (other->objectName() == QLatin1String("Splash") && other->isVisible());
            wizard->reject();
            // Queued with a zero delay, so the shutdown runs after this timer slot returns and
            // run() can return.
            QTimer::singleShot(0, [&program] { program.core()->CoreShutdown(); });
            return;
        }
    });
    program.beforeLoop = [&](TKestrelMain &p) {
        poll.start();
        // Never stays: a start that shows no wizard ends too.
        QTimer::singleShot(20000, p.mainWindow(), [&p] { p.core()->CoreShutdown(); });
    };
    // The program exits normally on either path; seen tells which one ended it.
    EXPECT_EQ(program.run(), TKestrelMain::kExitOk);
    EXPECT_TRUE(seen) << "no wizard on the first start";
    EXPECT_TRUE(askedBefore.isEmpty()) << askedBefore.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(splashUp);
}
