// The list panels' shared path: create and free with the list plugin, the
// page rendered, the detail panel's common part, requests and events.
#include "gui/panels/ListPanelsBase.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "gui/panels/DetailWidgets.h"
#include "gui/panels/ListViewStyle.h"
#include "gui/shell/MainWindow.h"
#include "platform/Guard.h"
#include "service/Pictures.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrel {

Q_LOGGING_CATEGORY(lcPanels, "kestrel.panels")

TListPanelsBase::TListPanelsBase(TPluginEngine &engine, TSettings &settings, TMalMain &window, TListPanelsHost host,
                                 const TListPanelsKind &kind)
    : m_engine(engine), m_settings(settings), m_window(window), m_host(std::move(host)), m_kind(kind)
{}

// Undoes both registrations made in attach, so the engine neither calls the show/hide function nor
// sends views events to a destroyed object.
TListPanelsBase::~TListPanelsBase()
{
    if (m_engine.host())
        m_engine.host()->listPanels[m_kind.slot] = nullptr;
    m_engine.setViewReceiver(m_kind.self, nullptr);
    delete m_menu;
}

void TListPanelsBase::attach()
{
    m_engine.setViewReceiver(m_kind.self, this);
    if (m_engine.host())
        m_engine.host()->listPanels[m_kind.slot] = [this](bool show) {
            if (show)
                createPanels();
            else
                freePanels();
        };
}

bool TListPanelsBase::shuttingDown() const
{
    // False when the engine has no host.
    return m_engine.host() && m_engine.host()->shuttingDown();
}

bool TListPanelsBase::busy() const
{
    // An unset busy function counts as never busy.
    return m_host.busy && m_host.busy();
}

QWidget *TListPanelsBase::page() const
{
    // Calls the main-window getter that the kind names, the tab these panels live in.
    return (m_window.*m_kind.page)();
}

QWidget *TListPanelsBase::detailPanel() const
{
    return m_detail;
}

void TListPanelsBase::openPage(const QUrl &url)
{
    if (m_host.shell)
        m_host.shell->openUrl(url);
}

// ---- widgets

void TListPanelsBase::buildWidgets()
{
    QWidget *tab = page();
    // Reuses the page's vertical layout when it has one; otherwise the page gets a new one with
    // 2-pixel margins.
    auto *pageLayout = qobject_cast<QVBoxLayout *>(tab->layout());
    if (!pageLayout) {
        pageLayout = new QVBoxLayout(tab);
        pageLayout->setContentsMargins(2, 2, 2, 2);
    }
    m_root = new QWidget(tab);
    m_root->setObjectName(QString::fromLatin1(m_kind.rootName));
    pageLayout->addWidget(m_root);
    auto *layout = new QVBoxLayout(m_root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(buildFilters(m_root));

    auto *split = new QSplitter(Qt::Horizontal, m_root);
    split->setChildrenCollapsible(false);
    split->addWidget(buildLists(split));
    split->addWidget(buildDetail());
    // The list takes all extra width; the detail panel keeps to its 250 to 320 pixels.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    layout->addWidget(split, 1);

    buildMenu();
    // Stays hidden until createPanels shows it.
    m_root->hide();
}

QTabBar *TListPanelsBase::makeTabs(QWidget *parent, const char *name)
{
    m_tabs = new QTabBar(parent);
    m_tabs->setObjectName(QString::fromLatin1(name));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    // Captions start with count 0; render puts in the real counts.
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->addTab(m_kind.pageCaption(p, 0));
    connect(m_tabs, &QTabBar::currentChanged, this, guard("ListPanels tab", [this](int index) { tabChanged(index); }));
    return m_tabs;
}

QTableView *TListPanelsBase::makeView(QWidget *parent, const char *name, TListRowsModelBase *model, const int *widths,
                                      const TColumnFit *fits, int nameColumn)
{
    // render, focus, freePanels and the handlers use m_rows and m_view without checks, so a
    // derived buildLists must call this before the panels are created.
    m_rows = model;
    m_view = new QTableView(parent);
    m_view->setObjectName(QString::fromLatin1(name));
    m_view->setModel(model);
    SetupListView(m_view);
    const QFontMetrics fm = m_view->fontMetrics();
    for (int c = 0; c < model->columnCount(); ++c) {
        // Each column gets the larger of its standard width and its fit text's width plus pad. For
        // example, width 40 and text measuring 52 px with pad 8 gives 60. A column with no fit
        // text keeps its standard width.
        const int fit = fits[c].text ? fm.horizontalAdvance(QString::fromLatin1(fits[c].text)) + fits[c].pad : 0;
        m_view->setColumnWidth(c, std::max(widths[c], fit));
    }
    m_view->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    // idAt and rowOfId rely on column 0 holding the id, so it is only hidden, never removed.
    m_view->setColumnHidden(0, true); // the id
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guard("ListPanels selection", [this] { selectionChanged(); }));
    // pressed also fires for other buttons; only the left button opens the detail, and a row whose
    // id is 0 is ignored.
    connect(m_view, &QTableView::pressed, this, guard("ListPanels pressed", [this](const QModelIndex &index) {
                if (QApplication::mouseButtons() & Qt::LeftButton)
                    if (const int id = m_rows->idAt(index.row()))
                        showDetail(id);
            }));
    return m_view;
}

