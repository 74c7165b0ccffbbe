// The pages of the settings window: one control per key, named after it,
// and the list editors.
#include "gui/settings/SettingsPages.h"

#include "core/Commands.h"
#include "core/IrcDde.h"
#include "core/Events.h"
#include "core/IrcStyle.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/settings/SoundTestButtons.h"
#include "platform/Guard.h"
#include "platform/MiddleButtonWatch.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrel {

namespace {

// A plugin button tells which mouse button was released over it.
class PluginButton : public QToolButton {
public:
    // The button keeps a reference to the window, so the window must outlive it.
    PluginButton(Plugins id, TSettingsWindow &window, QWidget *parent) : QToolButton(parent), m_id(id), m_window(window)
    {}

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Base handling runs first. The release is reported only when it lands inside the button,
        // so dragging off before releasing cancels it, for either mouse button.
        QToolButton::mouseReleaseEvent(e);
        if (rect().contains(e->position().toPoint()))
            guarded("settings plugin button", [&] { m_window.pluginButtonReleased(m_id, e->button()); });
    }

private:
    Plugins m_id;
    TSettingsWindow &m_window;
};

// Inner tab of a key on the pages that have tabs.
int tabOfKey(const QString &page, const QString &key)
{
    // Returns the tab index used to pick a form in page(), with 0 as the default. Indexes past the
    // page's tabs fall back to the first form there.
    if (page == QLatin1String("Torrents") && key.startsWith(QLatin1String("PlgOpt_Torrents_FiltersShow")))
        return 1;
    if (page == QLatin1String("Torrents") && key == QLatin1String("PlgOpt_Torrents_FiltersDontShowCompleted"))
        return 1;
    if (page == QLatin1String("Torrents") && key == QLatin1String("PlgOpt_Torrents_GlobalDiscard"))
        return 2;
    if (page == QLatin1String("IRCVideo") || page == QLatin1String("IRCAudio")) {
        // The setup words are checked before the style words, so a key containing both goes to tab
        // 1. For example, "PlgOpt_IRCVideo_IRCDDE" goes to 1 and "PlgOpt_IRCVideo_IRCString4" goes
        // to 2.
        for (const char *setup : {"SendTo", "Channels", "IRCApp", "IRCDDE", "MultiServer"})
            if (key.contains(QLatin1String(setup)))
                return 1;
        for (const char *style : {"IRCString", "IRCWatching", "IRCRewatching"})
            if (key.contains(QLatin1String(style)))
                return 2;
    }
    return 0;
}

// The wheel over a closed combo box, spin box or slider scrolls the page
// around it; the value changes only by a click or the keyboard.
class WheelScrollsPage : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events other than wheel events pass through to the control untouched.
        if (event->type() != QEvent::Wheel)
            return false;
        // The event goes to the viewport of the nearest enclosing scroll area. true is returned
        // even when no such area exists, so the control never sees the wheel.
        for (QObject *p = watched->parent(); p; p = p->parent())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(p)) {
                QCoreApplication::sendEvent(area->viewport(), event);
                break;
            }
        return true;
    }
};

void keepWheelForPage(QWidget *control, QObject *owner)
{
    // One filter exists per owner. It is found by object name among the owner's direct children,
    // created on first use, and deleted along with the owner.
    static const char *const kFilter = "kestrelWheelScrollsPage";
    auto *filter = owner->findChild<WheelScrollsPage *>(QLatin1String(kFilter), Qt::FindDirectChildrenOnly);
    if (!filter) {
        filter = new WheelScrollsPage(owner);
        filter->setObjectName(QLatin1String(kFilter));
    }
    // StrongFocus leaves out wheel focus, so the control still takes focus by click or Tab but not
    // by scrolling over it.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(filter);
}

// A language by its own name, with the English name beside it for the
// users whose fonts lack the script.
QString languageCaption(const QString &native)
{
    // Searches every known locale, first for an exact native name, then for a native name
    // containing the given one.
    const QList<QLocale> all =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Its own name, else a name that holds it ("简体中文" for "中文").
    auto found =
        std::find_if(all.begin(), all.end(), [&](const QLocale &l) { return l.nativeLanguageName() == native; });
    if (found == all.end())
        found = std::find_if(all.begin(), all.end(),
                             [&](const QLocale &l) { return l.nativeLanguageName().contains(native); });
    if (found == all.end())
        return native;
    const QString english = QLocale::languageToString(found->language());
    // The English name is added only when it differs: "Deutsch" gives "Deutsch (German)", while
    // "English" stays "English". A name that matches no locale is returned as it is.
    return english == native ? native : native + QStringLiteral(" (") + english + QLatin1Char(')');
}

QFormLayout *scrolledForm(QWidget *parent, QWidget **outer)
{
    auto *area = new QScrollArea(parent);
    // The inner widget follows the area's width, and the page scrolls only vertically once the
    // rows outgrow it.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(area);
    auto *form = new QFormLayout(inner);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    area->setWidget(inner);
    // The window's background shows through.
    area->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    *outer = area;
    return form;
}

