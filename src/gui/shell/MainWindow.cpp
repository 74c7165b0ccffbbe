/*
 * Builds the main window in code: a top row of flat buttons whose hints appear in a caption label,
 * hidden bars for updates and plugins, three tabs, a status row, and the main and tray menus.
 * Every menu item, bar button and command button carries a command name and is recorded in
 * m_commandItems. command() sends a name to the TCommands object when one is set and otherwise to
 * the onCommand callback. updateCommandStates copies each name's registered and enabled state back
 * onto those items whenever the commands change or a menu is about to open. Close, key, wheel,
 * minimize and move events go out through callbacks such as onCloseButton, onKeyDown and onWheel.
 */
#include "gui/shell/MainWindow.h"
#include "core/Commands.h"
#include "gui/shell/ElidedLabel.h"
#include "gui/shell/MarqueeLabel.h"
#include "platform/Guard.h"
#include "platform/VirtualKeys.h"

#include "core/PluginEngine.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kestrel {

namespace {

// What a top button shows in MenuButtonsCaption.
constexpr char kCaption[] = "kestrelCaption";

// The top buttons name themselves in MenuButtonsCaption while the mouse is
// over them; the right and middle buttons reach what `other` does with them.
class TopButtonWatch : public QObject {
public:
    TopButtonWatch(QLabel *caption, QObject *parent) : QObject(parent), m_caption(caption) {}
    // Called for a non-left button released over the button; if it is empty, such releases are
    // ignored.
    std::function<void(Qt::MouseButton)> other;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        // Enter reads the kCaption property on every call, so a later change to that property, as
        // setLoggedIn makes, shows up on the next hover.
        case QEvent::Enter: m_caption->setText(watched->property(kCaption).toString()); break;
        case QEvent::Leave:
        // Hide also clears the caption, so a button hidden under the mouse leaves no stale text.
        case QEvent::Hide: m_caption->clear(); break;
        case QEvent::MouseButtonRelease: {
            const auto *e = static_cast<QMouseEvent *>(event);
            // Only a release inside the button counts, as with a click; the left button is left to
            // the button's own clicked signal.
            if (other && e->button() != Qt::LeftButton
                && static_cast<QWidget *>(watched)->rect().contains(e->position().toPoint()))
                guarded("MainWindow top button", [&] { other(e->button()); });
            break;
        }
        default: break;
        }
        // The event is never consumed, so the button still handles enter, leave and release
        // itself.
        return false;
    }

private:
    QLabel *m_caption;
};

QPushButton *topButton(QWidget *parent, const char *name, const QString &text, QLabel *caption, const QString &hint,
                       std::function<void(Qt::MouseButton)> other = {})
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setToolTip(hint);
    // The hint is stored twice: once as the tooltip and once as the property the caption label
    // reads.
    b->setProperty(kCaption, hint);
    // The right button is the button's own, never the background's menu.
    b->setContextMenuPolicy(Qt::PreventContextMenu);
    // The filter is a child of the button, so it is destroyed with it.
    auto *watch = new TopButtonWatch(caption, b);
    watch->other = std::move(other);
    b->installEventFilter(watch);
    return b;
}

