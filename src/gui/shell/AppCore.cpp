/*
 * Implements the application core that joins the plugin engine, the main window, the tray, the
 * taskbar and the dialogs. The constructor wires dialogs, theme host callbacks, main-window
 * callbacks and tray signals to core methods, most of them wrapped in guarded calls. StartCore
 * then builds the tray, registers plugin factories and loads plugins. Engine events arrive through
 * the three reaction methods and become status-line, tray, taskbar and login-state updates.
 * Shutdown goes through CoreShutdown: it either stops at once or, while a nested event loop runs,
 * polls through m_exitTimer until stopNow can free the plugins.
 */
#include "gui/shell/AppCore.h"

#include "core/Commands.h"
#include "core/CorePlugins.h"
#include "core/FolderMove.h"
#include "core/Events.h"
#include "platform/Guard.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/ManageUsers.h"
#include "core/Settings.h"
#include "gui/shell/QtDialogs.h"
#include "platform/Opener.h"
#include "platform/LauncherEntry.h"
#include "notify/PlgNotifications.h"
#include "service/HttpClient.h"
#include "platform/Taskbar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTabWidget>
#include <QThread>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcCore, "kestrel.core")

namespace kestrel {

const QColor TAppCore::kOrange = QColor(0xFF, 0x80, 0x00);
const QColor TAppCore::kRed = QColor(0xFF, 0x00, 0x00);

TAppCore::TAppCore(TAppState &state, TPluginEngine &engine, TSettings &settings, TMalMain &mainWindow,
                   TCommands &commands, TEndpoints endpoints, platform::IDialogs *dialogs, QObject *parent)
    : QObject(parent), m_state(state), m_engine(engine), m_settings(settings), m_main(mainWindow), m_commands(commands),
      m_endpoints(std::move(endpoints)), m_dialogs(dialogs),
      m_noticeCenter(engine, settings, m_tray,
                     TNoticeCenter::Host{[this] { return m_state.coreInitialised && m_tray.exists(); },
                                         [this] { return m_state.shuttingDown; },
                                         [this](const QString &text) { SetStatusLine(text); }}),
      m_themes(engine, settings)
{
    // With no dialogs passed in, the core owns Qt dialogs; m_ownDialogs is declared before
    // m_quietDialogs, so the wrapper made next is destroyed first and never outlives what it
    // wraps.
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<gui::QtDialogs>();
        m_dialogs = m_ownDialogs.get();
    }
    // On the way out nothing more is asked.
    m_quietDialogs = std::make_unique<gui::QuietWhenEnding>(
        *m_dialogs, [this] { return m_state.exitRequested || m_state.shuttingDown; });
    // From here every question goes through the wrapper; it wraps whichever dialogs were chosen
    // above, so this assignment must come after its construction.
    m_dialogs = m_quietDialogs.get();
    // Polls stopWhenSafe every 50 ms, but only while CoreShutdown is waiting for nested loops to
    // end; stopNow stops it.
    m_exitTimer.setInterval(50);
    connect(&m_exitTimer, &QTimer::timeout, this, guard("exit", [this] { stopWhenSafe(); }));
    urlOpener = [](const QUrl &url) { return platform::openUrlInBrowser(url); };
    // std::_Exit ends the process without destructors or atexit handlers; CoreShutdown calls it
    // when the core was never fully initialised.
    endProcess = [](int code) { std::_Exit(code); };
    // Makes the core the engine's host for event reactions and shell calls; the destructor clears
    // this only if the core is still the host.
    m_engine.setHost(this);
    m_themes.host.confirm = [this](const QString &question) {
        return message(question, platform::MsgKind::Confirmation, platform::MsgButtons::YesNo)
            == platform::MsgResult::Yes;
    };
    m_themes.host.showMessage = [this](const QString &text, bool error) {
        message(text, error ? platform::MsgKind::Error : platform::MsgKind::Info);
    };
    m_themes.host.openFolder = [this](const QString &folder) { openUrl(QUrl::fromLocalFile(folder)); };
    m_themes.host.themesChanged = [this](const QStringList &names) { m_main.setThemeNames(names); };
    m_main.onLoadTheme = [this](const QString &name) {
        // The no-theme sentinel name selects no theme instead of loading a theme file of that
        // name.
        if (name == QLatin1String(TThemeManager::kNoTheme))
            m_themes.SelectNoTheme();
        else
            m_themes.LoadTheme(name);
    };
    registerCommands();
    m_main.setCommands(&m_commands);
    connect(&m_tray, &TTrayIcon::clicked, this, [this] { guarded("tray", [this] { ShowMainWindow(); }); });
    connect(&m_tray, &TTrayIcon::middleClicked, this, [this] { guarded("tray", [this] { CoreShutdown(); }); });
    connect(&m_tray, &TTrayIcon::balloonClicked, this,
            [this] { guarded("balloon", [this] { m_noticeCenter.clicked(); }); });
    m_main.onCloseButton = [this] { guarded("close button", [this] { CloseButton(); }); };
    // minimised is recorded even when the option does not send the window to the tray.
    m_main.onMinimized = [this] {
        guarded("minimise", [this] {
            m_state.minimised = true;
            if (m_settings.Opt_System_MinimizeTray)
                HideToTray();
        });
    };
    m_main.fadeOnMove = [this] { return !m_settings.Opt_Visual_DisableSystemFades; };
    m_main.onWheel = [this](int delta) { guarded("wheel", [this, delta] { Wheel(delta); }); };
    m_main.onKeyDown = [this](int key, bool shift, bool alt, bool ctrl) {
        // [=, this] copies the key and modifier flags into the guarded call. With any modifier
        // held, ctrl travels as the string "1" or "0"; with none, both numeric modifier values are
        // 0 and the string is empty.
        guarded("key", [=, this] {
            if (shift || alt || ctrl)
                m_engine.SendEvent(ev::KeyDown, key, shift, alt, ctrl ? QStringLiteral("1") : QStringLiteral("0"),
                                   QString(), QString(), "Main Window Key Down");
            else
                m_engine.SendEvent(ev::KeyDown, key, 0, 0, QString(), QString(), QString(), "Main Window Key Down");
        });
    };
}

