#pragma once
// The rows of the anime list view and the delegate that draws the type
// icon and the episode bar. Rows are copies taken at each render, so the
// view never reaches into the list plugin's items.
#include "service/Records.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <vector>

namespace kestrel {

struct TAnimeRow {
    int id = 0;
    QString name;
    QString watchedText;
    QString score;
    QString newEps;
    QString season;
    QString tags;
    int type = 0;
    int airing = 0;
    int watched = 0;
    int disk = 0;
    int episodes = 0;
    bool unknownEps = false;
    bool rewatching = false;

    static TAnimeRow From(const TAnime &a);
};

class TAnimeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColID, ColName, ColEpisodes, ColWatched, ColScore, ColNew, ColType, ColSeason, ColTags, ColumnCount };
    static const int kColumnWidths[ColumnCount];

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<TAnimeRow> rows, int nowPlayingId);
    void clear();
    const TAnimeRow *row(int r) const;
    int rowOfId(int id) const;
    int nowPlayingId() const { return m_nowPlaying; }
    // The row's background; invalid when the row has none of its own.
    QColor rowColour(const TAnimeRow &r) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<TAnimeRow> m_rows;
    int m_nowPlaying = 0;
};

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