// A label that reacts to a click, as the report link does.
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString &text, QWidget *parent, std::function<void()> clicked)
        : QLabel(text, parent), m_clicked(std::move(clicked))
    {
        setCursor(Qt::PointingHandCursor);
        setTextFormat(Qt::PlainText);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        // Fires only when the mouse is released over the label; moving off before release cancels
        // the click.
        if (rect().contains(event->position().toPoint()))
            m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

QWidget *namedTab(const char *name)
{
    // Created without a parent; addTab gives it one.
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// No command states are applied here; they arrive with setCommands or when a menu opens.
TMalMain::TMalMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TMalMain"));
    resize(887, 581);
    setMinimumSize(523, 200);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);

    auto *top = new QHBoxLayout;
    m_buttonsCaption = new QLabel(central);
    m_buttonsCaption->setObjectName(QStringLiteral("MenuButtonsCaption"));
    // Right button: the plugins page of the settings; middle: the system page.
    auto *menuButton = topButton(central, "MainMenuButton", tr("Menu"), m_buttonsCaption, tr("Main menu"),
                                 [this](Qt::MouseButton button) {
                                     if (button == Qt::RightButton)
                                         command(QStringLiteral("PluginSettings"));
                                     else if (button == Qt::MiddleButton)
                                         command(QStringLiteral("Settings:System"));
                                 });
    m_loginButton = topButton(central, "LoginButton", tr("Login"), m_buttonsCaption, tr("Log in"));
    auto *tabAP = topButton(central, "TabButtonAP", tr("Anime List"), m_buttonsCaption, tr("Anime List"));
    auto *tabNP = topButton(central, "TabButtonNP", tr("Now Playing"), m_buttonsCaption, tr("Now Playing"));
    auto *tabSR = topButton(central, "TabButtonSR", tr("Misc/Tools"), m_buttonsCaption, tr("Misc/Tools"));
    auto *tabMP = topButton(central, "TabButtonMP", tr("Manga List"), m_buttonsCaption, tr("Manga List"));
    m_newMessages = topButton(central, "NewMalMessages", tr("Messages"), m_buttonsCaption, tr("Go to your Inbox"));
    // Shown only through setMessagesIconVisible.
    m_newMessages->hide();
    // Borderless themed windows place their own close and minimize buttons.
    auto *closeButton = topButton(central, "CloseButton", QStringLiteral("x"), m_buttonsCaption, tr("Close"));
    connect(closeButton, &QPushButton::clicked, this, guard("MainWindow clicked", [this] { close(); }));
    auto *minimizeButton = topButton(central, "MinimizeButton", QStringLiteral("_"), m_buttonsCaption, tr("Minimize"));
    connect(minimizeButton, &QPushButton::clicked, this, guard("MainWindow clicked", [this] { showMinimized(); }));
    // Hidden and never added to a layout here, so they take no room in the top row.
    closeButton->hide();
    minimizeButton->hide();
    for (QPushButton *b : {menuButton, m_loginButton, tabAP, tabNP, tabSR, tabMP, m_newMessages})
        top->addWidget(b);
    top->addStretch();
    m_statusLabel = new QLabel(central);
    m_statusLabel->setObjectName(QStringLiteral("StatusLabel"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    // Shown by setStatusLabel when it is given non-empty text.
    m_statusLabel->hide();
    m_userName = new QLabel(central);
    m_userName->setObjectName(QStringLiteral("UserNameLabel"));
    m_userName->setTextFormat(Qt::PlainText);
    // Shown by setUserName when a name is given and the theme leaves room for it.
    m_userName->hide();
    top->addWidget(m_userName);
    top->addWidget(m_buttonsCaption);
    top->addWidget(m_statusLabel);
    layout->addLayout(top);

    auto *mainTabs = new QWidget(central);
    mainTabs->setObjectName(QStringLiteral("MainTabs"));
    auto *mainLayout = new QVBoxLayout(mainTabs);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    m_updatesBar = new QWidget(mainTabs);
    m_updatesBar->setObjectName(QStringLiteral("UpdatesBar"));
    auto *ub = new QHBoxLayout(m_updatesBar);
    m_updatesText = new QLabel(m_updatesBar);
    m_updatesText->setTextFormat(Qt::PlainText);
    ub->addWidget(m_updatesText);
    ub->addStretch();
    m_updateButton = addBarButton(m_updatesBar, tr("Update"), "InstallUpdate");
    // Connected after addBarButton's own connection, so the install command runs before the button
    // is disabled; showUpdatesBar enables it again.
    connect(m_updateButton, &QPushButton::clicked, m_updateButton,
            guard("MainWindow clicked", [this] { m_updateButton->setEnabled(false); }));
    addBarButton(m_updatesBar, tr("What's new"), "ChangeLog");
    auto *notNow = new QPushButton(tr("Not now"), m_updatesBar);
    ub->addWidget(notNow);
    // "Not now" only hides the bar and sends no command.
    connect(notNow, &QPushButton::clicked, m_updatesBar, &QWidget::hide);
    m_updatesBar->hide();
    mainLayout->addWidget(m_updatesBar);

    // The bars plugins show while they work.
    auto makeBar = [this, mainTabs, mainLayout](const char *name) {
        auto *bar = new QWidget(mainTabs);
        bar->setObjectName(QString::fromLatin1(name));
        auto *l = new QHBoxLayout(bar);
        l->setContentsMargins(2, 2, 2, 2);
        bar->hide();
        // Each bar sits above the tab widget, in the order it is made, and starts hidden.
        mainLayout->addWidget(bar);
        return bar;
    };
    m_barUpdates = makeBar("BarMALUpdates");
    m_barUpdatesProgress = new QProgressBar(m_barUpdates);
    m_barUpdates->layout()->addWidget(m_barUpdatesProgress);
    addBarButton(m_barUpdates, tr("Update Now"), "BarMALUpdatesNow");
    addBarButton(m_barUpdates, tr("Cancel"), "BarMALUpdatesCancel");
    QWidget *ircVideo = makeBar("BarIRCVideo");
    ircVideo->layout()->addWidget(new QProgressBar(ircVideo));
    addBarButton(ircVideo, tr("Cancel"), "BarIRCVideoCancel");
    QWidget *ircAudio = makeBar("BarIRCAudio");
    auto *song = new TMarqueeLabel(ircAudio);
    song->setObjectName(QStringLiteral("BarIRCAudioSong"));
    ircAudio->layout()->addWidget(song);
    // The song label takes the spare width, so the bar's buttons keep their size.
    static_cast<QHBoxLayout *>(ircAudio->layout())->setStretchFactor(song, 1);
    addBarButton(ircAudio, tr("Send to IRC"), "BarIRCAudioSend");
    addBarButton(ircAudio, tr("Setup"), "BarIRCAudioSetup");
    addBarButton(ircAudio, tr("UnPlug"), "BarIRCAudioUnPlug");
    QWidget *sysInfo = makeBar("BarSysInfo");
    sysInfo->layout()->addWidget(new QProgressBar(sysInfo));
    sysInfo->layout()->addWidget(new QProgressBar(sysInfo));
    addBarButton(sysInfo, tr("-> IRC"), "BarSysInfoIRC");
    addBarButton(sysInfo, tr("Setup"), "BarSysInfoSetup");
    addBarButton(sysInfo, tr("UnPlug"), "BarSysInfoUnPlug");

    m_tabs = new QTabWidget(mainTabs);
    m_tabs->setObjectName(QStringLiteral("MainTabs_"));
    m_tabAnime = namedTab("TabMainPanels");
    m_tabSearch = namedTab("TabMainSearch");
    m_tabManga = namedTab("TabMainManga");
    m_tabs->addTab(m_tabAnime, tr("Anime List"));
    m_tabs->addTab(m_tabSearch, tr("Misc/Tools"));
    m_tabs->addTab(m_tabManga, tr("Manga List"));
    // Stretch factor 1 lets the tabs take all the height the bars leave.
    mainLayout->addWidget(m_tabs, 1);
    layout->addWidget(mainTabs, 1);

    // Three top buttons switch tabs directly. Now Playing has no tab and runs a command instead,
    // so only that button is added to m_commandItems.
    connect(tabAP, &QPushButton::clicked, this,
            guard("MainWindow clicked", [this] { m_tabs->setCurrentWidget(m_tabAnime); }));
    connect(tabSR, &QPushButton::clicked, this,
            guard("MainWindow clicked", [this] { m_tabs->setCurrentWidget(m_tabSearch); }));
    connect(tabMP, &QPushButton::clicked, this,
            guard("MainWindow clicked", [this] { m_tabs->setCurrentWidget(m_tabManga); }));
    connect(tabNP, &QPushButton::clicked, this,
            guard("MainWindow clicked", [this] { command(QStringLiteral("NowPlaying")); }));
    m_commandItems.append({tabNP, QStringLiteral("NowPlaying")});
    // login() is called rather than a fixed command, because the button means Login or LogOff
    // depending on m_loggedIn.
    connect(m_loginButton, &QPushButton::clicked, this, guard("MainWindow clicked", [this] { login(); }));

    auto *bottom = new QHBoxLayout;
    // A long status never pushes the filter box aside.
    m_statusLab = new TElidedLabel(tr("Status: Idle"), central);
    m_statusLab->setObjectName(QStringLiteral("StatusLab"));
    bottom->addWidget(m_statusLab, 1);
    auto *report = new ClickLabel(tr("> > > Wrong recognition? You can help, click here < < <"), central,
                                  [this] { command(QStringLiteral("WrongRecognition")); });
    report->setObjectName(QStringLiteral("WrongRecognitionLabel"));
    // Listing the label lets updateCommandStates disable it when the command is off.
    m_commandItems.append({report, QStringLiteral("WrongRecognition")});
    bottom->addWidget(report);
    auto *bookmarks = new QPushButton(tr("Bookmarks"), central);
    bookmarks->setObjectName(QStringLiteral("BookmarksButton"));
    connect(bookmarks, &QPushButton::clicked, this,
            guard("MainWindow clicked", [this] { command(QStringLiteral("Bookmarks")); }));
    m_commandItems.append({bookmarks, QStringLiteral("Bookmarks")});
    bottom->addWidget(bookmarks);
    m_filterText = new QLineEdit(central);
    m_filterText->setObjectName(QStringLiteral("FiltersIncludeText"));
    m_filterText->setPlaceholderText(tr("Filter"));
    m_filterText->setFixedWidth(200);
    bottom->addWidget(m_filterText);
    layout->addLayout(bottom);
    setCentralWidget(central);

    // Menus. Every item is a command the application core carries out.
    m_pluginsMenu = new QMenu(tr("Enable/Disable Plugins"), this);
    m_pluginsMenu->setObjectName(QStringLiteral("PluginsPopup"));
    // Ids from 0 to kPluginCount - 1; only plugins the engine gives a menu item appear in the
    // menu.
    for (int id = 0; id < kPluginCount; ++id)
        if (TPluginEngine::MenuItem(static_cast<Plugins>(id)))
            addPluginItem(m_pluginsMenu, static_cast<Plugins>(id));

    m_mainMenu = new QMenu(this);
    m_mainMenu->setObjectName(QStringLiteral("MainMenuPopup"));
    m_themesMenu = new QMenu(tr("Themes"), this);
    m_themesMenu->setObjectName(QStringLiteral("ThemesMenu"));
    // Kept across rebuilds of the themes menu: the window owns it, not the menu.
    m_themeEditorItem = new QAction(tr("Theme Editor"), this);
    m_themeEditorItem->setObjectName(QStringLiteral("ThemeMaker"));
    connect(m_themeEditorItem, &QAction::triggered, this,
            guard("MainWindow triggered", [this] { command(QStringLiteral("ThemeMaker")); }));
    m_commandItems.append({m_themeEditorItem, m_themeEditorItem->objectName()});
    // Fills the themes menu with no theme names, which also places the editor item and the
    // heading.
    setThemeNames({});
    m_mainMenu->addMenu(m_themesMenu);
    addCommand(m_mainMenu, tr("Theme Center"), "ThemeCenter");
    m_mainMenu->addMenu(m_pluginsMenu);
    addCommand(m_mainMenu, tr("Season Browser"), "SeasonBrowser");
    addCommand(m_mainMenu, tr("Tags Editor"), "TagsEditor");
    addCommand(m_mainMenu, tr("Manage Users"), "ManageUsers");
    addCommand(m_mainMenu, tr("Log off"), "LogOff");
    addCommand(m_mainMenu, tr("Log off and forget the stored login"), "LogOffForget");
    addCommand(m_mainMenu, tr("Open themes folder"), "OpenThemesFolder");
    addCommand(m_mainMenu, tr("Log Window / Offline Mode"), "LogWindow");
    QMenu *offline = m_mainMenu->addMenu(tr("Offline Edit"));
    addCommand(offline, tr("Offline: Edit episode"), "OfflineEditEpisode");
    addCommand(offline, tr("Offline: Edit Chapter"), "OfflineEditChapter");
    addCommand(offline, tr("Offline: Edit Volume"), "OfflineEditVolume");
    addCommand(m_mainMenu, tr("Settings"), "Settings");
    addCommand(m_mainMenu, tr("Plugins"), "PluginSettings");
    addCommand(m_mainMenu, tr("Send Twitter message"), "SendTwitter");
    m_mainMenu->addSeparator();
    addCommand(m_mainMenu, tr("Kestrel Club"), "KestrelClub");
    // m_serviceItems collects both MyAnimeList items, one per menu, so setSiteNames can rename
    // them together.
    m_serviceItems << addCommand(m_mainMenu, tr("MyAnimeList"), "ServiceSite");
    addCommand(m_mainMenu, tr("MAL Forums"), "ServiceForums");
    addCommand(m_mainMenu, tr("Kestrel Website"), "KestrelWebsite");
    addCommand(m_mainMenu, tr("My Profile"), "MyProfile");
    addCommand(m_mainMenu, tr("My Anime List"), "MyAnimeList");
    addCommand(m_mainMenu, tr("Export AnimeList for import XML"), "ExportAnimeList");
    addCommand(m_mainMenu, tr("Export MangaList for import XML"), "ExportMangaList");
    m_foldersMenu = m_mainMenu->addMenu(tr("Anime Folders"));
    m_foldersMenu->setObjectName(QStringLiteral("AnimeFolders"));
    // An empty list leaves the folder submenu disabled until setAnimeFolders gets folders.
    setAnimeFolders({});
    addCommand(m_mainMenu, tr("Help (Online)"), "HelpOnline");
    addCommand(m_mainMenu, tr("About Kestrel"), "About");
    addCommand(m_mainMenu, tr("PlayNext"), "PlayNext");
    QMenu *scan = m_mainMenu->addMenu(tr("Scan mode"));
    addCommand(scan, tr("Strict Scan (accurate, -results)"), "StrictScan");
    addCommand(scan, tr("Full Scan (might get false results)"), "FullScan");
    // Kept so addMenuCommand can insert new items just above Exit.
    m_exitSeparator = m_mainMenu->addSeparator();
    addCommand(m_mainMenu, tr("Exit"), "Exit");
    connect(menuButton, &QPushButton::clicked, this, guard("MainWindow clicked", [this, menuButton] {
                // Opens just below the menu button's bottom-left corner.
                m_mainMenu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
            }));

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TrayIconMenu"));
    addCommand(m_trayMenu, tr("Main Window"), "MainWindow");
    addCommand(m_trayMenu, tr("Settings"), "Settings");
    m_serviceItems << addCommand(m_trayMenu, tr("MyAnimeList"), "ServiceSite");
    addCommand(m_trayMenu, tr("Kestrel Club"), "KestrelClub");
    // Only the tray's website item is a maker item; the main menu's item of the same name is not
    // renamed.
    m_makerItems << addCommand(m_trayMenu, tr("Kestrel Website"), "KestrelWebsite");
    addCommand(m_trayMenu, tr("My Profile"), "MyProfile");
    QMenu *tools = m_trayMenu->addMenu(tr("Tools"));
    addCommand(tools, tr("File Rename Tool"), "FileRenameTool");
    addCommand(tools, tr("Theme Maker"), "ThemeMaker");
    addCommand(m_trayMenu, tr("Play Next Episode"), "PlayNextEpisode");
    m_trayMenu->addSeparator();
    addCommand(m_trayMenu, tr("Exit"), "Exit");

    // Enabled states can change while the menus are closed.
    for (QMenu *menu : {m_mainMenu, m_trayMenu})
        connect(menu, &QMenu::aboutToShow, this, guard("menu shown", [this] { updateCommandStates(); }));

    // Right button over the window background: the main menu.
    central->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(central, &QWidget::customContextMenuRequested, this,
            guard("MainWindow customContextMenuRequested",
                  [this, central](const QPoint &pos) { m_mainMenu->popup(central->mapToGlobal(pos)); }));
    // A context-menu request on the messages button becomes the MessagesRight command, while a
    // left click sends MessagesLeft.
    m_newMessages->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_newMessages, &QPushButton::clicked, this,
            guard("MainWindow clicked", [this] { command(QStringLiteral("MessagesLeft")); }));
    connect(m_newMessages, &QWidget::customContextMenuRequested, this,
            guard("MainWindow customContextMenuRequested", [this] { command(QStringLiteral("MessagesRight")); }));
    // The button is listed under both names, and updateCommandStates applies them in list order,
    // so the state of MessagesRight is the one left on the button.
    m_commandItems.append({m_newMessages, QStringLiteral("MessagesLeft")});
    m_commandItems.append({m_newMessages, QStringLiteral("MessagesRight")});
}

void TMalMain::login()
{
    // Returns early while the button is disabled, whoever the caller is.
    if (!m_loginButton->isEnabled())
        return;
    if (m_commands)
        m_commands->run(m_loggedIn ? QStringLiteral("LogOff") : QStringLiteral("Login"));
    else if (onLogin)
        onLogin();
}

void TMalMain::command(const QString &name)
{
    // TCommands comes first; onCommand is used only when none is set, and with neither the name is
    // dropped.
    if (m_commands)
        m_commands->run(name);
    else if (onCommand)
        onCommand(name);
}

QAction *TMalMain::addCommand(QMenu *menu, const QString &caption, const char *name)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    // The command name is the action's object name, read when the action is triggered.
    connect(a, &QAction::triggered, this, guard("MainWindow triggered", [this, a] { command(a->objectName()); }));
    m_commandItems.append({a, a->objectName()});
    return a;
}

