// The per-anime torrent filter lines.
#include "core/TorrentSubs.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrel;

// Each case is one stored line, whether it parses, and the fields it should give. A line is an id
// between "[|#|" and "|#|]" followed by up to three "[|…|]" fields, and trailing fields may be
// missing. A non-numeric id or a line cut short is rejected.
TEST(TorrentSubs, LinesReadAndWritten)
{
    const struct {
        const char *line;
        bool usable;
        AnimeSubs subs;
    } cases[] = {
        {"[|#|14301|#|][|[Grp]|][|h264 mkv|][|LQ|]", true, {14301, "[Grp]", "h264 mkv", "LQ"}},
        {"[|#|7|#|][||][||][|XviD|]", true, {7, "", "", "XviD"}},
        {"[|#|7|#|][|only group|]", true, {7, "only group", "", ""}},
        {"[|#|x7|#|][|g|][||][||]", false, {}},
        {"no marks at all", false, {}},
        {"[|#|12", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const auto read = ParseAnimeSubsLine(QString::fromUtf8(c.line));
        ASSERT_EQ(read.has_value(), c.usable);
        if (!c.usable)
            continue;
        EXPECT_EQ(*read, c.subs);
        // Round trip: formatting a parsed entry and parsing it again gives the same entry.
        EXPECT_EQ(ParseAnimeSubsLine(FormatAnimeSubsLine(*read)), read);
    }
}

TEST(TorrentSubs, SetAddsReplacesAndRemoves)
{
    QStringList lines{QStringLiteral("[|#|11|#|][|A|][||][||]"), QStringLiteral("garbage")};
    // The lines are edited in place: the size checks below show additions and removals in the list
    // passed in, and the unparsable line is left where it is.
    TTorrentSubs subs(lines);
    // Id 1 is not id 11.
    EXPECT_FALSE(subs.find(1));
    // Setting all fields empty for an id that has no line changes nothing and reports false.
    EXPECT_FALSE(subs.set(1, {}, {}, {}));
    ASSERT_TRUE(subs.set(1, QStringLiteral("[eclipse]"), QStringLiteral("h264,mkv"), QStringLiteral("LQ")));
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(subs.find(1)->extra, QStringLiteral("h264 mkv")); // "," becomes a blank
    ASSERT_TRUE(subs.set(11, QStringLiteral("B"), {}, {}));
    EXPECT_EQ(lines.at(0), QStringLiteral("[|#|11|#|][|B|][||][||]"));
    EXPECT_EQ(subs.all().size(), 2);
    // All fields empty on an existing id removes its line.
    ASSERT_TRUE(subs.set(11, {}, {}, {}));
    EXPECT_FALSE(subs.find(11));
    EXPECT_EQ(lines.size(), 2);

    // Typed field marks and line breaks cannot break the line apart.
    ASSERT_TRUE(subs.set(5, QStringLiteral("a|][|#|9|#|]"), QStringLiteral("x\ny"), QStringLiteral("[|z")));
    const auto five = subs.find(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->extra, QStringLiteral("x y"));
    EXPECT_FALSE(subs.find(9));
    EXPECT_EQ(subs.all().size(), 2);
}