TAppCore::~TAppCore()
{
    // Only clears the host if it is still this core, so a host installed later stays in place.
    if (m_engine.host() == this)
        m_engine.setHost(nullptr);
    m_main.setCommands(nullptr);
}

bool TAppCore::trayAvailable() const
{
    return m_tray.available();
}

void TAppCore::createTray()
{
    m_tray.show(m_main.trayMenu());
}

void TAppCore::StartCore(const QString &themeFile)
{
    m_state.pendingLogin = false;
    // The window shows only the host parts of the two endpoint URLs.
    m_main.setSiteNames(QUrl(m_endpoints.serviceUrl).host(), QUrl(m_endpoints.makerUrl).host());
    createTray();
    // The taskbar button's progress and errors, for docks and task managers.
    m_taskbar.publishTo(std::make_unique<platform::LauncherEntry>());
    // Notices through the desktop's notification service, where one runs.
    m_noticeCenter.start();
    m_state.minimised = false;
    m_state.shuttingDown = false;

    // A theme given on the command line replaces loading the start theme.
    if (!themeFile.isEmpty())
        InstallTheme(themeFile);
    else
        m_themes.LoadStartTheme();

    // Factories are set only when absent, so any factory registered before StartCore is kept.
    if (!m_engine.hasFactory(PlugCheats))
        m_engine.setFactory(PlugCheats, [] { return std::make_unique<TPlgCheats>(); });
    if (!m_engine.hasFactory(PlugMalMessages)) {
        m_engine.setFactory(PlugMalMessages, [this] {
            return std::make_unique<TPlgMalMessages>([this](const QUrl &u) { openUrl(u); },
                                                     [this](bool v) { m_main.setMessagesIconVisible(v); },
                                                     m_endpoints.service(QStringLiteral("/mymessages.php")));
        });
    }
    if (!m_engine.hasFactory(PlugNotifications)) {
        m_engine.setFactory(PlugNotifications, [this] {
            TNotificationsHost host;
            host.trayBalloon = [this](const TNotice &n) {
                TrayBalloon(n.title, n.text, n.kind, n.timeMs, n.clickable);
            };
            host.updatesBarShown = [this] { return m_main.updatesBarShown(); };
            host.openStatusWindow = [this](const QString &text, std::function<void()> closed) {
                return m_noticeCenter.openStatusWindow(text, std::move(closed));
            };
            return std::make_unique<TPlgNotifications>(m_settings, std::move(host));
        });
    }
    // coreInitialised turns true before the notifications plugin loads. The notice center's
    // availability check (core initialised and tray present) therefore already passes for that
    // plugin and for the plugins created after it.
    m_engine.LoadPlugin(PlugCheats);
    m_engine.LoadPlugin(PlugNowPlaying);
    m_state.coreInitialised = true;
    m_engine.LoadPlugin(PlugNotifications);
    m_engine.CreatePlugins();
    // Plugins this build lacks: their menu items are disabled.
    for (int id = 0; id < kPluginCount; ++id) {
        const auto pid = static_cast<Plugins>(id);
        if (TPluginEngine::MenuItem(pid))
            m_main.setPluginBuilt(pid, m_engine.PluginBuilt(pid));
    }
    m_commands.refresh();

    if (m_engine.PluginActive(PlugAnimeList))
        m_main.mainTabs()->setCurrentWidget(m_main.animePanelsTab());
    // Notices queued during start-up go out only now, after the tray and plugins exist.
    m_noticeCenter.showQueued();
}