QAction *TMalMain::addMenuCommand(const QString &caption, const QString &name)
{
    auto *a = new QAction(caption, m_mainMenu);
    a->setObjectName(name);
    // Inserted before the separator above Exit, so added items stay together above it.
    m_mainMenu->insertAction(m_exitSeparator, a);
    connect(a, &QAction::triggered, this, guard("MainWindow triggered", [this, name] { command(name); }));
    m_commandItems.append({a, name});
    // States are refreshed at once, so a new item shows its current enabled state.
    updateCommandStates();
    return a;
}

void TMalMain::addCommandButton(QAbstractButton *button, const QString &name)
{
    connect(button, &QAbstractButton::clicked, this, guard("MainWindow clicked", [this, name] { command(name); }));
    m_commandItems.append({button, name});
    updateCommandStates();
}

QPushButton *TMalMain::addBarButton(QWidget *bar, const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, bar);
    b->setObjectName(QString::fromLatin1(name));
    bar->layout()->addWidget(b);
    connect(b, &QPushButton::clicked, this, guard("MainWindow clicked", [this, b] { command(b->objectName()); }));
    m_commandItems.append({b, b->objectName()});
    return b;
}

QList<QObject *> TMalMain::commandItems(const QString &name) const
{
    QList<QObject *> items;
    // Entries whose object was destroyed read as null through QPointer and are skipped; one name
    // can return several items, such as the same command in both menus.
    for (const auto &[item, itemName] : m_commandItems)
        if (item && itemName == name)
            items << item.data();
    return items;
}

