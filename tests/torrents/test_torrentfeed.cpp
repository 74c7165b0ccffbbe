// Reading the two feed dialects and choosing what a check shows.
#include "core/Settings.h"
#include "support/QtPrinters.h"
#include "service/Records.h"
#include "torrents/TorrentFeed.h"
#include "torrents/PlgTorrents.h"
#include "torrents/TorrentSelection.h"
#include "support/RecognitionRig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Reads a fixture from the test data folder. An unreadable or missing file yields an empty array,
// so it shows up as a failed item count rather than an exception.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(KESTREL_TEST_DATA_DIR "/torrents/fixtures/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fresh seen list on each call keeps an earlier parse from filtering this one's links. The
// braces carry a URL, the category every item takes as Cat, and the source number.
QList<TTRSS> parse(const char *name, int source, const char *cat = "Anime")
{
    QStringList seen;
    return ParseFeed(fixture(name), {QStringLiteral("https://x/"), QLatin1String(cat), source}, seen);
}

// dir is declared before s so that, by member order, the temporary folder exists when TSettings is
// built on a file inside it. SetDefaults gives each test the same starting options.
struct Settings {
    QTemporaryDir dir;
    TSettings s{dir.filePath(QStringLiteral("Settings"))};
    Settings() { s.SetDefaults(); }
};

} // namespace

TEST(TorrentFeed, BothDialectsGiveTheSameItems)
{
    const QList<TTRSS> first = parse("feed-first.xml", 1);
    const QList<TTRSS> second = parse("feed-second.xml", 2);
    // The repeated link and the item without a title are left out.
    ASSERT_EQ(first.size(), 4);
    ASSERT_EQ(second.size(), 4);
    // Expected values per index, shared by both dialects. An empty ext is a release whose title
    // has no recognised extension.
    struct Want {
        const char *name;
        int episode;
        const char *raw, *ext;
    };
    const Want want[] = {
        {"Iron Meadow", 12, "[SubGroup] Iron Meadow - 12 [720p].mkv", "mkv"},
        {"Silver Thread", 4, "[Grp] Silver Thread - 04 [1080p].mkv", "mkv"},
        {"Silver Thread Batch", 10, "[Grp] Silver Thread Batch 01-10 [1080p]", ""},
        {"Harbor's Light", 3, "[Grp] Harbor's Light - 03 (Web).mp4", "mp4"},
    };
    // The same checks run on items of both dialects at each index. Only the first item's Name is
    // compared to a fixed string; the rest must merely agree across dialects.
    for (int i = 0; i < 4; ++i) {
        for (const TTRSS &t : {first[i], second[i]}) {
            SCOPED_TRACE(t.RawTTName.toStdString());
            EXPECT_EQ(t.RawTTName, QLatin1String(want[i].raw));
            EXPECT_EQ(t.Episode, want[i].episode);
            EXPECT_EQ(t.Extension, QLatin1String(want[i].ext));
            EXPECT_TRUE(t.TorrentFilename.endsWith(QLatin1String(".torrent")));
            EXPECT_EQ(t.Cat, QStringLiteral("Anime"));
        }
        EXPECT_EQ(first[i].Name, second[i].Name);
    }
    EXPECT_EQ(first[0].Name, QStringLiteral("Iron Meadow"));
    EXPECT_EQ(first[0].TorrentURL, QStringLiteral("https://first.example/get.php?id=101&type=torrent"));
    EXPECT_EQ(first[0].Magnet, QStringLiteral("magnet:?xt=urn:btih:AAAA&tr=udp://tracker"));
    EXPECT_EQ(first[0].FSize, QStringLiteral("350.2MB"));
    EXPECT_EQ(first[3].FSize, QStringLiteral("no size here")); // no marker: the whole description
    EXPECT_EQ(second[0].TorrentURL, QStringLiteral("https://second.example/?page=download&tid=201"));
    // The second dialect carries no magnet link, so the field stays a null string.
    EXPECT_EQ(second[0].Magnet, QString());
    EXPECT_EQ(second[0].FSize, QStringLiteral("350.2MB"));
    EXPECT_EQ(second[3].FSize, QString());
}