bool TAppCore::CoreShutdown()
{
    // A second call while stopping does nothing and returns false.
    if (m_state.shuttingDown)
        return false;
    // Stopping before StartCore finished shows an error and ends the process with code 1; the
    // false return matters only if endProcess was replaced by one that returns.
    if (!m_state.coreInitialised) {
        message(QStringLiteral("Critical error, app not completely initialized. Please report this"),
                platform::MsgKind::Error);
        endProcess(1);
        return false;
    }
    // A modal box or a waiting request runs its own loop. Freeing plugins now would pull them out
    // from under that caller, so the stop is deferred to stopWhenSafe.
    if (nestedLoopRunning()) {
        // Whoever opened the box or waits for the answer is still on the
        // stack: the plugins go once control is back in the outer loop.
        if (!m_state.exitRequested) {
            qCInfo(lcCore) << "core shutdown waits for open boxes and requests";
            m_state.exitRequested = true;
            m_exitClock.start();
            m_exitTimer.start();
        }
        // Runs on every call, so a later CoreShutdown also closes boxes opened since the first
        // one.
        gui::CloseModalBoxes();
        return true;
    }
    stopNow();
    return true;
}

void TAppCore::stopWhenSafe()
{
    // The timer can still fire once after stopNow ran; this stops it without stopping twice.
    if (m_state.shuttingDown) {
        m_exitTimer.stop();
        return;
    }
    gui::CloseModalBoxes();
    if (!nestedLoopRunning()) {
        stopNow();
        return;
    }
    // With kRequestWaitMs at 3000: from 3000 ms on, waiting requests are abandoned so their loops
    // can return; from 6000 ms on, the stop proceeds even inside the nested loop.
    const qint64 waited = m_exitClock.elapsed();
    if (waited >= kRequestWaitMs && TLocalWait::waiting() > 0) {
        qCInfo(lcCore) << "giving up" << TLocalWait::waiting() << "waiting requests";
        TLocalWait::abandonAll();
    }
    if (waited >= 2 * kRequestWaitMs) {
        // Some other loop holds on; the engine still frees no plugin under it.
        qCWarning(lcCore) << "core shutdown inside an event loop that does not end";
        stopNow();
    }
}