void TMalMain::setCommands(TCommands *commands)
{
    // Removes only the old object's connections to this window.
    if (m_commands)
        disconnect(m_commands, nullptr, this, nullptr);
    m_commands = commands;
    if (commands)
        connect(commands, &TCommands::changed, this, guard("commands changed", [this] { updateCommandStates(); }));
    updateCommandStates();
}

void TMalMain::setSiteNames(const QString &service, const QString &maker)
{
    for (QAction *a : std::as_const(m_serviceItems))
        a->setText(service);
    // Both on one host (a local test service): the maker's item keeps its
    // own caption, so the tray never offers the same name twice.
    if (!maker.isEmpty() && maker.compare(service, Qt::CaseInsensitive) != 0)
        for (QAction *a : std::as_const(m_makerItems))
            a->setText(maker);
}

void TMalMain::setAnimeFolders(const QStringList &folders)
{
    // The previous folder actions are removed before the new list is added.
    m_foldersMenu->clear();
    for (const QString &f : folders) {
        QAction *a = m_foldersMenu->addAction(f);
        a->setToolTip(f);
        a->setStatusTip(f);
        connect(a, &QAction::triggered, this,
                guard("MainWindow triggered", [this, f] { command(QStringLiteral("OpenFolder:") + f); }));
    }
    m_foldersMenu->setEnabled(!folders.isEmpty());
}

