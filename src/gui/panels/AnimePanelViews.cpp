// The anime panels' list views: the status tabs over the list of the page
// shown, the related shows' page and the page shown while the list is empty.
#include "gui/panels/AnimePanels.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/Shell.h"

#include "gui/shell/MainWindow.h"
#include "gui/panels/AnimeListDelegate.h"
#include "lists/PlgAnimeList.h"
#include "panels/RelatedModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kestrel {

// Places a tab bar over a stacked widget. The stack's pages are added in a fixed order (list view
// at 0, related page at 1, empty page at 2), and showListOrEmptyPage and tabChanged switch between
// them by those indexes.
QWidget *TAnimePanels::buildLists(QWidget *parent)
{
    auto *left = new QWidget(parent);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    makeTabs(left, "AnimeTabs");
    m_tabs->addTab(QStringLiteral("Airing"));
    m_tabs->addTab(QStringLiteral("Related"));
    // The Airing tab exists but is hidden.
    m_tabs->setTabVisible(kAiringPage, false);
    leftLayout->addWidget(m_tabs);
    m_stack = new QStackedWidget(left);
    leftLayout->addWidget(m_stack, 1);

    m_model = new TAnimeListModel(this);
    // The standard widths, widened where this font needs more for its texts.
    static const TColumnFit fits[TAnimeListModel::ColumnCount] = {
        {}, {}, {}, {"000/000", 10}, {"10", 10}, {"New", 12}, {}, {"0000 Summer", 12}, {"Tags", 24}};
    makeView(m_stack, "AnimeListView2", m_model, TAnimeListModel::kColumnWidths, fits, TAnimeListModel::ColName);
    m_delegate = new TAnimeListDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    // Header clicks do nothing in this view.
    m_view->horizontalHeader()->setSectionsClickable(false);
    m_stack->addWidget(m_view);
    m_stack->addWidget(buildRelated(m_stack));
    m_stack->addWidget(buildEmptyPage(m_stack));

    // A double click plays the row's next episode through playFromList.
    connect(m_view, &QTableView::doubleClicked, this,
            guard("AnimePanelViews doubleClicked", [this](const QModelIndex &index) { playFromList(index.row()); }));
    connect(m_view, &QWidget::customContextMenuRequested, this,
            guard("AnimePanelViews customContextMenuRequested", [this](const QPoint &pos) {
                // Opens no menu without a selection. PrepareMenu can still decline by returning
                // nullptr.
                if (!m_view->selectionModel()->hasSelection())
                    return;
                if (QMenu *m = PrepareMenu())
                    m->popup(m_view->viewport()->mapToGlobal(pos));
            }));
    return left;
}

