/*
 * Runs the settings window: a left bar of page buttons, a stack of pages built from
 * SettingsPages() by TSettingsPagesBuilder, and a bottom row with a status label and Apply, Save
 * and Cancel buttons. FillSettingsWindow copies stored settings into the controls with m_filling
 * set, so the change handlers that trackChanges connected stay quiet. ReadSettingsWindow validates
 * the on-screen values, writes them back and saves them. Apply, Save and Cancel drive that cycle.
 * Every host callback in m_host is optional and is tested before it is called. While the window is
 * shown, a 100 ms timer puts the tooltip under the cursor, or else the error summary, into the
 * status label.
 */
#include "gui/settings/SettingsWindow.h"

#include "core/Commands.h"
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "gui/settings/ControlValues.h"
#include "gui/settings/SettingsPages.h"
#include "platform/Guard.h"
#include "service/NowPlayingRecords.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// The left-hand bar: caption, page ("" opens the wizard).
struct BarButton {
    const char *caption;
    const char *page;
};
// "&&" shows a single ampersand, because a lone "&" in a button caption marks a shortcut letter.
// The entry with the empty page is the wizard button.
constexpr BarButton kBar[] = {
    {"System", "System"},
    {"Visual", "Visual"},
    {"Plugins", "Plugins"},
    {"MAL Updates", "MALUpdates"},
    {"Anime Recognition", "Recognition"},
    {"PlayNext && Folders", "PlayNext"},
    {"NowPlaying", "NowPlaying"},
    {"Notifications", "Notifications"},
    {"Settings Wizard", ""},
};

// A switch and the keys it enables.
struct Dependents {
    const char *master;
    std::initializer_list<const char *> keys;
};
// Used twice: trackChanges connects each master's toggled signal, and updateDependents disables
// the listed keys while their master is unchecked or missing.
const Dependents kDependents[] = {
    {"Opt_System_UseProxy",
     {"Opt_System_ProxyType", "Opt_System_ProxyAddress", "Opt_System_ProxyPort", "Opt_System_ProxyUser",
      "Opt_System_ProxyPass"}},
    {"PlgOpt_MSNVideo_MSNInfo",
     {"PlgOpt_MSNVideo_MSNOnlyMatch", "PlgOpt_MSNVideo_MSNDisableHentai", "PlgOpt_MSNVideo_MSNCustomString"}},
    {"PlgOpt_PHPSignature_UsePHPSig",
     {"PlgOpt_PHPSignature_PHPSigURL", "PlgOpt_PHPSignature_PHPSigCustomCode",
      "PlgOpt_PHPSignature_PHPSigCustomCodeText", "PlgOpt_PHPSignature_OnlyListMatches",
      "PlgOpt_PHPSignature_DisableHentai"}},
    {"PlgOpt_Torrents_uTorrentSet",
     {"PlgOpt_Torrents_uTorrentUseAnimeFolders", "PlgOpt_Torrents_uTorrentUseGlobalFolder",
      "PlgOpt_Torrents_uTorrentGlobalFolder", "PlgOpt_Torrents_UseGlobalFolderIfUnset"}},
    {"PlgOpt_HotKeys_SysWidePNShortCut",
     {"PlgOpt_HotKeys_PlayNext_Ctrl", "PlgOpt_HotKeys_PlayNext_Key", "PlgOpt_HotKeys_SysWidePNShortCutIncludeWinKey"}},
    {"PlgOpt_IRCVideo_IRCChangeNick", {"PlgOpt_IRCVideo_IRCChangeNickEp"}},
    {"PlgOpt_IRCMusic_IRCAutoSend",
     {"PlgOpt_IRCMusic_IRCWinamp", "PlgOpt_IRCMusic_IRCLastFM", "PlgOpt_IRCMusic_IRCSpotify"}},
};

// Returns the first page whose key list contains the key. Plugin panel keys fall back to
// "Plugins", and any other key gives an empty name, which SetGroup only acts on if a page is
// registered under an empty name.
QString pageOfKey(const QString &key)
{
    for (const SettingsPageDesc &p : SettingsPages())
        if (p.keys.contains(key))
            return p.name;
    return key.startsWith(QLatin1String("PlugPanel")) ? QStringLiteral("Plugins") : QString();
}