QPushButton *button(QWidget *parent, const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

void moveRow(QListWidget *list, int delta)
{
    const int row = list->currentRow();
    const int to = row + delta;
    // Moves that would leave the list do nothing: row 0 with delta -1 gives to = -1 and returns.
    // No current row gives row -1 and also returns.
    if (row < 0 || to < 0 || to >= list->count())
        return;
    // Taking and reinserting keeps the same item object. Reselecting it lets repeated clicks keep
    // moving the same folder.
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(to, item);
    list->setCurrentRow(to);
}

} // namespace

// Returns a row of four buttons that edit the roots list in place. changed is called after each
// edit, so the caller can mark the settings dirty.
QWidget *RootFolderButtons(QListWidget *roots, IShell *shell, std::function<void()> changed, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    QPushButton *add = button(row, QStringLiteral("Add a root folder"), "RootAddButton");
    QPushButton *remove = button(row, QStringLiteral("Remove Selected Folder from the list"), "RootRemoveButton");
    QPushButton *up = button(row, QStringLiteral("Move folder up"), "RootUpButton");
    QPushButton *down = button(row, QStringLiteral("Move folder down"), "RootDownButton");
    for (QPushButton *b : {add, remove, up, down})
        h->addWidget(b);
    QObject::connect(add, &QPushButton::clicked, row, guard("settings add root", [changed, shell, roots] {
                         if (!shell)
                             return;
                         // The folder dialog starts at the selected root if that folder still
                         // exists, otherwise with no start folder.
                         QString folder = roots->currentItem() ? roots->currentItem()->text() : QString();
                         if (!QDir(folder).exists())
                             folder.clear();
                         // Cancelling, an empty answer, or a folder that does not exist ends with
                         // no change.
                         if (!shell->chooseFolder(
                                 QStringLiteral("Pick a root Anime folder. Sub-folders are already included"), &folder)
                             || folder.isEmpty() || !QDir(folder).exists())
                             return;
                         // Roots are stored with a trailing slash, like the folders that
                         // browseButtons writes.
                         if (!folder.endsWith(QLatin1Char('/')))
                             folder += QLatin1Char('/');
                         roots->addItem(folder);
                         changed();
                     }));
    QObject::connect(remove, &QPushButton::clicked, row, guard("settings remove root", [changed, roots] {
                         // With no current row, takeItem returns null and deleting null does
                         // nothing.
                         delete roots->takeItem(roots->currentRow());
                         changed();
                     }));
    QObject::connect(up, &QPushButton::clicked, row, guard("settings root up", [changed, roots] {
                         moveRow(roots, -1);
                         changed();
                     }));
    QObject::connect(down, &QPushButton::clicked, row, guard("settings root down", [changed, roots] {
                         moveRow(roots, 1);
                         changed();
                     }));
    return row;
}

TSettingsPagesBuilder::TSettingsPagesBuilder(TSettingsWindow &window) : m_w(window) {}

// Builds one settings page as a named group box. The Plugins page gets only the plugin grid. Other
// pages get one scrolled form, or one per tab, and each key is placed in the form chosen by
// tabOfKey. Pages must be built one after another, because the pending check-box row in m_pairRow
// is shared builder state.
QWidget *TSettingsPagesBuilder::page(const SettingsPageDesc &desc)
{
    auto *box = new QGroupBox(desc.caption);
    box->setObjectName(QStringLiteral("Page") + desc.name);
    auto *layout = new QVBoxLayout(box);
    if (desc.name == QLatin1String("Plugins")) {
        pluginButtons(box, layout);
        return box;
    }
    QList<QFormLayout *> forms;
    QTabWidget *tabs = nullptr;
    if (desc.tabs.isEmpty()) {
        QWidget *outer = nullptr;
        forms << scrolledForm(box, &outer);
        layout->addWidget(outer);
    } else {
        tabs = new QTabWidget(box);
        tabs->setObjectName(QStringLiteral("Tabs") + desc.name);
        for (const QString &caption : desc.tabs) {
            QWidget *outer = nullptr;
            forms << scrolledForm(tabs, &outer);
            tabs->addTab(outer, caption);
        }
        layout->addWidget(tabs);
    }
    for (const QString &key : desc.keys)
        addKey(forms.value(tabOfKey(desc.name, key), forms.first()), key);
    // A check box still waiting for a partner gets a stretch, so it keeps half the width like a
    // paired one.
    if (m_pairRow)
        m_pairRow->addStretch(1);
    // Clearing the pending row means the next page's first check box opens a new row instead of
    // joining this page's row.
    m_pairRow = nullptr;
    extras(desc.name, forms);
    // The note appears only on a page with no keys and a single form, so a tabbed page stays
    // without it.
    if (desc.keys.isEmpty() && forms.size() == 1)
        forms.first()->addRow(new QLabel(QStringLiteral("This plugin has no settings."), box));
    return box;
}