TEST(TorrentFeed, BrokenOrHugeFeedsAndLinksSeenInAnEarlierFeed)
{
    // Another feed of the same check had the first link already.
    QStringList seen = {QStringLiteral("https://first.example/get.php?id=101&type=torrent")};
    // The link already in seen is skipped and the three new ones are appended, so seen grows from
    // 1 to 4 and only three items come back. The empty URL does not stop parsing, and the category
    // given here is what each item's Cat becomes.
    const auto items = ParseFeed(fixture("feed-first.xml"), {{}, QStringLiteral("Raw"), 1}, seen);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].Cat, QStringLiteral("Raw"));
    EXPECT_EQ(seen.size(), 4);

    // Cut in the middle of the third item: the two before it stay.
    const QByteArray whole = fixture("feed-first.xml");
    // indexOf points at "id=103", and +3 keeps bytes only through "id=", so the third item ends in
    // the middle. Only the two complete items before it are returned.
    const QByteArray cut = whole.left(whole.indexOf("id=103") + 3);
    QStringList none;
    EXPECT_EQ(ParseFeed(cut, {{}, QStringLiteral("Anime"), 1}, none).size(), 2);
    none.clear();
    // An HTML error page instead of a feed yields no items rather than a failure.
    EXPECT_TRUE(
        ParseFeed("<html><body>502 Bad Gateway</body></html>", {{}, QStringLiteral("Anime"), 1}, none).isEmpty());
    // Latin-1 text in a feed that claims UTF-8 is read all the same.
    none.clear();
    // The lone 0xE9 byte is not valid UTF-8 despite the declared encoding; the expected title
    // shows it is read as the Latin-1 é.
    const auto latin = ParseFeed("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><item><title>Caf\xE9 - 02.mkv"
                                 "</title><link>l</link></item></channel></rss>",
                                 {{}, QStringLiteral("Anime"), 1}, none);
    ASSERT_EQ(latin.size(), 1);
    EXPECT_EQ(latin[0].RawTTName, QStringLiteral("Café - 02.mkv"));
    none.clear();
    // A body one byte over kMaxFeedBytes is refused whole, even though its content (spaces) would
    // parse to nothing anyway.
    EXPECT_TRUE(ParseFeed(QByteArray(kMaxFeedBytes + 1, ' '), {{}, QStringLiteral("Anime"), 1}, none).isEmpty());
}

TEST(TorrentFeed, LinksAndExtensions)
{
    // The first host's info link becomes its download link, and the entity &amp; is unescaped to
    // &. The second host's details action becomes download. A third host is left untouched even
    // though its path contains "torrentinfo".
    const std::pair<const char *, const char *> links[] = {
        {"http://www.nyaa.se/?page=torrentinfo&amp;tid=5", "http://www.nyaa.se/?page=download&tid=5"},
        {"http://www.anirena.com/index.php?t=2&action=details&id=7",
         "http://www.anirena.com/index.php?t=2&action=download&id=7"},
        {"https://other.example/torrentinfo/details", "https://other.example/torrentinfo/details"},
    };
    for (const auto &[in, out] : links)
        EXPECT_EQ(RewriteTorrentLink(QLatin1String(in)), QLatin1String(out)) << in;
    // Extensions come back lower-cased, a trailing ".torrent" is looked past, and a trailing dot
    // or no dot gives "". "txt" and the "4" of "v2.4" are not taken, while "3gp" is accepted
    // despite its leading digit.
    const std::pair<const char *, const char *> exts[] = {
        {"Title - 01.MKV", "mkv"}, {"Title - 01.avi.torrent", "avi"},
        {"Title - 01.", ""},       {"Title Batch", ""},
        {"Title - 01.txt", ""},    {"Title v2.4", ""},
        {"Title - 01.3gp", "3gp"},
    };
    for (const auto &[in, out] : exts)
        EXPECT_EQ(TorrentExtension(QLatin1String(in)), QLatin1String(out)) << in;
}

