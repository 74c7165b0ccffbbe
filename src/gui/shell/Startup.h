#pragma once
// The program's main block: data folders and profile, single instance,
// splash, main window, settings, application core, the message loop, and the
// closing steps after it.
#include "core/AppState.h"
#include "core/CommandLine.h"
#include "core/Commands.h"
#include "core/Endpoints.h"
#include "core/PluginEngine.h"
#include "platform/FileLock.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace kestrel {

namespace platform {
class IDialogs;
class InstanceControl;
class ISecretStore;
} // namespace platform
class TAfterStart;
class TAppCore;
class TMalMain;
class TSettings;
class TSplash;

struct TDataPaths {
    QString appData; // application data folder, ends with "/"
    QString shared;  // all-users data folder
    QString themes;
    QString users;
    QString profile;  // empty until the profile is chosen
    QString settings; // profile + "Settings/"
    QString profileName;
};

class TKestrelMain : public QObject {
    Q_OBJECT
public:
    // Exit codes of run().
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailed = 1;

    explicit TKestrelMain(TStartOptions options, QObject *parent = nullptr);
    ~TKestrelMain() override;

    int run();

    // Set before run() when the defaults do not fit (tests).
    QString executablePath;                         // decides portable mode and where Resources.rcc is
    QString resourcesPath;                          // default: beside the executable, else share/kestrel of the install
    QString runtimeDir;                             // instance lock and sockets; default: $XDG_RUNTIME_DIR
    platform::IDialogs *dialogs = nullptr;          // who answers the questions; default: Qt message boxes
    platform::ISecretStore *secrets = nullptr;      // keeps tokens and passwords; default: the desktop's keyring
    std::function<bool(const QUrl &)> urlOpener;    // opens pages; default: the user's browser
    std::function<void(TKestrelMain &)> beforeLoop; // runs just before the message loop
    // Runs once this program holds its profile, before the window and the
    // settings are made: reads the start needs can begin here.
    std::function<void(TKestrelMain &)> onProfileReady;
    // Runs once the application core exists, before it starts: the parts
    // above the core (the list service client) attach here.
    std::function<void(TKestrelMain &)> onCoreCreated;
    // The first start of a new profile, once the main window shows.
    std::function<void(TKestrelMain &)> onFirstStart;

    const TDataPaths &paths() const { return m_paths; }
    const TAppState &state() const { return m_state; }
    TAppState &mutableState() { return m_state; }
    const TEndpoints &endpoints() const { return m_endpoints; }
    TAppCore *core() const { return m_core.get(); }
    TMalMain *mainWindow() const { return m_main.get(); }
    TSettings *settings() const { return m_settings.get(); }
    TPluginEngine &engine() { return m_engine; }
    // The program's commands: each feature adds its own.
    TCommands &commands() { return m_commands; }
    QString applicationTitle() const { return m_title; }
    int settingsSavesAfterLoop() const { return m_savesAfterLoop; }

    // Work the main window need not wait for: run one task per turn of the
    // event loop once the window is drawn, unless context is gone by then
    // or the program is closing.
    void afterStart(QObject *context, std::function<void()> task);

    // The user's session ends (SIGTERM, SIGHUP, the session manager).
    void sessionEnding();
    // The user chose whether Kestrel starts with the desktop: the entry
    // follows the setting from now on.
    void autostartChosen();

    // Decides the application data folder: --data-dir, portable mode, or the
    // user's data folder.
    static QString applicationDataFolder(const QString &dataDirOption, const QString &executablePath, bool *portable);

private:
    platform::IDialogs &ui();
    bool prepareFolders();
    bool chooseProfile();
    bool createProfile(const QString &name);
    void importOldLayout(const QString &target);
    bool writeTest();
    void readEarlyFlags();
    // False when another program has the profile; *handedOver when that one
    // was brought to the front instead.
    bool lockProfile(bool *handedOver);
    bool instanceControl(bool multipleAllowed);
    bool loadResources();
    QString bundledThemesFolder() const;
    void startSplash();
    void createMainWindow();
    void startupTail();
    void writePreInit();
    void applyLoadedSettings();
    void afterLoop();
    void endSplash();
    // The session ended or a way out was taken: the start asks nothing more.
    bool ending() const { return m_sessionEndPending || m_state.exitRequested || m_state.shuttingDown; }

    TStartOptions m_options;
    TEndpoints m_endpoints;
    TDataPaths m_paths;
    TAppState m_state;
    QString m_title;
    bool m_multipleInstances = false;
    bool m_firstStart = false; // the profile had no PreInit yet
    bool m_autostartAsked = false;
    // The entry follows the setting, unless the option says hands off or a
    // new profile was not asked yet.
    bool autostartManaged() const { return !m_options.noAutostart && (!m_firstStart || m_autostartAsked); }
    bool m_resourcesLoaded = false;
    bool m_sessionEndPending = false;
    int m_savesAfterLoop = 0;
    TPluginEngine m_engine;
    TCommands m_commands;
    std::unique_ptr<platform::IDialogs> m_ownDialogs;
    std::unique_ptr<platform::ISecretStore> m_ownSecrets;
    QString m_settingsSetAside; // told once the notices can show
    std::unique_ptr<platform::IDialogs> m_quietDialogs;
    std::unique_ptr<platform::IDialogs> m_splashAware; // every question of the start and the core
    platform::FileLock m_profileLock;
    std::unique_ptr<platform::InstanceControl> m_instance;
    std::unique_ptr<TSettings> m_settings;
    std::unique_ptr<TMalMain> m_main;
    std::unique_ptr<TAppCore> m_core;
    QPointer<TSplash> m_splash;
    std::unique_ptr<TAfterStart> m_afterStart;
};

} // namespace kestrel
