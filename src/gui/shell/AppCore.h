#pragma once
// The application core: the plugins' host, the login state and its display,
// the busy state, the status line, the core's reactions to events, its own
// commands, and the orderly stop. The tray icon, the notices, theme files
// and the G15 start are parts of their own that it holds.
#include "core/AppState.h"
#include "core/Endpoints.h"
#include "core/G15Starter.h"
#include "core/PluginEngine.h"
#include "core/Shell.h"
#include "themes/ThemeManager.h"
#include "gui/shell/NoticeCenter.h"
#include "platform/Mpris.h"
#include "platform/Taskbar.h"
#include "gui/shell/TrayIcon.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace kestrel {

class TCommands;
class TMalMain;
class TSettings;

class TAppCore : public QObject, public IEngineHost, public IShell {
    Q_OBJECT
public:
    static const QColor kOrange; // 33023 as 0x00BBGGRR
    static const QColor kRed;    // 255

    // dialogs: who answers the questions (nullptr: Qt message boxes).
    // commands: the program's commands; the core adds its own and the main
    // window's items follow them.
    TAppCore(TAppState &state, TPluginEngine &engine, TSettings &settings, TMalMain &mainWindow, TCommands &commands,
             TEndpoints endpoints, platform::IDialogs *dialogs = nullptr, QObject *parent = nullptr);
    ~TAppCore() override;

    // Creates the tray icon, the always-present plugins and the plugins the
    // settings choose. themeFile: a theme given on the command line.
    void StartCore(const QString &themeFile = {});
    // Every way out of the program; stops at most once, and returns false
    // when it refused to run. While a modal box is open or a request waits,
    // the boxes close and the stop follows once control is back in the outer
    // event loop; a request still waiting after kRequestWaitMs is given up.
    bool CoreShutdown();
    static constexpr int kRequestWaitMs = 3000;
    // The user's session ends: save, then stop.
    void SessionEnding();
    void CoreLogin();
    // Ends the session (2025, 2026) and shows the anime panels tab. The
    // stored login stays for the next Login or start unless forgetLogin.
    void LogOff(bool forgetLogin = false);

    void BusyOn();
    void BusyOff();
    void ShowLoginState(int state);
    void SetTrayIcon(int index, const QString &hint);
    void SetStatusLabel(const QString &text, const QColor &colour, bool useColour);
    void SetStatusLine(const QString &text);
    // Notices go out one at a time: to the desktop's notification service
    // where one runs, else the tray balloon, else the status line.
    void TrayBalloon(const QString &title, const QString &text, const QString &kind, int timeMs,
                     bool clickable = false);
    void TaskbarProgressFull();
    void TaskbarState(int state);
    void TaskbarClear(bool forced);
    void ShowMainWindow();
    void HideToTray();
    void CloseButton(); // close box: to the tray or shut down
    // One wheel notch: 18027 once per page, or once per line with line scrolling.
    void Wheel(int delta);
    // Anime panels set this while their score box is open; the wheel is theirs then.
    bool scoreBoxOpen = false;

    // Runs one of the program's commands by name; false when none runs.
    bool Command(const QString &name);
    TCommands &commands() { return m_commands; }
    TG15Starter &g15() { return m_g15; }
    // Proxy settings changed (18029): the online parts apply them again.
    std::function<void()> onProxySettingsChanged;

    // Resets every setting to its default after asking, then stops in order.
    bool ResetAll();
    QString appDataFolder;
    QString profileName;

    // Theme files given on the command line or by a second instance.
    bool InstallTheme(const QString &path) { return m_themes.InstallTheme(path); }
    TThemeManager &themes() { return m_themes; }

    // IEngineHost
    void simpleEventReaction(int code) override;
    void eventReaction(int code, int v1, int v2, int v3, const QString &st1, const QString &st2,
                       const QString &st3) override;
    void taskbarReaction(int code) override;
    void setPluginMenuChecked(Plugins id, bool checked) override;
    void pluginButtonsChanged() override
    {
        if (onPluginButtonsChanged)
            onPluginButtonsChanged();
    }
    // A plugin was loaded or unloaded (the settings window's plugin buttons).
    std::function<void()> onPluginButtonsChanged;
    bool shuttingDown() const override { return m_state.shuttingDown; }
    // A box or a waiting request runs an event loop of its own.
    bool nestedLoopRunning() const override;
    // Closes the tags editor's window (the engine's shutdown); without it
    // only the state switches and the signal goes out.
    std::function<void()> onCloseTagsEditor;
    void closeTagsEditor() override
    {
        if (onCloseTagsEditor)
            onCloseTagsEditor();
        else
            IEngineHost::closeTagsEditor();
    }

