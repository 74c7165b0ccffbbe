// The file name parser: media names to title and episode, the tag reader
// and the helpers.
#include "core/Settings.h"
#include "media/NameParser.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// These are the default options. Their rows expect the trailing extension to be dropped, while the
// noPlayer rows expect "Title.mkv" to become "Title mkv".
NameParserOptions player()
{
    return {};
}
// Only UsePlayer is turned off, so the extension stays part of the text being parsed.
NameParserOptions noPlayer()
{
    NameParserOptions o;
    o.UsePlayer = false;
    return o;
}
// Web mode with player parsing off. By the rows that use it, "Watch" is stripped at site 0 but
// kept at site 1, and "Loading" is stripped only with site 1 and browser 4.
NameParserOptions web(int site = 0, int browser = 0)
{
    NameParserOptions o;
    o.UsePlayer = false;
    o.UseWeb = true;
    o.WebStreamingSite = site;
    o.WebBrowser = browser;
    return o;
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Each row gives an input, its options and the expected fields. Rows that leave out raw,
// unNumbered and maxEps expect false, false and -1, so only rows that differ spell them out.
TEST(NameParser, ParseMediaName)
{
    const struct {
        const char *input;
        NameParserOptions opt;
        const char *name;
        const char *ep;
        bool raw = false;
        bool unNumbered = false;
        // A value of -1 means no episode total was found. Only the "[05 of 12]" rows expect 12;
        // "of xx" and an overlong total both leave -1.
        int maxEps = -1;
    } cases[] = {
        // Release names, player mode.
        {"[SubGroup] Hoshi no Kaze - 05 [720p].mkv", player(), "Hoshi no Kaze", "05"},
        {"[Grp]_Sora_Monogatari_03_(1280x720_Blu-Ray_FLAC)_[ABCD1234].mkv", player(), "Sora Monogatari", "03"},
        {"Kaze no Uta! Ep 12 (BD 1080p).mp4", player(), "Kaze no Uta", "12"},
        {"[Grp] Title - 05v2 [ABCDEF01].mkv", player(), "Title", "05"},
        {"05 - Some Title.avi", player(), "Some Title", "05"},
        {"Title_Episode_11_ [xvid].avi", player(), "Title", "11"},
        {"Title - 05 END.mkv", player(), "Title", "05"},
        {"Title05.mkv", player(), "Title", "05"},
        {"Title 2011 - 05.mkv", player(), "Title 2011", "05"},
        {"[Grp] Title (2011) - 01 [h264].mkv", player(), "Title", "01"},
        {"[Grp] Title.2nd.Season.-.03.[1080p].mkv", player(), "Title 2nd Season", "03"},
        {"Title S2 - 07.mkv", player(), "Title S2", "07"},
        {"[Grp] Title OAV2 [DVD].avi", player(), "Title OAV", "2"},
        {"Title [05 of 12].avi", player(), "Title", "05", false, false, 12},
        {"Title Movie [01].mkv", player(), "Title Movie", "1", false, true},
        {"Title.mkv", player(), "Title", "01", false, true},
        {"[Raws] Title Movie.mkv", player(), "Title Movie", "01", true, true},
        {"[Grp] Title - 13 [Raw].mp4", player(), "Title", "13", true},
        {"Title - 1234567.mkv", player(), "Title", "0"},
        // Web titles.
        {"Watch Title Episode 5", web(), "Title", "5"},
        {"Title Episode 5 part 2", web(), "Title", "5"},
        {"Watch Some Title", web(), "", "0"},
        {"Watch Title Episode 5", web(1), "Watch Title", "5"},
        {"Loading Title 07", web(1, 4), "Title", "07"},
        {"Loading Title 07", web(1, 0), "Loading Title", "07"},
        {"BroadCast Yourself Title 04", web(2), "Title", "04"},
        {"BroadCast Yourself Title 04", web(0), "BroadCast Yourself Title", "04"},
        {"\u201CTitle\u201D Episode 3", web(), "Title", "3"},
        {"\u3010Grp\u3011Title 08", web(), "Title", "08"},
        {"\u3010Grp\u3011Title - 08.mkv", player(), "\u3010Grp\u3011Title", "08"},
        // Player mode off: the extension stays part of the text.
        {"Title.mkv", noPlayer(), "Title mkv", "01", false, true},
        {"Title - 05.mkv", noPlayer(), "Title", "05"},
        // Edge cases.
        {"Dev1l Hunter - 03.mkv", player(), "Del Hunter", "03"},
        {"Title (Grp] - 05.mkv", player(), "Title", "01", false, true},
        {"Title [Grp) - 05.mkv", player(), "Title", "01", false, true},
        {"Title (05.mkv", player(), "Title", "05"},
        {"Title [05.mkv", player(), "Title", "05"},
        {"05.mkv", player(), "", "05"},
        {"Title - 12345.mkv", player(), "Title", "0"},
        {"Title - 99999999999999999999999.mkv", player(), "Title", "0"},
        {"[Grp] Title ] 05.mkv", player(), "Title", "05"},
        {"[Grp] Title ) ] } 05.mkv", player(), "Title", "05"},
        {"", player(), "", "0"},
        {".mkv", player(), "", "0"},
        {"%5BGrp%5D Title %282011%29 - 04.mkv", player(), "Title", "04"},
        {"Title oav3.avi", player(), "Title oav", "3"},
        {"Title ep05.mkv", player(), "Title", "05"},
        {"Title S1 - 02.mkv", player(), "Title", "02"},
        {"Title 16:9 - 04.mkv", player(), "Title", "04"},
        {"Title - 04 5ch.mkv", player(), "Title", "04"},
        {"Title DL 03.mkv", player(), "Title", "03"},
        {"Title - 03 divx5.avi", player(), "Title", "03"},
        {"Title Raw 05.mkv", player(), "Title Raw", "05", true},
        {"05 Title 2.mkv", player(), "05 Title", "2"},
        {"Lord of Rings [05 of 12].avi", player(), "Lord of Rings", "05", false, false, 12},
        {"Title [05 of xx].avi", player(), "Title", "05"},
        {"Title [05 of 99999999999].avi", player(), "Title", "05"},
        {"[Grp] Title [MID#1234#05#].mkv", player(), "Title", "01", false, true},
    };
    // Every result is also expected to have an empty TagID. This includes the "[MID#1234#05#]"
    // row, which falls back to the unnumbered episode "01".
    for (const auto &c : cases) {
        const NameEpSet set = ParseMediaName(u(c.input), c.opt);
        const QString where = u(c.input);
        EXPECT_EQ(set.Name, u(c.name)) << where;
        EXPECT_EQ(set.Ep, u(c.ep)) << where;
        EXPECT_EQ(set.IsRaw, c.raw) << where;
        EXPECT_EQ(set.UnNumbered, c.unNumbered) << where;
        EXPECT_EQ(set.MaxEps, c.maxEps) << where;
        EXPECT_TRUE(set.TagID.isEmpty()) << where;
    }
}

// Removals that join new matches are repeated until none is left; a name
// longer than any real one is refused, whatever its shape.
TEST(NameParser, NestedNoiseAndOverlongNames)
{
    // longTitle is 6 + 1000 = 1006 characters. Its row is 1013 characters in all and is kept as a
    // name, while "Title " plus 1019 x's is 1025 characters and is refused, so the cut lies
    // between them.
    const QString longTitle = QStringLiteral("Title ") + QString(1000, u'x');
    const struct {
        QString input;
        QString name;
        const char *ep;
    } cases[] = {
        {QStringLiteral("Title vv11 - 05.mkv"), QStringLiteral("Title"), "05"},
        {QStringLiteral("Title VeR1vv1ver11 - 05.mkv"), QStringLiteral("Title"), "05"},
        {QStringLiteral("Title [a][b][c] (d)(e) - 06.mkv"), QStringLiteral("Title"), "06"},
        {QStringLiteral("Title x2x264646464 - 07.mkv"), QStringLiteral("Title 6464"), "07"},
        {longTitle + QStringLiteral(" 08.mkv"), longTitle, "08"},
        {QStringLiteral("Title ") + QString(1019, u'x'), QString(), "0"},
        {QString(64 * 1024, u'a') + QStringLiteral(" - 05.mkv"), QString(), "0"},
        {QString(32 * 1024, u'[') + QString(32 * 1024, u']'), QString(), "0"},
        {QString(16 * 1024, u'v') + QString(16 * 1024, u'1') + QStringLiteral(" 05"), QString(), "0"},
    };
    // A worked case of repeated removal: "x2x264646464" loses "x264" and becomes "x2646464", which
    // loses "x264" again and leaves "6464" in the name.
    for (const auto &c : cases) {
        const NameEpSet set = ParseMediaName(c.input, player());
        // Only the first 40 characters and the length are printed, since some inputs run to 64K
        // characters.
        EXPECT_EQ(set.Name, c.name) << c.input.left(40).toStdString() << " (" << c.input.size() << ")";
        EXPECT_EQ(set.Ep, u(c.ep)) << c.input.left(40).toStdString() << " (" << c.input.size() << ")";
    }
}

// The fresh settings are expected to give player mode on, web off, and site and browser 0.
TEST(NameParser, OptionsComeFromTheSettings)
{
    // The empty temporary directory means no earlier settings exist, so the first read sees only
    // defaults.
    QTemporaryDir dir;
    TSettings s(dir.path());
    const NameParserOptions d = NameParserOptions::FromSettings(s);
    EXPECT_TRUE(d.UsePlayer);
    EXPECT_FALSE(d.UseWeb);
    EXPECT_EQ(d.WebStreamingSite, 0);
    EXPECT_EQ(d.WebBrowser, 0);
    // The changed fields must show up in a second FromSettings call, so the options are read from
    // the settings object each call.
    s.PlgOpt_Recognition_UsePlayer = false;
    s.PlgOpt_Recognition_UseWeb = true;
    s.PlgOpt_Recognition_WebStreamingSite = 2;
    s.PlgOpt_Recognition_WebBrowser = 4;
    const NameParserOptions o = NameParserOptions::FromSettings(s);
    EXPECT_FALSE(o.UsePlayer);
    EXPECT_TRUE(o.UseWeb);
    EXPECT_EQ(o.WebStreamingSite, 2);
    EXPECT_EQ(o.WebBrowser, 4);
}

// The rows expect underscores and hyphens to become spaces and whitespace runs, tabs included, to
// collapse and be trimmed. The colon and trailing periods go, the accented é is dropped, and the
// CJK characters, "!!" and "&" are kept.
TEST(NameParser, CleanTitle)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"  Hoshi_no-Kaze!! & Co.  ", "Hoshi no Kaze!! & Co"},
        {"Caf\u00E9 Au\tLait", "Caf Au Lait"},
        {"\u9032\u6483\u306E\u5DE8\u4EBA: 2", "\u9032\u6483\u306E\u5DE8\u4EBA 2"},
        {"a   b", "a b"},
        {"...", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanTitle(u(c.in)), u(c.out)) << c.in;
}

