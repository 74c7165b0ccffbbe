// The anime panels' list views: the status tabs over the list of the page
// shown, the related shows' page and the page shown while the list is empty.
#include "gui/panels/AnimePanels.h"
#include "platform/Guard.h"

#include "gui/shell/MainWindow.h"
#include "gui/panels/AnimeListDelegate.h"
#include "lists/PlgAnimeList.h"
#include "panels/RelatedModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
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
    makeTabs(left, "AnimeTabs");
    m_tabs->addTab(QStringLiteral("Airing"));
    m_tabs->addTab(QStringLiteral("Related"));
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
    m_view->horizontalHeader()->setSectionsClickable(false);
    m_stack->addWidget(m_view);
    m_stack->addWidget(buildRelated(m_stack));
    m_stack->addWidget(buildEmptyPage(m_stack));

    connect(m_view, &QTableView::doubleClicked, this,
            guard("AnimePanelViews doubleClicked", [this](const QModelIndex &index) { playFromList(index.row()); }));
    connect(m_view, &QWidget::customContextMenuRequested, this,
            guard("AnimePanelViews customContextMenuRequested", [this](const QPoint &pos) {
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
    m_relatedView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_relatedView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_relatedView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    relLayout->addWidget(m_relatedView, 1);
    m_manageIgnored = new QPushButton(QStringLiteral("Manage Ignored"), related);
    m_manageIgnored->setObjectName(QStringLiteral("SButtonSwitchRelatedView"));
    m_manageIgnored->setCheckable(true);
    relLayout->addWidget(m_manageIgnored, 0, Qt::AlignLeft);
    connect(m_manageIgnored, &QPushButton::toggled, this,
            guard("AnimePanelViews toggled", [this] { RefreshRelatedCount(); }));
    return related;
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

QAbstractItemView *TAnimePanels::scrolledView() const
{
    if (m_tabs->currentIndex() == kRelatedPage)
        return m_relatedView;
    return m_view;
}

} // namespace kestrel
