#pragma once
// The look the list panels' views share: whole rows selected one at a time,
// no grid, no editing, fixed row height, a selection unlike the row colours.
#include <QHeaderView>
#include <QTableView>

namespace kestrel {

inline void SetupListView(QTableView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setMinimumSectionSize(1);
    // The selection must not look like the blue of a re-watched or re-read row.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Highlight, QColor(52, 58, 80));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    view->setPalette(palette);
}

} // namespace kestrel