// Example: plural(1, "minute", "minutes") gives "1 minute", and plural(0, ...) or plural(5, ...)
// give "0 minutes" and "5 minutes".
QString plural(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// Finds the list descriptor by file name and returns a pointer to that QStringList member inside
// s, so the pointer is valid only while s lives. Returns nullptr when no descriptor matches.
QStringList *settingsList(TSettings &s, const QString &name)
{
    for (const SettingsListDesc &d : TSettings::listFiles())
        if (d.file == name)
            return &(s.*d.member);
    return nullptr;
}

// A click on one of these keys sets m_listFiltersChanged, so that Apply logs in again while logged
// in.
bool isListFilter(const QString &key)
{
    return (key.startsWith(QLatin1String("PlgOpt_AnimeList_Include"))
            || key.startsWith(QLatin1String("PlgOpt_MangaList_Include")));
}

} // namespace

// Order matters: buildWindow fills m_controls, trackChanges connects to what it finds there, and
// only then are the plugin colours and the first page set. The controls are filled later, in
// ShowSettingsWindow.
TSettingsWindow::TSettingsWindow(TSettings &settings, TPluginEngine &engine, TSettingsWindowHost host, QWidget *parent)
    : QWidget(parent, Qt::Window), m_settings(settings), m_engine(engine), m_host(std::move(host))
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QStringLiteral("Kestrel Settings"));
    resize(800, 500);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The white palette shows wherever the background picture does not cover the window.
    setBackgroundPicture(m_host.backgroundPicture ? m_host.backgroundPicture() : QPixmap());
    buildWindow();
    trackChanges();
    SetPluginButtonsColors();
    SetGroup(QStringLiteral("System"));
}

TSettingsWindow::~TSettingsWindow() = default;

void TSettingsWindow::setBackgroundPicture(const QPixmap &picture)
{
    // A null picture falls back to the built-in resource. Clearing the scaled copy forces a
    // rescale on the next paint.
    m_background = picture.isNull() ? QPixmap(QStringLiteral(":/SETTINGS"), "PNG") : picture;
    m_scaledBackground = QPixmap();
    update();
}

void TSettingsWindow::paintEvent(QPaintEvent *)
{
    // Scaled once per size: a paint only copies it.
    const QSize size = rect().size() * devicePixelRatioF();
    if (m_scaledBackground.size() != size && !m_background.isNull()) {
        m_scaledBackground = m_background.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledBackground.setDevicePixelRatio(devicePixelRatioF());
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_scaledBackground);
}

