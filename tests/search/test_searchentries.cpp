// The search answers read into rows, and the rows' model: columns, sorting
// and colours.
#include "lists/AnimeListText.h"
#include "search/SearchEntries.h"
#include "search/SearchResultModel.h"
#include "support/QtPrinters.h"

#include <QColor>
#include <QFile>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Head and tail of the older interface's anime answer, with CRLF line ends.
const QString kHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<anime>\r\n");
const QString kTail = QStringLiteral("</anime>\r\n");

// One entry with an id and a title; more goes before the closing tag, so optional fields can be
// added in any order.
QString entry(const QString &id, const QString &title, const QString &more = {})
{
    return QStringLiteral("  <entry>\r\n    <id>%1</id>\r\n    <title>%2</title>\r\n%3  </entry>\r\n")
        .arg(id, title, more);
}

QString field(const char *name, const QString &value)
{
    return QStringLiteral("    <%1>%2</%1>\r\n").arg(QLatin1String(name), value);
}

struct Case {
    const char *what;
    bool manga;
    QString answer;
    QList<TSearchEntry> want;
};

// An expected row holding only the id and the name; the season defaults to No Data, which the
// reader gives when no start date is read.
TSearchEntry row(const QString &id, const QString &name)
{
    TSearchEntry e;
    e.id = id;
    e.name = name;
    e.season = QStringLiteral("No Data");
    return e;
}

} // namespace