// Creates the control for one key and registers it by key in the window's tables. Check boxes go
// two to a row via m_pairRow, and any other control closes a pending pair. For check, check,
// check, the rows become [A B] and then [C + stretch].
void TSettingsPagesBuilder::addKey(QFormLayout *form, const QString &key)
{
    const ControlShape shape = ControlShapeForKey(key);
    const QString name = ControlNameForKey(key);
    QWidget *parent = form->parentWidget();
    QWidget *control = nullptr;
    // Check boxes go two to a row.
    if (shape.kind == ControlKind::Check) {
        auto *box = new QCheckBox(shape.caption, parent);
        box->setObjectName(name);
        m_w.m_controls.insert(key, box);
        // A pair is completed only within the same form, so a check box on another tab opens a new
        // row.
        if (m_pairForm == form && m_pairRow) {
            m_pairRow->addWidget(box, 1);
            m_pairRow = nullptr;
            return;
        }
        m_pairRow = new QHBoxLayout;
        m_pairRow->addWidget(box, 1);
        m_pairForm = form;
        form->addRow(m_pairRow);
        return;
    }
    // A non-check control ends any pending pair, stretching it the same way page() does.
    if (m_pairRow)
        m_pairRow->addStretch(1);
    m_pairRow = nullptr;
    // Each non-check key gets a hidden red plain-text error label, which the window finds in
    // m_errorLabels to show messages next to the control.
    auto *error = new QLabel(parent);
    error->setObjectName(name + QStringLiteral("_Error"));
    error->setStyleSheet(QStringLiteral("color: #c00000;"));
    error->setTextFormat(Qt::PlainText);
    error->hide();
    m_w.m_errorLabels.insert(key, error);
    // The control, any extras and the error label share this horizontal row. besideKey relies on
    // the control being first in it.
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    switch (shape.kind) {
    // Check boxes returned above; this case only completes the switch.
    case ControlKind::Check: break;
    case ControlKind::Radio: {
        auto *radio = new QRadioButton(shape.caption, row);
        // Radios are grouped by shape.group, with the group created on first use and owned by the
        // window. Radios sharing a group are exclusive even though they sit in separate rows.
        QButtonGroup *&group = m_groups[shape.group];
        if (!group)
            group = new QButtonGroup(&m_w);
        group->addButton(radio);
        control = radio;
        break;
    }
    case ControlKind::Toggle: {
        auto *toggle = new QToolButton(row);
        toggle->setText(shape.caption);
        toggle->setCheckable(true);
        control = toggle;
        break;
    }
    case ControlKind::Combo: {
        auto *combo = new QComboBox(row);
        // Each language item's data holds the stored native name, and the caption adds the English
        // name. ReadControl prefers that data for this key.
        if (key == QLatin1String("Sys_Language")) {
            // Stored by its own name; shown also in English.
            for (const QString &name : shape.items)
                combo->addItem(languageCaption(name), name);
        } else {
            combo->addItems(shape.items);
        }
        keepWheelForPage(combo, &m_w);
        control = combo;
        if (key.startsWith(QLatin1String("PlgOpt_Sounds_"))) {
            // Played through the sounds plugin, which this build lacks yet.
            auto *test = new QPushButton(QStringLiteral("Test"), row);
            // mid(14) drops the 14-character "PlgOpt_Sounds_" prefix, so "PlgOpt_Sounds_X" gives
            // the button name "SoundTest_X".
            test->setObjectName(QStringLiteral("SoundTest_") + key.mid(14));
            test->setEnabled(false);
            test->setToolTip(QStringLiteral("Sounds plugin is disabled"));
            // The combo is added to the row here with stretch; the indexOf check below then skips
            // adding it again.
            h->addWidget(combo, 1);
            h->addWidget(test);
        }
        break;
    }
    case ControlKind::Slider: {
        auto *slider = new QSlider(Qt::Horizontal, row);
        // The range comes from the key's shape. The value label next to it is filled by the window
        // through m_valueLabels.
        slider->setRange(shape.min, shape.max);
        slider->setMinimumWidth(180);
        keepWheelForPage(slider, &m_w);
        control = slider;
        auto *value = new QLabel(row);
        value->setObjectName(name + QStringLiteral("_Value"));
        value->setMinimumWidth(110);
        m_w.m_valueLabels.insert(key, value);
        h->addWidget(slider);
        h->addWidget(value);
        break;
    }
    case ControlKind::Spin: {
        auto *spin = new QSpinBox(row);
        spin->setRange(shape.min, shape.max);
        keepWheelForPage(spin, &m_w);
        control = spin;
        break;
    }
    case ControlKind::Edit:
    case ControlKind::Secret: {
        auto *edit = new QLineEdit(row);
        // Secret keys mask the typed text; ReadControl and WriteControl handle them as ordinary
        // edits.
        if (shape.kind == ControlKind::Secret)
            edit->setEchoMode(QLineEdit::Password);
        control = edit;
        break;
    }
    }
    // Every non-check control is named after its key and registered in m_controls, where
    // ReadControl and WriteControl are applied to it by key.
    control->setObjectName(name);
    m_w.m_controls.insert(key, control);
    // Controls that a case already placed, such as the sound combo and the slider, are not added a
    // second time.
    if (h->indexOf(control) < 0)
        h->addWidget(control, 1);
    h->addWidget(error);
    // Radios and toggles carry their own caption, so their row spans the form. Other controls take
    // the caption in the label column.
    const bool button = shape.kind == ControlKind::Radio || shape.kind == ControlKind::Toggle;
    if (button)
        form->addRow(row);
    else
        form->addRow(shape.caption, row);
}

