#pragma once
// The manga list panels' rules apart from the widgets: the filters, the row
// texts, the sorting, and the rows of the list view. Rows are copies taken
// at each render, so the view never reaches into the list plugin's items.
#include "panels/ListRowsModel.h"
#include "panels/PanelLogic.h"
#include "service/Records.h"

#include <QColor>
#include <QDate>
#include <QUrl>

namespace kestrel {

// The filter controls' state; check boxes that are checked are true.
struct TMangaFilters {
    bool publishing = true;
    bool finished = true;
    bool notPublished = true;
    // "Manga", "Novel", "One Shot", "Doujin", "Manhwa", "Manhua", "OEL": type codes 1 to 7.
    bool types[7] = {true, true, true, true, true, true, true};
    bool notScored = false;
    bool notStarted = false;
    bool dates = false;
    bool publishedBetween = false; // the second radio button; the test is the same
    QDate dateStart;
    QDate dateEnd;
    QString text;
};

inline constexpr const char *kMangaTypeFilterNames[7] = {"Manga",  "Novel",  "One Shot", "Doujin",
                                                         "Manhwa", "Manhua", "OEL"};
bool IsFilteredOut(const TManga &m, const TMangaFilters &f);

// "Manga", ... "Light Novel" by type code; empty for others.
QString MangaTypeName(int type);
// "12/22", "12/?".
QString ReadText(int read, int count, bool unknown);

// Status box items and the status code each selects; 0 for "* Delete".
inline constexpr StatusChoice kMangaStatusChoices[] = {
    {"Reading", 1}, {"On-Hold", 3},          {"Plan to Read", 6},     {"Completed", 2},
    {"Dropped", 4}, {"* Set Re-Reading", 9}, {"* Unset Re-Read", 10}, {"* Delete", 0},
};

struct TMangaRow {
    int id = 0;
    QString name;
    QString type;
    QString chRead;
    QString volRead;
    int score = 0;
    QString season;
    int publishing = 0;
    bool rereading = false;

    static TMangaRow From(const TManga &m);
};

class TMangaListModel : public TListRowsModel<TMangaRow> {
    Q_OBJECT
public:
    enum Column { ColID, ColName, ColType, ColChapters, ColVolumes, ColScore, ColSeason, ColNew, ColumnCount };
    static const int kColumnWidths[ColumnCount];

    explicit TMangaListModel(QObject *parent = nullptr);

    void setRows(std::vector<TMangaRow> rows) { replaceRows(std::move(rows)); }
    void clear() override { setRows({}); }
    // Sorts the rows: "Score" by number, highest first; the others by text,
    // ascending, ignoring case.
    void sortBy(int column);
    static void SortRows(std::vector<TMangaRow> &rows, int column);
    static QColor RowColour(const TMangaRow &r);

    QVariant data(const QModelIndex &index, int role) const override;

private:
    static QString text(const TMangaRow &r, int column);
};

} // namespace kestrel
