// Recognition of real release names: the second reading steps in where the
// first reads no title or episode, a title that matches nothing, or a season.
#include "lists/AnimeRelations.h"
#include "support/RecognitionRig.h"

#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

struct Case {
    const char *media;
    int code, episode, id;
};

// Each media name played against the list: the last event, its episode and
// its entry; a name that is not recognised announces nothing.
void expectOutcomes(const QString &list, std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.media);
        Rig rig(list);
        rig.play(QString::fromUtf8(c.media));
        rig.start();
        ASSERT_FALSE(rig.got.isEmpty());
        const Got &last = rig.got.back();
        EXPECT_EQ(last.code, c.code);
        EXPECT_EQ(last.v1, c.episode);
        EXPECT_EQ(last.v2, c.id);
        if (c.code == ev::MediaNotRecognized)
            EXPECT_FALSE(rig.codes().contains(ev::NewMedia));
    }
}

} // namespace

TEST(ReleaseRecognition, ReleaseNamesFindTheirSeason)
{
    ensureCoreApp();
    const QString list =
        document({entry(1, "Shingeki no Kyojin", 25, 2), entry(2, "Shingeki no Kyojin Season 2", 12, 1),
                  entry(3, "Kaguya-sama wa Kokurasetai 2nd Season", 12, 1), entry(4, "Sousou no Frieren", 28, 1),
                  entry(5, "Tokyo Ghoul", 12, 1)});
    expectOutcomes(list,
                   {
                       {"Shingeki.no.Kyojin.S02E05.1080p.WEB.H264-GRP.mkv", ev::MatchFound, 5, 2},
                       {"[Grp] Shingeki no Kyojin Season 2 - 07 [1080p].mkv", ev::MatchFound, 7, 2},
                       {"[Grp] Kaguya-sama wa Kokurasetai S2 - 03 [1080p].mkv", ev::MatchFound, 3, 3},
                       {"Sousou.no.Frieren.E05.1080p.WEB.mkv", ev::MatchFound, 5, 4},
                       {"[Grp] Sousou no Frieren - 05 (1080p) [F2E3A1B4].mkv", ev::MatchFound, 5, 4},
                       {"Tokyo_Ghoul_-_03_[720p].mkv", ev::MatchFound, 3, 5},
                       // A third season the list does not hold is not the first.
                       {"Shingeki.no.Kyojin.S03E02.1080p.WEB.mkv", ev::MediaNotInList, 2, 0},
                   });
}

TEST(ReleaseRecognition, ContinuousNumberingMovesPastTheSeasonEnd)
{
    ensureCoreApp();
    const QString list =
        document({entry(1217, "Starlight Courier", 26, 1), entry(54004, "Starlight Courier: Return Route", 13, 6)});
    TAnimeRelations rules;
    ASSERT_EQ(rules.Parse("- 1217|?|?:27-39 -> 54004|?|?:1-13!\n").rules, 1);
    struct Case {
        const char *media;
        bool withRules;
        int code, episode, id;
    };
    const Case cases[] = {
        {"[Grp] Starlight Courier - 27 [1080p].mkv", true, ev::MatchFound, 1, 54004},
        {"Starlight.Courier.S01E30.1080p.WEB.mkv", true, ev::MatchFound, 4, 54004},
        // Numbered on under the sequel's own title ("!").
        {"[Grp] Starlight Courier Return Route - 28 [1080p].mkv", true, ev::MatchFound, 2, 54004},
        {"[Grp] Starlight Courier - 26 [1080p].mkv", true, ev::MatchFound, 26, 1217},
        {"[Grp] Starlight Courier - 27 [1080p].mkv", false, ev::MediaNotInList, 27, 0},
        {"[Grp] Starlight Courier - 40 [1080p].mkv", true, ev::MediaNotInList, 40, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.media);
        Rig rig(list);
        if (c.withRules)
            rig.host.relation = [&rules](int id, int ep) { return rules.Map(id, ep); };
        rig.play(QString::fromUtf8(c.media));
        rig.start();
        ASSERT_FALSE(rig.got.isEmpty());
        EXPECT_EQ(rig.got.back().code, c.code);
        EXPECT_EQ(rig.got.back().v1, c.episode);
        EXPECT_EQ(rig.got.back().v2, c.id);
    }
}

