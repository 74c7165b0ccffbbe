/*
 * Builds the anime list view's table model from copied rows. TAnimeRow::From takes from each anime
 * the texts the cells show and the numbers used for colouring and bar drawing. setRows stores the
 * now-playing id and hands the rows to the shared TListRowsModel base, which resets the view. data
 * answers every role from the copied row alone, and the now-playing id chooses which row gets the
 * red background and white text.
 */
#include "panels/AnimeListModel.h"

#include "panels/PanelLogic.h"

namespace kestrel {

// One width per column, in the same order as the Column enum and kHeaders.
const int TAnimeListModel::kColumnWidths[ColumnCount] = {1, 152, 88, 55, 27, 35, 40, 85, 50};

namespace {
const char *const kHeaders[TAnimeListModel::ColumnCount] = {"ID",  "Name", "Episodes", "Watched", "Sc.",
                                                            "New", "Type", "Season",   "Tags"};
const QColor kAiringRow(209, 236, 249);
const QColor kPlayingRow(255, 0, 0);
// A light blue with dark text: no re-watched row looks selected.
const QColor kRewatchRow(110, 180, 220);
const QColor kNotAiredRow(222, 224, 218);
const QColor kNewCell(255, 165, 0);
} // namespace

TAnimeRow TAnimeRow::From(const TAnime &a)
{
    TAnimeRow r;
    r.id = a.series_animedb_id;
    r.name = RowName(a);
    r.watchedText = WatchedText(a);
    // A score below 1 counts as not scored, so the cell stays empty rather than showing 0.
    r.score = a.my_score >= 1 ? QString::number(a.my_score) : QString();
    r.newEps = NewText(a);
    r.season = a.ReadSeasonReverse();
    r.tags = a.my_tags;
    r.type = a.series_type;
    r.airing = a.series_airingstatus;
    r.watched = a.my_watched_episodes;
    r.disk = a.pd_DiskEpisodes;
    r.episodes = a.series_episodes;
    r.unknownEps = a.data_UnknownEps;
    r.rewatching = a.my_rewatching;
    return r;
}

TAnimeListModel::TAnimeListModel(QObject *parent) : TListRowsModel(ColumnCount, kHeaders, parent) {}

void TAnimeListModel::setRows(std::vector<TAnimeRow> rows, int nowPlayingId)
{
    m_nowPlaying = nowPlayingId;
    replaceRows(std::move(rows));
}

void TAnimeListModel::clear()
{
    setRows({}, 0);
}

// Each later test overrides the earlier ones: not aired wins over re-watching, which wins over now
// playing, which wins over airing; a re-watched anime that is playing therefore is not red.
QColor TAnimeListModel::rowColour(const TAnimeRow &r) const
{
    QColor c;
    if (r.airing == 2)
        c = kAiringRow;
    if (m_nowPlaying > 0 && r.id == m_nowPlaying)
        c = kPlayingRow;
    if (r.rewatching)
        c = kRewatchRow;
    if (r.airing == 3)
        c = kNotAiredRow;
    return c;
}

QVariant TAnimeListModel::data(const QModelIndex &index, int role) const
{
    const TAnimeRow *r = row(index.row());
    if (!r)
        return {};
    switch (role) {
    case Qt::ToolTipRole: {
        // The Type cell's tip is the badge rather than the numeric code it displays. The Episodes
        // column has no display text and gets no tip, and any empty cell gets none because
        // PlainToolTip returns empty.
        const QVariant shown = data(index, Qt::DisplayRole);
        if (index.column() == ColType)
            return TypeBadge(r->type);
        return index.column() == ColEpisodes ? QVariant() : QVariant(PlainToolTip(shown.toString()));
    }
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColID: return QString::number(r->id);
        case ColName: return r->name;
        case ColWatched: return r->watchedText;
        case ColScore: return r->score;
        case ColNew: return r->newEps;
        case ColType: return QString::number(r->type);
        case ColSeason: return r->season;
        case ColTags: return r->tags;
        default: return {};
        }
    case Qt::BackgroundRole: {
        // The orange New cell appears only when the disk is ahead of the watched count, and then
        // it replaces the row colour for that one cell.
        if (index.column() == ColNew && !r->newEps.isEmpty())
            return kNewCell;
        const QColor c = rowColour(*r);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::ForegroundRole: {
        // Light text on the red of the anime playing, so its name stays readable.
        const QColor c = rowColour(*r);
        // White text applies only while the row's resolved colour is the playing red, and never on
        // the orange New cell, which keeps the default text colour.
        if (c == kPlayingRow)
            if (!(index.column() == ColNew && !r->newEps.isEmpty()))
                return QColor(Qt::white);
        return {};
    }
    case Qt::TextAlignmentRole:
        if (index.column() == ColWatched || index.column() == ColScore || index.column() == ColNew)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

} // namespace kestrel