bool TAppCore::nestedLoopRunning() const
{
    // Once the main loop runs, level 1 is normal and 2 or more means nested. Before it runs, as
    // during start-up, any level above 0 counts as nested.
    return QThread::currentThread()->loopLevel() > (m_state.mainLoopRunning ? 1 : 0);
}

void TAppCore::stopNow()
{
    m_exitTimer.stop();
    m_state.shuttingDown = true;
    qCInfo(lcCore) << "core shutdown";
    // Plugins created from the settings are freed first; after that the three loaded by StartCore
    // are unloaded.
    m_engine.FreePlugins();
    m_engine.UnloadPlugin(PlugNowPlaying);
    m_engine.UnloadPlugin(PlugNotifications);
    m_engine.UnloadPlugin(PlugCheats);
    m_noticeCenter.clear();
    m_tray.remove();
    // exit(), not quit(): quit() asks every window to close first, and the main
    // window refuses. Outside the main loop exit() would make every later
    // local loop return at once; the start-up checks the flag instead.
    if (m_state.mainLoopRunning)
        QCoreApplication::exit(0);
    // Boxes are closed again after exit(0), and only then does shutdownFinished go out.
    gui::CloseModalBoxes();
    emit shutdownFinished();
}

void TAppCore::SessionEnding()
{
    // savedAtSessionEnd keeps a repeated session-end signal from saving a second time.
    if (m_state.shuttingDown || m_state.savedAtSessionEnd)
        return;
    qCInfo(lcCore) << "session ending";
    m_settings.SaveSettings(false, 0, true);
    m_state.savedAtSessionEnd = true;
    CoreShutdown();
}

void TAppCore::CoreLogin()
{
    // The login flow of the list service client takes over here.
    if (loginHook)
        loginHook();
}

void TAppCore::LogOff(bool forgetLogin)
{
    qCInfo(lcCore) << (forgetLogin ? "log off, stored login forgotten" : "log off");
    // The hook runs before the logging-off events go out.
    if (logOffHook)
        logOffHook(forgetLogin);
    m_engine.SendSimpleEvent(ev::LoggingOff, "AppCore Logging Off");
    m_engine.SendSimpleEvent(ev::LoggedOff, "AppCore Logged Off");
    m_main.mainTabs()->setCurrentWidget(m_main.animePanelsTab());
}

void TAppCore::BusyOn()
{
    m_state.busy = true;
    m_engine.SendSimpleEvent(ev::BusyOn, "AppCore BusyOn");
}

void TAppCore::BusyOff()
{
    m_state.busy = false;
    m_engine.SendSimpleEvent(ev::BusyOff, "AppCore Busy Off");
}

platform::MsgResult TAppCore::message(const QString &text, platform::MsgKind kind, platform::MsgButtons buttons)
{
    return m_dialogs->message(text, kind, buttons);
}

bool TAppCore::inputText(const QString &title, const QString &prompt, QString *value)
{
    return m_dialogs->inputText(title, prompt, value);
}

bool TAppCore::chooseFolder(const QString &text, QString *folder)
{
    return m_dialogs->chooseFolder(text, folder);
}

bool TAppCore::chooseFile(const QString &text, const QString &filter, QString *path)
{
    return m_dialogs->chooseFile(text, filter, path);
}

bool TAppCore::openUrl(const QUrl &url)
{
    // Returns false for an invalid URL or when no opener is set; otherwise it returns the opener's
    // answer.
    return url.isValid() && urlOpener && urlOpener(url);
}

bool TAppCore::busy() const
{
    return m_state.busy;
}

void TAppCore::taskbarProgress(qint64 done, qint64 total)
{
    // The option gates progress entirely. The state is set to Normal first, and TaskbarState skips
    // that call when the state is already Normal.
    if (!m_settings.Opt_System_UseW7Taskbar)
        return;
    TaskbarState(platform::Taskbar::Normal);
    m_taskbar.setProgress(done, total);
}

