// The panels' rules apart from the widgets: every filter in its order, the
// episode bar's geometry, captions, the bounded episode menu, page links.
#include "panels/PanelLogic.h"

#include <QTextDocument>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// A fixed "now" keeps the 30-day cases independent of the clock.
const QDateTime kNow(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);

// The base row: TV, finished airing, 12 episodes, 5 watched, 8 on disk, unscored, spring 2021,
// last updated 10 days before kNow. Each case changes only what it tests.
TAnime item()
{
    TAnime a;
    a.series_animedb_id = 21;
    a.show_title = QStringLiteral("One Piece");
    a.series_synonym = {QStringLiteral("Wan Pisu"), QStringLiteral("OP")};
    a.series_genres = QStringLiteral("Action, Adventure");
    a.my_tags = QStringLiteral("pirates");
    a.series_type = 1;
    a.series_airingstatus = 1;
    a.series_episodes = 12;
    a.my_watched_episodes = 5;
    a.pd_DiskEpisodes = 8;
    a.my_score = 0;
    a.my_status = 1;
    a.apiSeason = QStringLiteral("spring");
    a.apiSeasonYear = 2021;
    a.series_start = QDate(2021, 4, 2);
    a.series_end = QDate(2021, 6, 25);
    a.my_last_updated = double(kNow.toSecsSinceEpoch() - 10 * 86400);
    return a;
}

// nowPlaying 0 means no anime is playing; a case sets it to an id to test the now-playing
// exception.
struct FilterCase {
    const char *name;
    std::function<void(TAnime &, TAnimeFilters &)> setup;
    bool hidden;
    int nowPlaying = 0;
};

} // namespace