QWidget *TAnimePanels::buildRelated(QWidget *parent)
{
    auto *related = new QWidget(parent);
    auto *relLayout = new QVBoxLayout(related);
    relLayout->setContentsMargins(0, 0, 0, 0);
    m_relatedModel = new TRelatedModel(this);
    m_relatedView = new QTableView(related);
    m_relatedView->setObjectName(QStringLiteral("RelatedListView"));
    m_relatedView->setModel(m_relatedModel);
    m_relatedView->verticalHeader()->hide();
    // One whole row at a time, with no editing, because relatedRow reads only the first selected
    // row.
    m_relatedView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_relatedView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_relatedView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_relatedView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_relatedView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    relLayout->addWidget(m_relatedView, 1);

    auto *buttons = new QHBoxLayout;
    auto makeButton = [related, buttons](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, related);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    m_relatedAdd = makeButton("RelatedAddButton", QStringLiteral("Add to my list"), QStringLiteral("Add to your list"));
    // One menu shared by the Add button and the context menu's submenu, so both trigger the same
    // actions.
    m_relatedAddMenu = new QMenu(m_relatedAdd);
    m_relatedAddMenu->setObjectName(QStringLiteral("RelatedAddMenu"));
    // Each caption's status code is passed unchanged to addRelated and from there into the add
    // request.
    static const StatusChoice adds[] = {
        {"Add as Watching", 1}, {"Add as On-Hold", 3}, {"Add as Plan To Watch", 6}, {"Add as Completed", 2}};
    for (const StatusChoice &c : adds)
        connect(m_relatedAddMenu->addAction(QString::fromLatin1(c.caption)), &QAction::triggered, this,
                guard("AnimePanelViews related add", [this, status = c.status] { addRelated(status); }));
    m_relatedAdd->setMenu(m_relatedAddMenu);
    m_relatedIgnore = makeButton("RelatedIgnoreButton", QStringLiteral("Ignore"),
                                 QStringLiteral("Hide this suggestion; \"Manage Ignored\" shows it again"));
    m_relatedInfo = makeButton("RelatedInfoButton", QStringLiteral("Anime Info"), QStringLiteral("Anime Info in MAL"));
    buttons->addStretch(1);
    m_manageIgnored = makeButton("SButtonSwitchRelatedView", QStringLiteral("Manage Ignored"),
                                 QStringLiteral("Show the suggestions you ignored"));
    m_manageIgnored->setCheckable(true);
    relLayout->addLayout(buttons);

    // The same actions on the row under the mouse.
    m_relatedMenu = new QMenu(m_relatedView);
    m_relatedMenu->setObjectName(QStringLiteral("RelatedMenu"));
    m_relatedMenu->addMenu(m_relatedAddMenu)->setText(QStringLiteral("Add to my list"));
    m_relatedIgnoreItem = m_relatedMenu->addAction(QStringLiteral("Ignore"));
    QAction *info = m_relatedMenu->addAction(QStringLiteral("Anime Info"));

    // Shared by the Info button, the menu item and a double click. It needs the list plugin and a
    // selected row.
    auto openInfo = [this] {
        RelatedEntry e;
        if (TPlgAnimeList *l = list(); l && relatedRow(e) >= 0)
            l->OpenMALInfoPage(e.ShowID);
    };
    connect(m_relatedIgnore, &QPushButton::clicked, this,
            guard("AnimePanelViews related ignore", [this] { toggleRelatedIgnored(); }));
    connect(m_relatedIgnoreItem, &QAction::triggered, this,
            guard("AnimePanelViews related ignore", [this] { toggleRelatedIgnored(); }));
    connect(m_relatedInfo, &QPushButton::clicked, this, guard("AnimePanelViews related info", openInfo));
    connect(info, &QAction::triggered, this, guard("AnimePanelViews related info", openInfo));
    connect(m_relatedView, &QTableView::doubleClicked, this, guard("AnimePanelViews related info", openInfo));
    connect(m_relatedView, &QWidget::customContextMenuRequested, this,
            guard("AnimePanelViews related menu", [this](const QPoint &pos) {
                // Selects the row under the mouse first, so the menu and its actions act on it. A
                // click on empty space keeps the earlier selection.
                const QModelIndex at = m_relatedView->indexAt(pos);
                if (at.isValid())
                    m_relatedView->selectRow(at.row());
                if (QMenu *m = PrepareRelatedMenu())
                    m->popup(m_relatedView->viewport()->mapToGlobal(pos));
            }));
    // The buttons follow both selection changes and model resets, since a reset clears the
    // selection.
    connect(m_relatedView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guard("AnimePanelViews related selection", [this] { updateRelatedButtons(); }));
    connect(m_relatedModel, &QAbstractItemModel::modelReset, this,
            guard("AnimePanelViews related rows", [this] { updateRelatedButtons(); }));
    // Toggling Manage Ignored swaps the rows between suggestions and ignored shows.
    connect(m_manageIgnored, &QPushButton::toggled, this,
            guard("AnimePanelViews toggled", [this] { RefreshRelatedCount(); }));
    // Sets the initial state: no row is selected yet, so the buttons start disabled.
    updateRelatedButtons();
    return related;
}

// Copies the selected row's entry and returns its row index, or -1 when nothing is selected or the
// model has no entry for the row.
int TAnimePanels::relatedRow(RelatedEntry &entry) const
{
    const QModelIndexList rows = m_relatedView->selectionModel()->selectedRows();
    const RelatedEntry *e = rows.isEmpty() ? nullptr : m_relatedModel->row(rows.first().row());
    if (!e)
        return -1;
    entry = *e;
    return rows.first().row();
}

// The ignore label reads "Show again" while ignored shows are listed. The three buttons are
// enabled only with a selection; the menu item's text is updated but its enabled state is not
// touched.
void TAnimePanels::updateRelatedButtons()
{
    RelatedEntry e;
    const bool any = relatedRow(e) >= 0;
    const QString ignore = m_manageIgnored->isChecked() ? QStringLiteral("Show again") : QStringLiteral("Ignore");
    m_relatedIgnore->setText(ignore);
    m_relatedIgnoreItem->setText(ignore);
    for (QPushButton *b : {m_relatedAdd, m_relatedIgnore, m_relatedInfo})
        b->setEnabled(any);
}

QMenu *TAnimePanels::PrepareRelatedMenu()
{
    RelatedEntry e;
    if (relatedRow(e) < 0)
        return nullptr;
    // Refreshes the labels so the menu's ignore item matches the current mode.
    updateRelatedButtons();
    return m_relatedMenu;
}

void TAnimePanels::addRelated(int status)
{
    RelatedEntry e;
    if (relatedRow(e) < 0)
        return;
    // Adding needs the updates plugin. Without it the user gets a message when a shell exists.
    if (!m_engine.PluginActive(PlugMALUpdates)) {
        if (m_host.shell)
            m_host.shell->message(QStringLiteral("AnimeList and MalUpdates plugins are needed"));
        return;
    }
    send(ev::AddAnimeRequest, e.ShowID, status, 0, e.ShowName, {}, "Main Add Anime RELATED");
}