void TAppCore::ShowLoginState(int state)
{
    // Codes: 0 logging in, 1 logged in, 2 login failed, 5 network error, 6 checking service, 7
    // offline. Code 4 only shows the updates bar, and any other code is ignored.
    switch (state) {
    case 0:
        m_state.loginState = lsLoggingIn;
        SetStatusLabel(QStringLiteral("Logging in (MAL).."), kOrange, true);
        SetTrayIcon(TrayLoggingIn, QStringLiteral("Logging In"));
        break;
    case 1:
        m_state.loginState = lsLoggedIn;
        SetStatusLabel(QString(), QColor(), false);
        SetTrayIcon(TrayIdle, QStringLiteral("Logged In"));
        TaskbarClear(false);
        if (m_state.busy)
            BusyOff();
        m_main.setLoginButtonEnabled(true);
        break;
    case 2:
    case 5:
        m_state.loginState = lsOffline;
        SetStatusLabel(state == 2 ? QStringLiteral("Login failed.") : QStringLiteral("Network Error."), kRed, true);
        SetTrayIcon(TrayError, state == 2 ? QStringLiteral("Login Failed") : QStringLiteral("Network Error"));
        TaskbarProgressFull();
        TaskbarState(platform::Taskbar::Error);
        if (m_state.busy)
            BusyOff();
        m_main.setLoginButtonEnabled(true);
        break;
    // Returns before setLoggedIn and the signal, so the login state is left as it was.
    case 4: m_main.showUpdatesBar(QStringLiteral("New update available!")); return;
    case 6:
        m_state.loginState = lsCheckingService;
        SetStatusLabel(QStringLiteral("Checking Service.."), kOrange, true);
        SetTrayIcon(TrayLoggingIn, QStringLiteral("Checking Service"));
        break;
    case 7:
        m_state.loginState = lsOffline;
        SetStatusLabel(QStringLiteral("Offline"), kRed, true);
        SetTrayIcon(TrayOffline, QStringLiteral("Offline"));
        TaskbarClear(false);
        if (m_state.busy)
            BusyOff();
        m_main.setLoginButtonEnabled(true);
        break;
    default: return;
    }
    // Only the logged-in state enables the window's logged-in display; every other code handled
    // above passes false.
    m_main.setLoggedIn(m_state.loginState == lsLoggedIn);
    emit loginStateShown(state);
}

void TAppCore::SetTrayIcon(int index, const QString &hint)
{
    // The tray is removed in stopNow, so no image or hint is set once stopping has begun.
    if (m_state.shuttingDown)
        return;
    qCInfo(lcCore).noquote() << "tray picture" << index << hint;
    m_tray.setImage(index);
    m_tray.setHint(hint);
}

void TAppCore::trayAtRest(const QString &hint)
{
    // Logged in rests on the idle picture; any other login state, such as logging in or checking,
    // rests on the offline picture.
    SetTrayIcon(m_state.loginState == lsLoggedIn ? TrayIdle : TrayOffline, hint);
}

void TAppCore::SetStatusLabel(const QString &text, const QColor &colour, bool useColour)
{
    // With useColour false the label falls back to orange, whatever colour was passed.
    m_main.setStatusLabel(text, useColour ? colour : kOrange);
}

void TAppCore::SetStatusLine(const QString &text)
{
    m_main.setStatusLine(QStringLiteral("Status: ") + text);
}

void TAppCore::TrayBalloon(const QString &title, const QString &text, const QString &kind, int timeMs, bool clickable)
{
    // An empty text is replaced by the title, so a notice always has a body.
    m_noticeCenter.notify(TNotice{title, text.isEmpty() ? title : text, kind, timeMs, clickable});
}

void TAppCore::TaskbarProgressFull()
{
    if (m_settings.Opt_System_UseW7Taskbar)
        m_taskbar.setProgress(1, 1);
}