// With default filters the base row shows. Each status or type switch hides only rows with its own
// code, so "finished" off leaves an airing row shown and code 0 passes everything. 30 days and one
// hour ago still shows, while 31 days ago hides.
TEST(PanelFilters, EveryRuleInItsOrder)
{
    using F = TAnimeFilters;
    // clang-format off
    const FilterCase cases[] = {
        {"defaults show", [](TAnime &, F &) {}, false},
        {"finished hidden", [](TAnime &, F &f) { f.finished = false; }, true},
        {"airing hidden", [](TAnime &a, F &f) { a.series_airingstatus = 2; f.airing = false; }, true},
        {"airing shown while finished off", [](TAnime &a, F &f) { a.series_airingstatus = 2; f.finished = false; }, false},
        {"not aired hidden", [](TAnime &a, F &f) { a.series_airingstatus = 3; f.notAired = false; }, true},
        {"other air code passes", [](TAnime &a, F &f) { a.series_airingstatus = 0; f.finished = f.airing = f.notAired = false; }, false},
        {"TV hidden", [](TAnime &, F &f) { f.typeTV = false; }, true},
        {"OVA hidden", [](TAnime &a, F &f) { a.series_type = 2; f.typeOVA = false; }, true},
        {"movie hidden", [](TAnime &a, F &f) { a.series_type = 3; f.typeMovie = false; }, true},
        {"special hidden", [](TAnime &a, F &f) { a.series_type = 4; f.typeSpecial = false; }, true},
        {"ONA hidden", [](TAnime &a, F &f) { a.series_type = 5; f.typeONA = false; }, true},
        {"music hidden", [](TAnime &a, F &f) { a.series_type = 6; f.typeMusicVideo = false; }, true},
        {"ONA passes with TV off", [](TAnime &a, F &f) { a.series_type = 5; f.typeTV = false; }, false},
        {"unknown type passes", [](TAnime &a, F &f) { a.series_type = 0; f.typeTV = f.typeOVA = false; }, false},
        {"30 days: 10 days ago shown", [](TAnime &, F &f) { f.last30days = true; }, false},
        {"30 days: 31 days ago hidden",
         [](TAnime &a, F &f) { f.last30days = true; a.my_last_updated = double(kNow.toSecsSinceEpoch() - 31 * 86400); }, true},
        {"30 days: exactly 30 days shown",
         [](TAnime &a, F &f) { f.last30days = true; a.my_last_updated = double(kNow.toSecsSinceEpoch() - 30 * 86400 - 3600); }, false},
        {"season matches", [](TAnime &, F &f) { f.bySeason = true; f.seasonName = QStringLiteral("Spring"); f.seasonYear = 2021; }, false},
        {"season differs", [](TAnime &, F &f) { f.bySeason = true; f.seasonName = QStringLiteral("Fall"); f.seasonYear = 2021; }, true},
        {"text in title, any case", [](TAnime &, F &f) { f.text = QStringLiteral("one PIECE"); }, false},
        {"text in a synonym", [](TAnime &, F &f) { f.text = QStringLiteral("pisu"); }, false},
        {"text in genres", [](TAnime &, F &f) { f.text = QStringLiteral("advent"); }, false},
        {"text in tags", [](TAnime &, F &f) { f.text = QStringLiteral("PIRATE"); }, false},
        {"text in the override", [](TAnime &a, F &f) { a.pd_NameOverride = QStringLiteral("Gomu"); f.text = QStringLiteral("gomu"); }, false},
        {"text nowhere", [](TAnime &, F &f) { f.text = QStringLiteral("naruto"); }, true},
        {"not scored: scored hidden", [](TAnime &a, F &f) { f.notScored = true; a.my_score = 7; }, true},
        {"not scored: unscored shown", [](TAnime &, F &f) { f.notScored = true; }, false},
        {"new eps: ahead shown", [](TAnime &, F &f) { f.onlyNewEps = true; }, false},
        {"new eps: none ahead hidden", [](TAnime &a, F &f) { f.onlyNewEps = true; a.pd_DiskEpisodes = 5; }, true},
        {"all eps: not all on disk hidden", [](TAnime &, F &f) { f.onlyAllEps = true; }, true},
        {"all eps: all on disk shown", [](TAnime &a, F &f) { f.onlyAllEps = true; a.pd_DiskEpisodes = 12; }, false},
        {"not started: started hidden", [](TAnime &, F &f) { f.notStarted = true; }, true},
        {"not started: unstarted shown", [](TAnime &a, F &f) { f.notStarted = true; a.my_watched_episodes = 0; }, false},
        {"dates inside", [](TAnime &, F &f) { f.dateMode = F::Between; f.dateStart = QDate(2021, 1, 1); f.dateEnd = QDate(2021, 12, 31); }, false},
        {"dates: started before",
         [](TAnime &, F &f) { f.dateMode = F::StartedIn; f.dateStart = QDate(2021, 5, 1); f.dateEnd = QDate(2021, 12, 31); }, true},
        {"dates: ended after",
         [](TAnime &, F &f) { f.dateMode = F::Between; f.dateStart = QDate(2021, 1, 1); f.dateEnd = QDate(2021, 6, 1); }, true},
        {"dates ignored with any dates", [](TAnime &, F &f) { f.dateStart = QDate(2030, 1, 1); f.dateEnd = QDate(2030, 1, 2); }, false},
        // The now-playing anime is never hidden, whatever hides it otherwise.
        {"now playing beats every rule",
         [](TAnime &a, F &f) {
             // Chained assignment turns all four on; the next two lines turn finished and TV back
             // off, so finished, TV, scored, not-all-on-disk and a text miss would each hide the
             // row.
             f.finished = f.typeTV = f.notScored = f.onlyAllEps = true;
             f.finished = false;
             f.typeTV = false;
             f.text = QStringLiteral("naruto");
             a.my_score = 9;
         },
         false, 21},
        {"another anime playing does not help", [](TAnime &, F &f) { f.finished = false; }, true, 99},
    };
    // clang-format on
    for (const FilterCase &c : cases) {
        // A fresh row and default filters for every case, so no case leaks into the next.
        TAnime a = item();
        TAnimeFilters f;
        c.setup(a, f);
        // true means the row is hidden.
        EXPECT_EQ(IsFilteredOut(a, f, c.nowPlaying, kNow), c.hidden) << c.name;
    }
}