const QString TMalMain::kNotInThisVersion = TCommands::notBuiltReason();

namespace {

void disableWithReason(QAction *a, const QString &reason)
{
    a->setEnabled(false);
    a->setToolTip(reason);
    a->setStatusTip(reason);
    // A menu shows item tooltips only when told to, so every menu that holds the action is
    // switched on.
    for (QObject *o : a->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(o))
            menu->setToolTipsVisible(true);
}

} // namespace

void TMalMain::setPluginBuilt(Plugins id, bool built)
{
    // Plugins with no menu item are ignored, and a plugin reported as built is left as it is.
    if (QAction *a = m_pluginItems.value(id); a && !built)
        disableWithReason(a, kNotInThisVersion);
}

void TMalMain::updateCommandStates()
{
    if (!m_commands)
        return;
    for (const auto &[item, name] : std::as_const(m_commandItems)) {
        if (!item)
            continue;
        // An unregistered name disables the action and sets the reason text, whatever enabled()
        // says.
        const bool there = m_commands->registered(name);
        const bool enabled = m_commands->enabled(name);
        if (auto *a = qobject_cast<QAction *>(item.data())) {
            if (!there) {
                disableWithReason(a, kNotInThisVersion);
                continue;
            }
            a->setEnabled(enabled);
            // Only a tooltip equal to the reason text is cleared, so tooltips set elsewhere are
            // kept.
            if (a->toolTip() == kNotInThisVersion) {
                a->setToolTip(QString());
                a->setStatusTip(QString());
            }
        } else if (auto *b = qobject_cast<QWidget *>(item.data())) {
            // Widgets take enabled() directly and show the reason text only while their name is
            // unregistered.
            b->setEnabled(enabled);
            b->setToolTip(there ? QString() : kNotInThisVersion);
        }
    }
    if (m_foldersMenu)
        m_foldersMenu->setEnabled(!m_foldersMenu->isEmpty() && m_commands->enabled(QStringLiteral("OpenFolder")));
}

