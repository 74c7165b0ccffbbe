#pragma once
// The log window's table: a model over the journal that makes each row's
// texts only when the view asks for them, so a long journal opens at once.
#include "notify/Journal.h"

#include <QAbstractTableModel>
#include <functional>

namespace kestrel {

class TJournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColId, ColAction, ColSubject, ColEpisode, ColDate, ColumnCount };

    explicit TJournalModel(const TJournal &logs, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The journal changes only through these: a whole new journal, or one
    // entry added at its end.
    void reset(const std::function<void()> &change);
    void append(const std::function<void()> &change);
    // Empties the view only; the entries come back with the next one.
    void clearView();
    bool viewCleared() const { return m_cleared; }

private:
    const TJournal &m_logs;
    bool m_cleared = false;
};

} // namespace kestrel