// Plugin buttons fill a grid three columns wide, so the fifth button (i = 4) lands at row 1,
// column 1. Each is registered by plugin id in m_pluginButtons.
void TSettingsPagesBuilder::pluginButtons(QWidget *box, QVBoxLayout *layout)
{
    auto *hint = new QLabel(QStringLiteral("Left click: switch the plugin on or off. Right click: its settings."), box);
    layout->addWidget(hint);
    auto *grid = new QGridLayout;
    int i = 0;
    for (const PluginButtonDesc &b : PluginButtons()) {
        auto *pb = new PluginButton(b.id, m_w, box);
        // The buttons are named through the same ControlNameForKey scheme as the key controls.
        pb->setObjectName(ControlNameForKey(PluginButtonKey(b)));
        pb->setText(b.caption);
        pb->setMinimumSize(150, 44);
        // Right clicks open no context menu here or in a parent, so a right release only reaches
        // PluginButton's report.
        pb->setContextMenuPolicy(Qt::PreventContextMenu);
        m_w.m_pluginButtons.insert(b.id, pb);
        grid->addWidget(pb, i / 3, i % 3);
        ++i;
    }
    layout->addLayout(grid);
    layout->addStretch(1);
}

QListWidget *TSettingsPagesBuilder::listBox(QWidget *parent, const QString &name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    // The minimum height keeps a few rows visible, even in a form that would otherwise squeeze the
    // list.
    list->setMinimumHeight(110);
    return list;
}

