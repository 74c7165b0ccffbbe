/*
 * Runs the program's start-up sequence. TKestrelMain::run checks the service endpoints, sets up
 * the data folders, picks or creates a profile and locks it. It then settles which instance runs,
 * loads the resource bundle, shows the splash, builds the main window, loads the settings and
 * starts the core before entering the Qt event loop. All questions go through ui(), which stacks a
 * splash-aware wrapper over a quiet-when-ending wrapper over the real dialogs. A session end seen
 * before the core runs only sets a pending flag; later steps test that flag or ending() and stop
 * early. afterLoop saves and releases what the run took, and the destructor frees the core before
 * the main window.
 */
#include "gui/shell/Startup.h"
#include "themes/ThemeInstall.h"
#include "platform/AppId.h"

#include "gui/shell/AfterStart.h"
#include "gui/shell/AppCore.h"
#include "core/Events.h"
#include "platform/Guard.h"
#include "core/LibraryXML2.h"
#include "gui/shell/MainWindow.h"
#include "core/Settings.h"
#include "gui/shell/QtDialogs.h"
#include "gui/shell/Splash.h"
#include "core/Version.h"
#include "platform/Dialogs.h"
#include "platform/FileOps.h"
#include "platform/FileUtil.h"
#include "platform/InstanceControl.h"
#include "platform/Opener.h"
#include "platform/SecretStore.h"
#include "platform/SessionEnd.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QLoggingCategory>
#include <QResource>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

Q_LOGGING_CATEGORY(lcStartup, "kestrel.startup")