TEST(PanelBar, ThreePartGeometry)
{
    // A cell 88 wide at (10, 20); the 88-wide column leaves a bar width of 83.
    const QRect cell(10, 20, 88, 20);
    // 5 of 12 watched, 8 on disk, finished: aired 100 %, disk 66 %, watched 41 %.
    TProgressBarParts p = ProgressBarGeometry(cell, 88, 5, 8, 12, 1, false);
    // Parts are percent × width / 100 in integers: disk 8/12 → 66 % → 66 × 83 / 100 = 54, watched
    // 5/12 → 41 % → 34.
    const int w = 83;
    EXPECT_EQ(p.frame, QRect(10, 23, w, 15));
    EXPECT_EQ(p.aired, QRect(10, 24, w, 13));
    EXPECT_EQ(p.disk.width(), 66 * w / 100);
    EXPECT_EQ(p.watched.width(), 41 * w / 100);
    EXPECT_EQ(p.total, 12);
    // Airing: no aired part.
    EXPECT_EQ(ProgressBarGeometry(cell, 88, 5, 8, 12, 2, false).aired.width(), 0);
    // Unknown count, 3 watched, 7 on disk: drawn against 7.
    p = ProgressBarGeometry(cell, 88, 3, 7, 0, 2, true);
    EXPECT_EQ(p.total, 7);
    EXPECT_EQ(p.disk.width(), w);
    EXPECT_EQ(p.watched.width(), (3 * 100 / 7) * w / 100);
    // Known count below the disk count: the disk part is capped at the total.
    p = ProgressBarGeometry(cell, 88, 2, 30, 12, 1, false);
    EXPECT_EQ(p.disk.width(), w);
    // No episode count at all: nothing drawn, nothing divided by zero.
    p = ProgressBarGeometry(cell, 88, 4, 0, 0, 1, false);
    EXPECT_EQ(p.watched.width(), 0);
    EXPECT_EQ(p.frame.width(), w);
    // More watched than the count: never beyond the frame.
    EXPECT_EQ(ProgressBarGeometry(cell, 88, 50, 0, 12, 1, false).watched.width(), w);
    // A column narrower than the margin.
    EXPECT_EQ(ProgressBarGeometry(cell, 3, 5, 8, 12, 1, false).frame.width(), 0);
}

TEST(PanelBar, DragPositionAndEpisodeText)
{
    // Position is x / width × episodes: 50 of 100 over 12 gives 6. Past the end it clamps to 12
    // unless the count is unknown (150 → 18), negative x gives 0, and a zero width gives -1.
    EXPECT_EQ(ProgressPositionAt(50, 100, 12, false), 6);
    EXPECT_EQ(ProgressPositionAt(150, 100, 12, false), 12);
    EXPECT_EQ(ProgressPositionAt(150, 100, 12, true), 18);
    EXPECT_EQ(ProgressPositionAt(-5, 100, 12, false), 0);
    EXPECT_EQ(ProgressPositionAt(5, 0, 12, false), -1);

    const struct {
        const char *text;
        int episodes;
        bool unknown;
        int expected;
    } cases[] = {{"5", 12, false, 5},   {"0", 12, false, 0},     {"12", 12, false, 12}, {"13", 12, false, -1},
                 {"13", 0, true, 13},   {"-1", 12, false, -1},   {"1a", 12, false, -1}, {"", 12, false, -1},
                 {" 5", 12, false, -1}, {"9999999", 0, true, -1}};
    // Only plain digits within 0..episodes are taken, or any size up to a limit when the count is
    // unknown. A sign, a letter, a space, an empty text or 9999999 give -1.
    for (const auto &c : cases)
        EXPECT_EQ(EpisodeFromText(QString::fromLatin1(c.text), c.episodes, c.unknown), c.expected) << c.text;
}

