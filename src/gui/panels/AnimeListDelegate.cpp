/*
 * Paints two columns of the anime list itself: the episodes column as a layered progress bar and
 * the type column as a rounded badge. Every other column, a model that is not a TAnimeListModel,
 * and a row the model cannot find all fall back to the standard delegate. The two painters are
 * static, so the detail panel can draw the same bar without a delegate.
 */
#include "gui/panels/AnimeListDelegate.h"

#include "panels/PanelLogic.h"

#include <QApplication>
#include <QPainter>

namespace kestrel {

void TAnimeListDelegate::paintBar(QPainter *painter, const QRect &cell, int columnWidth, const TAnimeRow &row,
                                  const TProgressColours &colours)
{
    // Parts are filled back to front (background, aired, disk, watched), so each later part covers
    // the earlier ones where they overlap.
    const TProgressBarParts parts =
        ProgressBarGeometry(cell, columnWidth, row.watched, row.disk, row.episodes, row.airing, row.unknownEps);
    painter->fillRect(parts.frame, colours.background);
    painter->fillRect(parts.aired, colours.aired);
    painter->fillRect(parts.disk, colours.disk);
    painter->fillRect(parts.watched, colours.watched);
    painter->setPen(colours.frame);
    painter->setBrush(Qt::NoBrush);
    // A 1-pixel pen drawRect covers one pixel past the rect's right and bottom; shrinking by 1
    // keeps the frame inside the cell.
    painter->drawRect(parts.frame.adjusted(0, 0, -1, -1));
}

void TAnimeListDelegate::paintTypeBadge(QPainter *painter, const QRect &cell, int type, const QColor &text)
{
    const QString badge = TypeBadge(type);
    // A type with no badge text leaves the cell with only its background.
    if (badge.isEmpty())
        return;
    // One fill per type value, indexed directly by type; entry 0 is a default-constructed QColor.
    static const QColor fills[] = {
        {}, {70, 110, 170}, {120, 90, 160}, {180, 80, 60}, {90, 140, 90}, {40, 140, 150}, {170, 120, 40}};
    QFont f = painter->font();
    // The badge font is two points below the painter's, but never under 6 points.
    f.setPointSizeF(std::max(6.0, f.pointSizeF() - 2));
    f.setBold(true);
    const QFontMetrics fm(f);
    // Text width plus 6 px of padding, capped at the cell width minus 2; e.g. 20 px of text in an
    // 18 px cell gives 16.
    const int w = std::min(cell.width() - 2, fm.horizontalAdvance(badge) + 6);
    const int h = std::min(cell.height() - 2, fm.height() + 1);
    const QRect box(cell.center().x() - w / 2 + 1, cell.center().y() - h / 2 + 1, w, h);
    // save/restore keep the font, pens, brush and antialiasing from leaking into later painting
    // with this painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A light edge keeps the badge apart from dark row colours.
    painter->setPen(QPen(QColor(255, 255, 255, 200), 1));
    painter->setBrush(fills[type]);
    // The half-pixel inset puts the 1-pixel antialiased edge on whole pixels, so it is not blurred
    // across two.
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter->setFont(f);
    painter->setPen(text);
    painter->drawText(box, Qt::AlignCenter, badge);
    painter->restore();
}

void TAnimeListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const TAnimeListModel *>(index.model());
    const TAnimeRow *row = model ? model->row(index.row()) : nullptr;
    const int column = index.column();
    if (!row || (column != TAnimeListModel::ColEpisodes && column != TAnimeListModel::ColType)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's background as for text, then the picture instead of the text.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget *widget = option.widget;
    // Without a widget in the option, the application style draws the cell background.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (column == TAnimeListModel::ColEpisodes) {
        // The whole cell width goes to the bar as its column width.
        const int width = opt.rect.width();
        paintBar(painter, opt.rect, width, *row, colours);
    } else {
        paintTypeBadge(painter, opt.rect, row->type, Qt::white);
    }
}

} // namespace kestrel