void TSettingsWindow::buildWindow()
{
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *bar = new QVBoxLayout;
    for (const BarButton &b : kBar) {
        auto *button = new QPushButton(QString::fromUtf8(b.caption), this);
        const QString page = QLatin1String(b.page);
        // Object names become "Bar" plus the page, for example "BarSystem", or "BarWizard" for the
        // empty page.
        button->setObjectName(page.isEmpty() ? QStringLiteral("BarWizard") : QStringLiteral("Bar") + page);
        button->setMinimumWidth(130);
        bar->addWidget(button);
        // page is captured by value, so each button keeps its own page name after the loop moves
        // on.
        connect(button, &QPushButton::clicked, this, guard("settings bar", [this, page] {
                    if (!page.isEmpty())
                        SetGroup(page);
                    else if (m_host.openWizard)
                        m_host.openWizard();
                }));
        // Without a host wizard callback, the wizard button stays disabled instead of doing
        // nothing when clicked.
        if (page.isEmpty())
            button->setEnabled(bool(m_host.openWizard));
    }
    bar->addStretch(1);
    top->addLayout(bar);

    m_pages = new QStackedWidget(this);
    // The builder registers every control it creates with this window while it builds the pages,
    // and it is used only inside this method.
    TSettingsPagesBuilder builder(*this);
    for (const SettingsPageDesc &desc : SettingsPages()) {
        QWidget *page = builder.page(desc);
        m_pageByName.insert(desc.name, page);
        m_pages->addWidget(page);
    }
    // Once the plugin buttons are registered under their engine settings keys, controlValue and
    // setControlValue can read and write them through the descriptors like any other control.
    for (auto it = m_pluginButtons.begin(); it != m_pluginButtons.end(); ++it)
        m_controls.insert(QString::fromLatin1(TPluginEngine::SettingsKey(it.key())), it.value());
    top->addWidget(m_pages, 1);
    outer->addLayout(top, 1);

    auto *bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("HintsLabel"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setStyleSheet(QStringLiteral("color: #c00000;"));
    QSizePolicy keepPlace = m_status->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true); // the buttons stay put
    m_status->setSizePolicy(keepPlace);
    bottom->addWidget(m_status, 1);
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QStringLiteral("ButtonApply"));
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("CloseButton"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    for (QPushButton *b : {m_apply, m_save, m_cancel})
        bottom->addWidget(b);
    outer->addLayout(bottom);
    connect(m_apply, &QPushButton::clicked, this, guard("settings apply", [this] { Apply(); }));
    connect(m_save, &QPushButton::clicked, this, guard("settings save", [this] { Save(); }));
    connect(m_cancel, &QPushButton::clicked, this, guard("settings cancel", [this] { Cancel(); }));
    // Apply starts disabled, and changed() or a plugin switch enables it.
    m_apply->setEnabled(false);
    m_hintTimer = new QTimer(this);
    m_hintTimer->setObjectName(QStringLiteral("Timer2"));
    // Polls the cursor every 100 ms. showEvent starts the timer, and hideEvent and closeEvent stop
    // it.
    m_hintTimer->setInterval(100);
    connect(m_hintTimer, &QTimer::timeout, this, guard("settings hint", [this] { ShowHintAt(QCursor::pos()); }));
}

// Walks from the widget under the point up to the window and takes the first tooltip it finds, so
// a label without a tooltip shows its group box's. Outside any child, or with no tooltip, the
// error summary is shown in red. The style sheet changes only when the text does, so an idle timer
// tick restyles nothing.
void TSettingsWindow::ShowHintAt(const QPoint &globalPos)
{
    QString hint;
    for (QWidget *w = childAt(mapFromGlobal(globalPos)); w && w != this && hint.isEmpty(); w = w->parentWidget())
        hint = w->toolTip();
    const QString text = hint.isEmpty() ? m_errorStatus : hint;
    if (m_status->text() != text) {
        m_status->setText(text);
        m_status->setStyleSheet(hint.isEmpty() ? QStringLiteral("color: #c00000;") : QString());
    }
    m_status->setVisible(!text.isEmpty());
}

bool TSettingsWindow::hintTimerActive() const
{
    return m_hintTimer->isActive();
}

void TSettingsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The hot-key problem may have appeared while the window was hidden, so it is refreshed on
    // each show.
    showHotKeyState();
    m_hintTimer->start();
}

void TSettingsWindow::hideEvent(QHideEvent *event)
{
    m_hintTimer->stop();
    QWidget::hideEvent(event);
}

