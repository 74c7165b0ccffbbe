// The anime panels' list views: the status tabs over the list of the page
// shown, the related shows' page, and keeping the selected row in view.
#include "gui/panels/AnimePanels.h"
#include "platform/Guard.h"

#include "gui/shell/MainWindow.h"
#include "gui/panels/AnimeListDelegate.h"
#include "gui/panels/ListViewStyle.h"
#include "lists/PlgAnimeList.h"
#include "panels/RelatedModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kestrel {

QWidget *TAnimePanels::buildLists(QWidget *parent)
{
    auto *left = new QWidget(parent);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    m_tabs = new QTabBar(left);
    m_tabs->setObjectName(QStringLiteral("AnimeTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    for (int p = 0; p < kStatusPages; ++p)
        m_tabs->addTab(PageCaption(p, 0));
    m_tabs->addTab(QStringLiteral("Airing"));
    m_tabs->addTab(QStringLiteral("Related"));
    m_tabs->setTabVisible(kAiringPage, false);
    leftLayout->addWidget(m_tabs);
    m_stack = new QStackedWidget(left);
    leftLayout->addWidget(m_stack, 1);

    m_model = new TAnimeListModel(this);
    m_view = new QTableView(m_stack);
    m_view->setObjectName(QStringLiteral("AnimeListView2"));
    m_view->setModel(m_model);
    m_delegate = new TAnimeListDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    SetupListView(m_view);
    m_view->horizontalHeader()->setSectionsClickable(false);
    // The standard widths, widened where this font needs more for its texts.
    const QFontMetrics fm = m_view->fontMetrics();
    const int fits[TAnimeListModel::ColumnCount] = {0, 0, 0, fm.horizontalAdvance(QStringLiteral("000/000")) + 10,
                                                    fm.horizontalAdvance(QStringLiteral("10")) + 10,
                                                    fm.horizontalAdvance(QStringLiteral("New")) + 12, 0,
                                                    fm.horizontalAdvance(QStringLiteral("0000 Summer")) + 12,
                                                    fm.horizontalAdvance(QStringLiteral("Tags")) + 24};
    for (int c = 0; c < TAnimeListModel::ColumnCount; ++c)
        m_view->setColumnWidth(c, std::max(TAnimeListModel::kColumnWidths[c], fits[c]));
    m_view->horizontalHeader()->setSectionResizeMode(TAnimeListModel::ColName, QHeaderView::Stretch);
    m_view->setColumnHidden(TAnimeListModel::ColID, true);
    m_stack->addWidget(m_view);

    auto *related = new QWidget(m_stack);
    auto *relLayout = new QVBoxLayout(related);
    relLayout->setContentsMargins(0, 0, 0, 0);
    m_relatedModel = new TRelatedModel(this);
    m_relatedView = new QTableView(related);
    m_relatedView->setObjectName(QStringLiteral("RelatedListView"));
    m_relatedView->setModel(m_relatedModel);
    m_relatedView->verticalHeader()->hide();
    m_relatedView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_relatedView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_relatedView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    relLayout->addWidget(m_relatedView, 1);
    m_manageIgnored = new QPushButton(QStringLiteral("Manage Ignored"), related);
    m_manageIgnored->setObjectName(QStringLiteral("SButtonSwitchRelatedView"));
    m_manageIgnored->setCheckable(true);
    relLayout->addWidget(m_manageIgnored, 0, Qt::AlignLeft);
    connect(m_manageIgnored, &QPushButton::toggled, this, guard("AnimePanelViews toggled", [this] { RefreshRelatedCount(); }));
    m_stack->addWidget(related);
    m_stack->addWidget(buildEmptyPage(m_stack));

    connect(m_tabs, &QTabBar::currentChanged, this, guard("AnimePanelViews currentChanged", [this](int index) { tabChanged(index); }));
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, guard("AnimePanelViews selectionChanged", [this] { selectionChanged(); }));
    connect(m_view, &QTableView::pressed, this, guard("AnimePanelViews pressed", [this](const QModelIndex &index) {
        if (QApplication::mouseButtons() & Qt::LeftButton)
            if (const TAnimeRow *r = m_model->row(index.row()))
                ShowAnimeDetail(r->id);
    }));
    connect(m_view, &QTableView::doubleClicked, this, guard("AnimePanelViews doubleClicked", [this](const QModelIndex &index) { playFromList(index.row()); }));
    connect(m_view, &QWidget::customContextMenuRequested, this, guard("AnimePanelViews customContextMenuRequested", [this](const QPoint &pos) {
        if (!m_view->selectionModel()->hasSelection())
            return;
        if (QMenu *m = PrepareMenu())
            m->popup(m_view->viewport()->mapToGlobal(pos));
    }));
    return left;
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
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_emptyText->setFont(big);
    layout->addWidget(m_emptyText);
    // Does what the main window's login button does.
    m_emptyLogin = new QPushButton(QStringLiteral("Login"), m_emptyPage);
    m_emptyLogin->setObjectName(QStringLiteral("EmptyListLogin"));
    layout->addWidget(m_emptyLogin, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    connect(m_emptyLogin, &QPushButton::clicked, this, guard("AnimePanelViews login", [this] { m_window.login(); }));
    return m_emptyPage;
}

bool TAnimePanels::emptyPageAsksForLogin() const
{
    return m_stack->currentWidget() == m_emptyPage && m_emptyLogin->isVisibleTo(m_emptyPage);
}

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
        if (TPlgAnimeList *l = list(); l && m_active)
            l->ProcessRelatedList(l->LastRelatedFilter);
        RefreshRelatedCount();
        return;
    }
    RenderAnimePanels("Tab Changed");
}

