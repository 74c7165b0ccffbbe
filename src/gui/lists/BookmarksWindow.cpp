/*
 * A top-level window that lists the anime list plugin's bookmarks in four columns: ID, Anime,
 * Episode and Comment. RedoBookmarksView rebuilds the tree from BookmarkRows. A double click sends
 * a play request with the row's id and episode. The context menu's delete maps the clicked row
 * back to BookmarkRows by its position and calls DeleteBookmark. The show and hide events report
 * visibility through onShown. Deleting by position needs the tree's row order to match the current
 * BookmarkRows order.
 */
#include "gui/lists/BookmarksWindow.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/PluginEngine.h"
#include "lists/PlgAnimeList.h"

#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestrel {

TBookmarksWindow::TBookmarksWindow(TPluginEngine &engine, QWidget *parent)
    : QWidget(parent, Qt::Window), m_engine(engine), m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("BookmarksWindow"));
    setWindowTitle(QStringLiteral("Bookmarks"));
    m_list->setObjectName(QStringLiteral("BookmarksLV"));
    m_list->setHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Anime"), QStringLiteral("Episode"), QStringLiteral("Comment")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->header()->setStretchLastSection(true);
    // With a custom policy the list emits customContextMenuRequested with a viewport position,
    // which itemAt and the viewport's mapToGlobal below both expect.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_list);
    resize(560, 300);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            guard("BookmarksWindow itemDoubleClicked", [this](QTreeWidgetItem *item) { activate(item); }));
    connect(m_list, &QWidget::customContextMenuRequested, this,
            guard("BookmarksWindow customContextMenuRequested", [this](const QPoint &pos) {
                QTreeWidgetItem *item = m_list->itemAt(pos);
                // A click on empty space opens no menu.
                if (!item)
                    return;
                QMenu menu(this);
                QAction *remove = menu.addAction(QStringLiteral("Delete bookmark"));
                // exec blocks until the menu closes; a dismissed menu returns null, so nothing is
                // deleted.
                if (menu.exec(m_list->viewport()->mapToGlobal(pos)) == remove)
                    deleteRow(item);
            }));
}

void TBookmarksWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // onShown is optional; when it is unset, showing and hiding do nothing extra.
    if (onShown)
        onShown(true);
}

void TBookmarksWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (onShown)
        onShown(false);
}

TPlgAnimeList *TBookmarksWindow::animeList() const
{
    return m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
}

void TBookmarksWindow::RedoBookmarksView()
{
    // The list is cleared first, so it stays empty when the plugin is absent.
    m_list->clear();
    const TPlgAnimeList *list = animeList();
    if (!list)
        return;
    for (const TPlgAnimeList::BookmarkRow &row : list->BookmarkRows()) {
        auto *item = new QTreeWidgetItem(
            m_list,
            {QString::number(row.AnID), row.Title, row.AnID == -1 ? QString() : QString::number(row.Ep), row.Comment});
        item->setData(0, Qt::UserRole, row.Ep);
        if (row.AnID == -1)
            for (int c = 0; c < 4; ++c)
                item->setForeground(c, Qt::red);
    }
    // Only the first three columns are fitted to their content; the comment column stretches.
    for (int c = 0; c < 3; ++c)
        m_list->resizeColumnToContents(c);
}

void TBookmarksWindow::activate(QTreeWidgetItem *item)
{
    // Rows of anime no longer listed show "-1" and cannot be played.
    if (!item || item->text(0) == QLatin1String("-1"))
        return;
    // The id and episode are read back from the cell texts, e.g. a row "12", "Title", "3" sends
    // PlayEpisodeRequest with 12 and 3.
    m_engine.SendEvent(ev::PlayEpisodeRequest, item->text(0).toInt(), item->text(2).toInt(), 0, {}, {}, {},
                       "Bookmarks DblClick");
}

void TBookmarksWindow::deleteRow(QTreeWidgetItem *item)
{
    TPlgAnimeList *list = animeList();
    if (!item || !list)
        return;
    // Rows of anime no longer listed show -1: take the stored id by position.
    const int row = m_list->indexOfTopLevelItem(item);
    const std::vector<TPlgAnimeList::BookmarkRow> rows = list->BookmarkRows();
    // A position outside the current BookmarkRows deletes nothing.
    if (row < 0 || row >= int(rows.size()))
        return;
    list->DeleteBookmark(rows[row].StoredID, rows[row].Ep); // 6059 refreshes the view
}

} // namespace kestrel
