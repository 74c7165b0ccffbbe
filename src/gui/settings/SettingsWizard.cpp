/*
 * Runs a ten-step modal setup wizard whose pages edit a working copy of chosen settings and write
 * it back only when SAVE passes validation. The constructor builds every page through page(),
 * fill() loads their controls from the settings, the registry and the plugin engine, and
 * showStep() moves between pages. Controls are kept in m_controls under their settings keys, and
 * plugin check boxes in m_pluginBoxes. fill() reads both maps and save() writes both. import()
 * writes older settings straight into the store and then refills the pages. The login outcome
 * comes back through showLoginState(). save() validates, stores and switches plugins, then
 * refreshes the settings window before it saves the settings and accepts the dialog.
 */
#include "gui/settings/SettingsWizard.h"

#include "core/Commands.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "core/SettingsBinding.h"
#include "core/SettingsImport.h"
#include "core/Shell.h"
#include "gui/settings/ControlValues.h"
#include "gui/settings/SettingsPages.h"
#include "platform/Guard.h"
#include "platform/Registry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// One title per step; showStep reads the title for step n at index n - 1.
const char *const kTitles[TSettingsWizard::kSteps] = {
    "1 / 10: Import Settings",
    "2 / 10: MAL Account and Login Options",
    "3 / 10: Anime List",
    "4 / 10: Media Player",
    "5 / 10: Privacy",
    "6 / 10: IRC Broadcast",
    "7 / 10: MSN Messenger Playing Title",
    "8 / 10: Torrents",
    "9 / 10: PlayNext Root Anime Folders",
    "10 / 10: Basic Setup is Complete!",
};

// Index i matches import choice i: fill() enables radio i only when registry key i exists.
const char *const kImportRoots[3] = {"Kestrel1", "Kestrel2Beta", "Software\\Kestrel2"};

} // namespace