void TAppCore::TaskbarState(int state)
{
    // The cached state skips repeated calls. The state is recorded only while the option is on, so
    // turning the option on later re-applies a state that was skipped.
    if (state != m_state.taskbarState && m_settings.Opt_System_UseW7Taskbar) {
        m_taskbar.setState(static_cast<platform::Taskbar::State>(state));
        m_state.taskbarState = state;
    }
}

void TAppCore::TaskbarClear(bool forced)
{
    // State 0 means nothing is shown. forced clears even with the option off, which the
    // SettingsSaved reaction uses when the option has just been turned off.
    if (m_state.taskbarState != 0 && (forced || m_settings.Opt_System_UseW7Taskbar)) {
        m_taskbar.clear();
        m_state.taskbarState = 0;
    }
}

void TAppCore::ShowMainWindow()
{
    m_main.showNormal();
    m_main.raise();
    m_main.activateWindow();
}

void TAppCore::HideToTray()
{
    m_state.minimised = true;
    if (trayAvailable())
        m_main.hide();
    else
        m_main.showMinimized(); // without a tray a hidden window could not be reached
}

void TAppCore::CloseButton()
{
    if (m_settings.Opt_System_CloseToTray)
        HideToTray();
    else
        CoreShutdown();
}

void TAppCore::openServicePage(const QString &path, const QString &userPart)
{
    QString url = m_endpoints.service(path).toString();
    // The user part is percent-encoded before it is appended; "a b" becomes "a%20b". StrictMode
    // then rejects malformed URLs, which openUrl refuses.
    if (!userPart.isEmpty())
        url += QString::fromLatin1(QUrl::toPercentEncoding(userPart));
    openUrl(QUrl(url, QUrl::StrictMode));
}

void TAppCore::openMakerPage(const QString &path, const QString &feature)
{
    // Without a configured maker endpoint the page is not opened; the status line explains which
    // feature is unavailable.
    if (m_endpoints.makerConfigured())
        openUrl(m_endpoints.maker(path));
    else
        SetStatusLine(TEndpoints::makerNotConfigured(feature));
}