// Connects each control's own change signal to changed(key). Plugin panel keys are skipped,
// because pluginButtonReleased enables Apply for them.
void TSettingsWindow::trackChanges()
{
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
        const QString key = it.key();
        QWidget *w = it.value();
        if (key.startsWith(QLatin1String("PlugPanel")))
            continue;
        auto on = [this, key] { changed(key); };
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            connect(b, &QAbstractButton::toggled, this, guard("settings toggled", on));
        else if (auto *c = qobject_cast<QComboBox *>(w))
            connect(c, &QComboBox::currentIndexChanged, this, guard("settings combo", on));
        else if (auto *s = qobject_cast<QSlider *>(w))
            connect(s, &QSlider::valueChanged, this, guard("settings slider", [this, key](int v) {
                        // A slider also refreshes its value label on every change, and for the two
                        // alpha sliders it previews the alpha as well.
                        changed(key);
                        sliderLabel(key, v);
                    }));
        else if (auto *sp = qobject_cast<QSpinBox *>(w))
            connect(sp, &QSpinBox::valueChanged, this, guard("settings spin", on));
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            connect(e, &QLineEdit::textChanged, this, guard("settings edit", on));
        // clicked fires only on user action, not on FillSettingsWindow's setChecked, so the flag
        // records user edits only.
        if (isListFilter(key))
            connect(qobject_cast<QAbstractButton *>(w), &QAbstractButton::clicked, this,
                    guard("settings list filter", [this] { m_listFiltersChanged = true; }));
    }
    // Any master toggle recomputes every dependent group, not only its own.
    for (const Dependents &d : kDependents)
        if (auto *b = qobject_cast<QAbstractButton *>(control(QLatin1String(d.master))))
            connect(b, &QAbstractButton::toggled, this, guard("settings dependents", [this] { updateDependents(); }));
    // The proxy users see the change at once; they read the stored values.
    if (auto *proxy = qobject_cast<QAbstractButton *>(control(QStringLiteral("Opt_System_UseProxy"))))
        connect(proxy, &QAbstractButton::clicked, this, guard("settings proxy", [this](bool checked) {
                    // Unchecking sends nothing here. ReadSettingsWindow sends its own event after
                    // saving if any proxy value changed.
                    if (checked)
                        m_engine.SendSimpleEvent(ev::ProxySettingsChanged, "Settings Proxy Changed");
                }));
    // The filter view's show options are set at once.
    for (const char *key : {"PlgOpt_Torrents_FiltersShowOnlyAiring", "PlgOpt_Torrents_FiltersShowOnlyAssigned",
                            "PlgOpt_Torrents_FiltersDontShowCompleted"})
        if (auto *b = qobject_cast<QAbstractButton *>(control(QLatin1String(key))))
            connect(b, &QAbstractButton::toggled, this, guard("settings filter view", [this, key](bool on) {
                        // These write straight into m_settings without Apply, so they are skipped
                        // while filling to avoid writing the loaded values back.
                        if (m_filling)
                            return;
                        m_settings.setValue(QLatin1String(key), on);
                        if (m_filters)
                            m_filters->rebuild();
                    }));
    if (auto *fade = qobject_cast<QAbstractButton *>(control(QStringLiteral("Opt_Visual_DisableFade"))))
        connect(fade, &QAbstractButton::clicked, this, guard("settings disable fade", [this](bool checked) {
                    // clicked rather than toggled, so filling the box does not change the
                    // blending. The flag is the opposite of the box.
                    m_alphaBlending = !checked;
                    if (m_host.statusAlphaBlending)
                        m_host.statusAlphaBlending(!checked);
                }));
    if (auto *g15 = qobject_cast<QAbstractButton *>(control(QStringLiteral("Opt_System_G15x")))) {
        // Without a host timer the box is disabled, and its tooltip, shown by the hint timer, says
        // why.
        if (!m_host.startG15Timer) {
            g15->setEnabled(false);
            g15->setToolTip(QStringLiteral("The G15/Gxx LCD applet is not part of this version"));
        }
        connect(g15, &QAbstractButton::clicked, this, guard("settings g15", [this](bool checked) {
                    if (checked && m_host.startG15Timer)
                        m_host.startG15Timer();
                    else if (!checked && m_host.stopG15Display)
                        m_host.stopG15Display();
                }));
    }
    // Never or right away: a scheduled update is dropped at once.
    for (const char *key : {"PlgOpt_MALUpdates_NeverUpdate", "PlgOpt_MALUpdates_DirectUpdate"})
        if (auto *b = qobject_cast<QAbstractButton *>(control(QLatin1String(key))))
            connect(b, &QAbstractButton::clicked, this, guard("settings cancel schedule", [this] {
                        // np is null when the NowPlaying plugin is absent. The cancel event is
                        // sent only if an update is actually scheduled.
                        const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
                        if (np && np->NowPlaySet.ScheduledUpdate)
                            m_engine.SendSimpleEvent(ev::CancelSchedule, "Settings Cancel Schedule");
                    }));
}

