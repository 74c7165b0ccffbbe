#pragma once
// The torrent index feeds and their items. Two feed dialects: source 1 puts
// the size and a magnet link in the item's description, source 2 the size
// between its download count and rating.
#include "core/Endpoints.h"
#include "media/NameParser.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kestrel {

class TSettings;

struct TorrentPack {
    QString RemoteFile; // the feed's URL
    QString TypeName;   // its category: "Anime", "Raw", "Non-Eng", "Hentai"
    int Source = 1;
};

// One feed item.
struct TTRSS {
    QString Name;            // parsed title
    QString Title;           // that title as the item writes it, for display
    QString TorrentURL;      // the item's link, rewritten
    QString TorrentFilename; // the item title; ends in ".torrent"
    QString Magnet;
    int Episode = 0;
    bool IsBatch = false;
    QString FSize;
    bool UnNumbered = false;
    int MaxEps = -1;
    int Season = -1;   // stated by a release name ("S02E05"); -1 when not
    QString RawTTName; // the title with "_" as spaces
    QString Cat;
    QString AType = QStringLiteral("?");
    bool Downloaded = false; // handled: fetched, discarded or filtered out
    bool AutoDownload = false;
    QString Extension; // lower-case video extension, empty when none
    int ADBIndex = -1;
    bool PreMatched = false;

    QString ShownTitle() const { return Title.isEmpty() ? Name : Title; }
    // The line that remembers the item among the handled ones.
    QString HandledLine() const { return RawTTName + QStringLiteral(" [") + TorrentURL + QLatin1Char(']'); }
};

// Where the feeds live; tests and the demo point them elsewhere.
struct TorrentHosts {
    QString first = QString::fromLatin1(kTorrentIndexUrl);
    QString second = QStringLiteral("https://nyaa.si");
};

// KESTREL_TORRENTS_URL, when set, serves both indexes (the demo's local
// service); else the real hosts.
TorrentHosts TorrentHostsFromEnvironment();

// The enabled feeds, in table order.
QList<TorrentPack> EnabledFeeds(const TSettings &settings, const TorrentHosts &hosts);

// Reads the items of one feed. Items without a parsed name are skipped, and
// so is an item whose link an earlier one (in seen) had; seen grows.
// Malformed XML yields the items read before the fault.
QList<TTRSS> ParseFeed(const QByteArray &body, const TorrentPack &feed, QStringList &seenLinks,
                       const NameParserOptions &parser = {});
// Feeds are capped: a longer body is refused, and no more items are read.
constexpr qsizetype kMaxFeedBytes = 16 * 1024 * 1024;
constexpr int kMaxFeedItems = 5000;

// The words of a cleaned title as the raw title writes them, with their
// apostrophes and other marks; the cleaned title when they cannot be found.
QString TitleAsWritten(const QString &raw, const QString &cleaned);

// Older index hosts' page links become download links; "&amp;" becomes "&".
QString RewriteTorrentLink(const QString &link);
// The lower-case video extension at the end of a title, or empty.
QString TorrentExtension(const QString &title);
// "TV", "OVA", ... for list types 1 to 6; "?" otherwise.
QString AnimeTypeName(int type);

} // namespace kestrel