QAction *TMalMain::action(const QString &name) const
{
    // Searches every QAction below the window by object name; for names in both menus, such as
    // Settings, the first match found is returned.
    return findChild<QAction *>(name);
}

QAction *TMalMain::addPluginItem(QMenu *menu, Plugins id)
{
    const PluginMenuItem *item = TPluginEngine::MenuItem(id);
    QAction *a = menu->addAction(QString::fromLatin1(item->caption));
    a->setObjectName(QString::fromLatin1(item->name));
    a->setCheckable(true);
    // The remote control item exists but is hidden and disabled.
    if (id == PlugRemoteControl) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    // The check mark follows the engine's signals, not the click.
    connect(a, &QAction::triggered, this, guard("MainWindow triggered", [this, a, id] {
                // Qt has already toggled the check mark on trigger; toggling it back leaves the
                // mark unchanged until setPluginChecked reports the engine's state.
                a->setChecked(!a->isChecked());
                if (m_commands)
                    m_commands->run(TCommands::switchPlugin(id));
                else if (onSwitchPlugin)
                    onSwitchPlugin(id);
            }));
    m_pluginItems.insert(id, a);
    return a;
}

void TMalMain::setStatusLine(const QString &text)
{
    m_statusLab->setFullText(text);
}

QString TMalMain::statusLine() const
{
    return m_statusLab->fullText();
}