// Ignored while filling. Any user edit enables Apply and hides that key's error label, and the
// next Apply rebuilds every error label.
void TSettingsWindow::changed(const QString &key)
{
    if (m_filling)
        return;
    m_apply->setEnabled(true);
    if (QLabel *error = m_errorLabels.value(key))
        error->hide();
}

// Alpha examples: 200 shows "200 (255 = none)" and 255 shows "No Transparency". The "Opt_" prefix
// picks the main window preview over the panels preview. Other sliders need a label. Update delay
// 1 shows "1 minute", a refresh time of 0 shows "never", and 3 shows "3 hours".
void TSettingsWindow::sliderLabel(const QString &key, int value)
{
    QLabel *label = m_valueLabels.value(key);
    if (key == QLatin1String("Opt_Visual_TrackBarMainAlpha2")
        || key == QLatin1String("PlgOpt_AnimePanels_TrackBarAnimeAlpha2")) {
        if (label)
            label->setText(value == 255 ? QStringLiteral("No Transparency")
                                        : QString::number(value) + QStringLiteral(" (255 = none)"));
        if (!m_filling) {
            const bool main = key.startsWith(QLatin1String("Opt_"));
            if (main && m_host.applyMainAlpha)
                m_host.applyMainAlpha(value);
            else if (!main && m_host.applyPanelsAlpha)
                m_host.applyPanelsAlpha(value);
        }
    } else if (!label) {
        return;
    } else if (key == QLatin1String("PlgOpt_MALUpdates_TrackBarUpdateDelay")) {
        label->setText(plural(value, "minute", "minutes"));
    } else if (key == QLatin1String("PlgOpt_IRCVideo_IRCVBroadcastDelay")) {
        label->setText(plural(value, "second", "seconds"));
    } else if (key.endsWith(QLatin1String("_RefreshTime"))) {
        label->setText(value == 0 ? QStringLiteral("never") : plural(value, "hour", "hours"));
    } else {
        label->setText(QString::number(value));
    }
}

