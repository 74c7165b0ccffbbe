#pragma once
// What a check shows of the feeds' items: matched against the user's list,
// then marked handled when remembered, without a video extension, globally
// discarded, or turned down by the series' filter.
#include "torrents/TorrentFeed.h"

#include <QStringList>
#include <functional>

namespace kestrel {

class TAnime;
class TSettings;

// One row of the torrents window.
struct TorrentRow {
    TTRSS item;
    int group = 0; // 0 Anime, 1 Raw, 2 Non-English, 3 Hentai
    QString type, anime, episode;
};

struct TorrentCheckInput {
    // An anime id, -1 (not in the list) or -2 (that episode was watched).
    std::function<int(const TTRSS &)> match;
    std::function<const TAnime *(int id)> entry;
    QStringList handled;       // PlgTorrentsDownloaded
    QStringList globalDiscard; // PlgTorrentsGlobalDiscardStorage
    QStringList subs;          // PlgTorrentsSubs
};

// The rows of one check, in row order.
QList<TorrentRow> SelectTorrents(const QList<TTRSS> &items, const TorrentCheckInput &in, const TSettings &s);

// The group of a feed category; its heading.
int TorrentGroup(const QString &category);
QString TorrentGroupHeading(int group);

// The handled items' lines: compared whole, capped at kMaxHandled lines by
// dropping the oldest after the first.
class TTorrentHandled {
public:
    static constexpr int kMaxHandled = 2500;
    explicit TTorrentHandled(QStringList &lines) : m_lines(lines) {}
    bool contains(const QString &line) const { return m_lines.contains(line); }
    // False when the line was there already.
    bool add(const QString &line);

private:
    QStringList &m_lines;
};

} // namespace kestrel
