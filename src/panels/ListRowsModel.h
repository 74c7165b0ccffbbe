#pragma once
// What the anime and manga list views' models share: the rows copied at each
// render, found by position or by id, read-only cells and the column headers.
#include <QAbstractTableModel>
#include <vector>

namespace kestrel {

// The part the panels reach without knowing the row type.
class TListRowsModelBase : public QAbstractTableModel {
public:
    // headers: one per column, kept by pointer.
    TListRowsModelBase(int columns, const char *const *headers, QObject *parent)
        : QAbstractTableModel(parent), m_columns(columns), m_headers(headers)
    {}
    virtual void clear() = 0;
    // The id of the row; 0 for none.
    virtual int idAt(int row) const = 0;
    int rowOfId(int id) const
    {
        for (int r = 0; r < rowCount(); ++r)
            if (idAt(r) == id)
                return r;
        return -1;
    }

    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns)
            return QString::fromLatin1(m_headers[section]);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    int m_columns;
    const char *const *m_headers;
};

// Rows of one type; Row has an int id.
template <class Row> class TListRowsModel : public TListRowsModelBase {
public:
    using TListRowsModelBase::TListRowsModelBase;

    const Row *row(int r) const { return r >= 0 && size_t(r) < m_rows.size() ? &m_rows[size_t(r)] : nullptr; }
    int idAt(int r) const override
    {
        const Row *x = row(r);
        return x ? x->id : 0;
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

protected:
    void replaceRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    std::vector<Row> m_rows;
};

} // namespace kestrel