void TSettingsWindow::updateDependents()
{
    for (const Dependents &d : kDependents) {
        auto *b = qobject_cast<QAbstractButton *>(control(QLatin1String(d.master)));
        // A master that is missing or is not a button counts as off, which disables its
        // dependents.
        const bool on = b && b->isChecked();
        for (const char *key : d.keys)
            if (QWidget *w = control(QLatin1String(key))) {
                w->setEnabled(on);
                // A browse button beside the control goes with it.
                for (auto *b : w->parentWidget()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
                    if (b->objectName().startsWith(QLatin1String("Browse")))
                        b->setEnabled(on);
            }
    }
}

QWidget *TSettingsWindow::control(const QString &key) const
{
    return m_controls.value(key);
}

// Returns an invalid QVariant for an unknown key. A plugin panel button reads as 1 when not greyed
// and 0 when greyed, and every other control goes through ReadControl.
QVariant TSettingsWindow::controlValue(const QString &key) const
{
    QWidget *w = control(key);
    if (!w)
        return {};
    if (key.startsWith(QLatin1String("PlugPanel")))
        return w->property("greyed").toBool() ? 0 : 1;
    return ReadControl(w, key);
}

void TSettingsWindow::setControlValue(const QString &key, const QVariant &value)
{
    QWidget *w = control(key);
    if (!w)
        return;
    // Value 1 means not greyed, and any other value greys the button. The active colour is kept.
    if (key.startsWith(QLatin1String("PlugPanel"))) {
        auto *b = static_cast<QToolButton *>(w);
        styleButton(b, b->property("active").toBool(), value.toInt() != 1);
        return;
    }
    WriteControl(w, key, value);
    // Writing the current value emits no valueChanged, so the label is refreshed explicitly.
    if (auto *s = qobject_cast<QSlider *>(w))
        sliderLabel(key, s->value());
}

QListWidget *TSettingsWindow::listBox(const QString &name) const
{
    // Searches all descendants by object name and returns the first match, or nullptr.
    return findChild<QListWidget *>(name);
}

void TSettingsWindow::FillSettingsWindow()
{
    // Set for the whole fill, so every change handler ignores these programmatic changes.
    m_filling = true;
    // Radio groups: clear first, so a group with no key set shows none.
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        if (auto *r = qobject_cast<QRadioButton *>(it.value())) {
            // An exclusive group refuses to uncheck its checked button, so exclusivity is switched
            // off while clearing and restored after loading.
            r->group()->setExclusive(false);
            r->setChecked(false);
        }
    // Keys without a control are ignored by setControlValue.
    for (const SettingDesc &d : TSettings::descriptors())
        setControlValue(d.key, m_settings.value(d.key));
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        if (auto *r = qobject_cast<QRadioButton *>(it.value()))
            r->group()->setExclusive(true);
    for (const SettingsListBox &box : SettingsListBoxes())
        if (QListWidget *list = listBox(box.control)) {
            // Each list is replaced wholesale. A missing settings list leaves the widget empty.
            list->clear();
            if (const QStringList *items = settingsList(m_settings, box.list))
                list->addItems(*items);
        }
    SetPluginButtonsColors();
    if (m_filters)
        m_filters->rebuild();
    // Stale errors go, and Apply is disabled because the controls now match the stored values.
    showErrors({});
    updateDependents();
    m_apply->setEnabled(false);
    m_save->setEnabled(true);
    m_filling = false;
}

QVariant TSettingsWindow::valueForCheck(const QString &key) const
{
    // Validation sees the on-screen value where a control exists and the stored value otherwise.
    return control(key) ? controlValue(key) : m_settings.value(key);
}

bool TSettingsWindow::ReadSettingsWindow()
{
    const QMap<QString, QString> errors =
        ValidateSettings([this](const QString &key) { return valueForCheck(key); }, true);
    showErrors(errors);
    // Nothing is written on error. QMap is sorted by key, so the page shown holds the
    // alphabetically first bad key, which need not be the first on screen.
    if (!errors.isEmpty()) {
        SetGroup(pageOfKey(errors.firstKey()));
        if (QWidget *bad = control(errors.firstKey())) {
            // Only the nearest enclosing scroll area is scrolled to bring the control into view.
            for (QWidget *p = bad->parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p)) {
                    area->ensureWidgetVisible(bad);
                    break;
                }
            bad->setFocus();
        }
        return false;
    }
    bool proxyChanged = false;
    // Only keys with a control are written, and all other stored values stay as they were.
    for (const SettingDesc &d : TSettings::descriptors()) {
        if (!control(d.key))
            continue;
        const QVariant v = controlValue(d.key);
        // The comparison runs before setValue, so a changed "Opt_System_ProxyPort", for example,
        // is caught.
        if (d.key.startsWith(QLatin1String("Opt_System_")) && d.key.contains(QLatin1String("Proxy"))
            && m_settings.value(d.key) != v)
            proxyChanged = true;
        m_settings.setValue(d.key, v);
    }
    for (const SettingsListBox &box : SettingsListBoxes()) {
        QListWidget *list = listBox(box.control);
        QStringList *items = settingsList(m_settings, box.list);
        if (!list || !items)
            continue;
        // The stored list takes the widget's current order and items.
        items->clear();
        for (int i = 0; i < list->count(); ++i)
            items->append(list->item(i)->text());
    }
    m_settings.SaveSettings(false, 0, false);
    // The connections take the new proxy now, not at the next start.
    if (proxyChanged)
        m_engine.SendSimpleEvent(ev::ProxySettingsChanged, "Settings Proxy Applied");
    return true;
}

