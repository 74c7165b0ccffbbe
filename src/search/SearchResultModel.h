#pragma once
// The rows of one search page: anime or manga results with their columns,
// the sorting of a column click and the background of each row.
#include "search/SearchEntries.h"

#include <QAbstractTableModel>
#include <QColor>

namespace kestrel {

class TSearchResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Anime: ID, Synopsys, img, Anime Name, Type, Eps, Score, Season, Airing, In your list.
    enum AnimeColumn { aId, aSynopsis, aImage, aName, aType, aEps, aScore, aSeason, aStatus, aInList, aCount };
    // Manga: ID, Synopsys, img, Manga Name, Type, Chapters, Volumes, Score, Season, Publishing, In your list.
    enum MangaColumn {
        mId,
        mSynopsis,
        mImage,
        mName,
        mType,
        mChapters,
        mVolumes,
        mScore,
        mSeason,
        mStatus,
        mInList,
        mCount
    };

    static inline const QColor PlaceholderColor{128, 128, 128};
    static inline const QColor NotInListColor{186, 238, 253};

    explicit TSearchResultModel(bool manga, QObject *parent = nullptr);

    bool manga() const { return m_manga; }
    void setRows(const QList<TSearchEntry> &rows);
    const QList<TSearchEntry> &rows() const { return m_rows; }
    const TSearchEntry *entry(int row) const;
    // The column's text of a row as shown.
    QString text(int row, int column) const;
    void removeEntry(int row);
    // The row's title was added to the user's list: it shows so.
    void markInList(int row);
    // A header click: the count column (Eps / Chapters) by number, highest
    // first, leaving rows without a number where they are; any other column
    // by its text, ignoring case.
    void sortBy(int column);
    int countColumn() const { return m_manga ? int(mChapters) : int(aEps); }
    // Columns the views hide (synopsis and picture URL).
    static QList<int> hiddenColumns() { return {aSynopsis, aImage}; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    bool m_manga;
    QList<TSearchEntry> m_rows;
};

} // namespace kestrel
