#pragma once
// The related shows not on the list, or the ignored ones, as a table of the
// show and the list item it is related to.
#include "lists/PlgAnimeList.h"

#include <QAbstractTableModel>
#include <vector>

namespace kestrel {

class TRelatedModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<RelatedEntry> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const RelatedEntry *row(int r) const { return r >= 0 && r < int(m_rows.size()) ? &m_rows[size_t(r)] : nullptr; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() >= int(m_rows.size()))
            return {};
        const RelatedEntry &e = m_rows[size_t(index.row())];
        return index.column() == 0 ? e.ShowName : e.MainParentShowName;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Related show") : QStringLiteral("Related to");
    }

private:
    std::vector<RelatedEntry> m_rows;
};
} // namespace kestrel
