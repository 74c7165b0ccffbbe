#pragma once
// The settings window: one page per group of settings, the plugin buttons,
// and a working copy of the settings in its controls that reaches the
// settings store only through Apply or Save, after every value was checked.
#include "core/Endpoints.h"
#include "core/SettingsBinding.h"
#include "gui/settings/TorrentFiltersView.h"

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace kestrel {

class TCommands;
class IShell;
class TPluginEngine;
class TSettings;

// What the window asks of the program around it; every member may be empty.
struct TSettingsWindowHost {
    IShell *shell = nullptr;
    std::function<bool()> loggedIn;
    // Logs in again (the list filters changed).
    std::function<void()> relogin;
    // The main window's transparency, now and as the user moves the slider.
    std::function<int()> mainAlpha;
    std::function<void(int alpha)> applyMainAlpha;
    std::function<void(int alpha)> applyPanelsAlpha;
    std::function<void(bool onTop)> alwaysOnTop;
    std::function<void()> checkVersion;
    // Resets every setting after asking; true when it did.
    std::function<bool()> resetAll;
    std::function<void()> openWizard;
    // The anime of the list, for the per-anime torrent filters.
    std::function<QList<TorrentFilterAnime>()> filterAnime;
    // The status window's alpha blending, switched with "Disable Fade".
    std::function<void(bool on)> statusAlphaBlending;
    // Whether the program's taskbar button can show progress.
    std::function<bool()> taskbarAvailable;
    // The G15 display: its start timer and stopping it. Without a start the
    // applet's box is off (no display in this build).
    std::function<void()> startG15Timer;
    std::function<void()> stopG15Display;
    // Why the system-wide hot key the settings ask for is not registered;
    // empty when it is, or none is asked for.
    std::function<QString()> hotKeyProblem;
    // The program's commands: the plugin buttons switch plugins through
    // them and are off for plugins this build lacks. None: the engine's own.
    TCommands *commands = nullptr;
    // The background stretched over the window (none: the program's own).
    std::function<QPixmap()> backgroundPicture;
    // The service's and the maker's pages the help links open.
    TEndpoints endpoints;
    // The user's own sounds (the profile's "Sounds" folder).
    QString soundsFolder;
};

class TSettingsWindow : public QWidget {
    Q_OBJECT
public:
    TSettingsWindow(TSettings &settings, TPluginEngine &engine, TSettingsWindowHost host, QWidget *parent = nullptr);
    ~TSettingsWindow() override;

    // Fills the controls from the settings (unapplied edits are lost) and
    // shows the window in front; page: the page to show, empty keeps it.
    void ShowSettingsWindow(const QString &page = {});
    // Settings -> controls.
    void FillSettingsWindow();
    // Controls -> settings, then a full save. Nothing is stored while a value
    // is bad: the message shows next to its control and false is returned.
    bool ReadSettingsWindow();
    void SetGroup(const QString &page);
    // The Twitter page's label as the settings say now (after an authorisation).
    void ShowTwitterState();
    QString currentPage() const;
    void SetPluginButtonsColors();
    // The picture stretched over the window behind the pages.
    void setBackgroundPicture(const QPixmap &picture);
    QPixmap backgroundPicture() const { return m_background; }
    // The plugin buttons after a plugin was loaded or unloaded elsewhere.
    void PluginStatesChanged();

    bool Apply();
    void Save();
    void Cancel();

    // The control of a key and its value as the window holds it.
    QWidget *control(const QString &key) const;
    QVariant controlValue(const QString &key) const;
    void setControlValue(const QString &key, const QVariant &value);
    // The message shown next to a key's control; empty when fine.
    QString errorText(const QString &key) const;
    bool applyEnabled() const;
    bool listFiltersChanged() const { return m_listFiltersChanged; }
    QToolButton *pluginButton(Plugins id) const;
    // Releasing a plugin button: the left button switches the plugin, the
    // right one opens its page.
    void pluginButtonReleased(Plugins id, Qt::MouseButton button);
    bool pluginSwitchable(Plugins id) const;
    static void showSwitchable(QToolButton *button, bool switchable);
    QListWidget *listBox(const QString &name) const;
    TTorrentFiltersView *torrentFilters() const { return m_filters; }
    // One hint tick: the hint of the control at a screen point in HintsLabel.
    void ShowHintAt(const QPoint &globalPos);
    bool hintTimerActive() const;
    // Alpha blending is on at creation; "Disable Fade" switches it.
    bool alphaBlending() const { return m_alphaBlending; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TSettingsPagesBuilder;
    void buildWindow();
    void trackChanges();
    void changed(const QString &key = {});
    void showErrors(const QMap<QString, QString> &errors);
    void styleButton(QToolButton *button, bool active, bool grey);
    QVariant valueForCheck(const QString &key) const;
    void updateDependents();
    void sliderLabel(const QString &key, int value);
    void showHotKeyState();

    TSettings &m_settings;
    TPluginEngine &m_engine;
    TSettingsWindowHost m_host;
    QStackedWidget *m_pages = nullptr;
    QMap<QString, QWidget *> m_pageByName;
    QMap<QString, QWidget *> m_controls;
    QMap<QString, QLabel *> m_errorLabels;
    QMap<QString, QLabel *> m_valueLabels;
    QMap<Plugins, QToolButton *> m_pluginButtons;
    QPushButton *m_apply = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_twitterAuth = nullptr;
    QLabel *m_hotKeyState = nullptr;
    // Timer2: follows the mouse while the window is shown.
    QTimer *m_hintTimer = nullptr;
    QString m_errorStatus; // shown in HintsLabel when no hint is
    TTorrentFiltersView *m_filters = nullptr;
    bool m_filling = false;
    bool m_listFiltersChanged = false;
    bool m_alphaBlending = true;
    QPixmap m_background;
    QPixmap m_scaledBackground;
};

} // namespace kestrel
