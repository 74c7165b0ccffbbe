// The season index and season files, airing dates and the card rules.
#include "seasons/SeasonCard.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Each row is parsed and compared with its expected date. The rows show the fallbacks: without a
// month word the month is December ("2019" gives 1 Dec 2019). A missing or unreadable day gives
// day 1. A year that is no number gives 2050 ("Apr 5, soon" gives 5 Apr 2050). Years outside
// 1950..2050, an empty text, "?" and texts cut after the month or the day all give the fallback
// date.
TEST(ParseAiringDate, Table)
{
    // The date ParseAiringDate returns when it cannot read a date at all: 31 Dec 2050, the far end
    // of the accepted year range.
    const QDate none(2050, 12, 31);
    const struct {
        const char *text;
        QDate date;
    } cases[] = {
        {"Apr 5, 2019", QDate(2019, 4, 5)},
        {"Oct 2019", QDate(2019, 10, 1)},
        {"2019", QDate(2019, 12, 1)},
        {"?", none},
        {"", none},
        {"Jan 10, 2020", QDate(2020, 1, 10)},
        {"Jan, 2020", QDate(2020, 1, 1)},    // the comma leaves the month word
        {"jan 3, 2020", QDate(2020, 12, 3)}, // month words are matched as written
        {"Foo 3, 2020", QDate(2020, 12, 3)},
        {"Mar 0, 2020", QDate(2020, 3, 1)},   // day 0 reads as 1
        {"Mar x, 2020", QDate(2020, 3, 1)},   // a day that is no number reads as 1
        {"Feb 30, 2020", QDate(2020, 2, 29)}, // past the month's end: its last day
        {"Feb 31, 2021", QDate(2021, 2, 28)},
        {"Apr 5, 1949", none}, // years outside 1950..2050
        {"Apr 5, 2051", none},
        {"Apr 5, 1950", QDate(1950, 4, 5)},
        {"Apr 5, soon", QDate(2050, 4, 5)}, // no year number: 2050
        {"Apr ", none},                     // nothing after the month
        {"Apr 5,", none},                   // nothing after the day
        {"Apr 5, 99999999999999", QDate(2050, 4, 5)},
        {"Apr 99999999999999, 2019", QDate(2019, 4, 1)},
        {"Apr -4, 2019", QDate(2019, 4, 1)},
        {"Dec 25,   2020  ", QDate(2020, 12, 25)},
    };
    // The raw text is streamed into a failing check so the report names the row.
    for (const auto &c : cases)
        EXPECT_EQ(ParseAiringDate(QString::fromUtf8(c.text)), c.date) << c.text;
}