void TMalMain::setStatusLabel(const QString &text, const QColor &colour)
{
    m_statusLabel->setText(text);
    QPalette pal = m_statusLabel->palette();
    // The colour is applied through the palette's WindowText role.
    pal.setColor(QPalette::WindowText, colour);
    m_statusLabel->setPalette(pal);
    // An empty text hides the label, and statusLabel then returns an empty string.
    m_statusLabel->setVisible(!text.isEmpty());
}

QString TMalMain::statusLabel() const
{
    // isVisibleTo(this) is true when the label would be shown with the window, so the result does
    // not depend on the window itself being shown.
    return m_statusLabel->isVisibleTo(this) ? m_statusLabel->text() : QString();
}

void TMalMain::setLoginButtonEnabled(bool enabled)
{
    m_loginButton->setEnabled(enabled);
}

void TMalMain::setLoggedIn(bool loggedIn)
{
    // m_loggedIn is what login() reads to choose between Login and LogOff.
    m_loggedIn = loggedIn;
    m_loginButton->setText(loggedIn ? tr("Log off") : tr("Login"));
    const QString hint = loggedIn ? tr("Log off") : tr("Log in");
    m_loginButton->setToolTip(hint);
    // This property is what TopButtonWatch shows on Enter; if the mouse is already over the
    // button, no new Enter comes, so the caption is updated here.
    m_loginButton->setProperty(kCaption, hint);
    if (m_loginButton->underMouse())
        m_buttonsCaption->setText(hint);
}

void TMalMain::setUserName(const QString &name)
{
    m_userName->setText(name.isEmpty() ? QString() : tr("Logged in as %1").arg(name));
    // A theme that places the window's elements itself has no place for it.
    m_userName->setVisible(!name.isEmpty() && !property("themePlaced").toBool());
}

void TMalMain::addStoredView(QObject *owner, std::function<void(TFormStorage &)> store)
{
    // QPointer lets storeState skip views whose owner is gone.
    m_storedViews.append({QPointer<QObject>(owner), std::move(store)});
}

void TMalMain::storeState()
{
    // Placement is stored first, then each live view writes its own keys into the same storage;
    // nothing is written to disk here.
    m_storage.storePlacement(*this);
    for (const auto &[owner, store] : m_storedViews)
        if (owner)
            store(m_storage);
}

QString TMalMain::userName() const
{
    return m_userName->isVisibleTo(this) ? m_userName->text() : QString();
}

void TMalMain::setPluginChecked(Plugins id, bool checked)
{
    // Ids with no menu item are ignored.
    if (QAction *a = m_pluginItems.value(id))
        a->setChecked(checked);
}

bool TMalMain::pluginChecked(Plugins id) const
{
    const QAction *a = m_pluginItems.value(id);
    // An id with no menu item reads as unchecked.
    return a && a->isChecked();
}

void TMalMain::showUpdatesBar(const QString &text)
{
    m_updatesText->setText(text);
    // The counter is reset once it passes 71, so it stays between 1 and 72: from 72 it goes to 0
    // and then to 1.
    if (m_updatesShown > 71)
        m_updatesShown = 0;
    ++m_updatesShown;
    m_updateButton->setEnabled(true);
    m_updatesBar->show();
}