// The rows expect "raw" or "raws" as a whole word in any case, bare, bracketed or joined by "-".
// It must not match inside "Drawn" or when followed by an extension, as in "Title Raw.mkv".
TEST(NameParser, IsRawRelease)
{
    const struct {
        const char *in;
        bool raw;
    } cases[] = {
        {"[Raws] Title", true},    {"[raw] Title", true},       {"Title [Grp RAW]", true}, {"Title Raw 05", true},
        {"Title [RAW-Grp]", true}, {"Drawn Title - 01", false}, {"Title Raw.mkv", false},  {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsRawRelease(u(c.in)), c.raw) << c.in;
}

// The rows expect the first bracket holding only digits with a value below 500. Brackets with
// letters, empty ones, 500 and up, and digit runs too long to fit are skipped. A stray "]" before
// the first "[" or an unclosed bracket gives 0.
TEST(NameParser, FirstBracketNumber)
{
    const struct {
        const char *in;
        int n;
    } cases[] = {
        {"[Grp] Title [03]", 3}, {"[499]", 499},    {"[500] [7]", 7},
        {"[12a] [7]", 7},        {"[] [0] [x]", 0}, {"no brackets", 0},
        {"] [05]", 0},           {"[05", 0},        {"[99999999999999999999] [4]", 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirstBracketNumber(u(c.in)), c.n) << c.in;
}

// The tag "[MID#id#ep#]" is matched in any case, and TagID is the whole bracket. AnimeID is 0 when
// the id is not a number or is too large. Ep is "-1" unless both fields hold valid numbers.
TEST(NameParser, ParseMalTag)
{
    const struct {
        const char *in, *tag;
        int id;
        // A tag without the final "#]" is not found, and neither is one after an earlier "#]" as
        // in "a#] [MID#1#2#]".
        const char *ep;
    } cases[] = {
        {"Title [MID#1234#05#].mkv", "[MID#1234#05#]", 1234, "05"},
        {"Title [MID#1234#xx#].mkv", "[MID#1234#xx#]", 1234, "-1"},
        {"Title [mid#77#3#]", "[mid#77#3#]", 77, "3"},
        {"Title [MID#12##]", "[MID#12##]", 12, "-1"},
        {"Title [MID#12#]", "[MID#12#]", 12, "-1"},
        {"Title [MID#abc#05#]", "[MID#abc#05#]", 0, "-1"},
        {"Title [MID#99999999999#1#]", "[MID#99999999999#1#]", 0, "-1"},
        {"Title [MID##]", "[MID##]", 0, "-1"},
        {"a#] [MID#1#2#]", "", 0, "-1"},
        {"Title [MID#12#05]", "", 0, "-1"},
        {"Title - 05.mkv", "", 0, "-1"},
    };
    for (const auto &c : cases) {
        const NameEpSet set = ParseMalTag(u(c.in));
        EXPECT_EQ(set.TagID, u(c.tag)) << c.in;
        EXPECT_EQ(set.AnimeID, c.id) << c.in;
        EXPECT_EQ(set.Ep, u(c.ep)) << c.in;
    }
}

// The rows expect the group only from a closed, non-empty bracket at the very start of the text.
TEST(NameParser, LeadingGroup)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"[Grp] Title - 05.mkv", "Grp"}, {"Title [Grp]", ""}, {"[Grp Title", ""}, {"[] Title", ""}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LeadingGroup(u(c.in)), u(c.out)) << c.in;
}