// Adds the page-specific buttons and lists after the keys' controls exist, which besideKey needs.
// The lambdas capture the window pointer w and values rather than the builder, so they do not
// depend on the builder staying alive.
void TSettingsPagesBuilder::extras(const QString &page, const QList<QFormLayout *> &forms)
{
    QFormLayout *form = forms.first();
    QWidget *parent = form->parentWidget();
    IShell *shell = m_w.m_host.shell;
    TSettingsWindow *w = &m_w;
    ircTools(page, forms);
    browseButtons(page);
    links(page, forms);
    if (page == QLatin1String("System")) {
        auto *row = new QWidget(parent);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        QPushButton *version = button(row, QStringLiteral("Check for a new version"), "CheckVersionButton");
        QPushButton *reset = button(row, QStringLiteral("Reset All"), "ResetAllButton");
        reset->setToolTip(QStringLiteral("Reset all the Kestrel settings, including your password"));
        // Each button is enabled only when the host supplies the matching callback.
        version->setEnabled(bool(m_w.m_host.checkVersion));
        reset->setEnabled(bool(m_w.m_host.resetAll));
        h->addWidget(version);
        h->addWidget(reset);
        h->addStretch(1);
        form->addRow(row);
        QObject::connect(version, &QPushButton::clicked, w,
                         guard("settings version", [w] { w->m_host.checkVersion(); }));
        QObject::connect(reset, &QPushButton::clicked, w, guard("settings reset", [w] {
                             // The window closes only when resetAll reports success; otherwise it
                             // stays open.
                             if (w->m_host.resetAll())
                                 w->close();
                         }));
    } else if (page == QLatin1String("HotKeys")) {
        // The hot-key status label starts hidden, and the window shows it through m_hotKeyState.
        m_w.m_hotKeyState = new QLabel(parent);
        m_w.m_hotKeyState->setObjectName(QStringLiteral("HotKeyStatusLabel"));
        m_w.m_hotKeyState->setTextFormat(Qt::PlainText);
        m_w.m_hotKeyState->setStyleSheet(QStringLiteral("color: #c00000;"));
        m_w.m_hotKeyState->setWordWrap(true);
        m_w.m_hotKeyState->hide();
        form->addRow(m_w.m_hotKeyState);
    } else if (page == QLatin1String("Twitter")) {
        m_w.m_twitterAuth = new QLabel(parent);
        m_w.m_twitterAuth->setObjectName(QStringLiteral("TwitterAuthLabel"));
        QPushButton *login = button(parent, QStringLiteral("Click here to re/login"), "TwitterLoginButton");
        form->addRow(m_w.m_twitterAuth);
        form->addRow(login);
        QObject::connect(login, &QPushButton::clicked, w, guard("settings twitter login", [w, shell] {
                             // The authorize event is sent only while the plugin is active.
                             // Otherwise the user is told to enable it, when a shell exists.
                             if (w->m_engine.PluginActive(PlugTwitter))
                                 w->m_engine.SendSimpleEvent(ev::TwitterAuthorize, "Settings Window");
                             else if (shell)
                                 shell->message(QStringLiteral("Enable plugin first"));
                         }));
    } else if (page == QLatin1String("Recognition")) {
        QListWidget *supported = listBox(parent, QStringLiteral("ListBox4"));
        supported->addItems(SupportedPlayers());
        QListWidget *players = listBox(parent, QStringLiteral("PluginOptions_Recognition_PlayersList"));
        auto *row = new QWidget(parent);
        auto *grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Supported players (double-click adds):"), row), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Players to watch (double-click removes):"), row), 0, 1);
        grid->addWidget(supported, 1, 0);
        grid->addWidget(players, 1, 1);
        auto *moves = new QHBoxLayout;
        QPushButton *up = button(row, QStringLiteral("Move player up"), "PlayerUpButton");
        QPushButton *down = button(row, QStringLiteral("Move player down"), "PlayerDownButton");
        moves->addWidget(up);
        moves->addWidget(down);
        grid->addLayout(moves, 2, 1);
        form->addRow(row);
        QObject::connect(supported, &QListWidget::itemDoubleClicked, w,
                         guard("settings add player", [w, shell, players](QListWidgetItem *item) {
                             // Double-clicking adds a copy of the item's text; the supported list
                             // itself is not changed.
                             players->addItem(item->text());
                             w->changed();
                             // The warning appears only when the host supplies taskbarAvailable,
                             // it returns true, and the item names that player.
                             if (shell && w->m_host.taskbarAvailable && w->m_host.taskbarAvailable()
                                 && item->text().contains(QLatin1String("WMP 11")))
                                 shell->message(QStringLiteral("For Windows 7 you must select WMP12"));
                         }));
        QObject::connect(players, &QListWidget::itemDoubleClicked, w,
                         guard("settings remove player", [w, players](QListWidgetItem *item) {
                             // row(item) finds the clicked item's row, so removing it does not
                             // depend on the current selection.
                             delete players->takeItem(players->row(item));
                             w->changed();
                         }));
        QObject::connect(up, &QPushButton::clicked, w, guard("settings player up", [w, players] {
                             moveRow(players, -1);
                             w->changed();
                         }));
        QObject::connect(down, &QPushButton::clicked, w, guard("settings player down", [w, players] {
                             moveRow(players, 1);
                             w->changed();
                         }));
    } else if (page == QLatin1String("PlayNext")) {
        QListWidget *roots = listBox(parent, QStringLiteral("PluginOptions_PlayNext_AnimeRoot"));
        auto *row = new QWidget(parent);
        auto *v = new QVBoxLayout(row);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new QLabel(QStringLiteral("Root anime folders:"), row));
        v->addWidget(roots);
        v->addWidget(RootFolderButtons(
            roots, shell, [w] { w->changed(); }, row));
        form->addRow(row);
    } else if (page == QLatin1String("Torrents") && forms.size() >= 3) {
        QWidget *filtersParent = forms[1]->parentWidget();
        // The filters view gets the window's settings and engine, the shell and the host's filter
        // callback.
        m_w.m_filters =
            new TTorrentFiltersView(m_w.m_settings, m_w.m_engine, shell, m_w.m_host.filterAnime, filtersParent);
        forms[1]->addRow(m_w.m_filters);
        QWidget *discardParent = forms[2]->parentWidget();
        QListWidget *discard = listBox(discardParent, QStringLiteral("PluginOptions_Torrents_GlobalDiscard_Items"));
        QListWidget *downloaded = listBox(discardParent, QStringLiteral("PluginOptions_Torrents_TorrentDownloaded"));
        QPushButton *add = button(discardParent, QStringLiteral("Add"), "DiscardAddButton");
        QPushButton *del = button(discardParent, QStringLiteral("Delete Selected Filter"), "DiscardDeleteButton");
        QPushButton *removeOne = button(discardParent, QStringLiteral("Remove Selected"), "DownloadedRemoveButton");
        QPushButton *removeAll = button(discardParent, QStringLiteral("Remove All"), "DownloadedRemoveAllButton");
        forms[2]->addRow(QStringLiteral("Global discard words"), discard);
        auto *h1 = new QHBoxLayout;
        h1->addWidget(add);
        h1->addWidget(del);
        forms[2]->addRow(h1);
        forms[2]->addRow(QStringLiteral("Handled torrents"), downloaded);
        auto *h2 = new QHBoxLayout;
        h2->addWidget(removeOne);
        h2->addWidget(removeAll);
        forms[2]->addRow(h2);
        QObject::connect(add, &QPushButton::clicked, w, guard("settings discard add", [w, shell, discard] {
                             QString word;
                             // Without a shell, a cancelled prompt or a blank word, nothing is
                             // added. Otherwise the word is stored trimmed.
                             if (!shell
                                 || !shell->inputText(QStringLiteral("Add a filter"),
                                                      QStringLiteral("Add single word filters to automatically "
                                                                     "discard globally. Example: XviD, LQ, avi.. "
                                                                     "(one at a time)"),
                                                      &word)
                                 || word.trimmed().isEmpty())
                                 return;
                             discard->addItem(word.trimmed());
                             w->changed();
                         }));
        QObject::connect(del, &QPushButton::clicked, w, guard("settings discard delete", [w, discard] {
                             // With no current row, takeItem returns null and nothing is deleted.
                             delete discard->takeItem(discard->currentRow());
                             w->changed();
                         }));
        QObject::connect(removeOne, &QPushButton::clicked, w, guard("settings downloaded remove", [w, downloaded] {
                             delete downloaded->takeItem(downloaded->currentRow());
                             w->changed();
                         }));
        QObject::connect(removeAll, &QPushButton::clicked, w, guard("settings downloaded clear", [w, downloaded] {
                             downloaded->clear();
                             w->changed();
                         }));
    }
}