TEST(ReleaseRecognition, EveryKindOfNameReachesItsEntryAndEpisode)
{
    ensureCoreApp();
    const QString list = document({entry(20, "Hoshi no Umi", 26, 1), entry(21, "Hoshi no Umi OVA", 2, 1, {}, 2),
                                   entry(22, "Umi no Koe", 500, 1), entry(23, "Gin no Tsubasa", 6, 1, {}, 2),
                                   entry(24, "2.43 Seiin Koukou", 12, 1), entry(25, "Tsuki Hime II", 12, 1),
                                   entry(26, "Ginga Kikoutai 2", 52, 1), entry(27, "Yoru no Kemono", 13, 6)});
    expectOutcomes(list,
                   {
                       // The first reading reads another episode, or none, where the
                       // release reading is right; both titles find the same entry.
                       {"Hoshi.no.Umi.13", ev::MatchFound, 13, 20},
                       {"[Grp].Hoshi.no.Umi.-.23", ev::MatchFound, 23, 20},
                       {"Umi no Koe - 01~10", ev::MatchFound, 10, 22},
                       {"Hoshi no Umi (01-25) (Batch)", ev::MatchFound, 25, 20},
                       {"Umi no Koe 120C.mkv", ev::MatchFound, 120, 22},
                       {"Hoshi no Umi - 09a.mkv", ev::MatchFound, 9, 20},
                       {"Hoshi no Umi (9)", ev::MatchFound, 9, 20},
                       // The episode before the title; a number of the title.
                       {"07 - Hoshi no Umi.mkv", ev::MatchFound, 7, 20},
                       {"Ep. 07 - Umi no Koe.mp4", ev::MatchFound, 7, 22},
                       {"09 Tsuki Hime II.mkv", ev::MatchFound, 9, 25},
                       {"2.43 Seiin Koukou E01 [1080p].mkv", ev::MatchFound, 1, 24},
                       {"Ginga Kikoutai 2 - 52.mkv", ev::MatchFound, 52, 26},
                       // Another numbering after the episode; markers and separators.
                       {"[Grp] Umi no Koe - 29 (04) [720p].mkv", ev::MatchFound, 29, 22},
                       {"yoru-no-kemono-episode-12-english-subbed.mp4", ev::MatchFound, 12, 27},
                       {"Hoshi+no+Umi+Episode+3.mp4", ev::MatchFound, 3, 20},
                       {"[Grp][Yoru no Kemono][13（END）][1080P].mp4", ev::MatchFound, 13, 27},
                       {"[Grp] Hoshi no Umi - ０５ [1080p].mkv", ev::MatchFound, 5, 20},
                       {"[Hoshi no Umi][02][720P][GB].mp4", ev::MatchFound, 2, 20},
                       // Extras: an entry of their own, or an OVA series, takes their
                       // number; the series' entry takes nothing.
                       {"[Grp] Hoshi no Umi OVA 2 [DVD].mkv", ev::MatchFound, 2, 21},
                       {"Gin_no_Tsubasa_OVA_03.mkv", ev::MatchFound, 3, 23},
                       {"[Grp] Umi no Koe - NCOP1 [BD].mkv", ev::MediaNotRecognized, 0, 0},
                       {"[Grp] Umi no Koe - SP02 [BD].mkv", ev::MediaNotRecognized, 0, 0},
                       {"[Grp] Hoshi no Umi - 12.5 [720p].mkv", ev::MediaNotRecognized, 0, 0},
                       {"[Grp] Hoshi no Umi - 12 - Special [720p].mkv", ev::MatchFound, 12, 20},
                   });
}
