// List entry records: dates, code tables, seasons and TAnime::Assign.
#include "service/Records.h"
#include "support/QtPrinters.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace kestrel;

TEST(Records, NoDateIsFirstJanuary1900)
{
    EXPECT_EQ(NoDate, QDate(1900, 1, 1));
    EXPECT_EQ(NoDateTime(), QDateTime(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_TRUE(isNoDate(TAnimeEntry().start_date));
    EXPECT_TRUE(isNoDate(TAnimeEntry().User.updated_at));
}

// ParseApiDate accepts a full date, a year-month or a year alone, and fills missing parts with 1.
// For example, "2021-04" becomes 1 April 2021. Any other text gives NoDate rather than an invalid
// QDate: a date-time with a time part, a two-digit year, month 13, letters or trailing text.
TEST(Records, ParseApiDateGoesByLength)
{
    const struct {
        const char *text;
        QDate expected;
    } cases[] = {
        {"2021-04-05", QDate(2021, 4, 5)},
        {"2021-04", QDate(2021, 4, 1)},
        {"2021", QDate(2021, 1, 1)},
        {"", NoDate},
        {"2021-04-01T10:00:00+00:00", NoDate},
        {"21-04-05", NoDate},
        {"2021-13-01", NoDate},
        {"abcd", NoDate},
        {"2021-4-5xx", NoDate},
    };
    // Streaming the input text makes a failing row name itself in the test output.
    for (const auto &c : cases)
        EXPECT_EQ(ParseApiDate(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// A date-time with an offset is converted, not relabelled: 10:00 at +02:00 becomes 08:00 UTC, and
// a Z suffix yields a UTC time spec. Text with no time part, or that is no date at all, comes back
// as the no-date value. FormatApiDate writes a zero-padded year-month-day.
TEST(Records, IsoDateTimesAreReadAsUniversalTime)
{
    EXPECT_EQ(ParseIsoDateTime(QStringLiteral("2021-04-01T10:00:00+02:00")),
              QDateTime(QDate(2021, 4, 1), QTime(8, 0), QTimeZone::utc()));
    EXPECT_EQ(ParseIsoDateTime(QStringLiteral("2021-04-01T10:00:00Z")).timeSpec(), Qt::UTC);
    EXPECT_TRUE(isNoDate(ParseIsoDateTime(QStringLiteral("yesterday"))));
    EXPECT_TRUE(isNoDate(ParseIsoDateTime(QStringLiteral("2021-04-01"))));
    EXPECT_EQ(FormatApiDate(QDate(2021, 3, 5)), QStringLiteral("2021-03-05"));
}

// Code tables map the service's exact lowercase names to integer codes. A name in different case
// ("Watching"), empty text, or a name the table lacks ("hiatus") gives -1. Codes belong to each
// table, so "plan_to_watch" and "plan_to_read" both map to 6, and "unknown" maps to 0.
TEST(Records, CodeTablesMatchExactly)
{
    const struct {
        CodeTable table;
        const char *text;
        int code;
    } cases[] = {
        {AnimeListStatusNames, "plan_to_watch", 6},
        {AnimeListStatusNames, "watching", 1},
        {AnimeListStatusNames, "Watching", -1},
        {AnimeListStatusNames, "", -1},
        {MangaListStatusNames, "plan_to_read", 6},
        {MangaListStatusNames, "reading", 1},
        {AnimeMediaTypeNames, "unknown", 0},
        {AnimeMediaTypeNames, "music", 6},
        {AnimeAiringStatusNames, "not_yet_aired", 3},
        {MangaMediaTypeNames, "light_novel", 8},
        {MangaPublishingStatusNames, "currently_publishing", 2},
        {MangaPublishingStatusNames, "hiatus", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodeFromName(c.table, QString::fromLatin1(c.text)), c.code) << c.text;
    // The reverse lookup gives an empty string for a code outside the table, whether it is too
    // large (7) or negative.
    EXPECT_EQ(NameFromCode(AnimeListStatusNames, 2), QStringLiteral("completed"));
    EXPECT_EQ(NameFromCode(AnimeListStatusNames, 7), QString());
    EXPECT_EQ(NameFromCode(AnimeListStatusNames, -1), QString());
    // Valid list statuses are 1 to 4 and 6. The gap at 5 is rejected, as are 0, negatives and
    // anything above 6.
    for (int code : {1, 2, 3, 4, 6})
        EXPECT_TRUE(IsValidListStatus(code)) << code;
    for (int code : {-1, 0, 5, 7, 9, 10})
        EXPECT_FALSE(IsValidListStatus(code)) << code;
}

// An anime season capitalises the API season's first letter and joins it with the year in either
// order; an already capitalised "Summer" passes through unchanged. An empty season leaves only the
// year. Year 0 gives empty text even when a season is set.
TEST(Records, AnimeSeasonTexts)
{
    const struct {
        const char *season;
        int year;
        const char *text;
        const char *reversed;
    } cases[] = {
        {"fall", 2020, "Fall 2020", "2020 Fall"},
        {"spring", 2021, "Spring 2021", "2021 Spring"},
        {"Summer", 1999, "Summer 1999", "1999 Summer"},
        {"", 2020, "2020", "2020"},
        {"fall", 0, "", ""},
    };
    // A fresh TAnime per row means no season text worked out for an earlier row can carry over
    // into the next.
    for (const auto &c : cases) {
        TAnime a;
        a.apiSeason = QString::fromLatin1(c.season);
        a.apiSeasonYear = c.year;
        EXPECT_EQ(a.ReadSeason(), QString::fromLatin1(c.text)) << c.season << c.year;
        EXPECT_EQ(a.ReadSeasonReverse(), QString::fromLatin1(c.reversed)) << c.season << c.year;
    }
}

// The manga season takes the season from the start month and the year from the end date. February
// and December are Winter, March Spring, August Summer, November Fall. For example, a February
// 2005 start with a January 2007 end gives "Winter 2006", one below the end year. A December start
// with an end in 2005 keeps 2005.
TEST(Records, MangaSeasonTakesStartMonthAndEndYear)
{
    const struct {
        QDate start;
        QDate end;
        const char *text;
    } cases[] = {
        {QDate(2005, 2, 1), QDate(2007, 1, 1), "Winter 2006"},  {QDate(2005, 3, 1), QDate(2005, 1, 1), "Spring 2005"},
        {QDate(2005, 8, 1), QDate(2005, 1, 1), "Summer 2005"},  {QDate(2005, 11, 1), QDate(2005, 1, 1), "Fall 2005"},
        {QDate(2005, 12, 1), QDate(2005, 1, 1), "Winter 2005"},
    };
    for (const auto &c : cases) {
        TManga m;
        m.manga_series_start = c.start;
        m.manga_series_end = c.end;
        EXPECT_EQ(m.ReadSeason(), QString::fromLatin1(c.text));
    }
    TManga m;
    m.manga_series_start = QDate(2005, 2, 1);
    m.manga_series_end = QDate(2007, 1, 1);
    EXPECT_EQ(m.ReadSeasonReverse(), QStringLiteral("2006 Winter"));
    // A lone season word with no year reverses to "?".
    EXPECT_EQ(ReverseSeasonText(QStringLiteral("Winter")), QStringLiteral("?"));
}

// A new list item's last-update stamp is pinned to a fixed non-zero value for both record types.
// Its start date reads as no date.
TEST(Records, NewListItemsAreNotUpdatedYet)
{
    EXPECT_EQ(TAnime().my_last_updated, 4102444800.0);
    EXPECT_EQ(TManga().my_last_updated, 4102444800.0);
    EXPECT_TRUE(isNoDate(TAnime().my_start_date));
}

namespace {
// Every text field carries the tag, so after Assign each text field shows whether it came from the
// source or stayed as it was. The list fields hold one or two tagged entries, so whole-list
// equality is tested, not just emptiness.
TAnime sampleAnime(const QString &tag)
{
    TAnime a;
    a.series_animedb_id = 21;
    a.show_title = QStringLiteral("Title ") + tag;
    a.series_synonym = {QStringLiteral("Syn ") + tag};
    a.my_watched_episodes = 5;
    a.process_name_CleanW = QStringLiteral("clean ") + tag;
    a.process_name_4chars = QStringLiteral("4c ") + tag;
    a.process_name_4chars_delimited = {QStringLiteral("word ") + tag};
    a.process_series_synonym_CleanW = {QStringLiteral("syn clean ") + tag};
    a.process_series_synonym_4chars_delimited = {{QStringLiteral("a ") + tag}, {QStringLiteral("b ") + tag}};
    a.pd_AnimeFolder = QStringLiteral("/videos/") + tag;
    a.pd_DiskEpisodes = tag.size();
    a.extra_priority = tag.size() + 1;
    a.extra_comments = QStringLiteral("notes ") + tag;
    return a;
}
} // namespace

// Assign always takes the title and synonym keys from the source. The process_name_* title keys
// stay only in update mode with a name override set. The folder, disk episodes, priority and
// comments stay when preserve is set. The name override survives only when preserve and an
// override are both present; otherwise it ends up empty.
TEST(Records, AssignKeepsWhatTheFlagsProtect)
{
    const TAnime src = sampleAnime(QStringLiteral("new"));
    const struct {
        bool preserve;
        bool updateMode;
        bool override;
        bool keepsTitleKeys;
    } cases[] = {
        {false, false, false, false}, {false, true, false, false}, {false, true, true, true},
        {true, false, true, false},   {true, true, true, true},
    };
    for (const auto &c : cases) {
        // Each row builds its own "old" destination, so a kept field can be recognised by
        // comparing it with a fresh "old" sample.
        TAnime dst = sampleAnime(QStringLiteral("old"));
        if (c.override)
            dst.pd_NameOverride = QStringLiteral("My name");
        dst.Assign(src, c.preserve, c.updateMode);
        SCOPED_TRACE(testing::Message() << c.preserve << c.updateMode << c.override);
        EXPECT_EQ(dst.show_title, src.show_title);
        EXPECT_EQ(dst.series_synonym, src.series_synonym);
        EXPECT_EQ(dst.process_series_synonym_CleanW, src.process_series_synonym_CleanW);
        EXPECT_EQ(dst.process_series_synonym_4chars_delimited, src.process_series_synonym_4chars_delimited);
        // One branch is a temporary, so the conditional yields a prvalue copy. Binding that copy
        // to a const reference keeps it alive for the rest of the loop body.
        const TAnime &keys = c.keepsTitleKeys ? sampleAnime(QStringLiteral("old")) : src;
        EXPECT_EQ(dst.process_name_CleanW, keys.process_name_CleanW);
        EXPECT_EQ(dst.process_name_4chars, keys.process_name_4chars);
        EXPECT_EQ(dst.process_name_4chars_delimited, keys.process_name_4chars_delimited);
        // Local fields should match a fresh "old" sample when preserve is set, and the source
        // otherwise.
        const TAnime local = c.preserve ? sampleAnime(QStringLiteral("old")) : src;
        EXPECT_EQ(dst.pd_AnimeFolder, local.pd_AnimeFolder);
        EXPECT_EQ(dst.pd_DiskEpisodes, local.pd_DiskEpisodes);
        EXPECT_EQ(dst.extra_priority, local.extra_priority);
        EXPECT_EQ(dst.extra_comments, local.extra_comments);
        EXPECT_EQ(dst.pd_NameOverride, c.preserve && c.override ? QStringLiteral("My name") : QString());
    }
}

// Assign must not leave season text worked out from the destination's earlier season. Here "Spring
// 2001" is read in both orders first; after assigning a fall 2020 source with both flags set, both
// readers return the new values.
TEST(Records, AssignLeavesNoStaleSeasonCache)
{
    TAnime dst;
    dst.apiSeason = QStringLiteral("spring");
    dst.apiSeasonYear = 2001;
    EXPECT_EQ(dst.ReadSeason(), QStringLiteral("Spring 2001"));
    EXPECT_EQ(dst.ReadSeasonReverse(), QStringLiteral("2001 Spring"));
    TAnime src;
    src.apiSeason = QStringLiteral("fall");
    src.apiSeasonYear = 2020;
    dst.Assign(src, true, true);
    EXPECT_EQ(dst.ReadSeason(), QStringLiteral("Fall 2020"));
    EXPECT_EQ(dst.ReadSeasonReverse(), QStringLiteral("2020 Fall"));
}

// Manga Assign takes no flags and copies every field, local ones included. The folder and nested
// synonym keys come from the source, and the destination's own comments are overwritten by the
// source's empty value.
TEST(Records, MangaAssignCopiesEverything)
{
    TManga src;
    src.manga_title = QStringLiteral("M");
    src.pd_MangaFolder = QStringLiteral("/m");
    src.process_series_synonym_4chars_delimited = {{QStringLiteral("x")}};
    TManga dst;
    dst.extra_comments = QStringLiteral("old");
    dst.Assign(src);
    EXPECT_EQ(dst.manga_title, src.manga_title);
    EXPECT_EQ(dst.pd_MangaFolder, src.pd_MangaFolder);
    EXPECT_EQ(dst.extra_comments, QString());
    EXPECT_EQ(dst.process_series_synonym_4chars_delimited, src.process_series_synonym_4chars_delimited);
}

// rebuildAlt writes en, jp and each entry of Syns, each followed by a comma, so the text ends with
// a trailing comma.
TEST(Records, AltSynonymsTextListsEveryTitle)
{
    RSynonyms s;
    s.en = QStringLiteral("A");
    s.jp = QStringLiteral("B");
    s.Syns = {QStringLiteral("C"), QStringLiteral("D")};
    s.rebuildAlt();
    EXPECT_EQ(s.tmp_alt_synonyms, QStringLiteral("A,B,C,D,"));
}
