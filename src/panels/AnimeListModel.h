#pragma once
// The rows of the anime list view. Rows are copies taken at each render, so
// the view never reaches into the list plugin's items.
#include "panels/ListRowsModel.h"
#include "service/Records.h"

#include <QColor>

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

class TAnimeListModel : public TListRowsModel<TAnimeRow> {
    Q_OBJECT
public:
    enum Column { ColID, ColName, ColEpisodes, ColWatched, ColScore, ColNew, ColType, ColSeason, ColTags, ColumnCount };
    static const int kColumnWidths[ColumnCount];

    explicit TAnimeListModel(QObject *parent = nullptr);

    void setRows(std::vector<TAnimeRow> rows, int nowPlayingId);
    void clear() override;
    int nowPlayingId() const { return m_nowPlaying; }
    // The row's background; invalid when the row has none of its own.
    QColor rowColour(const TAnimeRow &r) const;

    QVariant data(const QModelIndex &index, int role) const override;

private:
    int m_nowPlaying = 0;
};

} // namespace kestrel