void TMalMain::showUpdateCountdown(int percent)
{
    m_barUpdatesProgress->setRange(0, 100);
    // Clamped to the bar's range: -5 shows 0 and 140 shows 100.
    m_barUpdatesProgress->setValue(qBound(0, percent, 100));
    m_barUpdates->show();
}

void TMalMain::hideUpdateCountdown()
{
    m_barUpdates->hide();
}

bool TMalMain::updateCountdownVisible() const
{
    return m_barUpdates->isVisibleTo(this);
}

int TMalMain::updateCountdownPercent() const
{
    return m_barUpdatesProgress->value();
}

bool TMalMain::updatesBarVisible() const
{
    return m_updatesBar->isVisibleTo(this);
}

void TMalMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only state changes that leave the window minimized call onMinimized.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && onMinimized)
        onMinimized();
}

void TMalMain::setThemeNames(const QStringList &names)
{
    m_themeNames = names;
    m_themesMenu->clear();
    // onLoadTheme is read at click time, so a callback set later still applies.
    auto load = [this](const QString &name) {
        if (onLoadTheme)
            onLoadTheme(name);
    };
    connect(m_themesMenu->addAction(tr("< No Theme >")), &QAction::triggered, this,
            guard("MainWindow triggered", [load] { load(QStringLiteral("No Theme")); }));
    // The shared editor action is added again on each rebuild; clear() takes it out of the menu
    // without deleting it, because the window owns it.
    m_themesMenu->addAction(m_themeEditorItem);
    // A disabled item used as a heading above the theme names.
    m_themesMenu->addAction(tr("-- Load Themes --"))->setEnabled(false);
    for (const QString &name : names)
        connect(m_themesMenu->addAction(name), &QAction::triggered, this,
                guard("MainWindow triggered", [load, name] { load(name); }));
}

void TMalMain::setMessagesIconVisible(bool visible)
{
    m_newMessages->setVisible(visible);
}

void TMalMain::closeEvent(QCloseEvent *event)
{
    if (allowClose) {
        event->accept();
        return;
    }
    // Unless allowClose is set, the close is refused and handed to onCloseButton.
    event->ignore();
    if (onCloseButton)
        onCloseButton();
}

void TMalMain::keyPressEvent(QKeyEvent *event)
{
    const auto mods = event->modifiers();
    // Only keys that map to a nonzero virtual key reach onKeyDown, and the event still goes to
    // QMainWindow afterwards.
    if (const int vk = platform::virtualKeyFromQt(event->key(), mods); onKeyDown && vk)
        onKeyDown(vk, mods & Qt::ShiftModifier, mods & Qt::AltModifier, mods & Qt::ControlModifier);
    QMainWindow::keyPressEvent(event);
}

} // namespace kestrel

namespace kestrel {

void TMalMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    fadeWhileMoving();
}

void TMalMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fadeWhileMoving();
}

// The user moves or resizes the window, which is in front: it goes
// see-through until the moves stop for a moment, then back to its alpha.
void TMalMain::fadeWhileMoving()
{
    // Nothing happens while the window is hidden, minimized or inactive, or when fadeOnMove is
    // unset or returns false.
    if (!isVisible() || isMinimized() || !isActiveWindow() || !fadeOnMove || !fadeOnMove())
        return;
    // The timer is made on first use and reused after that.
    if (!m_fadeEnd) {
        m_fadeEnd = new QTimer(this);
        m_fadeEnd->setSingleShot(true);
        m_fadeEnd->setInterval(kFadeEndMs);
        connect(m_fadeEnd, &QTimer::timeout, this, guard("MainWindow fade end", [this] {
                    setWindowOpacity(m_alphaBeforeFade);
                    m_fading = false;
                }));
    }
    if (!m_fading) {
        // The opacity is saved only when a fade starts, so later moves do not overwrite it with
        // the faded value.
        m_alphaBeforeFade = windowOpacity();
        m_fading = true;
        // kMovingAlpha is on a 0 to 255 scale; dividing by 255.0 gives Qt's 0 to 1 opacity.
        setWindowOpacity(kMovingAlpha / 255.0);
    }
    // Each move restarts the single-shot timer, so the opacity comes back kFadeEndMs after the
    // last move.
    m_fadeEnd->start();
}

void TMalMain::wheelEvent(QWheelEvent *event)
{
    // The event is always accepted, so it never reaches a parent; a purely horizontal scroll has a
    // vertical delta of 0 and is dropped.
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta != 0 && onWheel)
        onWheel(delta);
}

} // namespace kestrel
