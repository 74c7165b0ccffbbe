#pragma once
// The most-watched list and the friends list of the main window's misc/tools
// tab. The now-playing plugin fills them.
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kestrel {

class TPlayStatsView : public QWidget {
    Q_OBJECT
public:
    explicit TPlayStatsView(QWidget *parent = nullptr);

    static constexpr std::array<int, 4> RowCounts{15, 30, 50, 100};

    // Columns "ID" (hidden), "Anime", "Eps Watched", "Now Watching", "Chatting".
    QTreeWidget *PlayStatsLV = nullptr;
    std::array<QPushButton *, 4> MostWatchedButtons{};
    QLabel *StatsLabel = nullptr;
    // Columns "ID" (hidden), "Friends", "Anime", "Episode", "In your list".
    QTreeWidget *FriendsLV = nullptr;
    QPushButton *FriendsCheck = nullptr;
    QLabel *FriendsLabel = nullptr;

    void setMostWatchedButtonsEnabled(bool enabled);

    std::function<void(int animes)> onMostWatched;
    std::function<void()> onFriendsCheck;
    // Double-click on a most-watched row: its ID.
    std::function<void(const QString &id)> onOpenAnime;
};

} // namespace kestrel