void TSettingsWindow::showErrors(const QMap<QString, QString> &errors)
{
    // Each error label takes the text for its key, or is cleared. Errors without a label count
    // only in the summary, for example "3 values need fixing; nothing was saved."
    for (auto it = m_errorLabels.begin(); it != m_errorLabels.end(); ++it) {
        const QString text = errors.value(it.key());
        it.value()->setText(text);
        it.value()->setVisible(!text.isEmpty());
    }
    if (errors.isEmpty())
        m_errorStatus.clear();
    else
        m_errorStatus = errors.size() == 1
            ? QStringLiteral("A value needs fixing; nothing was saved.")
            : QStringLiteral("%1 values need fixing; nothing was saved.").arg(errors.size());
    m_status->setText(m_errorStatus);
    m_status->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_status->setVisible(!m_errorStatus.isEmpty());
}

QString TSettingsWindow::errorText(const QString &key) const
{
    const QLabel *label = m_errorLabels.value(key);
    // A label hidden by changed() still holds its text but reports none.
    return label && !label->isHidden() ? label->text() : QString();
}

bool TSettingsWindow::applyEnabled() const
{
    return m_apply->isEnabled();
}

void TSettingsWindow::showHotKeyState()
{
    if (!m_hotKeyState)
        return;
    // Without a host callback there is never a problem, and the label stays hidden.
    const QString problem = m_host.hotKeyProblem ? m_host.hotKeyProblem() : QString();
    m_hotKeyState->setText(problem.isEmpty() ? QString()
                                             : QStringLiteral("Couldn't assign PlayNext Hot-Key: ") + problem);
    m_hotKeyState->setVisible(!problem.isEmpty());
}

void TSettingsWindow::ShowTwitterState()
{
    if (!m_twitterAuth)
        return;
    // Reads the stored flag, not any control on the page.
    const bool ok = m_settings.PlgOpt_Twitter_CAuthenticated;
    m_twitterAuth->setText(ok ? QStringLiteral("Authentication correct.") : QStringLiteral("Authentication required."));
    m_twitterAuth->setStyleSheet(ok ? QStringLiteral("color: #008000;") : QStringLiteral("color: #ff0000;"));
}

void TSettingsWindow::SetGroup(const QString &page)
{
    // The state labels on these two pages are refreshed before they are shown. An unknown page
    // name leaves the current page in place.
    if (page == QLatin1String("HotKeys"))
        showHotKeyState();
    if (page == QLatin1String("Twitter"))
        ShowTwitterState();
    if (QWidget *w = m_pageByName.value(page)) {
        m_pages->setCurrentWidget(w);
        // Every page opens at its top.
        for (QScrollArea *area : w->findChildren<QScrollArea *>()) {
            area->verticalScrollBar()->setValue(0);
            area->horizontalScrollBar()->setValue(0);
        }
    }
}

QString TSettingsWindow::currentPage() const
{
    // Reverse lookup, which gives an empty name if the current widget is not a registered page.
    return m_pageByName.key(m_pages->currentWidget());
}

void TSettingsWindow::styleButton(QToolButton *button, bool active, bool grey)
{
    // The properties hold the state that controlValue, setControlValue and SetPluginButtonsColors
    // read back. The text is red when active, and the background is grey when greyed.
    button->setProperty("active", active);
    button->setProperty("greyed", grey);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid #a0a0a0; "
                                         "border-radius: 3px; font-weight: bold; }")
                              .arg(active ? QStringLiteral("#ff0000") : QStringLiteral("#808080"),
                                   grey ? QStringLiteral("#e4e4e4") : QStringLiteral("#ffffff")));
}

bool TSettingsWindow::pluginSwitchable(Plugins id) const
{
    // When the host has commands they decide. Otherwise the engine's built flag does.
    return m_host.commands ? m_host.commands->enabled(TCommands::switchPlugin(id)) : m_engine.PluginBuilt(id);
}

void TSettingsWindow::SetPluginButtonsColors()
{
    for (auto it = m_pluginButtons.begin(); it != m_pluginButtons.end(); ++it) {
        // Keeps each button's greyed property, so an on or off choice loaded by FillSettingsWindow
        // survives recolouring.
        styleButton(it.value(), m_engine.PluginActive(it.key()), it.value()->property("greyed").toBool());
        showSwitchable(it.value(), pluginSwitchable(it.key()));
    }
}

