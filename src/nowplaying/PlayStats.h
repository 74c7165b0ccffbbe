#pragma once
// The most-watched list and the friends list of the misc/tools tab as plain
// records: what the maker's statistics and the service's friends page say,
// and the view the now-playing plugin shows them in.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kestrel {

// The maker's most-watched statistics: one row per anime, in document order.
struct MostWatchedRow {
    QString id;    // the text of its url after the first "=", or the whole url
    QString anime; // "#" + number + " " + name
    QString watched;
    QString now;
    QString chat;
};
struct MostWatchedStats {
    QString totalWatched;
    QString totalAnime;
    QList<MostWatchedRow> rows;
};
MostWatchedStats ParseMostWatched(const QByteArray &xml);

// A friend and what the statistics say they watch.
struct FriendRow {
    QString id = QStringLiteral("-");
    QString name;
    QString anime;
    QString episode;
    QString inList;
};
// The friends' names on the service's friends page, in order.
QStringList ParseFriendNames(const QString &page);
// The statistics' answer about a friend: "id#anime#episode", a text with
// "private", or nothing; status is the answer's HTTP status.
void ReadFriendWatching(FriendRow &row, int status, const QString &answer, const std::function<bool(int id)> &inList);

// What the two lists show.
struct RPlayStats {
    bool mostWatchedLoading = false;
    QList<MostWatchedRow> mostWatched;
    QString statsText = QStringLiteral("Stats: -");
    QList<FriendRow> friends;
    QString friendsNote = QStringLiteral("-");
    // The friends "Check" button: its cool-down count while it waits.
    QString checkText = QStringLiteral("Check");
    bool checkEnabled = true;
};

// Each call names the part of the record that changed.
class IPlayStatsView {
public:
    virtual ~IPlayStatsView() = default;
    virtual void showMostWatched(const RPlayStats &stats) = 0;
    virtual void showFriends(const RPlayStats &stats) = 0;
    virtual void showFriendsCheck(const RPlayStats &stats) = 0;
};

} // namespace kestrel