TEST(SearchEntries, AnswersReadIntoRows)
{
    const QString thousand(1000, QLatin1Char('s'));
    // The full row shows what the reader keeps: english and end_date produce no field, start_date
    // 2010-10-20 becomes the season 2010 Fall, and &amp;#039; decodes twice to an apostrophe.
    TSearchEntry full = row(QStringLiteral("1217"), QStringLiteral("Starlight Courier"));
    full.type = QStringLiteral("TV");
    full.episodes = QStringLiteral("26");
    full.score = QStringLiteral("6.88");
    full.season = QStringLiteral("2010 Fall");
    full.status = QStringLiteral("Finished Airing");
    full.image = QStringLiteral("http://127.0.0.1/images/anime/1217.jpg");
    full.synopsis = QStringLiteral("A witch's last race.");
    TSearchEntry manga = row(QStringLiteral("77"), QStringLiteral("Paper Moon"));
    manga.chapters = QStringLiteral("120");
    manga.volumes = QStringLiteral("12");
    // A manga synopsis of 400 characters is cut to 347 plus three dots, 350 in all, against 800
    // for anime; the episodes field in the manga answer is not read.
    manga.synopsis = QString(347, QLatin1Char('m')) + QStringLiteral("...");
    TSearchEntry lineBreak = row(QStringLiteral("5"), QStringLiteral("Breaks"));
    // The escaped <br /> is dropped and the CRLF after it is kept.
    lineBreak.synopsis = QStringLiteral("Line one\r\nLine two");
    // An id of -1 is still read as a row, unlike the broken entries around it.
    TSearchEntry placeholder = row(QStringLiteral("-1"), QStringLiteral("Nothing"));

    // Each case pairs an answer text with the rows expected, in order. In the broken case, bad
    // markup, ids that are not numbers, empty or too large, a control character, a bad character
    // reference, a wrongly named element and an unclosed entry are all skipped, so only the -1
    // entry survives.
    const QList<Case> cases{
        {"a normal entry",
         false,
         kHead
             + entry("1217", "Starlight Courier",
                     field("english", "Starlight Courier") + field("episodes", "26") + field("score", "6.88")
                         + field("type", "TV") + field("status", "Finished Airing") + field("start_date", "2010-10-20")
                         + field("end_date", "2011-04-01") + field("synopsis", "A witch&amp;#039;s last race.")
                         + field("image", "http://127.0.0.1/images/anime/1217.jpg"))
             + kTail,
         {full}},
        {"entities in names, escaped once, twice and as HTML",
         false,
         kHead + entry("1", "Rock &amp;amp; Roll &amp;quot;Live&amp;quot;") + entry("2", "Tom &amp; Jerry")
             + entry("3", "Wait &mdash; what&hellip;") + entry("4", "&lt;b&gt;bold&lt;/b&gt; &amp;lt;i&amp;gt;")
             + kTail,
         {row("1", "Rock & Roll \"Live\""), row("2", "Tom & Jerry"), row("3", QStringLiteral("Wait \u2014 what\u2026")),
          row("4", "<b>bold</b> <i>")}},
        {"a 1000-character synopsis is cut to 797 + ...",
         false,
         kHead + entry("9", "Long", field("synopsis", thousand))
             + entry("10", "Edge", field("synopsis", QString(800, 'e'))) + kTail,
         {[&] {
              auto e = row("9", "Long");
              e.synopsis = QString(797, 's') + "...";
              return e;
          }(),
          [&] {
              auto e = row("10", "Edge");
              e.synopsis = QString(800, 'e');
              return e;
          }()}},
        {"a manga entry with chapters and volumes, its synopsis cut beyond 350",
         true,
         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<manga>\r\n")
             + entry("77", "Paper Moon",
                     field("chapters", "120") + field("volumes", "12") + field("episodes", "3")
                         + field("synopsis", QString(400, 'm')))
             + "</manga>\r\n",
         {manga}},
        {"a line break after an escaped <br />",
         false,
         kHead + entry("5", "Breaks", field("synopsis", "Line one&lt;br /&gt;\r\nLine two")) + kTail,
         {lineBreak}},
        {"broken entries are skipped, the rest read",
         false,
         kHead + entry("11", "Bad <b>tag</title>") + entry("x12", "No number") + entry("", "No id")
             + entry("13", "Control \x01 char") + entry("-1", "Nothing") + entry("99999999999", "Too big")
             + entry("14", "Bad &#xZZ; ref") + QStringLiteral("<entryfoo><id>15</id></entryfoo>")
             + entry("16", "Unclosed").chopped(10),
         {placeholder}},
        {"no entries at all", false, kHead + kTail, {}},
        {"not XML at all", false, QStringLiteral("Invalid credentials"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as lists of whole rows, in order.
        EXPECT_EQ(ReadSearchEntries(c.answer, c.manga), c.want);
    }
}

TEST(SearchEntries, CutNeverSplitsACharacter)
{
    // U+1F600 is two UTF-16 units; the cut falls between them.
    const QString text = QString(796, 'a') + QString::fromUcs4(U"\U0001F600") + QString(10, 'b');
    // 796 a, then the two-unit character at 796 and 797, then 10 b, make 808 units, which is over
    // 800. A cut at 797 would land inside the pair, so the whole character goes, leaving 796 a and
    // three dots.
    EXPECT_EQ(CutSynopsis(text, false), QString(796, 'a') + QStringLiteral("..."));
}

TEST(SearchEntries, RestSearchPageReadIntoRows)
{
    // The node with id 0 is dropped, so two rows remain.
    const QByteArray page = R"({"data":[
        {"node":{"id":1217,"title":"Tom & Jerry","main_picture":{"medium":"http://h/1217.jpg"},"media_type":"tv",
                 "num_episodes":26,"mean":6.876,"start_date":"2010-10","status":"finished_airing","synopsis":"S"}},
        {"node":{"id":0,"title":"no id"}},
        {"node":{"id":33,"title":"Plain","media_type":"movie"}}],"paging":{}})";
    QList<TSearchEntry> rows;
    ASSERT_TRUE(ReadApiSearchPage(page, false, rows));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(rows[0].type, QStringLiteral("TV"));
    EXPECT_EQ(rows[0].episodes, QStringLiteral("26"));
    // A mean of 6.876 is shown to two places: 6.88.
    EXPECT_EQ(rows[0].score, QStringLiteral("6.88"));
    // A start_date of 2010-10 gives the season 2010 Fall, as 2010-10-20 does in the older answer.
    EXPECT_EQ(rows[0].season, QStringLiteral("2010 Fall"));
    EXPECT_EQ(rows[0].status, QStringLiteral("Finished Airing"));
    EXPECT_EQ(rows[0].image, QStringLiteral("http://h/1217.jpg"));
    // media_type becomes display text, movie to Movie and tv to TV; with no start date the season
    // stays No Data.
    EXPECT_EQ(rows[1].type, QStringLiteral("Movie"));
    EXPECT_EQ(rows[1].season, QStringLiteral("No Data"));
    // Text that is not JSON makes the reader return false.
    EXPECT_FALSE(ReadApiSearchPage("not json", false, rows));
}

namespace {

// A row with id, name, episodes and the in-list flag; every other field keeps its default.
TSearchEntry eps(const char *id, const char *name, const char *episodes, bool inList = false)
{
    TSearchEntry e;
    e.id = QString::fromLatin1(id);
    e.name = QString::fromLatin1(name);
    e.episodes = QString::fromLatin1(episodes);
    e.inList = inList;
    return e;
}

QStringList ids(const TSearchResultModel &m)
{
    QStringList out;
    for (const TSearchEntry &e : m.rows())
        out << e.id;
    return out;
}

} // namespace