void TAppCore::registerCommands()
{
    TCommands &c = m_commands;
    c.add(QStringLiteral("Exit"), tr("Exit"), [this] { CoreShutdown(); });
    c.add(QStringLiteral("MainWindow"), tr("Main Window"), [this] { ShowMainWindow(); });
    c.add(QStringLiteral("Login"), tr("Login"), [this] {
        // Login is ignored while the core is busy.
        if (!m_state.busy)
            CoreLogin();
    });
    c.add(QStringLiteral("LogOff"), tr("Log off"), [this] { LogOff(false); });
    c.add(QStringLiteral("LogOffForget"), tr("Log off and forget the stored login"), [this] { LogOff(true); });
    c.add(QStringLiteral("ManageUsers"), tr("Manage Users"), [this] {
        // exec() runs a nested loop, so a CoreShutdown during the dialog is deferred until it
        // closes.
        TManageUsersDialog dialog(TProfiles(appDataFolder, profileName), *this, &m_main);
        dialog.exec();
    });
    c.add(QStringLiteral("OpenThemesFolder"), tr("Open themes folder"),
          [this] { openUrl(QUrl::fromLocalFile(m_themes.themesFolder)); });
    c.add(QStringLiteral("OpenFolder"), tr("Open folder"),
          [this](const QString &folder) { openUrl(QUrl::fromLocalFile(folder)); });
    c.add(QStringLiteral("KestrelClub"), tr("Kestrel Club"),
          [this] { openServicePage(QStringLiteral("/clubs.php?cid=%1&referer=kestrel").arg(ClubId)); });
    c.add(QStringLiteral("ServiceSite"), tr("MyAnimeList"),
          [this] { openServicePage(QStringLiteral("/panel.php?referer=kestrel")); });
    c.add(QStringLiteral("ServiceForums"), tr("MAL Forums"),
          [this] { openServicePage(QStringLiteral("/forum/?referer=kestrel")); });
    c.add(QStringLiteral("MyProfile"), tr("My Profile"),
          [this] { openServicePage(QStringLiteral("/profile/"), m_settings.Opt_System_UserBox); });
    c.add(QStringLiteral("MyAnimeList"), tr("My Anime List"),
          [this] { openServicePage(QStringLiteral("/animelist/"), m_settings.Opt_System_UserBox); });
    c.add(QStringLiteral("KestrelWebsite"), tr("Kestrel Website"),
          [this] { openMakerPage(QStringLiteral("/"), QStringLiteral("Kestrel Website")); });
    c.add(QStringLiteral("HelpOnline"), tr("Help (Online)"), [this] {
        openMakerPage(QStringLiteral("/Kestrel/wiki/index.php?title=Main_Page"), QStringLiteral("Help (Online)"));
    });
    c.add(QStringLiteral("ChangeLog"), tr("What's new"),
          [this] { openMakerPage(QStringLiteral("/changelog.php"), QStringLiteral("Change log")); });
    c.add(QStringLiteral("About"), tr("About Kestrel"), [this] {
        message(QApplication::applicationDisplayName()
                + QStringLiteral("\nKeeps your MyAnimeList lists in step with what you watch."));
    });
    // The service's messages icon, shown by the messages plugin.
    const auto messagesBuilt = [this] { return m_engine.PluginBuilt(PlugMalMessages); };
    // messagesBuilt is passed as the fourth argument to both messages commands, tying them to
    // whether the messages plugin is built.
    c.add(
        QStringLiteral("MessagesLeft"), tr("Go to your Inbox"),
        [this] { m_engine.SendSimpleEvent(ev::MessagesIconLeftClick, "Main NewMsg Left"); }, messagesBuilt);
    c.add(
        QStringLiteral("MessagesRight"), tr("Messages"),
        [this] { m_engine.SendSimpleEvent(ev::MessagesIconRightClick, "Main NewMsg Right"); }, messagesBuilt);
    // "SwitchPlugin:<id>" turns a plugin on or off; only plugins of this build.
    const auto pluginOf = [](const QString &argument) {
        bool ok = false;
        // For example, "3" gives plugin 3 when 3 < kPluginCount; "x", "-1" or kPluginCount itself
        // give nullopt.
        const int id = argument.toInt(&ok);
        return ok && id >= 0 && id < kPluginCount ? std::optional<Plugins>(static_cast<Plugins>(id)) : std::nullopt;
    };
    c.add(
        QStringLiteral("SwitchPlugin"), tr("Enable/Disable Plugins"),
        [this, pluginOf](const QString &argument) {
            if (const auto id = pluginOf(argument))
                m_engine.SwitchPlugin(*id);
        },
        [this, pluginOf](const QString &argument) {
            // The second function rejects unparseable ids and plugins missing from this build, so
            // SwitchPlugin accepts only real, built ids.
            const auto id = pluginOf(argument);
            return id && m_engine.PluginBuilt(*id);
        });
}

bool TAppCore::Command(const QString &name)
{
    return m_commands.run(name);
}

bool TAppCore::ResetAll()
{
    const auto answer = message(QStringLiteral("Reset all the Kestrel settings, including your password?"),
                                platform::MsgKind::Confirmation, platform::MsgButtons::YesNo);
    if (answer != platform::MsgResult::Yes)
        return false;
    // Defaults are saved before the stop, so the shutdown does not write the old values back.
    m_settings.SetDefaults();
    m_settings.SaveSettings(false, 0, true);
    CoreShutdown();
    return true;
}

void TAppCore::Wheel(int delta)
{
    // While a score box is open the wheel is left to the anime panels and no event is sent.
    if (scoreBoxOpen)
        return;
    const bool down = delta < 0;
    if (m_settings.Opt_System_ScrollType) {
        // Line mode clamps the count to 1..50 (0 gives 1, 80 gives 50) and sends one event per
        // line, with 1 for down and 0 for up. Page mode sends a single event with 3 for down and 2
        // for up.
        const int lines = qBound(1, m_settings.Opt_System_ScrollTypeLines, 50);
        for (int i = 0; i < lines; ++i)
            m_engine.SendEvent(ev::Wheel, 277, down ? 1 : 0, 0, QString(), QString(), QString(), "Main Window Wheel");
    } else {
        m_engine.SendEvent(ev::Wheel, 277, down ? 3 : 2, 0, QString(), QString(), QString(), "Main Window Wheel");
    }
}

