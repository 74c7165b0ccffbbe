/*
 * Holds the manga list's rules and its table model. IsFilteredOut decides whether the filter
 * controls hide an item, and TMangaRow::From turns a manga into one row's texts. TMangaListModel
 * keeps those rows, sorts them in place and answers the view from them. The score stays a number
 * so that sorting by score is numeric, while every other column is shown and sorted through the
 * one text function. Row colour depends only on publishing status and re-reading.
 */
#include "panels/MangaListModel.h"

#include <algorithm>

namespace kestrel {

// Widths follow the Column enum; ColNew has no text here, since text() falls to its default for
// it.
const int TMangaListModel::kColumnWidths[ColumnCount] = {1, 180, 60, 55, 60, 39, 80, 1};

namespace {
const QColor kPublishingRow(181, 197, 255);
// A light blue with dark text: no re-read row looks selected.
const QColor kRereadRow(110, 180, 220);
const QColor kNotPublishedRow(222, 224, 218);
const char *const kHeaders[TMangaListModel::ColumnCount] = {"ID",       "Name",  "Type",   "Ch Read",
                                                            "Vol Read", "Score", "Season", "New Eps"};
} // namespace

TMangaListModel::TMangaListModel(QObject *parent) : TListRowsModel(ColumnCount, kHeaders, parent) {}

// Each test returns true at the first filter the item fails; a publishing status other than 21, 22
// or 23 passes the status test.
bool IsFilteredOut(const TManga &m, const TMangaFilters &f)
{
    switch (m.manga_publishing_status) {
    case 21:
        if (!f.finished)
            return true;
        break;
    case 22:
        if (!f.publishing)
            return true;
        break;
    case 23:
        if (!f.notPublished)
            return true;
        break;
    default: break;
    }
    // Type codes 1 to 7 index types[0] to types[6]; code 8 or any other is never hidden by type.
    if (m.manga_series_type >= 1 && m.manga_series_type <= 7 && !f.types[m.manga_series_type - 1])
        return true;
    // The search is case-insensitive across title, synonyms and tags. Synonyms are joined with
    // ';', so a search text containing ';' can match across two neighbouring synonyms.
    if (!f.text.isEmpty() && !m.manga_title.contains(f.text, Qt::CaseInsensitive)
        && !m.manga_series_synonym.join(QLatin1Char(';')).contains(f.text, Qt::CaseInsensitive)
        && !m.my_tags.contains(f.text, Qt::CaseInsensitive))
        return true;
    if ((f.notScored && m.my_score > 0) || (f.notStarted && m.my_read_chapters > 0))
        return true;
    // The whole run must lie in the range: start on or after dateStart and end on or before
    // dateEnd.
    if (f.dates && !(f.dateStart <= m.manga_series_start && m.manga_series_end <= f.dateEnd))
        return true;
    return false;
}

QString MangaTypeName(int type)
{
    static const char *const names[] = {"Manga",  "Novel",  "One Shot", "Doujin",
                                        "Manhwa", "Manhua", "OEL",      "Light Novel"};
    // Codes map to names[type - 1], so 1 gives "Manga" and 8 gives "Light Novel".
    return type >= 1 && type <= 8 ? QLatin1String(names[type - 1]) : QString();
}

QString ReadText(int read, int count, bool unknown)
{
    // read 12, count 22 gives "12/22"; with unknown set, count is ignored and the result is
    // "12/?".
    return QString::number(read) + (unknown ? QStringLiteral("/?") : QLatin1Char('/') + QString::number(count));
}

TMangaRow TMangaRow::From(const TManga &m)
{
    TMangaRow r;
    r.id = m.manga_mangadb_id;
    r.name = (m.my_rereading ? QStringLiteral("[Re] ") : QString()) + m.manga_title;
    r.type = MangaTypeName(m.manga_series_type);
    r.chRead = ReadText(m.my_read_chapters, m.manga_chapters, m.data_UnknownChaps);
    r.volRead = ReadText(m.my_read_volumes, m.manga_volumes, m.data_UnknownVols);
    r.score = m.my_score;
    // The season needs both dates; an unknown one is "no date", not a year.
    const QString season = m.ReadSeason();
    // Any one of these conditions gives "No Data"; ReadSeason is used only for this test, and the
    // shown text comes from ReadSeasonReverse.
    const bool noData = season.contains(QLatin1String("2049")) || m.manga_series_start == NoDate
        || m.manga_series_end == NoDate || !m.manga_series_start.isValid() || !m.manga_series_end.isValid();
    r.season = noData ? QStringLiteral("No Data") : m.ReadSeasonReverse();
    r.publishing = m.manga_publishing_status;
    r.rereading = m.my_rereading;
    return r;
}

// stable_sort keeps the previous order among equal keys, so the earlier sort acts as a tie-break.
// By score, unscored rows (0) fall to the end.
void TMangaListModel::SortRows(std::vector<TMangaRow> &rows, int column)
{
    if (column == ColScore) {
        std::stable_sort(rows.begin(), rows.end(), [](const auto &l, const auto &r) { return l.score > r.score; });
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), [column](const auto &l, const auto &r) {
        // Every other column compares as text, so IDs sort as strings: "100" comes before "20",
        // and "12/22" before "3/10".
        return text(l, column).compare(text(r, column), Qt::CaseInsensitive) < 0;
    });
}

void TMangaListModel::sortBy(int column)
{
    // Reordering in place moves every index, so the view is reset rather than told of single
    // moves.
    beginResetModel();
    SortRows(m_rows, column);
    endResetModel();
}

// As with anime rows, a later test overrides an earlier one: not published wins over re-reading,
// which wins over publishing.
QColor TMangaListModel::RowColour(const TMangaRow &r)
{
    QColor c;
    if (r.publishing == 22)
        c = kPublishingRow;
    if (r.rereading)
        c = kRereadRow;
    if (r.publishing == 23)
        c = kNotPublishedRow;
    return c;
}

QString TMangaListModel::text(const TMangaRow &r, int column)
{
    switch (column) {
    case ColID: return QString::number(r.id);
    case ColName: return r.name;
    case ColType: return r.type;
    case ColChapters: return r.chRead;
    case ColVolumes: return r.volRead;
    case ColScore: return r.score >= 1 ? QString::number(r.score) : QString(); // 0: not scored
    case ColSeason: return r.season;
    default: return {};
    }
}

QVariant TMangaListModel::data(const QModelIndex &index, int role) const
{
    const TMangaRow *r = row(index.row());
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole: return text(*r, index.column());
    // The tip is the cell's own text escaped, so an empty cell has no tip.
    case Qt::ToolTipRole: return PlainToolTip(text(*r, index.column()));
    case Qt::BackgroundRole: {
        const QColor c = RowColour(*r);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::TextAlignmentRole:
        if (index.column() == ColChapters || index.column() == ColVolumes || index.column() == ColScore)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

} // namespace kestrel