// Passes the row index itself to the plugin, which is valid only because the rows mirror its
// arrays in order.
void TAnimePanels::toggleRelatedIgnored()
{
    RelatedEntry e;
    const int row = relatedRow(e);
    TPlgAnimeList *l = list();
    if (row < 0 || !l)
        return;
    // The rows shown are the plugin's arrays in the same order.
    if (m_manageIgnored->isChecked())
        l->UnBlockRelatedShowClick(row);
    else
        l->BlockRelatedShowClick(e, row);
    // Refreshes the list after the change. For example, with five rows, ignoring row 2 leaves four
    // rows and reselects row 2, which is the former row 3. Ignoring row 4 selects nothing, since 4
    // is not below the new count of 4.
    RefreshRelatedCount();
    // The next row takes the place of the one gone, ready for the next click.
    if (row < m_relatedModel->rowCount())
        m_relatedView->selectRow(row);
}

// The base class handles the signal first. Once the anime list plugin loads, the related page
// hooks its rebuild callback and refreshes.
void TAnimePanels::PluginSignal(int ev, Plugins plug)
{
    TListPanelsBase::PluginSignal(ev, plug);
    if (ev == ev::PluginLoaded && plug == PlugAnimeList && list()) {
        followRelated();
        RefreshRelatedCount();
    }
}

void TAnimePanels::followRelated()
{
    // The QPointer makes a callback that fires after the panels are destroyed do nothing.
    // Assigning replaces any earlier callback, so repeated calls do not stack up refreshes.
    if (TPlgAnimeList *l = list())
        l->relatedChanged = [self = QPointer<TAnimePanels>(this)] {
            if (self)
                self->RefreshRelatedCount();
        };
}

QWidget *TAnimePanels::buildEmptyPage(QWidget *parent)
{
    m_emptyPage = new QWidget(parent);
    m_emptyPage->setObjectName(QStringLiteral("EmptyListPage"));
    auto *layout = new QVBoxLayout(m_emptyPage);
    layout->addStretch(1);
    m_emptyText = new QLabel(m_emptyPage);
    m_emptyText->setObjectName(QStringLiteral("EmptyListText"));
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignCenter);
    QFont big = m_emptyText->font();
    // Enlarges the font by 1.3, e.g. 10 pt becomes 13 pt.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_emptyText->setFont(big);
    layout->addWidget(m_emptyText);
    // Does what the main window's login button does.
    m_emptyLogin = new QPushButton(QStringLiteral("Login"), m_emptyPage);
    m_emptyLogin->setObjectName(QStringLiteral("EmptyListLogin"));
    layout->addWidget(m_emptyLogin, 0, Qt::AlignHCenter);
    // Twice the stretch below as above places the text and button above the middle.
    layout->addStretch(2);
    connect(m_emptyLogin, &QPushButton::clicked, this, guard("AnimePanelViews login", [this] { m_window.login(); }));
    return m_emptyPage;
}

// True only while the empty page is shown with its login button, which showListOrEmptyPage shows
// only when not logged in. isVisibleTo is relative to the page, so it holds even while the window
// is hidden.
bool TAnimePanels::emptyPageAsksForLogin() const
{
    return m_stack->currentWidget() == m_emptyPage && m_emptyLogin->isVisibleTo(m_emptyPage);
}

// The related tab always shows stack page 1. Otherwise the list page is shown whenever the plugin
// holds any anime, even if the filters hide every row. Only then does the empty page appear.
void TAnimePanels::showListOrEmptyPage()
{
    if (m_tabs->currentIndex() == kRelatedPage) {
        m_stack->setCurrentIndex(1);
        return;
    }
    const TPlgAnimeList *l = list();
    if (l && !l->CurrentAnimes.empty()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // A missing loggedIn callback counts as logged out.
    const bool loggedIn = m_host.loggedIn && m_host.loggedIn();
    m_emptyText->setText(loggedIn ? QStringLiteral("Your anime list is empty.")
                                  : QStringLiteral("Log in to see your list"));
    m_emptyLogin->setVisible(!loggedIn);
    m_stack->setCurrentWidget(m_emptyPage);
}

void TAnimePanels::tabChanged(int index)
{
    if (index == kRelatedPage) {
        m_stack->setCurrentIndex(1);
        // Also a list loaded before the panels were: the page follows its rebuilds.
        followRelated();
        // Rebuilds the suggestions with the last filter, but only while the panels are active.
        if (TPlgAnimeList *l = list(); l && m_active)
            l->ProcessRelatedList(l->LastRelatedFilter);
        RefreshRelatedCount();
        return;
    }
    // Every other tab re-renders the list.
    RenderAnimePanels("Tab Changed");
}

void TAnimePanels::RefreshRelatedCount()
{
    // With no list or while inactive the related page is emptied rather than left stale.
    TPlgAnimeList *l = list();
    if (!l || !m_active) {
        m_relatedModel->setRows({});
        return;
    }
    m_relatedModel->setRows(m_manageIgnored->isChecked() ? l->BlockedRelatedShows : l->RelatedShows);
}

// The view that belongs to the tab being shown.
QAbstractItemView *TAnimePanels::scrolledView() const
{
    if (m_tabs->currentIndex() == kRelatedPage)
        return m_relatedView;
    return m_view;
}

} // namespace kestrel