void TAnimePanels::RefreshRelatedCount()
{
    TPlgAnimeList *l = list();
    if (!l || !m_active) {
        m_relatedModel->setRows({});
        return;
    }
    m_relatedModel->setRows(m_manageIgnored->isChecked() ? l->BlockedRelatedShows : l->RelatedShows);
}

void TAnimePanels::selectionChanged()
{
    if (m_selecting || shuttingDown())
        return;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    if (const TAnimeRow *r = m_model->row(rows.first().row()); r && r->id != m_detailId)
        ShowAnimeDetail(r->id);
}

void TAnimePanels::FocusAnimePanel(int id)
{
    TPlgAnimeList *l = list();
    const int index = l ? l->GetIndexByAnimeID(id) : -1;
    const int page = index >= 0 ? PageOfStatus(l->CurrentAnimes[size_t(index)]->my_status) : -1;
    if (page < 0) {
        RenderAnimePanels("Focus Panel Exit");
        return;
    }
    if (m_tabs->isTabVisible(page) && m_tabs->currentIndex() != page)
        m_tabs->setCurrentIndex(page); // renders through the tab change
    else
        RenderAnimePanels("Focus Panel");
    const int r = m_model->rowOfId(id);
    if (r < 0)
        return;
    m_selecting = true;
    m_view->selectRow(r);
    m_selecting = false;
    ShowAnimeDetail(id);
    m_view->scrollTo(m_model->index(r, TAnimeListModel::ColName));
}

void TAnimePanels::scroll(int code)
{
    if (m_window.mainTabs()->currentWidget() != m_window.animePanelsTab())
        return;
    QAbstractItemView *view = m_tabs->currentIndex() == kRelatedPage ? static_cast<QAbstractItemView *>(m_relatedView)
                                                                      : m_view;
    static const QAbstractSlider::SliderAction actions[] = {
        QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepAdd,
        QAbstractSlider::SliderPageStepSub, QAbstractSlider::SliderPageStepAdd};
    if (code >= 0 && code < 4)
        view->verticalScrollBar()->triggerAction(actions[code]);
}

} // namespace kestrel