// The key's control must already exist, since addKey runs before extras. Inserting at 1 places the
// button after the control and before the error label in the row that addKey built.
QPushButton *TSettingsPagesBuilder::besideKey(const char *key, const QString &caption, const char *name)
{
    QWidget *row = m_w.control(QLatin1String(key))->parentWidget();
    QPushButton *b = button(row, caption, name);
    static_cast<QHBoxLayout *>(row->layout())->insertWidget(1, b);
    return b;
}

void TSettingsPagesBuilder::browseButtons(const QString &page)
{
    TSettingsWindow *w = &m_w;
    IShell *shell = m_w.m_host.shell;
    // Adds a trailing slash only when it is missing: "/data/tv" becomes "/data/tv/".
    auto withSlash = [](QString folder) {
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        return folder;
    };
    // A folder browser starting at the key's folder, when it exists.
    auto browseFolder = [w, shell](const char *key, const QString &text, QString *folder) {
        *folder = w->controlValue(QLatin1String(key)).toString();
        if (!QDir(*folder).exists())
            folder->clear();
        return shell && shell->chooseFolder(text, folder) && !folder->isEmpty();
    };
    if (page == QLatin1String("Torrents")) {
        constexpr const char *exeKey = "PlgOpt_Torrents_uTorrentPath";
        QPushButton *exe = besideKey(exeKey, QStringLiteral("Browse for uTorrent.exe"), "BrowseUTorrentButton");
        QObject::connect(
            exe, &QPushButton::clicked, w, guard("settings browse utorrent", [=] {
                QString folder;
                if (!browseFolder(exeKey, QStringLiteral("Browse to the folder where uTorrent is located"), &folder))
                    return;
                // Here uTorrent is either the Windows build under Wine or the
                // native "utorrent" server; either marks its folder.
                const QDir dir(folder);
                // A folder holding neither program file is ignored without a message.
                if (dir.exists(QStringLiteral("uTorrent.exe")) || dir.exists(QStringLiteral("utorrent")))
                    setText(w, exeKey, withSlash(folder));
            }));
        constexpr const char *globalKey = "PlgOpt_Torrents_uTorrentGlobalFolder";
        QPushButton *global = besideKey(globalKey, QStringLiteral("Browse for folder"), "BrowseGlobalFolderButton");
        QObject::connect(global, &QPushButton::clicked, w, guard("settings browse torrent folder", [=] {
                             QString folder;
                             // Existence is checked again after the dialog before the folder is
                             // stored with a trailing slash.
                             if (browseFolder(globalKey, QStringLiteral("Pick a folder"), &folder)
                                 && QDir(folder).exists())
                                 setText(w, globalKey, withSlash(folder));
                         }));
    } else if (page == QLatin1String("PlayNext")) {
        // The mouse gesture needs X Input 2; where it cannot run, say why.
        QString why;
        // available fills why when the watch cannot run. The control is then disabled and shows
        // that reason as its tooltip.
        if (QWidget *gesture = m_w.control(QStringLiteral("PlgOpt_PlayNext_HookMouse"));
            gesture && !platform::MiddleButtonWatch::available(&why)) {
            gesture->setEnabled(false);
            gesture->setToolTip(why);
        }
        constexpr const char *playerKey = "PlgOpt_PlayNext_CustomPlayNextPlayerPath";
        QPushButton *player =
            besideKey(playerKey, QStringLiteral("Browse for exe file of the player"), "BrowsePlayerButton");
        QObject::connect(player, &QPushButton::clicked, w, guard("settings browse player", [w, shell, playerKey] {
                             // Programs live in /usr/bin here.
                             QString path = QStringLiteral("/usr/bin");
                             // The chosen path is stored only when it names an existing regular
                             // file; cancelling or choosing a folder changes nothing.
                             if (shell
                                 && shell->chooseFile(QStringLiteral("Pick your custom player exe file"),
                                                      QStringLiteral("Programs (*)"), &path)
                                 && QFileInfo(path).isFile())
                                 setText(w, playerKey, path);
                         }));
    }
}