namespace kestrel {

using platform::MsgButtons;
using platform::MsgKind;
using platform::MsgResult;

namespace {

// Appends '/' only when it is missing: "a/b" becomes "a/b/", "a/b/" stays as it is, and an empty
// string becomes "/".
QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

bool ensureDir(const QString &path)
{
    // True when the path is already a directory or mkpath manages to create it.
    return QFileInfo(path).isDir() || QDir().mkpath(path);
}

} // namespace

// Endpoints start from the environment, and each non-empty option overrides its field. The client
// id is trimmed, so an option made only of spaces keeps the environment's value.
TKestrelMain::TKestrelMain(TStartOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_endpoints(TEndpoints::fromEnvironment()),
      m_afterStart(std::make_unique<TAfterStart>())
{
    if (!m_options.serviceUrl.isEmpty())
        m_endpoints.serviceUrl = m_options.serviceUrl;
    if (!m_options.apiUrl.isEmpty())
        m_endpoints.apiUrl = m_options.apiUrl;
    if (!m_options.makerUrl.isEmpty())
        m_endpoints.makerUrl = m_options.makerUrl;
    if (!m_options.clientId.trimmed().isEmpty())
        m_endpoints.clientId = m_options.clientId.trimmed();
    // Recorded once here; the data folder, resource and theme lookups and the autorun updates all
    // derive from it.
    executablePath = QCoreApplication::applicationFilePath();
}

TKestrelMain::~TKestrelMain()
{
    // Pending after-start tasks stop first. The core is reset before the main window because the
    // core holds references to the window and the settings.
    m_afterStart->stop();
    // Plugins go before the windows and the settings they use.
    m_core.reset();
    m_main.reset();
    // The splash can still exist here when the run ended before its fade timer freed it.
    if (m_splash)
        delete m_splash.data();
}

// The portable check compares the lower-cased file name, so "KestrelPortable.exe" counts too. The
// flag is set even when an explicit data folder wins. Example: "/opt/k/KestrelPortable" with no
// option gives "/opt/k/AppData/".
QString TKestrelMain::applicationDataFolder(const QString &dataDirOption, const QString &exe, bool *portable)
{
    const QFileInfo fi(exe);
    QString base = fi.fileName().toLower();
    *portable = base == QLatin1String("kestrelportable") || base == QLatin1String("kestrelportable.exe");
    if (!dataDirOption.isEmpty())
        return withSlash(QDir(dataDirOption).absolutePath());
    if (*portable)
        return withSlash(fi.absolutePath()) + QStringLiteral("AppData/");
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        + QStringLiteral("Kestrel 2/");
}

int TKestrelMain::run()
{
    // Fixed number and date formats.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // An address that cannot work would leave a login waiting for nothing.
    if (const QString bad = m_endpoints.check(); !bad.isEmpty()) {
        qCWarning(lcStartup).noquote() << bad;
        ui().message(bad, MsgKind::Error);
        return kExitFailed;
    }

    // The application title.
    m_title = kProductName + QLatin1Char(' ') + kVersionText;
    if (m_endpoints.makerConfigured())
        m_title += QStringLiteral(" - ") + QUrl(m_endpoints.makerUrl).host();

    // Folders.
    m_paths.appData = applicationDataFolder(m_options.dataDir, executablePath, &m_state.portable);
    m_paths.shared = withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        + QStringLiteral("Kestrel 2/");
    m_paths.themes = m_paths.appData + QStringLiteral("Themes/");
    m_paths.users = m_paths.appData + QStringLiteral("Users/");

    // The return value is ignored; folder problems are only reported to the user.
    prepareFolders();

    // Session end from here on: SIGTERM, SIGHUP, the session manager. An
    // open question closes and the start ends at its next step.
    platform::SessionEnd *sessionEnd = platform::SessionEnd::install(this);
    connect(sessionEnd, &platform::SessionEnd::sessionEnding, this,
            [this] { guarded("session end", [this] { sessionEnding(); }); });

    // The profile.
    if (!chooseProfile())
        return m_state.shuttingDown ? kExitFailed : kExitOk;

    // The profile's folders, private to the user.
    m_paths.profile = m_paths.users + m_paths.profileName + QLatin1Char('/');
    m_paths.settings = m_paths.profile + QStringLiteral("Settings/");
    m_title += QStringLiteral(" [User: ") + m_paths.profileName + QLatin1Char(']');
    QApplication::setApplicationDisplayName(m_title);
    // Both folders are made private before anything is written into the profile.
    if (!platform::makePrivateDir(m_paths.profile) || !platform::makePrivateDir(m_paths.settings)) {
        ui().message(QStringLiteral("Error accessing Application Data folder"), MsgKind::Error);
        return kExitFailed;
    }

    if (!writeTest())
        return kExitFailed;

    // One program at a time writes a profile.
    bool handedOver = false;
    if (!lockProfile(&handedOver))
        return handedOver ? kExitOk : kExitFailed;

    // Flags read before the settings are loaded.
    readEarlyFlags();

    // One instance, unless the user allows more.
    if (!instanceControl(m_multipleInstances)) {
        // Releases the instance resources so the other, surviving instance stays the one that is
        // reachable.
        m_instance.reset();
        return kExitOk;
    }
    // A later start of this profile finds this instance through the lock.
    m_profileLock.writeNote(m_instance->serverName().toUtf8());

    // The session ended during a question so far: nothing is loaded, nothing
    // to save.
    if (m_sessionEndPending) {
        m_instance.reset();
        return kExitOk;
    }

    // Optional hook that runs once the profile is locked and the instance question is settled.
    if (onProfileReady)
        onProfileReady(*this);

    // Must come before the splash, whose picture is read from ":/FATEPIC" in the bundle.
    if (!loadResources()) {
        ui().message(QStringLiteral("Error: resource DLL not found. Try reinstalling Kestrel. Kestrel.exe must "
                                    "reside in the install folder."),
                     MsgKind::Error);
        m_instance.reset();
        return kExitFailed;
    }

    // The splash, unless the user turned it off.
    {
        // Settings are not loaded yet, so the file is read directly. Only a value of "1" for
        // Opt_System_DisableSplash suppresses the splash, and a missing or unreadable file leaves
        // it on.
        const QString ext = m_paths.settings + QStringLiteral("SettingsExtended.xml");
        bool splash = true;
        if (QFileInfo::exists(ext)) {
            TLibXML2 xml(ext);
            xml.SetMainNode(QStringLiteral("Main"));
            if (xml.LoadNode(1))
                splash = xml.GetItem(QStringLiteral("Opt_System_DisableSplash"), false) != QLatin1String("1");
        }
        if (splash)
            startSplash();
    }

    // Must precede LoadSettings: onLoaded runs applyLoadedSettings, which dereferences m_main.
    createMainWindow();

    // Settings.
    m_settings = std::make_unique<TSettings>(m_paths.settings);
    m_settings->onSaveRequested = [this](bool forced) {
        // A forced save is passed on as the text "1", a normal one as "0".
        m_engine.SendEvent(ev::SettingsSaved, 0, 0, 0, forced ? QStringLiteral("1") : QStringLiteral("0"), QString(),
                           QString(), "Settings Saved");
    };
    m_settings->onLoaded = [this] { applyLoadedSettings(); };
    m_settings->onError = [this](const QString &text) { ui().message(text, MsgKind::Error); };
    // Only stored here, because the core cannot notify yet. It is sent as a tray message after
    // StartCore.
    m_settings->onSetAside = [this](const QString &file, const QString &keptAs) {
        m_settingsSetAside = QStringLiteral("%1 could not be read; it was kept as %2 and the settings start from "
                                            "their defaults.")
                                 .arg(file, keptAs);
        qCWarning(lcStartup).noquote() << m_settingsSetAside;
    };
    // An injected store is used when set; otherwise this object creates and owns a keyring store.
    if (!secrets) {
        m_ownSecrets = std::make_unique<platform::KeyringSecretStore>();
        secrets = m_ownSecrets.get();
    }
    m_settings->secrets = secrets;
    m_settings->SetDefaults();
    m_settings->LoadSettings();
    // The engine reads and writes settings as integers through these two callbacks.
    m_engine.readSetting = [this](const QString &key) { return m_settings->value(key).toInt(); };
    m_engine.writeSetting = [this](const QString &key, int value) { m_settings->setValue(key, value); };

    // A new profile is asked first (in the wizard or a box); until then it
    // does not start with the desktop.
    if (m_firstStart)
        m_settings->Opt_System_StartUpWindows = false;
    if (autostartManaged())
        m_settings->UpdateAutorun(executablePath);

    // The application core and the plugins.
    m_core = std::make_unique<TAppCore>(m_state, m_engine, *m_settings, *m_main, m_commands, m_endpoints, &ui());
    // Routed through afterStart so a queued task is skipped if shutdown began before it runs.
    m_core->onAfterStart = [this](QObject *context, std::function<void()> task) {
        afterStart(context, std::move(task));
    };
    if (urlOpener)
        m_core->urlOpener = urlOpener;
    m_core->themes().themesFolder = m_paths.themes;
    m_core->themes().thumbsFolder = m_paths.appData + QStringLiteral("ThemeThumbs/");
    m_core->appDataFolder = m_paths.appData;
    m_core->profileName = m_paths.profileName;
    // Only this instance listens for later starts: an activation shows the main window, and a
    // handed-over theme file is installed after showing it.
    if (m_instance) {
        connect(m_instance.get(), &platform::InstanceControl::activateRequested, this, [this] {
            guarded("activate", [this] {
                qCInfo(lcStartup) << "activated by another start";
                m_core->ShowMainWindow();
            });
        });
        connect(m_instance.get(), &platform::InstanceControl::themeInstallRequested, this, [this](const QString &path) {
            guarded("theme hand-over", [this, &path] {
                m_core->ShowMainWindow();
                m_core->InstallTheme(path);
            });
        });
    }
    if (onCoreCreated)
        onCoreCreated(*this);
    m_core->StartCore(m_options.themeFile);
    // Reports the damaged settings file to the user now that the core exists to show a tray
    // message.
    if (!m_settingsSetAside.isEmpty())
        m_engine.SendEvent(ev::TrayNotify, 1, 1, 10000, QStringLiteral("Your settings file was damaged"),
                           m_settingsSetAside, QStringLiteral("btWarning"), "Settings set aside");

    startupTail();

    // A stop asked for before the loop still ends the program.
    if (m_sessionEndPending && !m_state.shuttingDown)
        sessionEnding();
    else if (m_state.exitRequested && !m_state.shuttingDown)
        m_core->CoreShutdown();
    if (beforeLoop)
        beforeLoop(*this);
    // The event loop runs only when nothing asked to stop; mainLoopRunning is true just for the
    // time exec() runs.
    if (!m_state.shuttingDown) {
        qCInfo(lcStartup) << "running";
        m_state.mainLoopRunning = true;
        QCoreApplication::exec();
        m_state.mainLoopRunning = false;
    }

    // Reached whether or not the loop ran, so saving and releasing happen in both cases; the
    // result is kExitOk either way.
    afterLoop();
    return kExitOk;
}

void TKestrelMain::startupTail()
{
    // A first start with a setup wizard asks there what can wait: the club
    // and the autostart.
    const bool wizardAsks = m_firstStart && onFirstStart;
    // The club invitation, until it was answered once.
    if (!m_state.clubJoined && !wizardAsks && !ending()) {
        const MsgResult r = ui().message(
            QStringLiteral("Please consider joining the Kestrel club in MAL. Click No if you are already there."),
            MsgKind::Confirmation, MsgButtons::YesNo);
        if (r == MsgResult::Yes)
            m_core->openUrl(
                m_endpoints.service(QStringLiteral("/clubs.php?action=join&id=") + QString::number(ClubId)));
    }

    // Each ending() check stops the tail at once, since a session end can arrive while a box is
    // open.
    if (ending())
        return;

    // The autostart entry is written only when the user asks for it.
    if (m_firstStart && !wizardAsks && !m_options.noAutostart) {
        const MsgResult r = ui().message(QStringLiteral("Start Kestrel when you log in to your desktop?"),
                                         MsgKind::Confirmation, MsgButtons::YesNo);
        m_settings->Opt_System_StartUpWindows = r == MsgResult::Yes;
        m_autostartAsked = true;
        m_settings->UpdateAutorun(executablePath);
    }

    if (ending())
        return;

    m_engine.SendSimpleEvent(ev::CoreAppInit, "Main Init Core App Init");

    // A wizard that did not run to its end (the session ended meanwhile)
    // comes again at the next start.
    if (!wizardAsks)
        writePreInit();

    // A minimized start also hides the window to the tray.
    if (m_settings->Opt_System_MinimizeStartUp) {
        m_main->showMinimized();
        m_core->HideToTray();
    } else {
        m_main->show();
    }
    // Tasks queued through afterStart run once this starts them against the main window.
    m_afterStart->begin(m_main.get());
    // A new profile gets the setup wizard once the start is over and the
    // splash, which stays on top, is gone.
    if (wizardAsks) {
        auto first = guard("first start", [this] {
            onFirstStart(*this);
            if (!ending())
                writePreInit();
        });
        TMalMain *main = m_main.get();
        if (m_splash)
            connect(m_splash.data(), &QObject::destroyed, main, [main, first] { QTimer::singleShot(0, main, first); });
        else
            QTimer::singleShot(0, main, first);
    }

    if (ending())
        return;

    // Auto-login: the tokens of an earlier login through the browser are
    // enough. A stored user name and password (the older interface's) still
    // start a browser login as before.
    if (m_settings->Opt_System_AutoLogin || m_options.autologin) {
        // Auto-login needs either both stored tokens or a user name that is neither empty nor the
        // "MAL Username" placeholder, plus a password.
        const bool storedLogin = !m_settings->Sys_AccessToken.isEmpty() && !m_settings->Sys_RefToken.isEmpty();
        const QString user = m_settings->Opt_System_UserBox;
        const bool credentials =
            user != QLatin1String("MAL Username") && !user.isEmpty() && !m_settings->PasswordBox_Text.isEmpty();
        if (storedLogin || credentials)
            m_core->CoreLogin();
        else
            ui().message(QStringLiteral("Auto-Login failed: there is no stored login yet. Log in once with the "
                                        "Login button; later starts then log in by themselves."),
                         MsgKind::Warning);
    }

    if (ending())
        return;

    // Comes after the questions and the login start, so the splash covers them only where the
    // dialogs step it aside.
    endSplash();

    // The G15 module is started only in the first instance, never in a second one.
    if (m_settings->Opt_System_G15x && !m_state.secondInstance)
        m_core->g15().start();

    // After an update, the change log is opened through the core's command.
    if (m_options.postupdate)
        m_core->Command(QStringLiteral("ChangeLog"));
}

void TKestrelMain::afterStart(QObject *context, std::function<void()> task)
{
    // The check happens when the task runs, not when it is queued, so a task queued early is still
    // skipped after shutdown starts.
    m_afterStart->add(context, [this, task = std::move(task)] {
        if (!m_state.shuttingDown)
            task();
    });
}

void TKestrelMain::writePreInit()
{
    const QString preInit = m_paths.settings + QStringLiteral("PreInit");
    // Written only when missing, so an existing file's flags are kept. The content sets both
    // flags, so the next readEarlyFlags finds clubJoined and wizardUsed true.
    if (!QFileInfo::exists(preInit))
        platform::writeFileAtomic(preInit, "System_JoinedClub=1\r\nSystem_WizardUsed=1\r\n");
}

void TKestrelMain::autostartChosen()
{
    m_autostartAsked = true;
    // May be called before settings exist; the autorun is then written later, when the settings
    // are ready.
    if (autostartManaged() && m_settings)
        m_settings->UpdateAutorun(executablePath);
}

platform::IDialogs &TKestrelMain::ui()
{
    // The chain is built on the first call and reused afterwards. The splash reference is to the
    // m_splash member, so a splash created later is still stepped around.
    if (!m_splashAware) {
        if (!dialogs)
            m_ownDialogs = std::make_unique<gui::QtDialogs>();
        // Nothing is asked once the program is on its way out.
        m_quietDialogs =
            std::make_unique<gui::QuietWhenEnding>(dialogs ? *dialogs : *m_ownDialogs, [this] { return ending(); });
        m_splashAware = std::make_unique<TSplashAwareDialogs>(*m_quietDialogs, m_splash, [this] { return ending(); });
    }
    return *m_splashAware;
}

bool TKestrelMain::prepareFolders()
{
    // An existing themes folder means the data folder was set up before, so nothing is checked or
    // copied.
    if (QFileInfo(m_paths.themes).isDir())
        return true;
    if (!ensureDir(m_paths.appData))
        ui().message(QStringLiteral("Error accessing Application Data folder"), MsgKind::Error);
    if (!ensureDir(m_paths.themes))
        ui().message(QStringLiteral("Error accessing Application Data themes folder"), MsgKind::Error);
    else
        CopyBundledThemes(bundledThemesFolder(), m_paths.themes);
    for (const char *sub : {"ThemeThumbs", "AnimePics", "MangaPics"})
        if (!ensureDir(m_paths.appData + QString::fromLatin1(sub)))
            ui().message(QStringLiteral("Error accessing Application Data folder"), MsgKind::Error);
    if (!platform::makePrivateDir(m_paths.users))
        ui().message(QStringLiteral("Error accessing Application User Data folder"), MsgKind::Error);
    // Returns true even after reported errors.
    return true;
}

bool TKestrelMain::chooseProfile()
{
    const QString defuser = m_paths.appData + QStringLiteral("defuser");
    QString name = m_options.profile;
    // A null option means no profile was named, so the default user file is consulted. Its first
    // line is used only if it is a valid profile name.
    if (name.isNull()) {
        const QStringList lines = platform::readLines(defuser);
        if (!lines.isEmpty() && isValidProfileName(lines.first()))
            name = lines.first();
    }
    // An existing profile folder is taken without any question.
    if (!name.isEmpty() && QFileInfo(m_paths.users + name).isDir()) {
        m_paths.profileName = name;
        return true;
    }
    // A new profile is named by the user, unless the command line named it.
    if (m_options.profile.isNull()) {
        name.clear();
        for (;;) {
            QString entered;
            if (!ui().inputText(QStringLiteral("New Kestrel user profile"),
                                QStringLiteral("Please type a name for the profile (required)"), &entered))
                return false;
            if (isValidProfileName(entered)) {
                name = entered;
                break;
            }
            ui().message(QStringLiteral("A profile name must not be empty, \".\" or \"..\", nor contain / or \\."),
                         MsgKind::Warning);
        }
    }
    // A failure here sets shuttingDown so run returns kExitFailed instead of kExitOk.
    if (!createProfile(name)) {
        m_state.shuttingDown = true; // marks the failure for run()
        return false;
    }
    m_paths.profileName = name;
    return true;
}

bool TKestrelMain::createProfile(const QString &name)
{
    const QString folder = m_paths.users + name;
    if (!platform::makePrivateDir(folder)) {
        ui().message(QStringLiteral("Error creating user folders"), MsgKind::Error);
        return false;
    }
    QString error;
    // Remembers the new profile as the default. A write failure is only logged.
    if (!platform::writeLines(m_paths.appData + QStringLiteral("defuser"), {name}, &error))
        qCWarning(lcStartup) << "cannot write defuser:" << error;
    // A Settings folder directly in the data folder belongs to the older layout; the user is
    // offered an import.
    if (QFileInfo(m_paths.appData + QStringLiteral("Settings")).isDir()) {
        const MsgResult r =
            ui().message(QStringLiteral("Settings from an older version were found. Import? (recommended)"),
                         MsgKind::Warning, MsgButtons::OkCancel);
        if (r == MsgResult::Ok)
            importOldLayout(folder);
    }
    return true;
}

void TKestrelMain::importOldLayout(const QString &target)
{
    try {
        const QString oldSettings = m_paths.appData + QStringLiteral("Settings");
        QString error;
        // The move counts as good only if the target now has Settings and the old folder is gone;
        // otherwise the error is logged and shown.
        const bool moved = platform::moveFolderInto(oldSettings, target, nullptr, &error);
        if (!moved || !QFileInfo(target + QStringLiteral("/Settings")).isDir() || QFileInfo::exists(oldSettings)) {
            qCWarning(lcStartup) << "import of the old settings folder failed:" << error;
            ui().message(QStringLiteral("Import error"), MsgKind::Error);
        }
        const QString sounds = m_paths.appData + QStringLiteral("Sounds");
        // Sounds are moved without checking the outcome.
        if (QFileInfo(sounds).isDir())
            platform::moveFolderInto(sounds, target);
        const QStringList files{QStringLiteral("AnimeLog2.log"), QStringLiteral("TorrentsLog2.log"),
                                QStringLiteral("AnimeLogNotes.log"), QStringLiteral("alist.xml")};
        QStringList copied;
        for (const QString &f : files) {
            const QString src = m_paths.appData + f;
            if (!QFileInfo::exists(src))
                continue;
            const QString dst = target + QLatin1Char('/') + f;
            // A destination that already matches the source counts as copied. Any other failure
            // throws, stops the remaining copies, and skips all the removals below.
            if (platform::sameContents(src, dst) || platform::copyFileVerified(src, dst, &error))
                copied << f;
            else
                throw std::runtime_error(error.toStdString());
        }
        // An old file goes only once its copy is known to be good.
        for (const QString &f : copied)
            if (platform::sameContents(m_paths.appData + f, target + QLatin1Char('/') + f))
                QFile::remove(m_paths.appData + f);
    } catch (const std::exception &e) {
        ui().message(QStringLiteral("Import error: ") + QString::fromUtf8(e.what()), MsgKind::Error);
    }
}

bool TKestrelMain::writeTest()
{
    const QString dummy = m_paths.appData + QStringLiteral("dummy");
    QString error;
    // Succeeds only if an empty "dummy" file can be written and then deleted. A failed delete with
    // no error text is reported as "cannot delete".
    if (platform::writeFileAtomic(dummy, QByteArray(), &error) && QFile::remove(dummy))
        return true;
    if (error.isEmpty())
        error = QStringLiteral("cannot delete ") + dummy;
    ui().message(QStringLiteral("AppData write test failed, please report this: AppData = ") + m_paths.appData
                     + QStringLiteral(". Install folder = ") + QFileInfo(executablePath).absolutePath()
                     + QStringLiteral(". Exception = ") + error
                     + QStringLiteral(". Halting execution. It might work if you run it as admin."),
                 MsgKind::Error);
    return false;
}

void TKestrelMain::readEarlyFlags()
{
    // Defaults apply when there is no PreInit file: not joined, and the wizard counted as used.
    m_state.clubJoined = false;
    m_state.wizardUsed = true;
    const QString preInit = m_paths.settings + QStringLiteral("PreInit");
    // A missing PreInit file is what makes this a first start.
    m_firstStart = !QFileInfo::exists(preInit);
    if (!m_firstStart) {
        const QStringList lines = platform::readLines(preInit);
        m_state.clubJoined = lines.contains(QStringLiteral("System_JoinedClub=1"));
        m_state.wizardUsed = lines.contains(QStringLiteral("System_WizardUsed=1"));
    }
    const QString ext = m_paths.settings + QStringLiteral("SettingsExtended.xml");
    // The file is matched line by line, so the flag is seen only in this exact layout with its
    // three-space indent.
    m_multipleInstances = QFileInfo::exists(ext)
        && platform::readLines(ext).contains(
            QStringLiteral("   <Opt_System_MultipleInstances>1</Opt_System_MultipleInstances>"));
}

bool TKestrelMain::lockProfile(bool *handedOver)
{
    const QString path = m_paths.profile + QStringLiteral("kestrel.lock");
    m_profileLock.setPath(path);
    QString error;
    switch (m_profileLock.tryLock(&error)) {
    // Taken means this process holds the lock; Failed is a real error shown to the user. Busy
    // means another instance holds it, and that instance is then asked to come forward.
    case platform::FileLock::Taken: return true;
    case platform::FileLock::Failed:
        ui().message(QStringLiteral("The profile \"%1\" cannot be opened: %2").arg(m_paths.profileName, error),
                     MsgKind::Error);
        return false;
    case platform::FileLock::Busy: break;
    }
    qCInfo(lcStartup) << "profile in use by another instance";
    // The note holds the server name the holder wrote after taking the lock.
    const QString holder = QString::fromUtf8(platform::FileLock::readNote(path)).trimmed();
    if (platform::InstanceControl::activate(holder)) {
        *handedOver = true;
        return false;
    }
    ui().message(QStringLiteral("The profile \"%1\" is open in another Kestrel that does not answer. Close that "
                                "Kestrel, or start with another profile (--profile NAME).")
                     .arg(m_paths.profileName),
                 MsgKind::Warning);
    return false;
}

bool TKestrelMain::instanceControl(bool multipleAllowed)
{
    m_instance = std::make_unique<platform::InstanceControl>(runtimeDir, m_paths.appData);
    QString error;
    // acquire succeeding makes this the first instance; a listen failure only disables messages
    // from later starts.
    if (m_instance->acquire(&error)) {
        if (!m_instance->listen(&error))
            qCWarning(lcStartup) << "instance messages unavailable:" << error;
        return true;
    }
    // An error text means failure. An empty one with no acquire means another instance runs.
    if (!error.isEmpty()) {
        ui().message(error, MsgKind::Error);
        return false;
    }
    m_state.secondInstance = true;
    const QString theme = m_options.themeFile;
    // A theme file is always handed over and this start ends. Without multiple instances, the
    // running one is activated and this start ends. Otherwise it continues as a second instance
    // that still listens.
    if (!theme.isEmpty() || !multipleAllowed)
        m_instance->requestActivate();
    if (!theme.isEmpty()) {
        const QString path = QFileInfo(theme).absoluteFilePath();
        if (!m_instance->handOverTheme(path))
            ui().message(QStringLiteral("No running Kestrel accepted the theme file ") + path
                             + QStringLiteral(". Start Kestrel and open the theme again."),
                         MsgKind::Warning);
        return false;
    }
    if (!multipleAllowed)
        return false;
    if (!m_instance->listen(&error))
        qCWarning(lcStartup) << "instance messages unavailable:" << error;
    return true;
}

QString TKestrelMain::bundledThemesFolder() const
{
    // Beside the executable in a build folder; installed, in the data folder.
    const QString exeDir = QFileInfo(executablePath).absolutePath();
    // Returns the first of the three candidate folders that exists, or an empty string when none
    // does.
    for (const QString &candidate :
         {exeDir + QStringLiteral("/themes"), exeDir + QStringLiteral("/../share/kestrel/themes"),
          QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("kestrel/themes"),
                                 QStandardPaths::LocateDirectory)})
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return candidate;
    return {};
}

bool TKestrelMain::loadResources()
{
    // A preset resourcesPath skips the search entirely.
    QString path = resourcesPath;
    if (path.isEmpty()) {
        // Beside the executable in a build folder; installed, in the data
        // folder of the same prefix, else wherever XDG_DATA_DIRS names.
        const QString exeDir = QFileInfo(executablePath).absolutePath();
        const QString installed = QStringLiteral("kestrel/Resources.rcc");
        for (const QString &candidate :
             {exeDir + QStringLiteral("/Resources.rcc"), exeDir + QStringLiteral("/../share/") + installed,
              QStandardPaths::locate(QStandardPaths::GenericDataLocation, installed)}) {
            if (!candidate.isEmpty() && QFileInfo::exists(candidate)) {
                path = QFileInfo(candidate).canonicalFilePath();
                break;
            }
        }
    }
    // Registering is not enough: the bundle must also contain ":/FATEPIC". Otherwise it is
    // unregistered and the start fails.
    m_resourcesLoaded = QFileInfo::exists(path) && QResource::registerResource(path);
    if (m_resourcesLoaded)
        m_resourcesLoaded = QFileInfo::exists(QStringLiteral(":/FATEPIC"));
    if (!m_resourcesLoaded)
        QResource::unregisterResource(path);
    else
        resourcesPath = path;
    return m_resourcesLoaded;
}

void TKestrelMain::startSplash()
{
    // Read without QPixmap's cache, which would keep the picture after the
    // splash is gone.
    const QPixmap picture = QPixmap::fromImage(QImage(QStringLiteral(":/FATEPIC"), "PNG"));
    // An unreadable picture leaves m_splash null, and the start continues without a splash.
    if (picture.isNull())
        return;
    m_splash = new TSplash(picture);
    m_splash->start();
}

void TKestrelMain::endSplash()
{
    if (!m_splash)
        return;
    // During a fade the splash's own timer frees it later. Otherwise it is freed now, which emits
    // destroyed and releases a waiting wizard.
    if (m_splash->fadeRunning())
        m_splash->finishWhenFaded();
    else
        delete m_splash.data();
}

void TKestrelMain::createMainWindow()
{
    m_main = std::make_unique<TMalMain>();
    m_main->setWindowTitle(m_title);
    m_main->setWindowIcon(QIcon(QPixmap(QStringLiteral(":/KESTREL"), "PNG")));
    // The desktop's icon theme may draw the program its own way; looking a
    // name up in it takes a while, so it waits for the first paint.
    afterStart(m_main.get(), [this] {
        const QString name = QString::fromLatin1(platform::kAppId);
        if (QIcon::hasThemeIcon(name))
            m_main->setWindowIcon(QIcon::fromTheme(name));
    });
    // Prepared before it is shown.
    m_main->mainTabs()->setCurrentIndex(0);
    m_main->formStorage().setFileName(m_paths.settings + QStringLiteral("Settings.xml"));
    // The saved placement is applied only if Settings.xml loads.
    if (m_main->formStorage().load())
        m_main->formStorage().restorePlacement(*m_main);
}

void TKestrelMain::applyLoadedSettings()
{
    // Setting a window flag on a visible widget hides it, which is one reason settings are applied
    // before the window is shown.
    m_main->setWindowFlag(Qt::WindowStaysOnTopHint, m_settings->Opt_System_AlwaysOnTop);
    // The panels' transparency wins only while the window itself is opaque.
    int alpha = m_settings->Opt_Visual_TrackBarMainAlpha2;
    if (alpha == 255 && m_settings->PlgOpt_AnimePanels_TrackBarAnimeAlpha2 < 255)
        alpha = m_settings->PlgOpt_AnimePanels_TrackBarAnimeAlpha2;
    alpha = qBound(40, alpha, 255); // never an invisible window
    // The opacity is left alone for a fully opaque setting unless the window is currently
    // translucent; in that case it is reset to 1.0.
    if (alpha < 255 || m_main->windowOpacity() < 1.0)
        m_main->setWindowOpacity(alpha / 255.0);
    m_main->setThemeNames(InstalledThemeNames(m_paths.themes));
    m_main->setAnimeFolders(m_settings->PlgPlayNextRootFolders);
}

void TKestrelMain::sessionEnding()
{
    // Before the core is initialised, the pending flag is checked by run after the instance step
    // and again before the loop.
    if (!m_core || !m_state.coreInitialised) {
        // Before the core runs: an open question closes, and the start ends
        // at its next step.
        m_sessionEndPending = true;
        gui::CloseModalBoxes();
        return;
    }
    // The flag is cleared so run does not trigger a second session end.
    m_sessionEndPending = false;
    // The core closes open boxes and stops once no request waits.
    m_core->SessionEnding();
}

void TKestrelMain::afterLoop()
{
    m_afterStart->stop();
    if (m_resourcesLoaded)
        QResource::unregisterResource(resourcesPath);
    if (m_settings) {
        // A save already done during session end is not repeated; m_savesAfterLoop counts the
        // saves done here.
        if (!m_state.savedAtSessionEnd) {
            m_settings->SaveSettings(false, 0, true);
            ++m_savesAfterLoop;
        }
        qCInfo(lcStartup) << "settings saved:" << m_settings->fullSavesWritten();
        m_settings->FreeSettingsLists();
        // The autorun entry is rewritten from the final settings.
        if (autostartManaged())
            m_settings->UpdateAutorun(executablePath);
    }
    if (m_instance)
        m_instance->release();
    if (m_main) {
        // Placement errors are not worth a message at exit.
        m_main->storeState();
        m_main->formStorage().save();
        // allowClose lets the window's close go through now that its state is stored.
        m_main->allowClose = true;
        m_main->close();
    }
}

} // namespace kestrel