TEST(TorrentFeed, FeedsFollowTheSettings)
{
    Settings st;
    TSettings &s = st.s;
    const TorrentHosts hosts{QStringLiteral("https://a"), QStringLiteral("https://b")};
    s.PlgOpt_Torrents_RSSHentai = false;
    // With defaults and the Hentai feed off, exactly one feed remains, built on the first host.
    auto feeds = EnabledFeeds(s, hosts);
    ASSERT_EQ(feeds.size(), 1);
    EXPECT_EQ(feeds[0].RemoteFile, QStringLiteral("https://a/rss.php?filter=1&zwnj=0&entries=450"));
    s.PlgOpt_Torrents_RSSRaw = s.PlgOpt_Torrents_RSSNonEng = s.PlgOpt_Torrents_RSSHentai = true;
    s.PlgOpt_Torrents_RSSAnimeSuki = true;
    feeds = EnabledFeeds(s, hosts);
    // With every feed switch on there are seven feeds. Index 5 is a Raw feed on the second host,
    // with source 2.
    ASSERT_EQ(feeds.size(), 7);
    EXPECT_EQ(feeds[5].RemoteFile, QStringLiteral("https://b/?page=rss&c=1_4&f=0"));
    EXPECT_EQ(feeds[5].TypeName, QStringLiteral("Raw"));
    EXPECT_EQ(feeds[5].Source, 2);
    s.PlgOpt_Torrents_RSSAnime = false;
    // Turning the Anime feed off takes four of the seven away.
    EXPECT_EQ(EnabledFeeds(s, hosts).size(), 3);
}

namespace {

// Every item gets the Name "Title", which both rig entries share. Its extension comes from
// TorrentExtension, so "Title Batch" gets "".
TTRSS item(const QString &raw, int episode, const char *cat = "Anime")
{
    TTRSS t;
    t.RawTTName = raw;
    t.Name = QStringLiteral("Title");
    t.Episode = episode;
    t.TorrentURL = QStringLiteral("https://x/") + raw;
    t.Extension = TorrentExtension(raw);
    t.Cat = QLatin1String(cat);
    return t;
}

// Entry 10 is being watched (status 1) with 4 episodes seen; entry 20 is the same show, completed
// (status 2).
struct SelectionRig {
    Settings st;
    TAnime watching, completed;
    TorrentCheckInput in;
    SelectionRig()
    {
        watching.series_animedb_id = 10;
        watching.show_title = QStringLiteral("Title");
        watching.series_type = 1;
        watching.my_status = 1;
        watching.my_watched_episodes = 4;
        // completed starts as a copy of watching, so only its id and status differ.
        completed = watching;
        completed.series_animedb_id = 20;
        completed.my_status = 2;
        in.match = [](const TTRSS &t) {
            return t.RawTTName.contains(QLatin1String("Done")) ? 20 : t.Episode <= 4 ? -2 : 10;
        };
        // The lambda holds this, so a copied or moved rig would still look up the original's
        // entries.
        in.entry = [this](int id) { return id == 10 ? &watching : id == 20 ? &completed : nullptr; };
    }
    // (raw title, handled) of every row.
    QList<std::pair<QString, bool>> select(const QList<TTRSS> &items)
    {
        QList<std::pair<QString, bool>> out;
        // The bool in each pair is the item's Downloaded flag, which is what these tests call
        // handled.
        for (const TorrentRow &r : SelectTorrents(items, in, st.s))
            out.append({r.item.RawTTName, r.item.Downloaded});
        return out;
    }
};

using Rows = QList<std::pair<QString, bool>>;

} // namespace