void TSettingsPagesBuilder::links(const QString &page, const QList<QFormLayout *> &forms)
{
    TSettingsWindow *w = &m_w;
    const TEndpoints &e = m_w.m_host.endpoints;
    // Adds a link button to the form. An empty URL disables it and explains why in the tooltip.
    // Otherwise the tooltip shows the URL, and a click opens it through the shell the host holds
    // at that moment.
    auto link = [w](QFormLayout *form, const QString &caption, const char *name, const QUrl &url) {
        QPushButton *b = button(form->parentWidget(), caption, name);
        form->addRow(b);
        if (url.isEmpty()) {
            b->setEnabled(false);
            b->setToolTip(TEndpoints::makerNotConfigured(caption));
            return b;
        }
        b->setToolTip(url.toString());
        QObject::connect(b, &QPushButton::clicked, w, guard("settings link", [w, url] {
                             if (w->m_host.shell)
                                 w->m_host.shell->openUrl(url);
                         }));
        return b;
    };
    // The help link goes on the setup tab, forms[1], so the page needs at least two forms.
    if (page == QLatin1String("IRCVideo") && forms.size() >= 2) {
        link(forms[1], QStringLiteral("How do I setup mIRC? (click for help)"), "MircHelpButton",
             e.service(QStringLiteral("/forum/?topicid=14637&referer=kestrel")));
    } else if (page == QLatin1String("FileProcessing")) {
        link(forms.first(), QStringLiteral("What are Mal ID tags?"), "MalIdTagsHelpButton",
             e.maker(QStringLiteral("/Kestrel/wiki/index.php?title=File_processing")));
        QPushButton *batch = button(forms.first()->parentWidget(),
                                    QStringLiteral("Batch tool: Rename/Set Folder/Add ID tags"), "BatchToolButton");
        forms.first()->addRow(batch);
        TCommands *commands = w->m_host.commands;
        // Whether the batch tool can run is checked once, while the page is built.
        batch->setEnabled(commands && commands->enabled(QStringLiteral("FileRenameTool")));
        QObject::connect(batch, &QPushButton::clicked, w, guard("settings batch tool", [commands] {
                             if (commands)
                                 commands->run(QStringLiteral("FileRenameTool"));
                         }));
    } else if (page == QLatin1String("Visual")) {
        link(forms.first(), QStringLiteral("Download Themes"), "DownloadThemesButton",
             e.maker(QStringLiteral("/themes.php")));
    } else if (page == QLatin1String("Sounds")) {
        AddSoundTestButtons(w, w->m_engine, w->m_host.shell);
        QFormLayout *form = forms.first();
        QPushButton *b = button(form->parentWidget(), QStringLiteral("Open Custom Sounds Folder"), "OpenSoundsButton");
        form->addRow(b);
        QObject::connect(b, &QPushButton::clicked, w, guard("settings sounds folder", [w] {
                             IShell *shell = w->m_host.shell;
                             // The folder path is copied at click time, from whatever the host
                             // holds then.
                             const QString folder = w->m_host.soundsFolder;
                             if (!shell)
                                 return;
                             if (!w->m_engine.PluginActive(PlugSounds)) {
                                 shell->message(QStringLiteral("Sounds Plugin is disabled"));
                                 return;
                             }
                             // Made on first use, for the user to put sounds in.
                             if (!folder.isEmpty() && QDir().mkpath(folder))
                                 shell->openUrl(QUrl::fromLocalFile(folder));
                         }));
    }
}

// Writes the text into the key's control, then marks that key changed, so values set from buttons
// go through the same path as the window's change tracking.
void TSettingsPagesBuilder::setText(TSettingsWindow *w, const char *key, const QString &text)
{
    w->setControlValue(QLatin1String(key), text);
    w->changed(QLatin1String(key));
}