QPushButton *TListPanelsBase::button(const char *name, const QString &text, const QString &hint)
{
    // Parented to m_detail, so it works only once buildDetail has created that frame, as it has
    // when it calls addDetailButtons.
    auto *b = new QPushButton(text, m_detail);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
}

void TListPanelsBase::placeButtons(QGridLayout *grid, std::initializer_list<QPushButton *> buttons)
{
    int i = 0;
    for (QPushButton *b : buttons) {
        // Button i goes to row i/2, column i%2: the third button lands at row 1, column 0.
        grid->addWidget(b, i / 2, i % 2);
        ++i;
    }
}

QWidget *TListPanelsBase::buildDetail()
{
    const QString prefix = QString::fromLatin1(m_kind.prefix);
    const QString noun = QString::fromLatin1(m_kind.noun);
    // Created without a parent; the splitter takes it over when buildWidgets adds it.
    m_detail = new QFrame;
    m_detail->setObjectName(prefix + QStringLiteral("Container"));
    m_detail->setFrameShape(QFrame::StyledPanel);
    m_detail->setAutoFillBackground(true);
    m_detail->setMinimumWidth(250);
    m_detail->setMaximumWidth(320);
    auto *layout = new QVBoxLayout(m_detail);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(5);

    m_caption = new TClickLabel(m_detail);
    // "APanelAnimeCaption", "MPanelMangaCaption".
    m_caption->setObjectName(prefix + noun.left(1).toUpper() + noun.mid(1) + QStringLiteral("Caption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_caption->setCursor(Qt::PointingHandCursor);
    m_caption->setToolTip(QStringLiteral("Left click: the %1's page. Right click: its forum.").arg(noun));
    QFont bold = m_caption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    m_caption->setFont(bold);
    m_caption->onClick = [this](Qt::MouseButton b) {
        // With no item shown (id 0), clicks do nothing.
        if (m_detailId <= 0)
            return;
        if (b == Qt::LeftButton)
            openPage(m_kind.itemPage(m_host.serviceUrl, m_detailId));
        else if (b == Qt::RightButton)
            openPage(m_kind.forumPage(m_host.serviceUrl, m_detailId));
    };
    layout->addWidget(m_caption);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *imageBox = new QWidget(m_detail);
    // Fixed to the small picture size, so switching between picture, loading text and "No picture"
    // does not move the layout.
    imageBox->setFixedSize(TPictureDownloader::SmallWidth, TPictureDownloader::SmallHeight);
    auto *imageLayout = new QVBoxLayout(imageBox);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    m_image = new QLabel(imageBox);
    m_image->setObjectName(prefix + QStringLiteral("Image"));
    m_image->setFixedSize(TPictureDownloader::SmallWidth, TPictureDownloader::SmallHeight);
    m_image->setAlignment(Qt::AlignCenter);
    imageLayout->addWidget(m_image);
    m_imageGif = new QLabel(QStringLiteral("Loading..."), imageBox);
    m_imageGif->setObjectName(prefix + QStringLiteral("ImageGif"));
    m_imageGif->setAlignment(Qt::AlignCenter);
    m_imageGif->hide();
    imageLayout->addWidget(m_imageGif);
    top->addWidget(imageBox, 0, Qt::AlignTop);
    m_cover.image = m_image;
    m_cover.loading = m_imageGif;
    m_cover.folder = m_host.picturesFolder;
    m_cover.download = m_host.downloadPicture;
    // Checked after the blocking download: the panels must still be active, still on the same
    // item, and the list plugin present (listSize is -1 without it).
    m_cover.stillShown = [this](int id) { return m_active && m_detailId == id && listSize() >= 0; };

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    m_status = new QComboBox(m_detail);
    m_status->setObjectName(prefix + QStringLiteral("Status"));
    for (const StatusChoice &c : m_kind.statusChoices)
        m_status->addItem(QString::fromLatin1(c.caption));
    auto *score = new TPopupCombo(m_detail);
    // Passes the list's opening and closing on to the host, when it has set scoreBoxOpen.
    score->onPopup = [this](bool open) {
        if (m_host.scoreBoxOpen)
            m_host.scoreBoxOpen(open);
    };
    m_score = score;
    m_score->setObjectName(prefix + QStringLiteral("Score"));
    for (const char *s : kScoreCaptions)
        m_score->addItem(QString::fromLatin1(s));
    right->addWidget(m_status);
    right->addWidget(m_score);
    auto *buttons = new QGridLayout;
    buttons->setSpacing(3);
    addDetailButtons(buttons);
    right->addLayout(buttons);
    right->addStretch(1);
    top->addLayout(right, 1);
    layout->addLayout(top);
    addDetailRows(layout);
    layout->addStretch(1);

    // activated fires only for user choices, so the setCurrentIndex calls in fillDetailCommon send
    // no requests.
    connect(m_score, &QComboBox::activated, this, guard("ListPanels score", [this](int index) { scoreChosen(index); }));
    connect(m_status, &QComboBox::activated, this,
            guard("ListPanels status", [this](int index) { statusChosen(index); }));
    // Disabled and hidden until showDetail picks an item.
    m_detail->setEnabled(false);
    m_detail->hide();
    return m_detail;
}

void TListPanelsBase::createMenu(const char *name, const QString &title)
{
    // The menu has no parent; the destructor deletes it.
    m_menu = new QMenu;
    m_menu->setObjectName(QString::fromLatin1(name));
    m_menu->setTitle(title);
    // The section action is kept so fillDetailCommon can set the item's title on it.
    m_menuCaption = m_menu->addSection(title);
}

void TListPanelsBase::applyColours()
{
    QPalette pal = m_detail->palette();
    QLinearGradient g(0, 0, 0, 400);
    // With gradients off, both stops are the same grey, which gives a flat background.
    if (m_settings.Opt_Visual_DisableGradients) {
        g.setColorAt(0, QColor(128, 128, 128));
        g.setColorAt(1, QColor(128, 128, 128));
    } else {
        g.setColorAt(0, m_kind.gradientTop);
        g.setColorAt(1, m_kind.gradientBottom);
    }
    // The Window brush paints only because buildDetail set autoFillBackground.
    pal.setBrush(QPalette::Window, QBrush(g));
    m_detail->setPalette(pal);
}

void TListPanelsBase::applyPageVisibility()
{
    // Each tab is shown or hidden by the TSettings bool that the kind names for its page.
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->setTabVisible(p, m_settings.*m_kind.include[size_t(p)]);
}

// ---- create and free

void TListPanelsBase::createPanels()
{
    QTabWidget *tabs = m_window.mainTabs();
    if (m_active) {
        // Still active from a free that waits for the busy state: show again.
        m_freePending = false;
        m_root->show();
        tabs->setTabVisible(tabs->indexOf(page()), true);
        render("Panels Shown");
        return;
    }
    // A fresh create forgets the last item filled, so showDetail fills again even for the same id.
    m_lastFilled = 0;
    m_detailId = 0;
    applyColours();
    applyPageVisibility();
    m_root->show();
    tabs->setTabVisible(tabs->indexOf(page()), true);
    m_active = true;
    // Marks the view as shown (1) and announces it; finishFree undoes both with 0 and
    // PluginUnloaded.
    m_engine.SetViewState(m_kind.self, 1);
    m_engine.BroadcastSignal(ev::PluginLoaded, m_kind.self);
    // A list already loaded shows at once, also offline from the cache.
    if (listSize() > 0)
        PluginEvent(m_kind.parsedEvent, 0, 0, 0, {}, {}, {});
    else
        showEmptyList();
}

void TListPanelsBase::freePanels()
{
    // Nothing to free when the panels were never created or are already freed.
    if (!m_active)
        return;
    m_root->hide();
    QTabWidget *tabs = m_window.mainTabs();
    tabs->setTabVisible(tabs->indexOf(page()), false);
    // The list is gone or going: nothing may draw from it any more.
    m_rows->clear();
    if (busy()) {
        // Finished when the busy state ends (15026), so no panel stays behind.
        m_freePending = true;
        return;
    }
    finishFree();
}

void TListPanelsBase::finishFree()
{
    // Clearing both flags makes the next createPanels take the full path, not the re-show branch.
    m_freePending = false;
    m_active = false;
    m_rows->clear();
    m_detail->hide();
    m_detail->setEnabled(false);
    m_detailId = 0;
    m_lastFilled = 0;
    m_engine.SetViewState(m_kind.self, 0);
    m_engine.BroadcastSignal(ev::PluginUnloaded, m_kind.self);
}

// ---- rendering

void TListPanelsBase::render(const char *reason)
{
    // Nothing renders while inactive, while a free waits for the busy state to end, or during
    // shutdown.
    if (!m_active || m_freePending || shuttingDown())
        return;
    if (m_tabs->currentIndex() < 0)
        m_tabs->setCurrentIndex(0);
    // loadRows adds to the counters, so they are zeroed first; otherwise they would grow with
    // every render.
    m_counters.fill(0);
    const int shown = m_tabs->currentIndex();
    // Set so that the model reload and the re-selection below do not reach selectionChanged and
    // open another item.
    m_selecting = true;
    const int count = loadRows(shown);
    // Keep the detail panel's item selected across renders.
    if (const int r = m_rows->rowOfId(m_detailId); r >= 0)
        m_view->selectRow(r);
    m_selecting = false;
    applyPageVisibility();
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->setTabText(p, m_kind.pageCaption(p, m_counters[size_t(p)]));
    qCDebug(lcPanels) << m_kind.renderedLog << reason << "page" << shown << "rows" << count;
    // Tells the engine how many rows the page now shows.
    m_engine.SendEvent(m_kind.renderedEvent, count, 0, 0, {}, {}, {}, m_kind.renderedLabel);
}

void TListPanelsBase::tabChanged(int)
{
    render("Tab Changed");
}

void TListPanelsBase::selectionChanged()
{
    // Selections made by code set m_selecting, and those are ignored here.
    if (m_selecting || shuttingDown())
        return;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // Only the first selected row counts, and only when it holds a different item from the one
    // shown.
    if (const int id = m_rows->idAt(rows.first().row()); id && id != m_detailId)
        showDetail(id);
}

bool TListPanelsBase::hasItem(int id) const
{
    int status = 0;
    return findItem(id, status);
}

int TListPanelsBase::pageOfItem(int id) const
{
    int status = 0;
    // -1 when the list has no such item.
    return findItem(id, status) ? PageOfStatus(status) : -1;
}

void TListPanelsBase::focus(int id)
{
    const int target = pageOfItem(id);
    // The item is not in the list: the page is still rendered, but nothing is selected.
    if (target < 0) {
        render("Focus Panel Exit");
        return;
    }
    // Switching to a visible tab renders through tabChanged; a hidden target tab, or one already
    // current, renders in place.
    if (m_tabs->isTabVisible(target) && m_tabs->currentIndex() != target)
        m_tabs->setCurrentIndex(target); // renders through the tab change
    else
        render("Focus Panel");
    const int r = m_rows->rowOfId(id);
    // The item may be on a hidden page or filtered out, so it has no row.
    if (r < 0)
        return;
    // Selected with m_selecting set, so selectionChanged skips it; showDetail is called directly
    // below.
    m_selecting = true;
    m_view->selectRow(r);
    m_selecting = false;
    showDetail(id);
    m_view->scrollTo(m_rows->index(r, 1)); // the name
}

QAbstractItemView *TListPanelsBase::scrolledView() const
{
    return m_view;
}

void TListPanelsBase::scroll(int code)
{
    // The wheel scrolls only while this page is the main window's current tab.
    if (m_window.mainTabs()->currentWidget() != page())
        return;
    static const QAbstractSlider::SliderAction actions[] = {
        QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepSub,
        QAbstractSlider::SliderPageStepAdd};
    // Codes 0 to 3 mean line up, line down, page up and page down; any other code is ignored.
    if (code >= 0 && code < 4)
        scrolledView()->verticalScrollBar()->triggerAction(actions[code]);
}

// ---- detail panel

void TListPanelsBase::showDetail(int id)
{
    // Items not in the list are never shown.
    if (!m_active || !hasItem(id))
        return;
    // Remembered so that a later list parse can focus this item again.
    m_settings.*m_kind.lastViewed = id;
    m_detail->show();
    m_detail->setEnabled(true);
    // Picking the same item again only shows the panel without refilling it; refreshDetail always
    // refills.
    if (id != m_lastFilled) {
        m_lastFilled = id;
        fillDetail(id);
    }
}

void TListPanelsBase::refreshDetail()
{
    if (m_detailId > 0)
        fillDetail(m_detailId);
}

void TListPanelsBase::fillDetailCommon(int id, const QString &title, const QString &imageUrl, int score, int status)
{
    m_detailId = id;
    qCDebug(lcPanels) << m_kind.noun << "detail" << id;
    m_detail->update();
    m_caption->setText(PanelCaption(title));
    m_caption->setToolTip(PlainToolTip(title));
    // fetch is true, so a missing cover is downloaded after the current event.
    m_cover.show(this, id, imageUrl, true);
    m_menuCaption->setText(MenuText(title));
    // Scores outside 0 to 10 are clamped to the box's range; for example, 12 shows as 10.
    m_score->setCurrentIndex(qBound(0, score, 10));
    m_status->setCurrentIndex(StatusChoiceIndex(status));
    m_score->setEnabled(true);
    m_status->setEnabled(true);
}

// ---- requests

void TListPanelsBase::requestValue(int code, int value, const char *label)
{
    TItemRef ref;
    // Nothing is sent when the derived class reports no current item.
    if (currentRef(ref))
        m_engine.SendEvent(code, ref.id, ref.myId, value, ref.title, {}, {}, label);
}

void TListPanelsBase::scoreChosen(int index)
{
    // The box index is the score itself, from 0 to 10.
    if (index >= 0 && index <= 10)
        requestValue(m_kind.scoreRequest, index, m_kind.scoreLabel);
}

void TListPanelsBase::statusChosen(int index)
{
    TItemRef ref;
    if (index < 0 || index >= int(m_kind.statusChoices.size()) || !currentRef(ref))
        return;
    const int status = m_kind.statusChoices[size_t(index)].status;
    // A choice with status 0 removes the item from the list instead of changing its status.
    if (status == 0)
        m_engine.SendEvent(m_kind.deleteRequest, ref.id, 0, 0, {}, {}, {}, m_kind.deleteLabel);
    else
        m_engine.SendEvent(m_kind.statusRequest, ref.id, ref.myId, status, ref.title, {}, {}, m_kind.statusLabel);
}

// ---- events

void TListPanelsBase::PluginSignal(int ev, Plugins plug)
{
    // The list is gone: nothing may be drawn from it.
    if (ev == ev::PluginUnloaded && plug == m_kind.list) {
        // listUnloaded lets the derived class clear its own parts; the detail panel stays visible
        // but disabled.
        m_rows->clear();
        listUnloaded();
        m_detail->setEnabled(false);
    }
}

void TListPanelsBase::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                  const QString &st3)
{
    Q_UNUSED(v3);
    Q_UNUSED(st1);
    Q_UNUSED(st2);
    Q_UNUSED(st3);
    switch (ev) {
    // A free deferred because of the busy state completes here, once busy has ended.
    case ev::BusyOff:
        if (m_freePending && !busy())
            finishFree();
        return;
    case ev::SettingsSaved: applyColours(); return;
    // v2 carries the scroll code.
    case ev::Wheel: scroll(v2); return;
    default: break;
    }
    if (ev == m_kind.parsedEvent) {
        // A changed list may have changed the item the panel shows.
        if (m_cover.missing() || v1 == 1)
            refreshDetail();
        // Renders only when the view is empty or v1 is 1; otherwise the rows shown stay as they
        // are.
        if (m_rows->rowCount() == 0 || v1 == 1)
            render(m_kind.parsedReason);
        const int last = m_settings.*m_kind.lastViewed;
        // When the panel shows no item yet, the last item viewed is focused, for example on create
        // with a cached list.
        if (last > 0 && m_detailId < 1)
            focus(last);
    } else if (ev == m_kind.removedEvent) {
        // The removed item's panel is disabled but left in view.
        if (v1 == m_detailId)
            m_detail->setEnabled(false);
        render(m_kind.removedReason);
    } else if (std::ranges::find(m_kind.itemEvents, ev) != m_kind.itemEvents.end()) {
        focus(v1);
        refreshDetail();
    } else {
        // Any other event goes to the derived class.
        itemEvent(ev, v1, v2);
    }
}

} // namespace kestrel
