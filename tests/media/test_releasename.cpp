// The release-name reader: title, episode, season and the rest from real
// release and file names.
#include "media/ReleaseName.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrel;

// Each case gives a release name and the expected title, episode and season, -1 meaning absent.
TEST(ReleaseName, ReadsTheShapesReleasesTake)
{
    struct Case {
        const char *name;
        const char *title;
        int episode, season;
    };
    // The cases show the group in leading brackets, resolution, checksum, year and episode title
    // left out of the title; dots and underscores read as spaces; "v2" ignored; "Season 2", "2nd
    // Season", "S01E05" and "2x05" giving the season; a bracketed range giving its first episode;
    // and numbers inside the title, such as "86" or "Mob Psycho 100", kept there.
    const Case cases[] = {
        {"[SubsPlease] Sousou no Frieren - 05 (1080p) [F2E3A1B4].mkv", "Sousou no Frieren", 5, -1},
        {"Sousou.no.Frieren.S01E05.1080p.WEB.H264-GROUP.mkv", "Sousou no Frieren", 5, 1},
        {"[Group] Shingeki no Kyojin Season 2 - 05v2 [720p].mkv", "Shingeki no Kyojin", 5, 2},
        {"[Group] Kaguya-sama wa Kokurasetai 2nd Season - 03 [1080p].mkv", "Kaguya-sama wa Kokurasetai", 3, 2},
        {"[Group]_Tokyo_Ghoul_-_01_[720p][ABCD1234].mkv", "Tokyo Ghoul", 1, -1},
        {"[Group] 86 - 05 [1080p].mkv", "86", 5, -1},
        {"[Group] Mob Psycho 100 - 12 [BD 1080p FLAC].mkv", "Mob Psycho 100", 12, -1},
        {"Steins;Gate 0 - 23 [1080p].mkv", "Steins;Gate 0", 23, -1},
        {"One Piece Ep 1071 [720p].mp4", "One Piece", 1071, -1},
        {"Frieren Ep05.mkv", "Frieren", 5, -1},
        {"Frieren #05.mkv", "Frieren", 5, -1},
        {"Title (2019) - 03 [1080p].mkv", "Title", 3, -1},
        {"[Group] Title - 05 - The Episode Title [1080p].mkv", "Title", 5, -1},
        {"[Group] Title (01-12) [BD 1080p]", "Title", 1, -1},
        {"[Group] Title Movie [BD 1080p].mkv", "Title Movie", -1, -1},
        {"Iron Meadow 12.mkv", "Iron Meadow", 12, -1},
        {"Title.2x05.720p.mkv", "Title", 5, 2},
        {"[Group][Title][05][1080p].mkv", "Title", 5, -1},
        {"Title 第05話.mp4", "Title", 5, -1},
    };
    for (const Case &c : cases) {
        // Labels any failure with the name, since all cases share one test.
        SCOPED_TRACE(c.name);
        const ReleaseName r = ParseReleaseName(QString::fromUtf8(c.name));
        EXPECT_EQ(r.title, QString::fromUtf8(c.title));
        EXPECT_EQ(r.episode, c.episode);
        EXPECT_EQ(r.season, c.season);
    }
}