TSettingsWizard::TSettingsWizard(TSettings &settings, TPluginEngine &engine, TSettingsWizardHost host, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_engine(engine), m_host(std::move(host))
{
    setObjectName(QStringLiteral("SettingsWizard"));
    setWindowTitle(QStringLiteral("Setup Wizard ^ Kestrel"));
    setModal(true);
    resize(560, 400);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("TitleLabel"));
    QFont f = m_title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    m_title->setFont(f);
    layout->addWidget(m_title);
    m_pages = new QStackedWidget(this);
    // Pages are added in step order, so stack index n - 1 holds step n; showStep and save() rely
    // on that mapping.
    for (int n = 1; n <= kSteps; ++n)
        m_pages->addWidget(page(n));
    layout->addWidget(m_pages, 1);
    auto *buttons = new QHBoxLayout;
    m_previous = new QPushButton(QStringLiteral("Previous"), this);
    m_previous->setObjectName(QStringLiteral("PreviousButton"));
    m_next = new QPushButton(QStringLiteral("Next"), this);
    m_next->setObjectName(QStringLiteral("NextButton"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    buttons->addStretch(1);
    for (QPushButton *b : {m_previous, m_next, cancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // Each button handler goes through guard with its own label.
    connect(m_previous, &QPushButton::clicked, this, guard("wizard previous", [this] { previous(); }));
    connect(m_next, &QPushButton::clicked, this, guard("wizard next", [this] { next(); }));
    connect(cancel, &QPushButton::clicked, this, guard("wizard cancel", [this] { reject(); }));
    m_next->setDefault(true);
    // fill() must run after every page exists, because it writes into controls that page()
    // created.
    fill();
    showStep(1);
}

// Flag keys become a check box whose caption is inside the row; other keys become a line edit with
// the caption as its row label. A key added twice replaces the earlier entry in m_controls.
void TSettingsWizard::addKey(QWidget *page, const QString &key, const QString &caption)
{
    auto *form = static_cast<QFormLayout *>(page->layout());
    const QString name = ControlNameForKey(key);
    QWidget *control = nullptr;
    if (TSettings::descriptor(key)->kind == SettingKind::Flag) {
        control = new QCheckBox(caption, page);
        form->addRow(control);
    } else {
        auto *edit = new QLineEdit(page);
        if (key == QLatin1String("PasswordBox_Text"))
            edit->setEchoMode(QLineEdit::Password);
        control = edit;
        form->addRow(caption, control);
    }
    // The password control gets its own fixed object name; every other control uses the name
    // derived from its key.
    control->setObjectName(key == QLatin1String("PasswordBox_Text") ? QStringLiteral("Options_System_PasswordBox")
                                                                    : name);
    m_controls.insert(key, control);
}

// The object name carries the plugin's enum value, for example PluginBox7 for the value 7.
QAbstractButton *TSettingsWizard::addPluginBox(QWidget *page, Plugins id, const QString &caption)
{
    auto *box = new QCheckBox(caption, page);
    box->setObjectName(QStringLiteral("PluginBox%1").arg(int(id)));
    // A plugin this build lacks cannot be switched on here.
    if (!m_engine.PluginBuilt(id)) {
        // save() skips disabled boxes, so a plugin that is not built is never switched from here.
        box->setEnabled(false);
        box->setToolTip(TCommands::notBuiltReason());
    }
    static_cast<QFormLayout *>(page->layout())->addRow(box);
    m_pluginBoxes.insert(id, box);
    return box;
}

QWidget *TSettingsWizard::page(int n)
{
    auto *p = new QWidget(this);
    p->setObjectName(QStringLiteral("WizardPage%1").arg(n));
    auto *form = new QFormLayout(p);
    const QString list = QStringLiteral("PlgOpt_AnimeList_");
    switch (n) {
    case 1: {
        const char *captions[3] = {"Import from Kestrel 1.9x (only Anime->Folders)", "Import from Kestrel 2.0x Beta",
                                   "Import from Kestrel 2.0x"};
        // The group makes the three choices exclusive, so import() finds at most one of them
        // checked.
        auto *group = new QButtonGroup(p);
        for (int i = 0; i < 3; ++i) {
            m_importChoices[i] = new QRadioButton(QString::fromLatin1(captions[i]), p);
            m_importChoices[i]->setObjectName(QStringLiteral("ImportChoice%1").arg(i + 1));
            group->addButton(m_importChoices[i]);
            form->addRow(m_importChoices[i]);
        }
        m_import = new QPushButton(QStringLiteral("Import"), p);
        m_import->setObjectName(QStringLiteral("ImportButton"));
        m_importStatus = new QLabel(p);
        m_importStatus->setObjectName(QStringLiteral("ImportStatus"));
        form->addRow(m_import, m_importStatus);
        connect(m_import, &QPushButton::clicked, this, guard("wizard import", [this] { import(); }));
        break;
    }
    case 2: {
        auto *intro = new QLabel(QStringLiteral("Kestrel logs in to MyAnimeList through your browser: press the "
                                                "button, allow Kestrel on the page that opens, then come back here."),
                                 p);
        intro->setWordWrap(true);
        form->addRow(intro);
        m_login = new QPushButton(QStringLiteral("&Log in through the browser"), p);
        m_login->setObjectName(QStringLiteral("WizardLoginButton"));
        m_login->setAutoDefault(false);
        // The button stays off when the host gives no login callback, so the click handler can
        // call m_host.login() without checking it.
        m_login->setEnabled(bool(m_host.login));
        m_loginStatus = new QLabel(p);
        m_loginStatus->setObjectName(QStringLiteral("WizardLoginStatus"));
        m_loginStatus->setTextFormat(Qt::PlainText);
        form->addRow(m_login, m_loginStatus);
        connect(m_login, &QPushButton::clicked, this, guard("wizard login", [this] {
                    // m_loginStarted lets the later logged-in state fill in the user name and
                    // auto-login only for a login started from this page.
                    m_loginStarted = true;
                    showLoginState(0);
                    m_host.login();
                }));
        addKey(p, QStringLiteral("Opt_System_AutoLogin"), QStringLiteral("Log in automatically at start"));
        // clicked fires only on user action, not on setChecked from fill(), so only a real click
        // stops showLoginState from ticking auto-login.
        connect(static_cast<QAbstractButton *>(m_controls.value(QStringLiteral("Opt_System_AutoLogin"))),
                &QAbstractButton::clicked, this, [this] { m_autoLoginTouched = true; });
        addKey(p, QStringLiteral("Opt_System_StartUpWindows"),
               QStringLiteral("Start Kestrel when you log in to your desktop"));
        auto *club = new QPushButton(QStringLiteral("Join the Kestrel club on MAL"), p);
        club->setObjectName(QStringLiteral("WizardClubButton"));
        club->setAutoDefault(false);
        club->setEnabled(bool(m_host.joinClub));
        form->addRow(club, new QLabel(QStringLiteral("Opens the club's page in your browser."), p));
        connect(club, &QPushButton::clicked, this, guard("wizard club", [this] { m_host.joinClub(); }));
        auto *older = new QLabel(QStringLiteral("For MyAnimeList's older search only; Kestrel never needs your "
                                                "password to log in. Set them in the settings window if you use it."),
                                 p);
        older->setObjectName(QStringLiteral("OlderSearchNote"));
        older->setWordWrap(true);
        older->setEnabled(false);
        form->addRow(older);
        addKey(p, QStringLiteral("Opt_System_UserBox"), QStringLiteral("MAL user name"));
        addKey(p, QStringLiteral("PasswordBox_Text"), QStringLiteral("Password"));
        addKey(p, QStringLiteral("Opt_System_SavePassword"), QStringLiteral("Remember the password"));
        // The user name stays editable, but the password and its remember box are disabled
        // together with their row labels.
        for (const char *key : {"PasswordBox_Text", "Opt_System_SavePassword"}) {
            QWidget *w = m_controls.value(QLatin1String(key));
            w->setEnabled(false);
            if (QWidget *label = form->labelForField(w))
                label->setEnabled(false);
        }
        break;
    }
    case 3:
        addKey(p, list + QStringLiteral("IncludeCurrent"), QStringLiteral("Watching"));
        addKey(p, list + QStringLiteral("IncludePlanToWatch"), QStringLiteral("Plan to Watch"));
        addKey(p, list + QStringLiteral("IncludeOnHold"), QStringLiteral("On Hold"));
        addKey(p, list + QStringLiteral("IncludeComplete"), QStringLiteral("Completed"));
        addKey(p, list + QStringLiteral("IncludeDropped"), QStringLiteral("Dropped"));
        break;
    case 4: {
        m_players = new QListWidget(p);
        m_players->setObjectName(QStringLiteral("PlayersList"));
        // Each item stores its index into m_choices under Qt::UserRole, and every later lookup
        // goes through that index, not through the row.
        m_choices = PlayerChoices();
        for (int i = 0; i < m_choices.size(); ++i) {
            auto *item = new QListWidgetItem(m_choices[i].caption, m_players);
            item->setData(Qt::UserRole, i);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            // A player that is not available on this system is only greyed out and can still be
            // ticked.
            if (!m_choices[i].here)
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        }
        // Web detection follows one browser.
        connect(m_players, &QListWidget::itemChanged, this, [this](QListWidgetItem *changed) {
            const int browser = m_choices[changed->data(Qt::UserRole).toInt()].browser;
            // Unticking another browser fires this handler again, but it returns here because that
            // item is no longer checked. Ticking browser B while browser A is ticked therefore
            // leaves only B ticked; players that are not browsers are never touched.
            if (browser < 0 || changed->checkState() != Qt::Checked)
                return;
            for (int row = 0; row < m_players->count(); ++row) {
                QListWidgetItem *item = m_players->item(row);
                if (item != changed && m_choices[item->data(Qt::UserRole).toInt()].browser >= 0)
                    item->setCheckState(Qt::Unchecked);
            }
        });
        auto *text = new QLabel(QStringLiteral("Tick the players you watch with. Those found on this computer are "
                                               "ticked; a browser is watched on streaming sites. Players marked "
                                               "(Windows) run only there."),
                                p);
        text->setWordWrap(true);
        form->addRow(text);
        form->addRow(m_players);
        break;
    }
    case 5:
        addKey(p, QStringLiteral("PlgOpt_NowPlaying_PublicWatching"),
               QStringLiteral("Allow others to see what I'm watching"));
        addKey(p, QStringLiteral("Opt_System_SendOSInfo"), QStringLiteral("Send OS Version for stats"));
        break;
    case 6: {
        addPluginBox(p, PlugIRCVideo, QStringLiteral("Enable mIRC broadcasting plugin"));
        addKey(p, QStringLiteral("PlgOpt_IRCVideo_IRCDDE"), QStringLiteral("DDE service name"));
        auto *custom = new QRadioButton(QStringLiteral("Send to these channels"), p);
        auto *all = new QRadioButton(QStringLiteral("Send to all channels"), p);
        // The two radios are registered under their own keys, so fill() and save() handle them
        // like any other control.
        custom->setObjectName(ControlNameForKey(QStringLiteral("PlgOpt_IRCVideo_SendToCustomChannels")));
        all->setObjectName(ControlNameForKey(QStringLiteral("PlgOpt_IRCVideo_SendToAllChannels")));
        auto *group = new QButtonGroup(p);
        group->addButton(custom);
        group->addButton(all);
        form->addRow(custom);
        form->addRow(all);
        m_controls.insert(QStringLiteral("PlgOpt_IRCVideo_SendToCustomChannels"), custom);
        m_controls.insert(QStringLiteral("PlgOpt_IRCVideo_SendToAllChannels"), all);
        addKey(p, QStringLiteral("PlgOpt_IRCVideo_IRCVideoChannels"), QStringLiteral("Channels (separated by \";\")"));
        break;
    }
    case 7: addPluginBox(p, PlugMSNVideo, QStringLiteral("Send Info to MSN")); break;
    case 8:
        addPluginBox(p, PlugTorrents, QStringLiteral("Enable Torrents Plugin"));
        addKey(p, QStringLiteral("PlgOpt_Torrents_RSSAnime"), QStringLiteral("Anime feeds"));
        addKey(p, QStringLiteral("PlgOpt_Torrents_RSSHentai"), QStringLiteral("Hentai feeds"));
        addKey(p, QStringLiteral("PlgOpt_Torrents_RSSAnimeSuki"), QStringLiteral("AnimeSuki feeds"));
        addKey(p, QStringLiteral("PlgOpt_Torrents_RSSOnlyAiringAnime"), QStringLiteral("Only airing anime"));
        break;
    case 9:
        m_roots = new QListWidget(p);
        m_roots->setObjectName(QStringLiteral("PluginOptions_PlayNext_AnimeRoot"));
        form->addRow(new QLabel(QStringLiteral("Folders that hold your anime (sub-folders included):"), p));
        form->addRow(m_roots);
        // The empty callback means nothing else reacts when the buttons change the folder list;
        // save() reads the list directly.
        form->addRow(RootFolderButtons(
            m_roots, m_host.shell, [] {}, p));
        break;
    // Only step 10 reaches the default branch.
    default: {
        auto *text = new QLabel(QStringLiteral("The basic setup is done. Press SAVE to keep it; every other option "
                                               "is in the settings window.\n\nWhat happens next: Play an episode in "
                                               "mpv or VLC; Kestrel updates your list within five seconds."),
                                p);
        text->setObjectName(QStringLiteral("WizardNextSteps"));
        text->setWordWrap(true);
        form->addRow(text);
        break;
    }
    }
    return p;
}

// With registry keys 1 and 2 found but key 0 missing, choice 2 is checked, choices 2 and 3 are
// enabled and Import is on. With none found, everything stays off and the status explains it. The
// loops over m_controls and m_pluginBoxes then overwrite any unsaved edits with the stored values.
void TSettingsWizard::fill()
{
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        // Without a registry every choice is disabled.
        const bool found = m_host.registry && m_host.registry->keyExists(QLatin1String(kImportRoots[i]));
        m_importChoices[i]->setEnabled(found);
        if (found && !any)
            m_importChoices[i]->setChecked(true);
        any = any || found;
    }
    m_import->setEnabled(any);
    if (!any)
        m_importStatus->setText(QStringLiteral("No settings of an older Kestrel here: nothing to import, press Next."));
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        WriteControl(it.value(), it.key(), m_settings.value(it.key()));
    for (auto it = m_pluginBoxes.begin(); it != m_pluginBoxes.end(); ++it)
        it.value()->setChecked(m_engine.PluginActive(it.key()));
    fillPlayers();
    const QString user = m_host.loggedInAs ? m_host.loggedInAs() : QString();
    m_loginStatus->setText(user.isEmpty() ? QStringLiteral("Not logged in.")
                                          : QStringLiteral("Logged in as %1.").arg(user));
    m_roots->clear();
    m_roots->addItems(m_settings.PlgPlayNextRootFolders);
}

void TSettingsWizard::fillPlayers()
{
    // Players not chosen yet (the defaults): the ones installed here, and
    // the first browser found.
    const bool fresh = m_settings.PlgRecognitionPlayers == TSettings::DefaultRecognitionPlayers()
        && !m_settings.PlgOpt_Recognition_UseWeb;
    bool browserTicked = false;
    for (int row = 0; row < m_players->count(); ++row) {
        QListWidgetItem *item = m_players->item(row);
        const TPlayerChoice &c = m_choices[item->data(Qt::UserRole).toInt()];
        bool on = false;
        // For a saved choice, a browser row is ticked only when web detection is on and it is the
        // stored browser; other rows are ticked when their line is in the list.
        if (!fresh)
            on = c.browser >= 0
                ? m_settings.PlgOpt_Recognition_UseWeb && m_settings.PlgOpt_Recognition_WebBrowser == c.browser
                : m_settings.PlgRecognitionPlayers.contains(c.line);
        else if (c.line != QLatin1String("17# < Network Player >"))
            on = (c.browser < 0 || !browserTicked) && PlayerInstalled(c, m_host.findExecutable);
        browserTicked = browserTicked || (on && c.browser >= 0);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Browser rows are left out because they are stored through the web-detection settings instead of
// the players list.
QStringList TSettingsWizard::tickedPlayers() const
{
    QStringList lines;
    for (int row = 0; row < m_players->count(); ++row) {
        const QListWidgetItem *item = m_players->item(row);
        const TPlayerChoice &c = m_choices[item->data(Qt::UserRole).toInt()];
        if (item->checkState() == Qt::Checked && c.browser < 0)
            lines << c.line;
    }
    return lines;
}

void TSettingsWizard::savePlayers()
{
    m_settings.PlgRecognitionPlayers = tickedPlayers();
    // Web detection is reset first and then set by any ticked browser row; if more than one were
    // ticked, the last one in row order would give the browser.
    m_settings.PlgOpt_Recognition_UseWeb = false;
    for (int row = 0; row < m_players->count(); ++row) {
        const QListWidgetItem *item = m_players->item(row);
        const TPlayerChoice &c = m_choices[item->data(Qt::UserRole).toInt()];
        if (item->checkState() == Qt::Checked && c.browser >= 0) {
            m_settings.PlgOpt_Recognition_UseWeb = true;
            m_settings.PlgOpt_Recognition_WebBrowser = c.browser;
        }
    }
}

void TSettingsWizard::showLoginState(int state)
{
    QString text;
    bool busy = false;
    // State 0 is the one the login button shows itself. States not listed below return without
    // touching the label or the button.
    switch (state) {
    case 0:
        text = QStringLiteral("Logging in: allow Kestrel in your browser...");
        busy = true;
        break;
    case 6:
        text = QStringLiteral("Logging in: asking MyAnimeList who you are...");
        busy = true;
        break;
    case 1: {
        const QString user = m_host.loggedInAs ? m_host.loggedInAs() : QString();
        text = user.isEmpty() ? QStringLiteral("Logged in.") : QStringLiteral("Logged in as %1.").arg(user);
        // A logged-in state that this page did not start only updates the label.
        if (!m_loginStarted)
            break;
        m_loginStarted = false;
        // The name is also what the profile links use.
        auto *name = qobject_cast<QLineEdit *>(control(QStringLiteral("Opt_System_UserBox")));
        // The name is overwritten only when it is blank or still the placeholder text.
        if (name && !user.isEmpty()
            && (name->text().trimmed().isEmpty() || name->text() == QLatin1String("MAL Username")))
            name->setText(user);
        // Logged in once through the browser: later starts log in by themselves.
        auto *autoLogin = qobject_cast<QAbstractButton *>(control(QStringLiteral("Opt_System_AutoLogin")));
        if (autoLogin && !m_autoLoginTouched)
            autoLogin->setChecked(true);
        // Focus moves to Next only while the login page is the one shown.
        if (m_step == 2)
            m_next->setFocus();
        break;
    }
    case 2: text = QStringLiteral("Login failed. Press the button to try again."); break;
    case 5: text = QStringLiteral("Login failed: MyAnimeList did not answer. Press the button to try again."); break;
    case 7: text = QStringLiteral("Not logged in."); break;
    default: return;
    }
    m_loginStatus->setText(text);
    // The button is off while a login is in progress and comes back after any final state.
    if (m_login)
        m_login->setEnabled(!busy && bool(m_host.login));
}

QString TSettingsWizard::title() const
{
    return m_title->text();
}

void TSettingsWizard::showStep(int n)
{
    // Out-of-range steps are clamped: showStep(0) shows step 1 and showStep(12) shows step 10.
    m_step = qBound(1, n, kSteps);
    m_previous->setEnabled(m_step != 1);
    m_next->setText(m_step == kSteps ? QStringLiteral("SAVE") : QStringLiteral("Next"));
    m_pages->setCurrentIndex(m_step - 1);
    m_title->setText(QString::fromLatin1(kTitles[m_step - 1]));
}

void TSettingsWizard::next()
{
    // On the last step the button reads SAVE, and pressing it saves instead of moving on.
    if (m_step < kSteps)
        showStep(m_step + 1);
    else
        save();
}

void TSettingsWizard::previous()
{
    if (m_step > 1)
        showStep(m_step - 1);
}

void TSettingsWizard::import()
{
    int chosen = -1;
    // The group is exclusive, so at most one enabled choice is checked; the enabled test ignores a
    // checked choice that fill() disabled.
    for (int i = 0; i < 3; ++i)
        if (m_importChoices[i]->isChecked() && m_importChoices[i]->isEnabled())
            chosen = i;
    if (chosen < 0 || !m_host.registry || !m_host.shell)
        return;
    const bool done =
        ImportOldSettings(m_settings, OldSettingsRoot(chosen), m_host.fileToolsOpen && m_host.fileToolsOpen(),
                          !m_host.loggedOff || m_host.loggedOff(), *m_host.registry, *m_host.shell);
    if (!done)
        return;
    m_importStatus->setText(ImportFinishedText);
    // The import took effect at once: show what it brought.
    fill();
}

bool TSettingsWizard::save()
{
    // Validation sees each control's current value and falls back to the stored value for keys
    // this wizard has no control for.
    const QMap<QString, QString> errors = ValidateSettings(
        [this](const QString &key) {
            QWidget *w = control(key);
            return w ? ReadControl(w, key) : m_settings.value(key);
        },
        true);
    // QMap keeps keys sorted, so the error shown and the control focused both belong to the
    // alphabetically first bad key.
    if (!errors.isEmpty()) {
        if (m_host.shell)
            m_host.shell->message(errors.first(), platform::MsgKind::Warning);
        if (QWidget *bad = control(errors.firstKey())) {
            // The control's parent is its page, and page n sits at stack index n - 1, so the
            // wizard jumps to the page that holds the bad value.
            showStep(m_pages->indexOf(bad->parentWidget()) + 1);
            bad->setFocus();
        }
        return false;
    }
    // Nothing is written until every value has passed validation, so a rejected save leaves the
    // settings untouched.
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        m_settings.setValue(it.key(), ReadControl(it.value(), it.key()));
    savePlayers();
    for (auto it = m_pluginBoxes.begin(); it != m_pluginBoxes.end(); ++it)
        if (it.value()->isEnabled() && it.value()->isChecked() != m_engine.PluginActive(it.key()))
            m_engine.SwitchPlugin(it.key());
    QStringList roots;
    for (int i = 0; i < m_roots->count(); ++i)
        roots << m_roots->item(i)->text();
    m_settings.PlgPlayNextRootFolders = roots;
    // The settings window is refilled before the save, so its controls show the wizard's values
    // instead of stale edits.
    if (m_host.refillSettingsWindow)
        m_host.refillSettingsWindow();
    if (m_host.autostartChosen)
        m_host.autostartChosen();
    m_settings.SaveSettings(false, 0, true);
    // accept() ends the exec() that opened the wizard.
    accept();
    return true;
}

} // namespace kestrel
