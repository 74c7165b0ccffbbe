#pragma once
// The bookmarks window: every stored episode bookmark; a double click plays
// the bookmarked episode, the context menu deletes a bookmark.
#include <QWidget>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace kestrel {

class TPluginEngine;
class TPlgAnimeList;

class TBookmarksWindow : public QWidget {
public:
    TBookmarksWindow(TPluginEngine &engine, QWidget *parent = nullptr);

    // Refills the list from the anime list plugin; empty when it is off.
    void RedoBookmarksView();
    QTreeWidget *list() const { return m_list; }
    // Double click on a row: the play request for its episode.
    void activate(QTreeWidgetItem *item);
    void deleteRow(QTreeWidgetItem *item);
    std::function<void(bool shown)> onShown;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TPlgAnimeList *animeList() const;

    TPluginEngine &m_engine;
    QTreeWidget *m_list;
};

} // namespace kestrel