TEST(ReleaseName, ReadsEveryKindOfName)
{
    struct Case {
        // extra defaults to empty, so only the rows for openings, specials and the like give it.
        const char *name, *title, *episode, *season, *extra = "";
    };
    const Case cases[] = {
        // the episode before the title
        {"01 - Kaze no Tani.mkv", "Kaze no Tani", "1", ""},
        {"Ep. 07 - Hoshi Monogatari.mp4", "Hoshi Monogatari", "7", ""},
        {"Episode 12 Umi no Koe (saison 2).avi", "Umi no Koe", "12", "2"},
        {"09 Tsuki Hime II.mkv", "Tsuki Hime II", "9", ""},
        {"003 - Ginga Tetsudou [DVD].mkv", "Ginga Tetsudou", "3", ""},
        {"E05 - Mori no Oto.mkv", "Mori no Oto", "5", ""},
        // a number that belongs to the title; a word that names an extra elsewhere
        {"[Grp] Kaze Op. Tenshi - 03 [720p].mkv", "Kaze Op Tenshi", "3", ""},
        {"[Grp] Hoshi no Umi - 12 - Special [720p].mkv", "Hoshi no Umi", "12", ""},
        {"Ginga Kikoutai 2 - 52.mkv", "Ginga Kikoutai 2", "52", ""},
        {"[Grp] Kanojo 100% OVA.mkv", "Kanojo 100%", "", "", "OVA"},
        {"Sora Senshi 00 S01 [BD 1080p]", "Sora Senshi 00", "", "1"},
        {"2.43 Seiin Koukou E01 [1080p].mkv", "2.43 Seiin Koukou", "1", ""},
        {"Shin Kyojin 2.22 Kanarazu Kaeru [BD].mkv", "Shin Kyojin 2.22 Kanarazu Kaeru", "", ""},
        {"[Grp] Hoshi no Umi [2019] - 05 [720p].mkv", "Hoshi no Umi", "5", ""},
        // another numbering after the episode
        {"[Grp] Yoru no Kemono - 29 (04) [720p].mkv", "Yoru no Kemono", "29", ""},
        {"[Grp] Hoshi no Umi - 002 (100) [720p].mkv", "Hoshi no Umi", "2", ""},
        {"[Grp] Tetsu Shoujo S3 - 01 (51) [1080p].mkv", "Tetsu Shoujo", "1", "3"},
        {"Hoshi.no.Umi.S06E32.[Episode 83].1080p.mkv", "Hoshi no Umi", "32", "6"},
        // ranges and batches, read to their last episode
        {"[Grp] Aoi Kaze 01 ~ 12 [BD]", "Aoi Kaze", "1-12", ""},
        {"[Grp] Hoshi no Umi 01+02 [720p].mkv", "Hoshi no Umi", "1-2", ""},
        {"[Grp] Hoshi no Umi (01-04) [BD]", "Hoshi no Umi", "1-4", ""},
        {"Hoshi no Umi #1-4 [DVD]", "Hoshi no Umi", "1-4", ""},
        {"Hoshi no Umi ep. 1-5 [480p]", "Hoshi no Umi", "1-5", ""},
        {"[Grp] Hoshi no Umi - 01v2-03v2 [720p]", "Hoshi no Umi", "1-3", ""},
        {"Aoi.Kaze.E01-E02.1080p.WEB.mkv", "Aoi Kaze", "1-2", ""},
        {"[Grp] Hoshi no Umi 001-068 [480p]", "Hoshi no Umi", "1-68", ""},
        {"Hoshi.no.Umi.S01-S02.1080p.BluRay", "Hoshi no Umi", "", "1-2"},
        // extras: the number is the extra's
        {"[Grp] Hoshi no Umi - OP4a [BD 1080p].mkv", "Hoshi no Umi", "4", "", "OP"},
        {"[Grp] Yoru no Kemono - ED2 [BD 1080p].mkv", "Yoru no Kemono", "2", "", "ED"},
        {"[Grp] Hoshi no Umi NCOP1a [BD].mkv", "Hoshi no Umi", "1", "", "NCOP"},
        {"[Grp] Hoshi no Umi - SP01 [BD].mkv", "Hoshi no Umi", "1", "", "SP"},
        {"[Grp] Hoshi no Umi EX01 [BD].mkv", "Hoshi no Umi", "1", "", "EX"},
        {"[Grp] Hoshi no Umi OVA3.5 [DVD].mkv", "Hoshi no Umi", "3.5", "", "OVA"},
        {"Tetsu_Shoujo_OVA_01.mkv", "Tetsu Shoujo", "1", "", "OVA"},
        {"[Grp] Hoshi no Umi - PV [BD].mkv", "Hoshi no Umi", "", "", "PV"},
        {"[Grp] Hoshi no Umi - Pilot.mkv", "Hoshi no Umi", "", "", "Pilot"},
        {"[Grp] Hoshi no Umi T1 - Trailer.mkv", "Hoshi no Umi", "1", "", "Trailer"},
        // episode markers in other forms
        {"Hoshi no Umi E06v1.5 [720p].mkv", "Hoshi no Umi", "6", ""},
        {"Hoshi no Umi E02: Kaze no Hi.mkv", "Hoshi no Umi", "2", ""},
        {"hoshi-no-umi-ep1.mp4", "hoshi no umi", "1", ""},
        {"Hoshi+no+Umi+Episode+3.mp4", "Hoshi no Umi", "3", ""},
        {"yoru-no-kemono-episode-25-english-subbed.mp4", "yoru no kemono", "25", ""},
        {"[Grp] Hoshi no Umi [20_of_25] [DVD].avi", "Hoshi no Umi", "20", ""},
        {"[Grp][Aoi Kaze][24（END）][1080P].mp4", "Aoi Kaze", "24", ""},
        {"[Grp] Hoshi no Umi [234 END] [720p].mkv", "Hoshi no Umi", "234", ""},
        {"星の海 第01話.mp4", "星の海", "1", ""},
        {"[Grp] Hoshi no Umi - ０５ [1080p].mkv", "Hoshi no Umi", "5", ""},
        {"[Grp] Hoshi no Umi Part 1 - 03 [720p].mkv", "Hoshi no Umi Part 1", "3", ""},
        {"[Grp] Hoshi no Umi Parte 2 - 04 [720p].mkv", "Hoshi no Umi Parte 2", "4", ""},
        {"[Grp] Hoshi no Umi - 26.5 [720p].mkv", "Hoshi no Umi", "26.5", ""},
        // the title in brackets or after a bracketed group
        {"[Hoshi no Umi][02][720P][GB].mp4", "Hoshi no Umi", "2", ""},
        {"[Tetsu Shoujo].148.[480p].avi", "Tetsu Shoujo", "148", ""},
        {"【Grp】★【Hoshi no Umi】[24][1080P].mp4", "Hoshi no Umi", "24", ""},
        {"site.net.[Grp]_Hoshi_no_Umi_-_01v2.mkv", "Hoshi no Umi", "1", ""},
        // bracketed words of the title's own
        {"[Grp] Hoshi no Umi [Gaiden] Kaze no Hen - 01 [720p].mkv", "Hoshi no Umi [Gaiden] Kaze no Hen", "1", ""},
        {"Hoshi no Umi(Kai) - 05 [720p].mkv", "Hoshi no Umi(Kai)", "5", ""},
        // a part of a season is not title
        {"[Grp] Hoshi no Umi Cour 2 - 03 [1080p].mkv", "Hoshi no Umi", "3", ""},
        {"[Grp] Hoshi no Umi 2nd Cour - 03 [1080p].mkv", "Hoshi no Umi", "3", ""},
        // dashes and underscores as separators
        {"Hoshi_no_Umi-01.mkv", "Hoshi no Umi", "1", ""},
        {"Yoru no Kemono-656 Kaze no Hi [480p].mp4", "Yoru no Kemono", "656", ""},
        {"hoshi-no-umi-episode-122-sub.mp4", "hoshi no umi", "122", ""},
        {"hoshi-no-umi-12-vostfr.mp4", "hoshi no umi", "12", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReleaseName r = ParseReleaseName(QString::fromUtf8(c.name));
        // Rebuilds the episode as text: -1 gives "", a fraction is added after '.', and a last
        // episode after '-', e.g. 26 and 5 give "26.5", and 1 with last 12 gives "1-12".
        QString episode = r.episode < 0 ? QString() : QString::number(r.episode);
        // A fraction of -1 means none, so whole episodes get no ".".
        if (r.episodeFraction >= 0)
            episode += u'.' + QString::number(r.episodeFraction);
        if (r.episodeLast >= 0)
            episode += u'-' + QString::number(r.episodeLast);
        // The season is built the same way, e.g. 1 with seasonLast 2 gives "1-2".
        QString season = r.season < 0 ? QString() : QString::number(r.season);
        if (r.seasonLast >= 0)
            season += u'-' + QString::number(r.seasonLast);
        EXPECT_EQ(r.title, QString::fromUtf8(c.title));
        EXPECT_EQ(episode, QString::fromUtf8(c.episode));
        EXPECT_EQ(season, QString::fromUtf8(c.season));
        EXPECT_EQ(r.extra, QString::fromUtf8(c.extra));
    }
}

// SeriesEpisode gives -1 for NCOP, ED, SP and CM extras and for the fractional 26.5, but 2 for
// "OVA 2", and the first episode of a range.
TEST(ReleaseName, SeriesEpisodeLeavesOutExtrasAndFractions)
{
    const struct {
        const char *name;
        int episode;
    } cases[] = {
        {"[Grp] Hoshi no Umi - 05 [720p].mkv", 5},    {"[Grp] Hoshi no Umi - NCOP1 [BD].mkv", -1},
        {"[Grp] Hoshi no Umi - ED2 [BD].mkv", -1},    {"[Grp] Hoshi no Umi - SP01 [BD].mkv", -1},
        {"[Grp] Hoshi no Umi [CM01][1080p].mkv", -1}, {"[Grp] Hoshi no Umi - 26.5 [720p].mkv", -1},
        {"[Grp] Hoshi no Umi OVA 2 [DVD].mkv", 2},    {"[Grp] Hoshi no Umi - 01-12 [BD]", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SeriesEpisode(ParseReleaseName(QString::fromUtf8(c.name))), c.episode);
    }
}

TEST(ReleaseName, VersionRangeGroupYearAndEpisodeTitle)
{
    // The group is read from the leading brackets without them, the version from "v2", and the
    // episode title from the words between the episode and the first tag.
    ReleaseName r = ParseReleaseName(u"[Grp] Title - 05v2 - Beginnings [1080p][ABCD1234].mkv");
    EXPECT_EQ(r.group, u"Grp");
    EXPECT_EQ(r.version, 2);
    EXPECT_EQ(r.episodeTitle, u"Beginnings");
    // The year comes from the parentheses, and "01-12" sets episode 1 and episodeLast 12.
    r = ParseReleaseName(u"[Grp] Title (2019) - 01-12 [BD]");
    EXPECT_EQ(r.year, 2019);
    EXPECT_EQ(r.episode, 1);
    EXPECT_EQ(r.episodeLast, 12);
}

TEST(ReleaseName, OddInputEndsQuietly)
{
    // Each fragment must parse and return; only the episode bound is checked, so an absent episode
    // of -1 passes.
    for (const char *name : {"", " ", "[", "]]]", "[]", "- - -", ".mkv", "[a][b][c]", "S01E", "#", "Ep"}) {
        SCOPED_TRACE(name);
        const ReleaseName r = ParseReleaseName(QString::fromUtf8(name));
        EXPECT_LE(r.episode, 9999);
    }
    // A single 2000-character word still parses, and its title comes back empty.
    EXPECT_TRUE(ParseReleaseName(QString(2000, u'a')).title.isEmpty());
}
