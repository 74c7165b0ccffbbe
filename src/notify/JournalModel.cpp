/*
 * Shows the journal as a five-column table; the model holds it by reference and does not own it.
 * The journal may change only inside the callbacks of reset and append, which run between the
 * begin and end notices. clearView hides every row until the next change.
 */
#include "notify/JournalModel.h"

namespace kestrel {

TJournalModel::TJournalModel(const TJournal &logs, QObject *parent) : QAbstractTableModel(parent), m_logs(logs) {}

int TJournalModel::rowCount(const QModelIndex &parent) const
{
    // A flat table gives a valid parent no rows, and a cleared view has none at all.
    return parent.isValid() || m_cleared ? 0 : int(m_logs.size());
}

int TJournalModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TJournalModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const RLog &l = m_logs[size_t(index.row())];
    switch (index.column()) {
    case ColId: return l.Id;
    case ColAction: return l.Action;
    case ColSubject: return l.AType;
    case ColEpisode: return l.Ep;
    case ColDate: return l.Date;
    default: return {};
    }
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *const captions[ColumnCount] = {"ID", "Action", "Anime/Manga", "Episode", "Date"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section]) : QVariant();
}

void TJournalModel::reset(const std::function<void()> &change)
{
    beginResetModel();
    change();
    m_cleared = false;
    endResetModel();
}

void TJournalModel::append(const std::function<void()> &change)
{
    // A cleared view has no rows to add one after, so the whole journal comes back through a
    // reset.
    if (m_cleared) {
        reset(change);
        return;
    }
    // The new row's index is the size before the change: with 5 entries, row 5 is announced, so
    // change must add exactly one entry at the end.
    const int row = int(m_logs.size());
    beginInsertRows({}, row, row);
    change();
    endInsertRows();
}

void TJournalModel::clearView()
{
    beginResetModel();
    m_cleared = true;
    endResetModel();
}

} // namespace kestrel