void TAppCore::simpleEventReaction(int code)
{
    switch (code) {
    // Logged off shows the offline state (7); login complete shows state 1; a new version shows
    // the updates bar (4).
    case ev::LoggedOff: ShowLoginState(7); break;
    case ev::LoginComplete: ShowLoginState(1); break;
    case ev::NewVersionAvailable: ShowLoginState(4); break;
    case ev::SettingsSaved:
        // forced clears even though the option is now off; without it TaskbarClear would skip the
        // clear.
        if (!m_settings.Opt_System_UseW7Taskbar)
            TaskbarClear(true);
        break;
    case ev::NoMedia: SetStatusLine(QStringLiteral("No players/media found")); break;
    case ev::ProxySettingsChanged:
        if (onProxySettingsChanged)
            onProxySettingsChanged();
        break;
    default: break;
    }
}

void TAppCore::eventReaction(int code, int v1, int v2, int v3, const QString &st1, const QString &st2,
                             const QString &st3)
{
    switch (code) {
    case ev::NetworkError:
        // Only events whose v2 is 0 switch the taskbar to full progress in the error state.
        if (v2 == 0) {
            TaskbarProgressFull();
            TaskbarState(platform::Taskbar::Error);
        }
        break;
    case ev::ForumComments:
        if (openForumComments)
            openForumComments(v1, v2, v3, st1);
        break;
    case ev::IrcOpenChat:
        // A chat opens only while the anime list plugin is active.
        if (openChatWindow && m_engine.PluginActive(PlugAnimeList))
            openChatWindow(v1, v2);
        break;
    case ev::MoveFolderRequest: MoveAnimeFolder(m_engine, m_settings, *this, v1, st1, st2); break;
    case ev::SettingsSaved:
    // These two events carry no arguments that matter here, so they share the simple-event
    // handling.
    case ev::ProxySettingsChanged: simpleEventReaction(code); break;
    case ev::NewMedia: SetStatusLine(QStringLiteral("Detected: ") + st1 + QStringLiteral(" # ") + st2); break;
    case ev::MediaNotRecognized: SetStatusLine(QStringLiteral("Unable to identify media.")); break;
    case ev::MatchFound:
        SetStatusLine(QStringLiteral("Detected: ") + st1 + QStringLiteral(" # ") + QString::number(v1));
        break;
    case ev::MediaNotInList: SetStatusLine(QStringLiteral("Media not found in your list")); break;
    default: break;
    }
    Q_UNUSED(st3);
}

void TAppCore::taskbarReaction(int code)
{
    switch (code) {
    case ev::NewMedia:
    case ev::NoMedia:
    case ev::AnimeAdded:
    case ev::EpisodeUpdated:
    case ev::ScoreUpdated:
    case ev::StatusUpdated:
    case ev::StartDateUpdated:
    case ev::FinishDateUpdated:
    case ev::CancelSchedule:
    case ev::AnimeListParsed:
    // Each of these events ends any progress or error display on the taskbar, unless the option is
    // off.
    case ev::EpisodeLaunched: TaskbarClear(false); break;
    case ev::UpdateFailed:
    case ev::PlayNextSearchFailed:
        // These failures fill the progress and mark it as an error, the same display as a network
        // error.
        TaskbarProgressFull();
        TaskbarState(platform::Taskbar::Error);
        break;
    default: break;
    }
}

void TAppCore::setPluginMenuChecked(Plugins id, bool checked)
{
    m_main.setPluginChecked(id, checked);
}

} // namespace kestrel
