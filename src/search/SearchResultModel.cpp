/*
 * Holds one page of search results as a table model whose columns depend on whether it shows anime
 * or manga. text maps a row and column to the string shown, and data and sortBy both build on it.
 * setRows resets the whole model, while removeEntry and markInList each change one row and send
 * the matching notifications.
 */
#include "search/SearchResultModel.h"

#include <algorithm>

namespace kestrel {

namespace {

const QStringList kAnimeHeaders{"ID",  "Synopsys", "img",    "Anime Name", "Type",
                                "Eps", "Score",    "Season", "Airing",     "In your list"};
const QStringList kMangaHeaders{"ID",      "Synopsys", "img",    "Manga Name", "Type",        "Chapters",
                                "Volumes", "Score",    "Season", "Publishing", "In your list"};

QString yesNo(bool b)
{
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

TSearchResultModel::TSearchResultModel(bool manga, QObject *parent) : QAbstractTableModel(parent), m_manga(manga) {}

void TSearchResultModel::setRows(const QList<TSearchEntry> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

const TSearchEntry *TSearchResultModel::entry(int row) const
{
    // The bounds check lets every caller test a row index through this one function.
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

QString TSearchResultModel::text(int row, int column) const
{
    const TSearchEntry *e = entry(row);
    if (!e)
        return {};
    if (m_manga) {
        switch (column) {
        case mId: return e->id;
        case mSynopsis: return e->synopsis;
        case mImage: return e->image;
        case mName: return e->name;
        case mType: return e->type;
        case mChapters: return e->chapters;
        case mVolumes: return e->volumes;
        case mScore: return e->score;
        case mSeason: return e->season;
        case mStatus: return e->status;
        case mInList: return yesNo(e->inList);
        default: return {};
        }
    }
    switch (column) {
    case aId: return e->id;
    case aSynopsis: return e->synopsis;
    case aImage: return e->image;
    case aName: return e->name;
    case aType: return e->type;
    case aEps: return e->episodes;
    case aScore: return e->score;
    case aSeason: return e->season;
    case aStatus: return e->status;
    case aInList: return yesNo(e->inList);
    default: return {};
    }
}

void TSearchResultModel::removeEntry(int row)
{
    if (!entry(row))
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void TSearchResultModel::markInList(int row)
{
    if (!entry(row))
        return;
    m_rows[row].inList = true;
    // The whole row is reported as changed, since inList sets the "In your list" text and the
    // background of every cell.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TSearchResultModel::sortBy(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    emit layoutAboutToBeChanged();
    if (column == countColumn()) {
        // Rows with a number change places among themselves; the rest stay.
        QList<int> places;
        QList<std::pair<int, TSearchEntry>> numbered;
        for (int i = 0; i < m_rows.size(); ++i) {
            bool ok = false;
            const int n = text(i, column).trimmed().toInt(&ok);
            if (ok) {
                places.append(i);
                numbered.append({n, m_rows[i]});
            }
        }
        // stable_sort keeps equal counts in their current order.
        std::stable_sort(numbered.begin(), numbered.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        for (int k = 0; k < places.size(); ++k)
            m_rows[places[k]] = numbered[k].second;
    } else {
        QList<std::pair<QString, TSearchEntry>> keyed;
        for (int i = 0; i < m_rows.size(); ++i)
            keyed.append({text(i, column), m_rows[i]});
        // Other columns sort ascending by their shown text, so numbers in them compare as text;
        // for example, "10" comes before "9".
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        for (int i = 0; i < keyed.size(); ++i)
            m_rows[i] = keyed[i].second;
    }
    emit layoutChanged();
}

void TSearchResultModel::sort(int column, Qt::SortOrder)
{
    // The order argument is ignored, so each call sorts the same way.
    sortBy(column);
}

int TSearchResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TSearchResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (m_manga ? int(mCount) : int(aCount));
}

QVariant TSearchResultModel::data(const QModelIndex &index, int role) const
{
    const TSearchEntry *e = entry(index.row());
    // Columns past the page's count give no data, for example column 10 on an anime page.
    if (!e || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::BackgroundRole) {
        // The placeholder color takes priority over the not-in-list color; rows already in the
        // list get the default background.
        if (e->id == QLatin1String("-1"))
            return PlaceholderColor;
        if (!e->inList)
            return NotInListColor;
    }
    return {};
}

QVariant TSearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // value returns an empty string for a section past the end of the header list.
    return (m_manga ? kMangaHeaders : kAnimeHeaders).value(section);
}

} // namespace kestrel