    // Set by the start: where afterStart's tasks wait for the main window.
    std::function<void(QObject *, std::function<void()>)> onAfterStart;
    void afterStart(QObject *context, std::function<void()> task) override
    {
        if (onAfterStart)
            onAfterStart(context, std::move(task));
        else
            IEngineHost::afterStart(context, std::move(task));
    }

    // IShell
    platform::MsgResult message(const QString &text, platform::MsgKind kind = platform::MsgKind::Info,
                                platform::MsgButtons buttons = platform::MsgButtons::Ok) override;
    bool inputText(const QString &title, const QString &prompt, QString *value) override;
    bool chooseFolder(const QString &text, QString *folder) override;
    bool chooseFile(const QString &text, const QString &filter, QString *path) override;
    bool openUrl(const QUrl &url) override;
    void busyOn() override { BusyOn(); }
    void busyOff() override { BusyOff(); }
    bool busy() const override;
    void statusLine(const QString &text) override { SetStatusLine(text); }
    void trayIcon(int index, const QString &hint) override { SetTrayIcon(index, hint); }
    void trayAtRest(const QString &hint) override;
    void taskbarState(int state) override { TaskbarState(state); }
    void taskbarProgress(qint64 done, qint64 total) override;
    void taskbarClear(bool forced) override { TaskbarClear(forced); }

    // Opens pages and folders; default: the user's browser or file manager.
    std::function<bool(const QUrl &)> urlOpener;
    // The program's taskbar button.
    const platform::Taskbar &taskbar() const { return m_taskbar; }

    // Hooks for parts built above the core.
    std::function<void(int animeId, int watched, int episodes, const QString &title)> openForumComments;
    std::function<void(int animeId, int episode)> openChatWindow;
    // Who answers the questions the plugins ask.
    platform::IDialogs *questions() const { return m_dialogs; }
    std::function<void()> loginHook;
    std::function<void(bool forgetLogin)> logOffHook;
    // Ends the process at once (a fatal error before the core was ready).
    std::function<void(int code)> endProcess;

    bool trayAvailable() const;
    const TTrayIcon &trayIcon() const { return m_tray; }
    TNoticeCenter &noticeCenter() { return m_noticeCenter; }
    // Every notice shown, in order, and the queue of those still to come.
    const QList<TNotice> &shownBalloons() const { return m_noticeCenter.shown(); }
    TNoticeQueue &notices() { return m_noticeCenter.queue(); }
    const TEndpoints &endpoints() const { return m_endpoints; }
    // The one watch of the media players on the session bus that the
    // detection and the music announcer share. Both tick every 5 s; one
    // round of questions serves them both.
    platform::TMprisWatch &mpris() { return m_mpris; }
    static constexpr int kMprisRoundMs = 4000;

signals:
    void shutdownFinished();
    // A login state was shown (the states of ShowLoginState).
    void loginStateShown(int state);

private:
    void createTray();
    void registerCommands();
    void stopWhenSafe();
    void stopNow();
    void openServicePage(const QString &path, const QString &userPart = {});
    void openMakerPage(const QString &path, const QString &feature);

    TAppState &m_state;
    TPluginEngine &m_engine;
    TSettings &m_settings;
    TMalMain &m_main;
    TCommands &m_commands;
    TEndpoints m_endpoints;
    std::unique_ptr<platform::IDialogs> m_ownDialogs;
    std::unique_ptr<platform::IDialogs> m_quietDialogs;
    platform::IDialogs *m_dialogs = nullptr;
    QTimer m_exitTimer;
    QElapsedTimer m_exitClock;
    platform::Taskbar m_taskbar;
    TTrayIcon m_tray;
    TNoticeCenter m_noticeCenter;
    TThemeManager m_themes;
    TG15Starter m_g15;
    platform::TMprisWatch m_mpris{3000, nullptr, kMprisRoundMs};
};

} // namespace kestrel
