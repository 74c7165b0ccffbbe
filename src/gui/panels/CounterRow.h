#pragma once
// One count of the detail panel (episodes, chapters, volumes): the bar to
// drag, the number to type and send with Enter or "Update", and - and +.
#include "panels/AnimeListModel.h"

#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kestrel {

class TEpisodeBar;

class TCounterRow {
public:
    // Object names and texts.
    struct Names {
        const char *bar, *edit, *last, *back, *plus, *update;
        QString caption; // "Episode:"
        QString editHint, backHint, plusHint, updateHint;
    };
    // The item's count read, its total and whether the total is unknown;
    // false while there is no item.
    using Counts = std::function<bool(int &read, int &count, bool &unknown)>;

    // The bar, then the row, below what layout holds; parent owns them.
    void build(QWidget *parent, QVBoxLayout *layout, const Names &names);
    // request: sends the chosen number; context bounds the connections.
    void connectTo(QObject *context, Counts counts, std::function<void(int)> request);
    // bar: the row the bar draws (its colours come from the row).
    void fill(const TAnimeRow &bar, int read, int count, bool unknown);

    TEpisodeBar *bar = nullptr;
    QLineEdit *edit = nullptr;
    QLabel *last = nullptr;
    QPushButton *back = nullptr, *plus = nullptr, *update = nullptr;
};

} // namespace kestrel