// IsAiringNow takes the end date first, then the start, then the moment. It is true only strictly
// after the start day's midnight and strictly before the end day's midnight. So 00:00:00 on 10 Jan
// is not airing, 00:00:01 is, and 23:59:59 on 26 Mar is the last airing second.
TEST(IsAiringNow, AroundMidnights)
{
    const QDate start = ParseAiringDate(QStringLiteral("Jan 10, 2020"));
    // "?" reads as 31 Dec 2050, so a show with an unknown end still counts as airing in 2049.
    const QDate open = ParseAiringDate(QStringLiteral("?"));
    const QDate end = ParseAiringDate(QStringLiteral("Mar 27, 2020"));
    const QDateTime startMidnight(QDate(2020, 1, 10), QTime(0, 0));
    const QDateTime endMidnight(QDate(2020, 3, 27), QTime(0, 0));
    EXPECT_FALSE(IsAiringNow(open, start, startMidnight));
    EXPECT_TRUE(IsAiringNow(open, start, startMidnight.addSecs(1)));
    EXPECT_TRUE(IsAiringNow(open, start, QDateTime(QDate(2049, 6, 1), QTime(12, 0))));
    EXPECT_TRUE(IsAiringNow(end, start, endMidnight.addSecs(-1)));
    EXPECT_FALSE(IsAiringNow(end, start, endMidnight));
    EXPECT_FALSE(IsAiringNow(end, start, endMidnight.addDays(3)));
    // Null dates: open at both ends.
    EXPECT_TRUE(IsAiringNow(QDate(), QDate(), QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
}

// ParseSeasonIndex splits the bytes into lines and accepts both CRLF and LF. It drops empty and
// whitespace-only lines and keeps the file's order, so Spring stays ahead of Winter.
TEST(SeasonIndex, LinesWithoutBlanks)
{
    EXPECT_EQ(ParseSeasonIndex("Spring 2021\r\nWinter 2021\r\n\r\n"),
              (QStringList{QStringLiteral("Spring 2021"), QStringLiteral("Winter 2021")}));
    EXPECT_TRUE(ParseSeasonIndex("").isEmpty());
    EXPECT_TRUE(ParseSeasonIndex("\r\n \n").isEmpty());
    // A byte-order mark is not part of the first name.
    EXPECT_EQ(ParseSeasonIndex("\xEF\xBB\xBFSummer 2008\n"), QStringList{QStringLiteral("Summer 2008")});
}

// A legend block followed by two anime entries. The second entry has a MalID that is no number and
// a picture address that is not http. The "Continuing OVA" tag contains a space, so it is not a
// well-formed XML name, yet the test below expects its value to be read.
const char kSeason[] =
    "<?xml version=\"1.0\"?>\n<Season>\n<SeasonData>\n<TV>12</TV>\n<OVA>3</OVA>\n"
    "<Continuing OVA>1</Continuing OVA>\n<Movie>2</Movie>\n<Special>0</Special>\n"
    "<Complete>90%</Complete>\n<LastModify>2021-04-02</LastModify>\n</SeasonData>\n"
    "<anime>\n<MalID>42</MalID>\n<Title>Fish &amp; Chips</Title>\n<Synopsis>S</Synopsis>\n<AType>TV</AType>\n"
    "<ImgUrl> http://pics.example/a/b/42l.jpg </ImgUrl>\n<AirDate>Apr 5, 2021</AirDate>\n<AirEndDate>?</AirEndDate>\n"
    "<Episodes>12</Episodes>\n<HASRELATEDANIME>Yes</HASRELATEDANIME>\n<Duration>24 min</Duration>\n"
    "<Genres>Comedy</Genres>\n</anime>\n"
    "<anime>\n<MalID>none</MalID>\n<Title>Unknown</Title>\n<ImgUrl>ftp://x/http/p.jpg</ImgUrl>\n</anime>\n"
    "</Season>\n";

TEST(SeasonFile, ReadsLegendAndCards)
{
    const TSeasonFile f = ParseSeasonFile(kSeason);
    EXPECT_EQ(f.info.TV, "12");
    EXPECT_EQ(f.info.ContinuingOVA, "1");
    EXPECT_EQ(f.info.Special, "0");
    // The line is built as "Season Info Complete: <Complete> (Last modified: <LastModify>)" from
    // the legend's raw strings.
    EXPECT_EQ(SeasonInfoLine(f.info), "Season Info Complete: 90% (Last modified: 2021-04-02)");
    // A legend caption is the label followed by the file's count in square brackets.
    EXPECT_EQ(SeasonLegendCaption(QStringLiteral("Cont. OVA"), f.info.ContinuingOVA), "Cont. OVA [1]");
    ASSERT_EQ(f.anime.size(), 2);
    const SeasonAData &a = f.anime[0];
    EXPECT_EQ(a.MyID, 1);
    EXPECT_EQ(a.MalID, 42);
    EXPECT_EQ(a.Title, "Fish &amp; Chips"); // values are taken raw
    EXPECT_EQ(a.HasRelated, "Yes");
    EXPECT_EQ(a.Filename, "42_42l.jpg");
    const SeasonAData &b = f.anime[1];
    EXPECT_EQ(b.MyID, 2);
    EXPECT_EQ(b.MalID, 0);
    EXPECT_TRUE(b.Filename.isEmpty()); // not an http address: no picture
}

// The fixture files are read from the test data directory set at build time. The index fixture
// must yield its names in file order.
TEST(SeasonFile, FixtureAsTheServiceWritesIt)
{
    QFile xml(QStringLiteral(KESTREL_TEST_DATA_DIR "/seasons/fixtures/season.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const TSeasonFile f = ParseSeasonFile(xml.readAll());
    ASSERT_EQ(f.anime.size(), 2);
    EXPECT_EQ(f.info.Movie, "1");
    EXPECT_EQ(f.anime[0].Filename, "39947_39947l.jpg");
    EXPECT_EQ(ParseAiringDate(f.anime[0].AirDate), QDate(2021, 7, 9));
    EXPECT_EQ(f.anime[1].MalID, 0);             // empty id
    EXPECT_TRUE(f.anime[1].Filename.isEmpty()); // "?" is no address
    QFile index(QStringLiteral(KESTREL_TEST_DATA_DIR "/seasons/fixtures/index.txt"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(ParseSeasonIndex(index.readAll()), (QStringList{"Summer 2021", "Spring 2021"}));
}

// Every broken input must parse without failing. Each case gives at most one card, and that card's
// title is either empty or the partial "Cut off" of the entry that never ends.
TEST(SeasonFile, BrokenAndEmptyFiles)
{
    const char *cases[] = {
        "",
        "not xml at all",
        "<SeasonData><TV>1</TV>",                // never closed
        "<anime><MalID>5</MalID><Title>Cut off", // an anime without its end
        "<Season><SeasonData></SeasonData></Season>",
        "\xFF\xFE<\0a\0", // UTF-16 cut in the middle
    };
    for (const char *c : cases) {
        const TSeasonFile f = ParseSeasonFile(QByteArray(c));
        for (const SeasonAData &a : f.anime)
            EXPECT_TRUE(a.Title.isEmpty() || a.Title == "Cut off") << c;
        EXPECT_LE(f.anime.size(), 1) << c;
    }
    // A season without anime: no cards, the legend as the file gives it.
    const TSeasonFile empty = ParseSeasonFile("<SeasonData><TV>7</TV></SeasonData>");
    // A SeasonData block is read even without a Season root around it.
    EXPECT_TRUE(empty.anime.isEmpty());
    EXPECT_EQ(empty.info.TV, "7");
    // UTF-16 with its mark.
    const QString text = QStringLiteral("<anime><MalID>3</MalID><Title>Ōkami</Title></anime>");
    // FF FE marks UTF-16 little-endian. The code units of text are then copied in host byte order,
    // which matches that mark on little-endian machines.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const TSeasonFile wide = ParseSeasonFile(utf16);
    ASSERT_EQ(wide.anime.size(), 1);
    EXPECT_EQ(wide.anime[0].Title, QStringLiteral("Ōkami"));
    // The number of cards is capped.
    QByteArray many;
    // Fifty entries with a cap of 20 passed as the second argument: parsing stops at 20 cards.
    for (int i = 0; i < 50; ++i)
        many += "<anime><MalID>1</MalID></anime>";
    EXPECT_EQ(ParseSeasonFile(many, 20).anime.size(), 20);
}

// Only http or https addresses (the scheme in any case) with a host give a picture name. A plain
// last segment such as "1l.jpg" is kept as "7_1l.jpg". Addresses whose last part is "..", empty,
// carries a query, holds encoded slashes, spaces or non-ASCII bytes get a generated name instead.
// Every other scheme, and a missing host, gives an empty name.
TEST(SeasonPictureFileName, OnlyWebAddressesAndPlainNames)
{
    const struct {
        const char *url;
        const char *name; // "#" : a digest name
    } cases[] = {
        {"http://h/p/1l.jpg", "7_1l.jpg"},
        {"HTTPS://h/p/1l.jpg", "7_1l.jpg"},
        {"ftp://x/http", ""},
        {"file:///etc/http", ""},
        {"http:///nohost/a.jpg", ""},
        {"javascript:http", ""},
        {"", ""},
        {"http://h/p/..", "#"},
        {"http://h/p/", "#"},
        {"http://h/a.jpg?x=1/..", "#"},
        {"http://h/p/a%2F..%2Fb.jpg", "#"},
        {"http://h/p/a b.jpg", "#"},
        {"http://h/p/\xC3\xA9.jpg", "#"},
    };
    for (const auto &c : cases) {
        const QString name = SeasonPictureFileName(7, QString::fromUtf8(c.url));
        // "#" rows check only the shape of the generated name: the id prefix, the ".jpg" ending
        // and no slash, ".." or space.
        if (QByteArray(c.name) == "#") {
            EXPECT_TRUE(name.startsWith("7_") && name.endsWith(".jpg")) << c.url << " " << name.toStdString();
            EXPECT_FALSE(name.contains('/') || name.contains("..") || name.contains(' ')) << c.url;
        } else {
            EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.url;
        }
    }
}

// A card of the sample file, filled at a fixed time.
SeasonAData card(int malId, const QString &air, const QString &end)
{
    // A short title and "No" for related anime keep the title cut and the related notice out of
    // the date and button checks.
    SeasonAData d;
    d.MalID = malId;
    d.Title = QStringLiteral("Short");
    d.AType = QStringLiteral("TV");
    d.AirDate = air;
    d.AirEndDate = end;
    d.HasRelated = QStringLiteral("No");
    return d;
}

// The fixed moment every FillSeasonItem case is measured against: 15 Jun 2021, noon.
const QDateTime kNow(QDate(2021, 6, 15), QTime(12, 0));

// Add depends only on the id and the list: it is on when the MalID is nonzero and the show is not
// in the list. Info depends only on a nonzero MalID. The status choices depend only on the dates.
// Current and On Hold are off while the start is still ahead (16 Jun against 15 Jun). Completed is
// on only when a known end has passed. Plan to Watch is on in every row.
TEST(FillSeasonItem, AddButtonsByDatesAndList)
{
    const struct {
        int malId;
        bool inList;
        const char *air, *end;
        bool add, info, current, hold, ptw, completed;
    } cases[] = {
        {5, false, "Apr 5, 2021", "Jun 20, 2021", true, true, true, true, true, false}, // airing
        {5, false, "Jun 16, 2021", "?", true, true, false, false, true, false},         // starts tomorrow
        {5, false, "Jan 5, 2020", "?", true, true, true, true, true, false},            // past, end unknown
        {5, false, "Jan 5, 2020", "Mar 1, 2020", true, true, true, true, true, true},   // finished
        {5, true, "Jan 5, 2020", "Mar 1, 2020", false, true, true, true, true, true},   // in the list
        {0, false, "Jan 5, 2020", "Mar 1, 2020", false, false, true, true, true, true}, // no entry on the service
    };
    for (const auto &c : cases) {
        SeasonAData d = card(c.malId, QString::fromUtf8(c.air), QString::fromUtf8(c.end));
        // An empty measure function is passed, so no title width is measured.
        const TSeasonCardView v = FillSeasonItem(d, c.inList, kNow, {});
        const std::string at = std::string(c.air) + " to " + c.end;
        EXPECT_EQ(v.addEnabled, c.add) << at;
        EXPECT_EQ(v.infoEnabled, c.info) << at;
        EXPECT_EQ(v.inList, c.inList) << at;
        EXPECT_EQ(v.addCurrent, c.current) << at;
        EXPECT_EQ(v.addOnHold, c.hold) << at;
        EXPECT_EQ(v.addPtw, c.ptw) << at;
        EXPECT_EQ(v.addCompleted, c.completed) << at;
    }
}

// With the measure returning 300 for the 35-character title, it does not fit. It is cut to its
// first 27 characters plus "..." (30 in all), and the full title moves to the hint. The
// 200-character synopsis is cut to 187 characters plus "..." and kept whole in its hint.
TEST(FillSeasonItem, TextsCutsAndMarks)
{
    SeasonAData d = card(5, QStringLiteral("Apr 5, 2021"), QStringLiteral("?"));
    d.Title = QStringLiteral("A Title Of Thirty-Five Characters!!");
    ASSERT_EQ(d.Title.size(), 35);
    d.Synopsis = QString(200, QLatin1Char('s'));
    d.Genres = QStringLiteral("Action, Adventure, Comedy, Drama, Fantasy");
    d.Episodes = QStringLiteral("12");
    d.Duration = QStringLiteral("24 min");
    d.HasRelated = QStringLiteral("Yes");
    const TSeasonCardView v = FillSeasonItem(d, false, kNow, [](const QString &) { return 300; });
    EXPECT_TRUE(v.smallTitle);
    EXPECT_EQ(v.title, "A Title Of Thirty-Five Char...");
    // FillSeasonItem writes the cut title back into the card data it was given.
    EXPECT_EQ(d.Title, v.title); // the add request sends the cut title
    EXPECT_EQ(v.titleHint, "A Title Of Thirty-Five Characters!!");
    EXPECT_EQ(v.synopsis.size(), 190);
    EXPECT_TRUE(v.synopsis.endsWith("..."));
    EXPECT_EQ(v.synopsisHint.size(), 200);
    EXPECT_EQ(v.genres, "Action, Adventure, Comedy, ...");
    EXPECT_EQ(v.date, "Apr 5, 2021 to ?");
    EXPECT_EQ(v.episodes, "Eps: 12");
    EXPECT_EQ(v.length, "Episodes Length: 24 min");
    EXPECT_EQ(v.related, "Has Related Anime: Yes");
    // The orange colour marks a card that has related anime.
    EXPECT_EQ(v.relatedColour, QColor(255, 149, 43));
    EXPECT_FALSE(v.relatedHint.isEmpty());
    EXPECT_TRUE(v.airing);
    // The light blue gradient comes from the TV type's colours.
    EXPECT_EQ(v.colours.gradient, QColor(193, 224, 255));

    // A long title that fits in the small font keeps its length.
    SeasonAData fits = card(5, QStringLiteral("?"), QStringLiteral("?"));
    fits.Title = d.Title = QStringLiteral("A Title Of Thirty-Five Characters!!");
    // Measured at 150, the same title fits in the small font: nothing is cut and the hint stays
    // empty.
    const TSeasonCardView f = FillSeasonItem(fits, false, kNow, [](const QString &) { return 150; });
    EXPECT_TRUE(f.smallTitle);
    EXPECT_EQ(f.title.size(), 35);
    EXPECT_TRUE(f.titleHint.isEmpty());
    // The start "?" reads as 31 Dec 2050, which is after kNow, so the card is not airing.
    EXPECT_FALSE(f.airing); // start unknown: 2050

    // No entry on the service: the red notice alone.
    SeasonAData none = card(0, QStringLiteral("?"), QStringLiteral("?"));
    const TSeasonCardView n = FillSeasonItem(none, false, kNow, {});
    EXPECT_EQ(n.related, "No MAL entry available (?)");
    EXPECT_EQ(n.relatedColour, QColor(255, 0, 0));
    EXPECT_TRUE(n.relatedHint.startsWith("MAL has no info"));
}

// The type is matched without regard to case. A type with no colours of its own, such as "ONA",
// gets a white gradient and black as its dark colour.
TEST(SeasonColours, ByTypeIgnoringCase)
{
    EXPECT_EQ(SeasonColours(QStringLiteral("ova")).dark, QColor(55, 111, 21));
    EXPECT_EQ(SeasonColours(QStringLiteral("Continuing OVA")).gradient, QColor(255, 255, 191));
    EXPECT_EQ(SeasonColours(QStringLiteral("MOVIE")).light, QColor(204, 81, 6));
    EXPECT_EQ(SeasonColours(QStringLiteral("Special")).gradient, QColor(222, 224, 218));
    const TSeasonColours other = SeasonColours(QStringLiteral("ONA"));
    EXPECT_EQ(other.gradient, QColor(Qt::white));
    EXPECT_EQ(other.dark, QColor(Qt::black));
}

// ApplySeasonFilter keeps cards whose title or cut genre text contains the filter in any case, and
// keeps their order. "Other" has Comedy only past the cut, so it drops out. The copies in all are
// made before filtering, so the hiding check starts from all four cards.
TEST(SeasonFilter, TitleOrCutGenresAndHiding)
{
    TSeasonCards cards;
    auto add = [&](const char *title, const char *genres, bool inList) {
        auto c = std::make_unique<TSeasonCard>();
        c->data = card(1, QStringLiteral("?"), QStringLiteral("?"));
        c->data.Title = QString::fromUtf8(title);
        c->data.Genres = QString::fromUtf8(genres);
        c->view = FillSeasonItem(c->data, inList, kNow, {});
        cards.push_back(std::move(c));
    };
    add("Comedy Club", "Drama", false);
    add("Plain", "Action, Adventure, Comedy, Drama", false);                // cut keeps "Comedy"
    add("Other", "Action, Adventure, Sci-Fi, Slice of Life, Comedy", true); // cut drops it
    add("Fourth", "comedy", true);
    TSeasonCards all;
    for (const auto &c : cards)
        all.push_back(std::make_unique<TSeasonCard>(*c));
    ApplySeasonFilter(cards, QStringLiteral("COMEDY"));
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0]->data.Title, "Comedy Club");
    EXPECT_EQ(cards[1]->data.Title, "Plain");
    EXPECT_EQ(cards[2]->data.Title, "Fourth");
    // HideOwnedItems removes the cards marked as in the list, "Other" and "Fourth", leaving Comedy
    // Club and Plain.
    HideOwnedItems(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->data.Title, "Plain");
    ApplySeasonFilter(all, QString()); // an empty filter keeps everything
    EXPECT_EQ(all.size(), 2u);
}

// Every row fits a width of 192 × columns + 5 and a height of 405 × rows + 5. For example, 600 px
// takes 3 columns (581 ≤ 600, while 4 would need 773), and 10 cards need 4 rows, so the grid is
// 581 × 1625. At 100 px the grid still gets 1 column, 197 wide.
TEST(SeasonFlowLayout, GridSizes)
{
    const struct {
        int n, width, columns, rows, w, h;
    } cases[] = {
        {10, 600, 3, 4, 581, 1625},
        {9, 600, 3, 3, 581, 1220},
        {1, 100, 1, 1, 197, 410},
        {120, 995, 5, 24, 965, 9725},
    };
    for (const auto &c : cases) {
        const TSeasonFlow f = SeasonFlowLayout(c.n, c.width);
        EXPECT_EQ(f.columns, c.columns) << c.n << "@" << c.width;
        EXPECT_EQ(f.rows, c.rows) << c.n << "@" << c.width;
        EXPECT_EQ(f.size, QSize(c.w, c.h)) << c.n << "@" << c.width;
    }
    // No cards give no columns.
    EXPECT_EQ(SeasonFlowLayout(0, 600).columns, 0);
}

} // namespace