void TSettingsWindow::PluginStatesChanged()
{
    for (auto it = m_pluginButtons.begin(); it != m_pluginButtons.end(); ++it) {
        // After a switch, greyed is reset to "not active", so grey again means inactive.
        styleButton(it.value(), m_engine.PluginActive(it.key()), !m_engine.PluginActive(it.key()));
        showSwitchable(it.value(), pluginSwitchable(it.key()));
    }
}

void TSettingsWindow::showSwitchable(QToolButton *button, bool switchable)
{
    button->setEnabled(switchable);
    // The empty tooltip on switchable buttons lets ShowHintAt fall through to the parent's
    // tooltip.
    button->setToolTip(switchable ? QString() : TCommands::notBuiltReason());
}

QToolButton *TSettingsWindow::pluginButton(Plugins id) const
{
    return m_pluginButtons.value(id);
}

void TSettingsWindow::pluginButtonReleased(Plugins id, Qt::MouseButton button)
{
    // A left release switches the plugin at once, through the host commands when present, and
    // marks the window as changed.
    if (button == Qt::LeftButton) {
        if (!pluginSwitchable(id))
            return;
        if (m_host.commands)
            m_host.commands->run(TCommands::switchPlugin(id));
        else
            m_engine.SwitchPlugin(id);
        PluginStatesChanged();
        m_apply->setEnabled(true);
        return;
    }
    if (button != Qt::RightButton)
        return;
    // A right release opens the plugin's page. If several entries match, the last one's page
    // stays. Other mouse buttons do nothing.
    for (const PluginButtonDesc &b : PluginButtons())
        if (b.id == id)
            SetGroup(b.page);
}

bool TSettingsWindow::Apply()
{
    // Save is disabled while applying. Always-on-top is taken from the control before validation,
    // so it applies even if validation fails.
    m_save->setEnabled(false);
    if (auto *onTop = qobject_cast<QAbstractButton *>(control(QStringLiteral("Opt_System_AlwaysOnTop")));
        onTop && m_host.alwaysOnTop)
        m_host.alwaysOnTop(onTop->isChecked());
    if (!ReadSettingsWindow()) {
        m_save->setEnabled(true);
        return false;
    }
    // The flag stays set when not logged in, so a later Apply after logging in still logs in
    // again.
    if (m_listFiltersChanged && m_host.loggedIn && m_host.loggedIn()) {
        m_listFiltersChanged = false;
        if (m_host.relogin)
            m_host.relogin();
    }
    m_apply->setEnabled(false);
    m_save->setEnabled(true);
    showHotKeyState();
    return true;
}

void TSettingsWindow::Save()
{
    // Applies only when changes are pending. A failed Apply keeps the window open.
    if (m_apply->isEnabled() && !Apply())
        return;
    close();
}

void TSettingsWindow::Cancel()
{
    // Undoes the main alpha that the slider previewed, if it differs from the stored value.
    if (m_host.mainAlpha && m_host.applyMainAlpha && m_host.mainAlpha() != m_settings.Opt_Visual_TrackBarMainAlpha2)
        m_host.applyMainAlpha(m_settings.Opt_Visual_TrackBarMainAlpha2);
    close();
}

void TSettingsWindow::closeEvent(QCloseEvent *event)
{
    m_hintTimer->stop();
    // Reads the on-screen box, not the stored setting. When it is checked, the window is deleted
    // once closed.
    if (auto *limit = qobject_cast<QAbstractButton *>(control(QStringLiteral("Opt_System_LimitMemoryUsage")));
        limit && limit->isChecked())
        setAttribute(Qt::WA_DeleteOnClose);
    QWidget::closeEvent(event);
}

void TSettingsWindow::ShowSettingsWindow(const QString &page)
{
    // Refilling on every show discards edits that were never applied. An empty page keeps the page
    // shown last.
    FillSettingsWindow();
    SetGroup(page.isEmpty() ? currentPage() : page);
    if (m_host.alwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, m_settings.Opt_System_AlwaysOnTop);
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

} // namespace kestrel