TEST(TorrentSelection, MatchingStatusAndWhatIsHandled)
{
    SelectionRig rig;
    // Episode 5 is past the 4 watched; episode 3 maps to -2; "Done" maps to the completed series;
    // the batch has no extension; episode 6 carries "[480p]" for the discard list later.
    const QList<TTRSS> items = {
        item(QStringLiteral("[A] Title - 05.mkv"), 5), item(QStringLiteral("[A] Title - 03.mkv"), 3),
        item(QStringLiteral("[A] Done - 05.mkv"), 5), item(QStringLiteral("[A] Title Batch"), 5),
        item(QStringLiteral("[A] Title - 06 [480p].mkv"), 6)};
    // Watched episodes and completed series are not shown; a batch without
    // an extension is shown handled.
    EXPECT_EQ(rig.select(items),
              (Rows{{QStringLiteral("[A] Title - 05.mkv"), false},
                    {QStringLiteral("[A] Title Batch"), true},
                    {QStringLiteral("[A] Title - 06 [480p].mkv"), false}}));
    const auto rows = SelectTorrents(items, rig.in, rig.st.s);
    // The anime column holds the item's name, then the list title in parentheses. The episode
    // column "5 (4)" is the release's episode, then the watched count. series_type 1 is shown as
    // "TV".
    EXPECT_EQ(rows[0].anime, QStringLiteral("Title (Title)"));
    EXPECT_EQ(rows[0].episode, QStringLiteral("5 (4)"));
    EXPECT_EQ(rows[0].type, QStringLiteral("TV"));

    // Everything, with what is not for the user already handled.
    rig.st.s.PlgOpt_Torrents_DisplayAllRSSfeeds = true;
    const auto all = SelectTorrents(items, rig.in, rig.st.s);
    ASSERT_EQ(all.size(), 4); // the completed series' item is still left out
    // Index 1 is the episode 3 item that matched -2. Shown all the same, it gets brackets around
    // name and episode and comes already handled.
    EXPECT_EQ(all[1].anime, QStringLiteral("[Title]"));
    EXPECT_EQ(all[1].episode, QStringLiteral("[3]"));
    EXPECT_TRUE(all[1].item.Downloaded);
    rig.st.s.PlgOpt_Torrents_DisplayAllRSSfeeds = false;

    // Remembered lines are compared whole; the global discard list.
    rig.in.handled = {items[0].HandledLine(), items[4].HandledLine().left(20)};
    rig.in.globalDiscard = {QStringLiteral("480P"), QStringLiteral("  ")};
    EXPECT_EQ(rig.select(items),
              (Rows{{QStringLiteral("[A] Title - 05.mkv"), true},
                    {QStringLiteral("[A] Title Batch"), true},
                    {QStringLiteral("[A] Title - 06 [480p].mkv"), false}}));
    // With the global discard on, "480P" catches "[480p]", so the match ignores case. The blank
    // entry catches nothing.
    rig.st.s.PlgOpt_Torrents_GlobalDiscard = true;
    EXPECT_TRUE(rig.select(items).last().second);
}

TEST(TorrentSelection, SeriesFiltersFormatsAndDuplicates)
{
    SelectionRig rig;
    TSettings &s = rig.st.s;
    s.PlgOpt_Torrents_EnableFilters = true;
    s.PlgOpt_Torrents_DiscardDuplicates = false;
    // The id 10 in the first field ties the filter to the watched entry. The next fields hold
    // SubGroup, 720p and 480p, so only the SubGroup 720p release stays unhandled.
    rig.in.subs = {QStringLiteral("[|#|10|#|][|SubGroup|][|720p|][|480p|]")};
    const QList<TTRSS> items = {item(QStringLiteral("[SubGroup] Title - 05 [720p].mkv"), 5),
                                item(QStringLiteral("[SubGroup] Title - 05 [480p].mkv"), 5),
                                item(QStringLiteral("[OtherGroup] Title - 05 [720p].mkv"), 5)};
    EXPECT_EQ(rig.select(items),
              (Rows{{QStringLiteral("[SubGroup] Title - 05 [720p].mkv"), false},
                    {QStringLiteral("[SubGroup] Title - 05 [480p].mkv"), true},
                    {QStringLiteral("[OtherGroup] Title - 05 [720p].mkv"), true}}));
    // The one release the filter keeps is also marked for automatic download.
    EXPECT_TRUE(SelectTorrents(items, rig.in, s)[0].item.AutoDownload);

    // A filter of excluded words alone keeps the rest; without a filter,
    // items stay unless auto-discard is on.
    rig.in.subs = {QStringLiteral("[|#|10|#|][||][||][|480p|]")};
    EXPECT_EQ(rig.select(items)[2].second, false);
    rig.in.subs.clear();
    EXPECT_EQ(rig.select(items)[1].second, false);
    s.PlgOpt_Torrents_AutoDiscard = true;
    EXPECT_EQ(rig.select(items)[1].second, true);
    s.PlgOpt_Torrents_AutoDiscard = false;

    // mkv over avi of the same episode and category.
    const QList<TTRSS> formats = {
        item(QStringLiteral("[A] Title - 06.avi"), 6), item(QStringLiteral("[A] Title - 06.mkv"), 6),
        item(QStringLiteral("[A] Title - 06.mp4"), 6), item(QStringLiteral("[A] Title - 06 raw.avi"), 6, "Raw")};
    // Only the Anime avi goes, because an mkv of the same episode and category exists. The mp4 and
    // the Raw-category avi stay.
    EXPECT_EQ(rig.select(formats),
              (Rows{{QStringLiteral("[A] Title - 06.avi"), true},
                    {QStringLiteral("[A] Title - 06.mkv"), false},
                    {QStringLiteral("[A] Title - 06.mp4"), false},
                    {QStringLiteral("[A] Title - 06 raw.avi"), false}}));
    // Duplicates: the first release of an episode stays.
    s.PlgOpt_Torrents_DiscardDuplicates = true;
    // The Anime avi is already handled, so the mkv is the first release kept. The mp4 and even the
    // Raw avi are then handled as duplicates of the episode.
    EXPECT_EQ(rig.select(formats),
              (Rows{{QStringLiteral("[A] Title - 06.avi"), true},
                    {QStringLiteral("[A] Title - 06.mkv"), false},
                    {QStringLiteral("[A] Title - 06.mp4"), true},
                    {QStringLiteral("[A] Title - 06 raw.avi"), true}}));
}