TEST(SearchResultModel, ColumnClicksSort)
{
    TSearchResultModel m(false);
    m.setRows({eps("1", "beta", "12"), eps("2", "Alpha", ""), eps("3", "gamma", "100"), eps("4", "alpha two", "?"),
               eps("5", "Delta", "3")});
    // Eps: numbers highest first; rows without one keep their places.
    m.sortBy(TSearchResultModel::aEps);
    // Rows with numbers sit at indexes 0, 2 and 4 and are reordered among themselves as 100, 12,
    // 3. The empty and ? rows stay at 1 and 3, giving 3, 2, 1, 4, 5.
    EXPECT_EQ(ids(m), (QStringList{"3", "2", "1", "4", "5"}));
    // Text: ascending, ignoring case.
    m.sortBy(TSearchResultModel::aName);
    // Sorting starts from the previous order and gives Alpha, alpha two, beta, Delta, gamma.
    EXPECT_EQ(ids(m), (QStringList{"2", "4", "1", "5", "3"}));
    // ID by its text.
    m.setRows({eps("30", "a", ""), eps("4", "b", ""), eps("100", "c", "")});
    m.sortBy(TSearchResultModel::aId);
    // Compared as text, 100 comes before 30, and 30 before 4.
    EXPECT_EQ(ids(m), (QStringList{"100", "30", "4"}));

    TSearchResultModel books(true);
    TSearchEntry a = eps("1", "a", ""), b = eps("2", "b", "");
    a.chapters = QStringLiteral("9");
    b.chapters = QStringLiteral("10");
    books.setRows({a, b});
    books.sortBy(TSearchResultModel::mChapters);
    // The row with 10 chapters comes before the one with 9.
    EXPECT_EQ(ids(books), (QStringList{"2", "1"}));
}

TEST(SearchResultModel, ColumnsAndRowColours)
{
    TSearchResultModel m(false);
    m.setRows({eps("-1", "placeholder", ""), eps("7", "not mine", "12"), eps("8", "mine", "3", true)});
    // Anime has 10 columns; manga has 11.
    EXPECT_EQ(m.columnCount(), 10);
    EXPECT_EQ(m.headerData(TSearchResultModel::aEps, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Eps"));
    EXPECT_EQ(m.headerData(TSearchResultModel::aSynopsis, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Synopsys"));
    // Background of column 3: grey for the -1 row, light blue for a row not in the list, and none
    // for a row in the list.
    auto colour = [&](int row) { return m.data(m.index(row, 3), Qt::BackgroundRole); };
    EXPECT_EQ(colour(0).value<QColor>(), QColor(128, 128, 128));
    EXPECT_EQ(colour(1).value<QColor>(), QColor(186, 238, 253));
    EXPECT_FALSE(colour(2).isValid());
    EXPECT_EQ(m.text(2, TSearchResultModel::aInList), QStringLiteral("yes"));
    EXPECT_EQ(m.text(1, TSearchResultModel::aInList), QStringLiteral("no"));

    TSearchResultModel books(true);
    EXPECT_EQ(books.columnCount(), 11);
    EXPECT_EQ(books.headerData(TSearchResultModel::mStatus, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Publishing"));
    // Removes the row at index 1; the other rows keep their order.
    m.removeEntry(1);
    EXPECT_EQ(ids(m), (QStringList{"-1", "8"}));
}

namespace {

// Reads a fixture file; an unreadable file gives an empty string, which the size checks below then
// catch.
QString fixture(const char *name)
{
    QFile f(QStringLiteral(KESTREL_TEST_DATA_DIR "/search/fixtures/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(SearchEntries, ServiceAnswersAsTheyCome)
{
    // Line breaks after escaped <br />, references escaped twice, an HTML
    // reference in XML, and a broken entry at the end.
    const QList<TSearchEntry> anime = ReadSearchEntries(fixture("anime-search.xml"), false);
    ASSERT_EQ(anime.size(), 2);
    EXPECT_EQ(anime[0].synopsis, QStringLiteral("A witch's last race.\r\n\r\nA rival \u2014 appears."));
    EXPECT_EQ(anime[1].name, QStringLiteral("Moss & Stone \u2026"));
    // ImageUrlSimple reduces this image URL to 20624.
    EXPECT_EQ(ImageUrlSimple(anime[1].image), QStringLiteral("20624"));
    const QList<TSearchEntry> manga = ReadSearchEntries(fixture("manga-search.xml"), true);
    ASSERT_EQ(manga.size(), 1);
    EXPECT_EQ(manga[0].chapters, QStringLiteral("133"));
    EXPECT_EQ(manga[0].volumes, QStringLiteral("19"));
    // Manga rows carry chapters and volumes, and episodes stay empty.
    EXPECT_TRUE(manga[0].episodes.isEmpty());
}
