#pragma once
// The setup wizard: ten modal steps through the few settings a new user
// needs (import of older settings, the login through the browser and the
// start, list statuses, players, privacy, IRC, messenger, torrents, root
// folders), saved at the end with a forced save.
#include "core/PlayerChoices.h"
#include "core/Plugins.h"

#include <QDialog>
#include <QMap>
#include <functional>

class QAbstractButton;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kestrel {

class IShell;
class TPluginEngine;
class TSettings;
namespace platform {
class Registry;
}

struct TSettingsWizardHost {
    IShell *shell = nullptr;
    platform::Registry *registry = nullptr; // older settings; none: nothing to import
    std::function<bool()> fileToolsOpen;
    std::function<bool()> loggedOff;
    // Refills the settings window when it exists.
    std::function<void()> refillSettingsWindow;
    // Starts the login through the browser (the main window's Login); its
    // states come back through showLoginState.
    std::function<void()> login;
    // The logged-in user's name; empty when not logged in.
    std::function<QString()> loggedInAs;
    // Opens the Kestrel club's page on the list service.
    std::function<void()> joinClub;
    // The autostart setting was saved: the entry follows it.
    std::function<void()> autostartChosen;
    // Finds a program on PATH (default QStandardPaths::findExecutable).
    std::function<QString(const QString &)> findExecutable;
};

class TSettingsWizard : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSteps = 10;

    TSettingsWizard(TSettings &settings, TPluginEngine &engine, TSettingsWizardHost host, QWidget *parent = nullptr);

    int step() const { return m_step; }
    void showStep(int n);
    void next();
    void previous();
    // Controls back into the settings, the player, the plugins, the root
    // folders; refill; forced save; close. False (nothing stored) when a value
    // is bad.
    bool save();
    // The import of the chosen older settings.
    void import();

    QWidget *control(const QString &key) const { return m_controls.value(key); }
    QListWidget *players() const { return m_players; }
    QListWidget *rootFolders() const { return m_roots; }
    QAbstractButton *pluginBox(Plugins id) const { return m_pluginBoxes.value(id); }
    QRadioButton *importChoice(int index) const { return m_importChoices[index]; }
    QString title() const;
    QLabel *loginStatus() const { return m_loginStatus; }
    // What the login came to (the states of TAppCore::ShowLoginState).
    void showLoginState(int state);
    // The players ticked on the players page, as lines of the players list.
    QStringList tickedPlayers() const;

private:
    QWidget *page(int n);
    void addKey(QWidget *page, const QString &key, const QString &caption);
    QAbstractButton *addPluginBox(QWidget *page, Plugins id, const QString &caption);
    void fill();
    void fillPlayers();
    void savePlayers();

    TSettings &m_settings;
    TPluginEngine &m_engine;
    TSettingsWizardHost m_host;
    int m_step = 1;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_importStatus = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_import = nullptr;
    QRadioButton *m_importChoices[3] = {};
    QListWidget *m_players = nullptr;
    QListWidget *m_roots = nullptr;
    QPushButton *m_login = nullptr;
    QLabel *m_loginStatus = nullptr;
    bool m_autoLoginTouched = false;
    bool m_loginStarted = false; // the login of this wizard's button runs
    QList<TPlayerChoice> m_choices;
    QMap<QString, QWidget *> m_controls;
    QMap<Plugins, QAbstractButton *> m_pluginBoxes;
};

} // namespace kestrel
