#pragma once
// The application core: tray icon, status and login display, busy state,
// taskbar progress, the core's reactions to events, and the orderly stop.
#include "core/AppState.h"
#include "core/Endpoints.h"
#include "core/PluginEngine.h"
#include "core/Shell.h"
#include "notify/NoticeQueue.h"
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

class TMalMain;
namespace platform {
class DesktopNotifications;
}
class TSettings;

class TAppCore : public QObject, public IEngineHost, public IShell {
    Q_OBJECT
public:
    static const QColor kOrange; // 33023 as 0x00BBGGRR
    static const QColor kRed;    // 255

    // dialogs: who answers the questions (nullptr: Qt message boxes).
    TAppCore(TAppState &state, TPluginEngine &engine, TSettings &settings, TMalMain &mainWindow, TEndpoints endpoints,
             platform::IDialogs *dialogs = nullptr, QObject *parent = nullptr);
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

    // Menu items, bar buttons and icons of the main window, by name.
    void Command(const QString &name);
    // The anime and manga shown in the open panels, for the offline edits.
    std::function<int()> currentAnimeId;
    std::function<int()> currentMangaId;
    // Commands carried out by parts built above the core (settings window,
    // theme center, log window, ...); false when nobody took it.
    std::function<bool(const QString &name)> extraCommand;
    std::function<void()> installUpdateHook;
    void OfflineEdit(int code);
    // The G15 display starts once the keyboard's LCD manager runs, or after
    // ten tries every 500 ms.
    void StartG15Timer();
    std::function<void()> startG15Display;
    std::function<bool()> lcdManagerRunning;
    int g15Tries() const { return m_g15Tries; }
    // Proxy settings changed (18029): the online parts apply them again.
    std::function<void()> onProxySettingsChanged;

    // Resets every setting to its default after asking, then stops in order.
    bool ResetAll();
    QString appDataFolder;
    QString profileName;

    // Theme files given on the command line or by a second instance.
    bool InstallTheme(const QString &path);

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
    std::function<bool(const QString &path)> installThemeHook; // default: copy into the themes folder
    std::function<void(int animeId, int watched, int episodes, const QString &title)> openForumComments;
    std::function<void(int animeId, int episode)> openChatWindow;
    std::function<void()> loginHook;
    std::function<void(bool forgetLogin)> logOffHook;
    // Ends the process at once (a fatal error before the core was ready).
    std::function<void(int code)> endProcess;

    QString themesFolder;
    bool trayAvailable() const;
    const TTrayIcon &trayIcon() const { return m_tray; }
    // Every notice shown, in order, and the queue of those still to come.
    const QList<TrayBalloonRequest> &shownBalloons() const { return m_balloons; }
    TNoticeQueue &notices() { return m_notices; }
    // Shows a notice as a tray balloon; false when the desktop shows none.
    // Default: the tray icon's balloon.
    std::function<bool(const TNotice &)> showTrayBalloon;
    // The player's window for the status window's live picture; 0 when none.
    std::function<quint32()> playerWindow;
    // Whether the status window fades out; "Disable Fade" turns it off at once.
    bool statusFades = true;
    const TEndpoints &endpoints() const { return m_endpoints; }

signals:
    void shutdownFinished();

private:
    void createTray();
    void moveFolder(int animeId, const QString &folder, const QString &targetParent);
    void showQueuedBalloons();
    void presentNotice(const TNotice &notice);
    bool openStatusWindow(const QString &text, std::function<void()> closed);
    void stopWhenSafe();
    void stopNow();
    void openServicePage(const QString &path, const QString &userPart = {});
    void openMakerPage(const QString &path, const QString &feature);
    // Plugin items and commands of plugins this build lacks are disabled.
    void showWhatIsBuilt();

    TAppState &m_state;
    TPluginEngine &m_engine;
    TSettings &m_settings;
    TMalMain &m_main;
    TEndpoints m_endpoints;
    std::unique_ptr<platform::IDialogs> m_ownDialogs;
    std::unique_ptr<platform::IDialogs> m_quietDialogs;
    platform::IDialogs *m_dialogs = nullptr;
    QTimer m_exitTimer;
    QElapsedTimer m_exitClock;
    platform::Taskbar m_taskbar;
    TTrayIcon m_tray;
    QList<TrayBalloonRequest> m_pendingBalloons;
    QList<TrayBalloonRequest> m_balloons;
    QString m_lastBalloonText;
    TNoticeQueue m_notices;
    std::unique_ptr<platform::DesktopNotifications> m_desktopNotices;
    QPointer<QWidget> m_statusWindow;
    QTimer m_g15Timer;
    int m_g15Tries = 0;
};

} // namespace kestrel