TEST(TorrentSelection, TheHandledListKeepsItsFirstLineAndCompareWholeLines)
{
    QStringList lines;
    // TTorrentHandled keeps its lines in the caller's list, which this test inspects directly.
    TTorrentHandled handled(lines);
    EXPECT_TRUE(handled.add(QStringLiteral("first [x]")));
    for (int i = 0; i < 2500; ++i)
        handled.add(QStringLiteral("item %1 [x]").arg(i));
    // 2501 lines were added and 2500 remain. The first line stays and "item 0", the oldest after
    // it, is dropped.
    EXPECT_EQ(lines.size(), 2500);
    EXPECT_EQ(lines.first(), QStringLiteral("first [x]"));
    EXPECT_EQ(lines[1], QStringLiteral("item 1 [x]"));
    EXPECT_EQ(lines.last(), QStringLiteral("item 2499 [x]"));
    EXPECT_FALSE(handled.add(QStringLiteral("item 2499 [x]")));
    // A line inside another line is not the same item.
    EXPECT_TRUE(handled.add(QStringLiteral("item 249")));
}

TEST(TorrentFeed, WebReleasesFindTheirSeason)
{
    test::ensureCoreApp();
    // Two list entries, ids 1 and 2, each given 12 and 1 as in test::entry.
    test::Rig rig(test::document({test::entry(1, "Mizu", 12, 1), test::entry(2, "Mizu 2nd Season", 12, 1)}));
    TPlgRecognition *matcher = rig.start();
    QByteArray xml = "<?xml version=\"1.0\"?><rss><channel>";
    // Three titles in season-episode form and one in dash form. Each description holds an escaped
    // line break before "Size:".
    for (const char *title : {"Mizu.S01E04.1080p.WEB.x265-GRP.mkv", "Mizu.S02E02.1080p.WEB.x265-GRP.mkv",
                              "[Grp] Mizu - 05 [720p].mkv", "Mizu.S03E01.1080p.WEB.x265-GRP.mkv"})
        xml += QByteArray("<item><title>") + title + "</title><link>https://x/" + title
            + "</link><description>&lt;br /&gt;Size: 300MB</description></item>";
    QStringList seen;
    const QList<TTRSS> items = ParseFeed(xml + "</channel></rss>", {{}, QStringLiteral("Anime"), 1}, seen);
    ASSERT_EQ(items.size(), 4);
    struct Want {
        int episode, season, id;
    };
    // The first reading took "265" from x265 for the episode; a third season
    // the list does not have is not the first.
    const Want want[] = {{4, 1, 1}, {2, 2, 2}, {5, -1, 1}, {1, 3, -1}};
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].TorrentFilename.toStdString());
        EXPECT_EQ(items[i].Name, QStringLiteral("Mizu"));
        EXPECT_EQ(items[i].Episode, want[i].episode);
        EXPECT_EQ(items[i].Season, want[i].season);
        EXPECT_EQ(TPlgTorrents::MatchItem(*matcher, items[i]), want[i].id);
    }
}