// The untagged result must give this exact compact line, with five keys in a fixed order and no
// TagID or AnimeID.
TEST(NameParser, JsonLine)
{
    EXPECT_EQ(NameEpSetToJson(ParseMediaName(QStringLiteral("[Grp] Title - 05 [720p].mkv"))),
              QByteArray(R"({"Name":"Title","Ep":"05","IsRaw":false,"UnNumbered":false,"MaxEps":-1})"));

    NameEpSet tagged = ParseMalTag(QStringLiteral("Title [MID#1234#05#].mkv"));
    // The name mixes a quote, a backslash, an accented letter, a CJK character and control byte
    // 0x01, so all of them must be escaped.
    tagged.Name = u("Say \"Hi\" \\ \u00E9\u9032\x01");
    tagged.IsRaw = true;
    const QByteArray line = NameEpSetToJson(tagged);
    // The output is one JSON object per line, so escaping must keep any newline out of it.
    EXPECT_FALSE(line.contains('\n'));
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    EXPECT_EQ(o.value("Name").toString(), tagged.Name);
    EXPECT_EQ(o.value("Ep").toString(), QStringLiteral("05"));
    EXPECT_TRUE(o.value("IsRaw").toBool());
    EXPECT_EQ(o.value("TagID").toString(), QStringLiteral("[MID#1234#05#]"));
    EXPECT_EQ(o.value("AnimeID").toInt(), 1234);
    // Seven keys: the five of the untagged line plus TagID and AnimeID for the tagged result.
    EXPECT_EQ(o.size(), 7);
}
