#pragma once
// Draws the anime list's type badge and episode bar; the detail panel's
// episode bar uses the same painting.
#include "panels/AnimeListModel.h"

#include <QColor>
#include <QStyledItemDelegate>

namespace kestrel {

// The colours of the episode bar.
struct TProgressColours {
    QColor background{255, 255, 255};
    QColor aired{218, 218, 218};
    QColor disk{180, 170, 220};
    QColor watched{51, 51, 102};
    QColor frame{153, 153, 153};
};

class TAnimeListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    TProgressColours colours;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The three-part bar as the list and the detail panel draw it.
    static void paintBar(QPainter *painter, const QRect &cell, int columnWidth, const TAnimeRow &row,
                         const TProgressColours &colours);
    static void paintTypeBadge(QPainter *painter, const QRect &cell, int type, const QColor &text);
};

} // namespace kestrel