void TSettingsPagesBuilder::ircTools(const QString &page, const QList<QFormLayout *> &forms)
{
    TSettingsWindow *w = &m_w;
    IShell *shell = m_w.m_host.shell;
    auto buttonsRow = [](QFormLayout *form, const QList<QPushButton *> &buttons) {
        auto *h = new QHBoxLayout;
        for (QPushButton *b : buttons)
            h->addWidget(b);
        // The stretch keeps the buttons packed to the left of the row.
        h->addStretch(1);
        form->addRow(h);
    };
    // "Auto-set DDE" and "Test DDE" beside a page's DDE service name.
    auto ddeButtons = [&](QFormLayout *form, const char *key, const char *suffix) {
        QWidget *parent = form->parentWidget();
        auto *autoSet = new QPushButton(QStringLiteral("Auto-set DDE"), parent);
        autoSet->setObjectName(QStringLiteral("AutoSetDDE") + QLatin1String(suffix));
        auto *test = new QPushButton(QStringLiteral("Test DDE"), parent);
        test->setObjectName(QStringLiteral("TestDDE") + QLatin1String(suffix));
        buttonsRow(form, {autoSet, test});
        QObject::connect(autoSet, &QPushButton::clicked, w, guard("settings dde auto-set", [w, shell, key] {
                             const DdeAutoSet found = AutoSetDdeService();
                             // On an error, the control is left unchanged and the message is shown
                             // as a warning when a shell exists. Otherwise the found service name
                             // is written into the key.
                             if (!found.error.isEmpty()) {
                                 if (shell)
                                     shell->message(found.error, platform::MsgKind::Warning);
                                 return;
                             }
                             setText(w, key, found.service);
                         }));
        QObject::connect(test, &QPushButton::clicked, w, guard("settings dde test", [w, shell, key] {
                             // The test uses the control's current text, so unsaved edits are
                             // tested as well.
                             const QString answer =
                                 DdeTest(platform::DdeClient(), w->controlValue(QLatin1String(key)).toString());
                             if (shell)
                                 shell->message(answer);
                         }));
    };
    auto resetButton = [&](QFormLayout *form, const char *key, const QString &text) {
        auto *reset = new QPushButton(QStringLiteral("Reset"), form->parentWidget());
        reset->setObjectName(QStringLiteral("Reset_") + ControlNameForKey(QLatin1String(key)));
        buttonsRow(form, {reset});
        QObject::connect(reset, &QPushButton::clicked, w,
                         guard("settings reset line", [w, key, text] { setText(w, key, text); }));
    };
    // Reads the registered default of a key. The key must have a descriptor.
    auto defaultOf = [](const char *key) { return TSettings::descriptor(QLatin1String(key))->defaultValue.toString(); };
    // IRCVideo needs four forms: DDE buttons on tab 1, the three presets on tab 2 and the style
    // builder on tab 3.
    if (page == QLatin1String("IRCVideo") && forms.size() >= 4) {
        ddeButtons(forms[1], "PlgOpt_IRCVideo_IRCDDE", "Video");
        QList<QPushButton *> presets;
        for (int n = 1; n <= 3; ++n) {
            auto *b = new QPushButton(QString::number(n), forms[2]->parentWidget());
            b->setObjectName(QStringLiteral("IRCVideoPreset%1").arg(n));
            presets << b;
            QObject::connect(b, &QPushButton::clicked, w, guard("settings preset", [w, n] {
                                 // Each preset button overwrites the same string key with preset
                                 // n, for n from 1 to 3.
                                 setText(w, "PlgOpt_IRCVideo_IRCString4", IrcVideoPreset(n));
                             }));
        }
        buttonsRow(forms[2], presets);
        styleBuilder(forms[3]);
    } else if (page == QLatin1String("IRCAudio") && forms.size() >= 3) {
        ddeButtons(forms[1], "PlgOpt_IRCMusic_IRCDDE", "Audio");
        resetButton(forms[2], "PlgOpt_IRCMusic_IRCString", defaultOf("PlgOpt_IRCMusic_IRCString"));
    } else if (page == QLatin1String("SystemInfo")) {
        ddeButtons(forms[0], "PlgOpt_SysInfo_IRCDDE", "SysInfo");
        resetButton(forms[0], "PlgOpt_SysInfo_IRCString2", defaultOf("PlgOpt_SysInfo_IRCString2"));
    } else if (page == QLatin1String("MSNVideo")) {
        // This reset uses a fixed text rather than a registered default.
        resetButton(forms[0], "PlgOpt_MSNVideo_MSNCustomString",
                    QStringLiteral("Anime: %ANIME% ~ %EP%/%EPTOTAL% ~ Score: %SCORE% ~ %URL% ~ %KESTREL%"));
    } else if (page == QLatin1String("FileProcessing")) {
        resetButton(forms[0], "PlgOpt_FileProcessing_RenameFilePattern",
                    QStringLiteral("[%FANSUB%] %NAME% - %EP% %MALTAG%"));
    }
}

// Builds two lists of style fields and three exclusive style choices. Double-clicking a field
// moves it to the other list. Build and Set turns the chosen fields and the checked style into the
// video IRC string.
void TSettingsPagesBuilder::styleBuilder(QFormLayout *form)
{
    QWidget *parent = form->parentWidget();
    QListWidget *offered = listBox(parent, QStringLiteral("ListBox1"));
    offered->addItems(IrcStyleFields());
    QListWidget *chosen = listBox(parent, QStringLiteral("ListBox2"));
    auto *lists = new QHBoxLayout;
    lists->addWidget(offered);
    lists->addWidget(chosen);
    form->addRow(new QLabel(QStringLiteral("Double-click a field to move it between the lists:"), parent));
    form->addRow(lists);
    auto *styles = new QHBoxLayout;
    auto *group = new QButtonGroup(parent);
    for (int n = 1; n <= 3; ++n) {
        auto *r = new QRadioButton(QStringLiteral("Style %1").arg(n), parent);
        r->setObjectName(QStringLiteral("StyleBuilderStyle%1").arg(n));
        // Style 1 starts checked, so checkedId is one of the ids 1 to 3 set below.
        r->setChecked(n == 1);
        group->addButton(r, n);
        styles->addWidget(r);
    }
    auto *build = new QPushButton(QStringLiteral("Build and Set"), parent);
    build->setObjectName(QStringLiteral("StyleBuilderBuild"));
    styles->addWidget(build);
    styles->addStretch(1);
    form->addRow(styles);
    auto move = [](QListWidget *from, QListWidget *to) {
        return [from, to](QListWidgetItem *item) {
            // takeItem hands over the same item, so the field moves rather than being copied. The
            // target list is then sorted.
            to->addItem(from->takeItem(from->row(item)));
            to->sortItems();
        };
    };
    QObject::connect(offered, &QListWidget::itemDoubleClicked, &m_w, guard("style builder add", move(offered, chosen)));
    QObject::connect(chosen, &QListWidget::itemDoubleClicked, &m_w,
                     guard("style builder remove", move(chosen, offered)));
    QObject::connect(build, &QPushButton::clicked, &m_w, guard("style builder", [w = &m_w, chosen, group] {
                         QList<int> fields;
                         for (int i = 0; i < chosen->count(); ++i)
                             fields << chosen->item(i)->text().left(2).toInt();
                         setText(w, "PlgOpt_IRCVideo_IRCString4", BuildIrcStyle(group->checkedId(), fields));
                     }));
}

} // namespace kestrel