TEST(PanelTexts, RowsCaptionsAndPages)
{
    TAnime a = item();
    // The title is used as is until rewatching or an override changes the row name.
    EXPECT_EQ(RowName(a), QStringLiteral("One Piece"));
    EXPECT_EQ(WatchedText(a), QStringLiteral("5/12"));
    EXPECT_EQ(NewText(a), QStringLiteral("8"));
    a.my_rewatching = true;
    a.pd_NameOverride = QStringLiteral("OP!");
    // Rewatching adds "[Re] ", and an override replaces the title and is marked with " (*)".
    EXPECT_EQ(RowName(a), QStringLiteral("[Re] OP! (*)"));
    a.data_UnknownEps = true;
    a.my_watched_episodes = 9;
    // An unknown count shows "?" and no new-episodes text.
    EXPECT_EQ(WatchedText(a), QStringLiteral("9/?"));
    EXPECT_EQ(NewText(a), QString());

    // Type, air status and season, then the aired dates, genres and tags, one per line; an empty
    // anime gives an empty text.
    EXPECT_EQ(DetailInfoText(item()),
              QStringLiteral("TV \u00b7 Finished airing \u00b7 Spring 2021\nAired: 2021-04-02 to "
                             "2021-06-25\nGenres: Action, Adventure\nTags: pirates"));
    EXPECT_EQ(DetailInfoText(TAnime()), QString());

    // Markup in service text stays text wherever it is shown.
    QTextDocument doc;
    // Rendered as HTML, the tooltip gives back the original characters, so markup from the service
    // is never interpreted.
    doc.setHtml(PlainToolTip(QStringLiteral("<b>A & B</b>")));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("<b>A & B</b>"));
    // A single & marks a mnemonic in Qt menu texts, so it is doubled to show literally.
    EXPECT_EQ(MenuText(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom && Jerry"));

    const QString fifty = QString(50, QLatin1Char('x'));
    // A 50-character title is cut to 42 plus "..." = 45; a title of 45 stays whole.
    EXPECT_EQ(PanelCaption(fifty), QString(42, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_EQ(PanelCaption(QString(45, QLatin1Char('y'))), QString(45, QLatin1Char('y')));

    // Page order by status: 1, 3, 6, 2, 4 on pages 0 to 4, checked in both directions.
    const int statuses[] = {1, 3, 6, 2, 4};
    for (int p = 0; p < kStatusPages; ++p) {
        EXPECT_EQ(PageOfStatus(statuses[p]), p);
        EXPECT_EQ(StatusOfPage(p), statuses[p]);
    }
    // A status with no page gives -1.
    EXPECT_EQ(PageOfStatus(9), -1);
    // Captions are the page name and its count in brackets.
    EXPECT_EQ(PageCaption(0, 3), QStringLiteral("Current [3]"));
    EXPECT_EQ(PageCaption(2, 0), QStringLiteral("Ptw [0]"));
    EXPECT_EQ(PageCaption(3, 1), QStringLiteral("Completed [1]"));
}

TEST(PanelMenu, PlayEpisodeMenuIsBounded)
{
    // Groups hold 50 episodes each: 120 gives 1–50, 51–100, 101–120, and 0 gives none.
    EXPECT_TRUE(PlayEpisodeMenuGroups(0).isEmpty());
    EXPECT_EQ(PlayEpisodeMenuGroups(12), (QList<QPair<int, int>>{{1, 12}}));
    EXPECT_EQ(PlayEpisodeMenuGroups(50), (QList<QPair<int, int>>{{1, 50}}));
    const auto groups = PlayEpisodeMenuGroups(120);
    EXPECT_EQ(groups, (QList<QPair<int, int>>{{1, 50}, {51, 100}, {101, 120}}));
    // A very long series and a nonsense count stay within the bounds.
    for (int count : {1100, 2500, 9000, 2000000000}) {
        const auto g = PlayEpisodeMenuGroups(count);
        ASSERT_FALSE(g.isEmpty());
        EXPECT_LE(g.size(), kMaxEpisodeGroups) << count;
        EXPECT_EQ(g.first().first, 1);
        EXPECT_EQ(g.last().second, std::min(count, kMaxMenuEpisodes));
        for (qsizetype i = 1; i < g.size(); ++i)
            EXPECT_EQ(g[i].first, g[i - 1].second + 1);
    }
}

TEST(PanelLinks, ValuesArePercentEncoded)
{
    // Every reserved character in the terms is percent-encoded, so '/', '&', '#', '+', '%' and '?'
    // stay part of the value; type=1 follows.
    const QUrl tt = TorrentSearchUrl(QStringLiteral("https://www.tokyotosho.info"),
                                     QStringLiteral("Fate/stay night & Co #1 + 100%?"));
    EXPECT_EQ(
        tt.toString(QUrl::FullyEncoded),
        QStringLiteral("https://www.tokyotosho.info/search.php?terms=Fate%2Fstay%20night%20%26%20Co%20%231%20%2B%20"
                       "100%25%3F&type=1"));
    // Decoding the terms value returns the exact title.
    EXPECT_EQ(QUrlQuery(tt).queryItemValue(QStringLiteral("terms"), QUrl::FullyDecoded),
              QStringLiteral("Fate/stay night & Co #1 + 100%?"));
    // Non-ASCII text is sent as UTF-8 percent-encoding, and a base ending in '/' does not give a
    // double slash.
    EXPECT_EQ(TorrentSearchUrl(QStringLiteral("http://h/"), QStringLiteral("Ōkami")).toString(QUrl::FullyEncoded),
              QStringLiteral("http://h/search.php?terms=%C5%8Ckami&type=1"));
    // The anime, forum and edit pages put the id in the query and add referer=kestrel.
    EXPECT_EQ(ServiceAnimePage(QStringLiteral("https://myanimelist.net"), 21).toString(),
              QStringLiteral("https://myanimelist.net/anime.php?id=21&referer=kestrel"));
    EXPECT_EQ(ServiceForumPage(QStringLiteral("http://127.0.0.1:8080"), 5).toString(),
              QStringLiteral("http://127.0.0.1:8080/forum/?animeid=5&referer=kestrel"));
    EXPECT_EQ(ServiceEditPage(QStringLiteral("https://myanimelist.net"), 7).toString(),
              QStringLiteral("https://myanimelist.net/editlist.php?type=anime&id=7&referer=kestrel"));
}
