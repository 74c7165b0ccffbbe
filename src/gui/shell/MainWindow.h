#pragma once
// The main window. It holds little logic of its own: its handlers forward to
// the application core and the plugin engine through the hooks below.
#include "gui/shell/FormStorage.h"
#include "core/Commands.h"
#include "core/Plugins.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

namespace kestrel {

class TElidedLabel;

class TMalMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TMalMain(QWidget *parent = nullptr);

    // Hooks set by the application core.
    std::function<void()> onCloseButton;         // close box and close button
    std::function<void()> onLogin;               // login button
    std::function<void(Plugins)> onSwitchPlugin; // plugin menu
    std::function<void(int key, bool shift, bool alt, bool ctrl)> onKeyDown;
    std::function<void(int delta)> onWheel;
    // Menu items, bar buttons and icons, by their command names ("Exit",
    // "MyProfile", "BarMALUpdatesNow", "OpenFolder:<path>", ...): run
    // through the commands set with setCommands(), else given to onCommand.
    std::function<void(const QString &name)> onCommand;
    std::function<void()> onMinimized;
    // Whether the window goes see-through (alpha kMovingAlpha) while the
    // user moves or resizes it; unset: never.
    std::function<bool()> fadeOnMove;
    static constexpr int kMovingAlpha = 150;
    // The window is back to its alpha this long after the last move.
    static constexpr int kFadeEndMs = 400;
    bool fadedForMove() const { return m_fading; }
    QAction *action(const QString &name) const;
    // What the login button does, for other places that offer it.
    void login();
    // Captions of the items that name the list service's and the maker's sites.
    void setSiteNames(const QString &service, const QString &maker);
    void setAnimeFolders(const QStringList &folders);
    bool updatesBarVisible() const;
    int updatesBarShown() const { return m_updatesShown; } // vertical wheel delta, positive = up

    // Placement and stored view filters (Settings.xml).
    TFormStorage &formStorage() { return m_storage; }
    // A view that keeps its state in Settings.xml; `store` runs while the
    // owner lives.
    void addStoredView(QObject *owner, std::function<void(TFormStorage &)> store);
    // The placement and every stored view into the storage (not yet saved).
    void storeState();

    void setStatusLine(const QString &text); // the whole text, "Status: ..." included
    QString statusLine() const;
    void setStatusLabel(const QString &text, const QColor &colour);
    QString statusLabel() const;
    void setLoginButtonEnabled(bool enabled);
    // Logged in, the login button reads "Log off" and logs off.
    void setLoggedIn(bool loggedIn);
    bool loggedIn() const { return m_loggedIn; }
    // The logged-in user's name beside the login button; empty hides it.
    void setUserName(const QString &name);
    QString userName() const;
    void setPluginChecked(Plugins id, bool checked);
    // A plugin this build lacks: its menu item is disabled and says why.
    void setPluginBuilt(Plugins id, bool built);
    // Menu items and buttons follow the commands: a command nobody
    // registered shows disabled, with the reason as its tooltip.
    void setCommands(TCommands *commands);
    TCommands *commands() const { return m_commands; }
    // Reads every item's enabled state from the commands again.
    void updateCommandStates();
    // An item of a feature's command in the main menu, above "Exit".
    QAction *addMenuCommand(const QString &caption, const QString &name);
    // A feature's button elsewhere in the window that runs a command and
    // follows its enabled state.
    void addCommandButton(QAbstractButton *button, const QString &name);
    // The window's items and buttons that run a command.
    QList<QObject *> commandItems(const QString &name) const;
    static const QString kNotInThisVersion;
    bool pluginChecked(Plugins id) const;
    void showUpdatesBar(const QString &text);
    // The list update countdown: the bar with its progress in percent.
    void showUpdateCountdown(int percent);
    void hideUpdateCountdown();
    bool updateCountdownVisible() const;
    int updateCountdownPercent() const;
    void setMessagesIconVisible(bool visible);
    // The themes menu: its fixed items, then one item per installed theme.
    void setThemeNames(const QStringList &names);
    QStringList themeNames() const { return m_themeNames; }
    std::function<void(const QString &name)> onLoadTheme;

    QTabWidget *mainTabs() const { return m_tabs; }
    QWidget *animePanelsTab() const { return m_tabAnime; }
    QWidget *mangaTab() const { return m_tabManga; }
    QWidget *searchTab() const { return m_tabSearch; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QMenu *mainMenu() const { return m_mainMenu; }

    // Close requests are always refused here; the hook decides.
    bool allowClose = false;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QAction *addPluginItem(QMenu *menu, Plugins id);
    QAction *addCommand(QMenu *menu, const QString &caption, const char *name);
    QPushButton *addBarButton(QWidget *bar, const QString &caption, const char *name);
    void command(const QString &name);
    void fadeWhileMoving();

    QTabWidget *m_tabs = nullptr;
    QWidget *m_tabAnime = nullptr;
    QWidget *m_tabSearch = nullptr;
    QWidget *m_tabManga = nullptr;
    TElidedLabel *m_statusLab = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_buttonsCaption = nullptr;
    QLabel *m_userName = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_newMessages = nullptr;
    QWidget *m_updatesBar = nullptr;
    QLabel *m_updatesText = nullptr;
    QLineEdit *m_filterText = nullptr;
    QMenu *m_trayMenu = nullptr;
    QMenu *m_mainMenu = nullptr;
    QMenu *m_pluginsMenu = nullptr;
    QAction *m_exitSeparator = nullptr;
    QMenu *m_themesMenu = nullptr;
    QAction *m_themeEditorItem = nullptr;
    QStringList m_themeNames;
    QHash<int, QAction *> m_pluginItems;
    QList<QAction *> m_serviceItems;
    QList<QAction *> m_makerItems;
    QMenu *m_foldersMenu = nullptr;
    QPushButton *m_updateButton = nullptr;
    int m_updatesShown = 0;
    QWidget *m_barUpdates = nullptr;
    QProgressBar *m_barUpdatesProgress = nullptr;
    TFormStorage m_storage;
    QList<QPair<QPointer<QObject>, std::function<void(TFormStorage &)>>> m_storedViews;
    QPointer<TCommands> m_commands;
    QTimer *m_fadeEnd = nullptr;
    qreal m_alphaBeforeFade = 1.0;
    bool m_fading = false;
    bool m_loggedIn = false;
    // Every item that stands for a command, with the command's name.
    QList<QPair<QPointer<QObject>, QString>> m_commandItems;
};

} // namespace kestrel
