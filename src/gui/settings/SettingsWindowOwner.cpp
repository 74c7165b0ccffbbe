/*
 * Connects the settings window and the setup wizard to the running program, and makes each one
 * only when it is first asked for. host() turns the program's core, main window and state into the
 * callbacks of TSettingsWindowHost, and show() builds the window from them. openWizard() does the
 * same for TSettingsWizardHost and runs the wizard modally. Both windows are held in QPointer
 * members, which go back to null when their widget is deleted. A wizard that freed itself on close
 * is therefore made again at the next call. The core's plugin-buttons hook points at this owner
 * for as long as the owner lives.
 */
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/themes/ThemeAlphaWindow.h"

#include "core/AppState.h"
#include "gui/settings/SettingsWizard.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "gui/shell/WindowsApart.h"
#include "hotkeys/PlgHotKeys.h"
#include "lists/PlgAnimeList.h"
#include "platform/Registry.h"

namespace kestrel {

// The hook checks m_window at each call because the window may not exist yet, or may have been
// deleted since.
TSettingsWindowOwner::TSettingsWindowOwner(TKestrelMain &program, std::function<void()> checkVersion)
    : m_program(program), m_checkVersion(std::move(checkVersion))
{
    if (TAppCore *core = m_program.core())
        core->onPluginButtonsChanged = [this] {
            if (m_window)
                m_window->PluginStatesChanged();
        };
}

// Clearing the hook first stops the core from calling into an owner that is being destroyed; the
// deletes are no-ops when a QPointer is already null.
TSettingsWindowOwner::~TSettingsWindowOwner()
{
    if (TAppCore *core = m_program.core())
        core->onPluginButtonsChanged = nullptr;
    delete m_wizard;
    delete m_window;
}

TSettingsWindowHost TSettingsWindowOwner::host()
{
    TSettingsWindowHost h;
    TKestrelMain *p = &m_program;
    TAppCore *core = p->core();
    TMalMain *main = p->mainWindow();
    h.shell = core;
    h.commands = &p->commands();
    // Each lambda captures the program, core or main window by pointer, so it reads the current
    // state at each call rather than a copy taken here.
    h.loggedIn = [p] { return p->state().loginState == lsLoggedIn; };
    h.relogin = [core] { core->CoreLogin(); };
    // The opacity range 0..1 is mapped to the 0..255 alpha the window uses; an opacity of 0.8
    // gives qRound(204.0) = 204.
    h.mainAlpha = [main] { return qRound(main->windowOpacity() * 255); };
    h.applyMainAlpha = [main](int alpha) {
        main->setWindowOpacity(alpha / 255.0);
        // A theme's overlay behind the window fades with it.
        if (auto *overlay = main->findChild<gui::TThemeAlphaWindow *>(QStringLiteral("MainWindowfLayer")))
            overlay->setAlpha(alpha);
    };
    // Changing a window flag on a created window hides it, so a call that changes nothing returns
    // early; when it does change, a window that was visible is shown again.
    h.alwaysOnTop = [main](bool onTop) {
        if (main->testAttribute(Qt::WA_WState_Created) && bool(main->windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
            return;
        const bool visible = main->isVisible();
        main->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (visible)
            main->show();
    };
    h.checkVersion = m_checkVersion;
    h.endpoints = p->endpoints();
    h.backgroundPicture = backgroundPicture;
    h.soundsFolder = p->paths().profile + QStringLiteral("Sounds");
    h.resetAll = [core] { return core->ResetAll(); };
    h.openWizard = [this] { openWizard(); };
    h.taskbarAvailable = [core] { return core->taskbar().available(); };
    h.statusAlphaBlending = [core](bool on) { core->noticeCenter().statusFades = on; };
    // Only a build with a G15 display offers the applet.
    if (core->g15().startDisplay)
        h.startG15Timer = [core] { core->g15().start(); };
    if (core->g15().stopDisplay)
        h.stopG15Display = [core] { core->g15().stopDisplay(); };
    h.hotKeyProblem = [p] {
        const auto *keys = p->engine().pluginAs<TPlgHotKeys>(PlugHotkeys);
        return keys ? keys->problem() : QString();
    };
    // Builds one row per anime currently in the list plugin; the last field is true only when the
    // airing status equals 2. With no list plugin the result is empty.
    h.filterAnime = [p] {
        QList<TorrentFilterAnime> rows;
        if (const auto *list = p->engine().pluginAs<TPlgAnimeList>(PlugAnimeList))
            for (const auto &a : list->CurrentAnimes)
                rows.append({a->series_animedb_id, a->show_title, a->my_status, a->series_airingstatus == 2});
        return rows;
    };
    return h;
}

// A second call while the wizard is open only brings it to the front. After a closed wizard
// deleted itself, the QPointer is null and a new one is built.
void TSettingsWindowOwner::openWizard()
{
    if (m_wizard) {
        m_wizard->raise();
        return;
    }
    TKestrelMain *p = &m_program;
    // The registry object is made once and kept across wizards, so each new wizard gets the same
    // instance.
    if (!m_registry)
        m_registry = std::make_unique<platform::Registry>();
    TSettingsWizardHost h;
    h.shell = p->core();
    h.registry = m_registry.get();
    h.loggedOff = [p] { return p->state().loginState != lsLoggedIn; };
    h.refillSettingsWindow = [this] {
        if (m_window)
            m_window->FillSettingsWindow();
    };
    h.login = [p] { p->commands().run(QStringLiteral("Login")); };
    // Gives a name only when the user is logged in and userName is set; otherwise it returns an
    // empty string.
    h.loggedInAs = [this, p] { return p->state().loginState == lsLoggedIn && userName ? userName() : QString(); };
    TAppCore *core = p->core();
    h.joinClub = [core, p] {
        core->openUrl(p->endpoints().service(QStringLiteral("/clubs.php?action=join&id=") + QString::number(ClubId)));
    };
    h.autostartChosen = [p] { p->autostartChosen(); };
    // The wizard is parented to the settings window while that is visible, so it stays above it;
    // otherwise it goes over the main window.
    QWidget *parent = m_window && m_window->isVisible() ? static_cast<QWidget *>(m_window) : p->mainWindow();
    m_wizard = new TSettingsWizard(*p->settings(), p->engine(), h, parent);
    m_wizard->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(core, &TAppCore::loginStateShown, m_wizard.data(),
                     [wizard = m_wizard.data()](int state) { wizard->showLoginState(state); });
    // Above the main window, which a login through the browser brings forward.
    m_wizard->show();
    m_wizard->raise();
    m_wizard->activateWindow();
    // exec() blocks until the wizard is accepted or rejected, and WA_DeleteOnClose then frees it.
    m_wizard->exec();
}

// CentreOnMainWindow runs only when the window is first made, so later calls keep wherever the
// user moved it.
void TSettingsWindowOwner::show(const QString &page)
{
    if (!m_window) {
        m_window = new TSettingsWindow(*m_program.settings(), m_program.engine(), host());
        CentreOnMainWindow(m_window);
    }
    m_window->ShowSettingsWindow(page);
}

} // namespace kestrel
