// The recognition plugin through the plugin engine: detections fed by the
// test, a real anime list, and a receiver plugin recording what is sent.
#include "core/Endpoints.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "lists/RecognitionReport.h"
#include "platform/MiniHttpServer.h"
#include "service/HttpClient.h"
#include "support/EventWait.h"

#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <span>

using namespace kestrel;

#include "support/RecognitionRig.h"

using namespace kestrel::test;

namespace {

// The core application is set up once for the whole suite rather than once per test.
class Recognition : public testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApp(); }
};

// The default rig list recognises this name as id 100, episode 5, as the Outcomes table shows.
const QString kFile = QStringLiteral("[Grp] Title A - 05 [720p].mkv");

} // namespace

// start() detects once right away, before the first timer tick. Unloading the plugin sends one
// more NoMedia, which makes two in total.
TEST_F(Recognition, TimerRunsFromCreationWithOneCycleAtOnce)
{
    Rig rig;
    TPlgRecognition *r = rig.start();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->timer(), nullptr);
    EXPECT_TRUE(r->timer()->isActive());
    EXPECT_EQ(r->timer()->interval(), 5000);
    // detections counts calls to the rig's detector; exactly one has happened by the time start()
    // returns.
    EXPECT_EQ(rig.detections, 1);
    EXPECT_EQ(rig.codes(), QList<int>{ev::NoMedia});
    rig.engine.UnloadPlugin(PlugRecognition);
    EXPECT_EQ(rig.codes(), (QList<int>{ev::NoMedia, ev::NoMedia}));
}

// Fifty ticks on the same file still give only the first NewMedia and MatchFound: media that has
// not changed is never announced again.
TEST_F(Recognition, OnePlayingFileGivesOneNewMediaAndOneMatch)
{
    Rig rig;
    rig.play(kFile);
    TPlgRecognition *r = rig.start();
    for (int i = 0; i < 50; ++i)
        r->Tick();
    EXPECT_EQ(rig.got,
              (QList<Got>{{ev::NewMedia, 0, 0, 0, "Title A", kFile}, {ev::MatchFound, 5, 100, 0, "Title A", kFile}}));
    EXPECT_EQ(r->LastMedia, kFile);
    EXPECT_EQ(r->CurrentMPCCheck.MyAnimeID, 100);
    EXPECT_EQ(r->CurrentMPCCheck.Ep, 5);

    rig.got.clear();
    // Two ticks with nothing playing give a single NoMedia, so the absence of media is also
    // announced only on a change.
    rig.playing = {DetectStatus::Nothing, kNoMedia, {}};
    r->Tick();
    r->Tick();
    EXPECT_EQ(rig.codes(), QList<int>{ev::NoMedia});
}

// The exe is remembered across Nothing and Skipped ticks. It changes with each Found, and a Found
// with an empty exe clears it.
TEST_F(Recognition, CurrentPlayerExeNamesThePlayerOfTheLastMediaFound)
{
    Rig rig;
    TPlgRecognition *r = rig.start();
    EXPECT_EQ(r->CurrentPlayerExe(), QString()); // nothing played yet
    const struct {
        TDetection detected;
        const char *exe;
    } steps[] = {
        {{DetectStatus::Found, kFile, QStringLiteral("mpv")}, "mpv"},
        {{DetectStatus::Nothing, kNoMedia, {}}, "mpv"}, // the player closed: still the one to look into
        {{DetectStatus::Skipped, {}, {}}, "mpv"},
        {{DetectStatus::Found, QStringLiteral("[Grp] Other Show - 03.mkv"), QStringLiteral("vlc")}, "vlc"},
        {{DetectStatus::Found, QStringLiteral("[Grp] Other Show - 03.mkv"), QStringLiteral("firefox")}, "firefox"},
        {{DetectStatus::Found, kFile, {}}, ""}, // the network player: no process here
    };
    for (const auto &s : steps) {
        rig.playing = s.detected;
        r->Tick();
        EXPECT_EQ(r->CurrentPlayerExe(), QString::fromLatin1(s.exe)) << s.detected.Text.toStdString();
    }
    // After an unload and reload, the new plugin reports the player of its own first detection.
    rig.engine.UnloadPlugin(PlugRecognition);
    rig.play(kFile);
    EXPECT_EQ(rig.start()->CurrentPlayerExe(), QStringLiteral("mpv"));
}

// A list refresh redoes recognition at once, without a tick. A forced check sends nothing by
// itself and re-announces only on later ticks.
TEST_F(Recognition, ListRefreshAndForcedCheckRecogniseAgain)
{
    Rig rig;
    rig.play(kFile);
    TPlgRecognition *r = rig.start();
    r->Tick();
    rig.got.clear();

    rig.list()->ParseListDocument(kDefaultList, false); // 6052
    EXPECT_EQ(rig.codes(), (QList<int>{ev::NewMedia, ev::MatchFound}));
    r->Tick();
    // The tick after the refresh adds no second MatchFound, because the media has not changed.
    EXPECT_EQ(rig.codes().count(ev::MatchFound), 1);

    rig.got.clear();
    rig.engine.SendSimpleEvent(ev::ForceMediaCheck, "test");
    // ForceMediaCheck does no work while the event is being handled.
    EXPECT_TRUE(rig.got.isEmpty());
    r->Tick();
    r->Tick();
    EXPECT_EQ(rig.codes(), (QList<int>{ev::NewMedia, ev::MatchFound}));
}

// The search hook records the title it is given. It must be called with the parsed title when auto
// search is on, and not at all when it is off.
TEST_F(Recognition, NotInListOpensTheSearchWhenAutoSearchIsOn)
{
    for (bool autoSearch : {true, false}) {
        Rig rig;
        QStringList searched;
        rig.host.openSearch = [&](const QString &t) { searched.append(t); };
        rig.settings.PlgOpt_Recognition_AutoSearch = autoSearch;
        rig.play(QStringLiteral("[Grp] Unknown Thing - 03.mkv"));
        rig.start();
        EXPECT_EQ(searched, autoSearch ? QStringList{"Unknown Thing"} : QStringList{});
    }
}

// With nowLivePlayStat returning 2, a list refresh sends no events at all.
TEST_F(Recognition, ListRefreshDuringLivePlayIsIgnored)
{
    Rig rig;
    rig.host.nowLivePlayStat = [] { return 2; };
    rig.play(kFile);
    rig.start();
    rig.got.clear();
    rig.list()->ParseListDocument(kDefaultList, false);
    EXPECT_TRUE(rig.got.isEmpty());
}

// A Skipped tick keeps LastMedia, so the same file afterwards counts as unchanged. A busy rig
// skips detection altogether, so a new file is not even looked at.
TEST_F(Recognition, SkippedOrBusyTickLeavesLastMediaAlone)
{
    Rig rig;
    rig.play(kFile);
    TPlgRecognition *r = rig.start();
    rig.got.clear();

    rig.playing = {DetectStatus::Skipped, {}, {}};
    r->Tick();
    EXPECT_EQ(r->LastMedia, kFile);
    rig.play(kFile);
    r->Tick();
    EXPECT_TRUE(rig.got.isEmpty());

    rig.busy = true;
    const int before = rig.detections;
    rig.play(QStringLiteral("[Grp] Other Show - 03.mkv"));
    r->Tick();
    // The detector count stays the same: the busy check comes before detection, not after.
    EXPECT_EQ(rig.detections, before);
    EXPECT_EQ(r->LastMedia, kFile);
    EXPECT_TRUE(rig.got.isEmpty());
}

// Each row gives the media string, the exact event codes, and the id and episode of the last
// event. folder is set only for rows whose folder should exist.
TEST_F(Recognition, Outcomes)
{
    struct Case {
        const char *media;
        QList<int> codes;
        int id; // of the match; 0 when none
        int ep;
        const char *folder = nullptr; // that exists; 12026 names it
    };
    const Case cases[] = {
        {"[Grp] Title A - 05.mkv", {ev::NewMedia, ev::MatchFound}, 100, 5},
        {"[Grp] Alt Name - 07.mkv", {ev::NewMedia, ev::MatchFound}, 200, 7},
        {"[Grp] Dropped One - 02.mkv", {ev::NewMedia, ev::MatchFound}, 300, 2},
        // past the series length
        {"[Grp] Title A - 13.mkv", {ev::NewMedia, ev::MediaNotInList}, 0, 13},
        {"[Grp] Unknown Thing - 03.mkv", {ev::NewMedia, ev::MediaNotInList}, 0, 3},
        // a tag wins over the title, even when its anime is not in the list
        {"[Grp] Title A - 05 [MID#200#09#].mkv", {ev::NewMedia, ev::MatchFound}, 200, 9},
        {"[Grp] Title A - 05 [MID#999#05#].mkv", {ev::NewMedia, ev::MediaNotInList}, 0, 5},
        // a file in an existing folder is parsed without it; a missing folder stays in the name
        {"C:\\Anime\\[Grp] Title A - 05.mkv", {ev::NewMedia, ev::FolderFound, ev::MatchFound}, 100, 5, "C:\\Anime\\"},
        {"C:\\Anime\\[Grp] Title A - 05.mkv", {ev::NewMedia, ev::MediaNotInList}, 0, 5},
        {"/home/u/Videos/Anime/Title A/Title A - 05.mkv",
         {ev::NewMedia, ev::FolderFound, ev::MatchFound},
         100,
         5,
         "/home/u/Videos/Anime/Title A/"},
        {"file:///home/u/Videos/Title%20A/Title%20A%20-%2005.mkv",
         {ev::NewMedia, ev::FolderFound, ev::MatchFound},
         100,
         5,
         "/home/u/Videos/Title A/"},
        // a title with a slash in it is no path
        {"Unknown Show/Part - 03", {ev::NewMedia, ev::MediaNotInList}, 0, 3},
        {"[Grp] - 05.mkv", {ev::MediaNotRecognized}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.media);
        Rig rig;
        // A folder exists only when it equals the row's folder string exactly; for rows with no
        // folder, every folder is reported missing.
        rig.host.folderExists = [&](const QString &f) { return c.folder && f == QString::fromUtf8(c.folder); };
        rig.play(QString::fromUtf8(c.media));
        TPlgRecognition *r = rig.start();
        EXPECT_EQ(rig.codes(), c.codes);
        ASSERT_FALSE(rig.got.isEmpty());
        const Got &last = rig.got.last();
        EXPECT_EQ(last.v1, c.ep);
        EXPECT_EQ(last.v2, c.id);
        const bool recognised = last.code != ev::MediaNotRecognized;
        // A recognised outcome carries the raw media in st3; MediaNotRecognized carries it in st1.
        EXPECT_EQ(recognised ? last.st3 : last.st1, QString::fromUtf8(c.media));
        if (c.codes.contains(ev::FolderFound)) {
            // FolderFound is always the second event, with the match id in v1 and the folder in
            // st1.
            EXPECT_EQ(rig.got[1], (Got{ev::FolderFound, c.id, 0, 0, c.folder, {}}));
        }
        // CurrentMPCCheck keeps the id of the last outcome, which is 0 when there is no match.
        EXPECT_EQ(r->CurrentMPCCheck.MyAnimeID, c.id);
    }
}

// With the completed and watching checks off, those candidates are skipped unless the fifth
// argument bypasses the filters. The dropped entry (300) is still found with episode 3, not with
// episode 0, and the call returns -2 when the limit is 0.
TEST_F(Recognition, StatusSettingsFilterCandidatesButNotDropped)
{
    Rig rig;
    rig.settings.PlgOpt_Recognition_CheckCompleted = false;
    rig.settings.PlgOpt_Recognition_CheckWatching = false;
    TPlgRecognition *r = rig.start();
    EXPECT_EQ(r->Match1("other show", -1, 0, false, false, false, -1, 3), -1);
    EXPECT_EQ(r->Match1("title a", -1, 0, false, false, false, -1, 3), -1);
    EXPECT_EQ(r->Match1("title a", -1, 0, false, true, false, -1, 3), 100);
    EXPECT_EQ(r->Match1("dropped one", -1, 0, false, false, false, -1, 3), 300);
    EXPECT_EQ(r->Match1("dropped one", -1, 0, false, false, false, -1, 0), -1);
    EXPECT_EQ(r->Match1("dropped one", 0, 0, false, false, false, -1, 3), -2);
}

TEST_F(Recognition, SeasonVariantsAreTriedInOrder)
{
    QStringList chain;
    // The chain of variants ends when NextSeasonVariant returns an empty string.
    for (QString n = "show 2nd"; !n.isEmpty(); n = TPlgRecognition::NextSeasonVariant(n))
        chain.append(n);
    EXPECT_EQ(chain, (QStringList{"show 2nd", "show s2", "show 2nd season", "show season 2", "show second season"}));

    // Each list title is found from "show 2nd"; the earlier variant wins.
    struct Case {
        QStringList titles;
        int id;
    };
    // c.id is the 1-based position in titles of the title expected to win. When two titles are
    // reachable, the one whose form comes earlier in the chain wins.
    const Case cases[] = {
        {{"Show s2"}, 1},
        {{"Show 2nd Season"}, 1},
        {{"Show Season 2"}, 1},
        {{"Show Second Season"}, 1},
        {{"Show Second Season", "Show Season 2"}, 2},
        {{"Show Season 2", "Show s2"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.titles.join(" | ").toStdString());
        QStringList entries;
        for (int i = 0; i < c.titles.size(); ++i)
            entries.append(entry(i + 1, c.titles[i], 12, 1));
        Rig rig(document(entries));
        TPlgRecognition *r = rig.start();
        // list order inside the plugin is its own; compare by title
        const int got = r->Match1("Show 2nd", -1, 0, false, false, false, -1, 3);
        ASSERT_GT(got, 0);
        EXPECT_EQ(rig.list()->AnimeInfobyID_series_title(got), c.titles[c.id - 1]);
    }
}

// The list holds one entry with two synonyms. The fuzzy pass leaves two candidate records, more
// than the number of entries, so Candidates must not be sized to the list.
TEST_F(Recognition, FuzzyCandidatesGrowPastTheListLength)
{
    Rig rig(document({entry(7, "Kaguya", 12, 1, "Love Is War Kaguya; Kaguya Love Is War")}));
    TPlgRecognition *r = rig.start();
    ASSERT_EQ(rig.list()->CurrentAnimes.size(), 1u);
    EXPECT_EQ(r->Match4("Kaguya love war", -1, 0, false, false, false, -1, 3), 7);
    EXPECT_EQ(r->Candidates.size(), 2u);
}

// The extra id list passed to Match3 limits the fuzzy winner only when filters are bypassed. An id
// missing from the list (99) then gives -1. With filters on, the view is ignored and the free
// winner comes back.
TEST_F(Recognition, AListViewLimitsTheFuzzyWinnerWithoutFilters)
{
    Rig rig(document({entry(7, "Love War Kaguya Story", 12, 1), entry(8, "Love War Kaguya", 12, 1)}));
    TPlgRecognition *r = rig.start();
    const int free = r->Match3("kaguya love war", -1, 0, false, true, false, -1, 3);
    ASSERT_GT(free, 0);
    const int other = free == 7 ? 8 : 7;
    EXPECT_EQ(r->Match3("kaguya love war", -1, 0, false, true, false, -1, 3, {QString::number(other)}), other);
    EXPECT_EQ(r->Match3("kaguya love war", -1, 0, false, true, false, -1, 3, {QStringLiteral("99")}), -1);
    // With filters the view is not consulted.
    EXPECT_EQ(r->Match3("kaguya love war", -1, 0, false, false, false, -1, 3, {QStringLiteral("99")}), free);
}

// WordMatch fills score only when it matches; preset to -1 so a missing write shows. The expected
// scores are shared-word counts in the rows with separate words, and a joined form ("kaguyasama")
// matches its split form with score 2.
TEST_F(Recognition, WordMatch)
{
    struct Case {
        const char *a, *b;
        bool match;
        int score;
    };
    const Case cases[] = {
        {"", "word", false, 0},
        {"kaguya", "kaguya", true, 1},
        {"kaguya", "other", false, 1},
        {"love kaguya war", "kaguya love", true, 2},
        {"love kaguya", "kaguya days", false, 0},
        {"abcdefghij klm", "abcdefghij klmn", true, 0},
        {"kaguyasama", "kaguya sama", true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        int score = -1;
        EXPECT_EQ(TPlgRecognition::WordMatch(c.a, c.b, score), c.match);
        if (c.match) {
            EXPECT_EQ(score, c.score);
        }
    }
    // In these examples every word of three letters or fewer is dropped, so "love is war kaguya"
    // keeps only "love kaguya".
    EXPECT_EQ(TPlgRecognition::SignificantWords("the big sky of ab"), "");
    EXPECT_EQ(TPlgRecognition::SignificantWords("love is war kaguya"), "love kaguya");
}

// A missing field gives a message and sends no request. A full report posts one form: fields are
// joined as id,ep,name, "é" is sent as %E9 and spaces as "+". When the server never answers, a
// non-empty error comes back.
TEST_F(Recognition, WrongRecognitionReportPostsTheFormAndTimesOut)
{
    QList<platform::HttpRequest> seen;
    bool answer = true;
    platform::MiniHttpServer server;
    server.setHandler([&](const platform::HttpRequest &r, platform::MiniHttpServer::Responder respond) {
        seen.append(r);
        if (answer)
            respond(platform::HttpResponse::text(200, "ok"));
    });
    ASSERT_TRUE(server.listen(0));
    TEndpoints endpoints;
    endpoints.makerUrl = server.baseUrl().toString();
    // Trailing slashes are stripped so the report path joins to exactly "/Kestrel/rec.php".
    while (endpoints.makerUrl.endsWith(u'/'))
        endpoints.makerUrl.chop(1);
    THttpClient client;

    EXPECT_EQ(SendWrongRecognitionReport(client, endpoints, "Title A - 05", "", "5"), "Please fill in all the details");
    EXPECT_TRUE(seen.isEmpty());

    EXPECT_EQ(SendWrongRecognitionReport(client, endpoints, QString::fromUtf8("Café & co - 05"), "100", "5"), "");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/Kestrel/rec.php");
    EXPECT_EQ(seen[0].body, "addline=100%2C5%2CCaf%E9+%26+co+-+05");
    EXPECT_EQ(seen[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].header("user-agent"), ClientKey);

    answer = false; // the service never answers: the report gives up
    EXPECT_FALSE(SendWrongRecognitionReport(client, endpoints, "Title A - 05", "100", "5", 300).isEmpty());
    // The short timeout given to that one call does not stay on the client, which keeps 30000 ms.
    EXPECT_EQ(client.timeoutMs, 30000);
}

TEST_F(Recognition, Matchers)
{
    // Entry 5 is written by hand so it can carry statuses that entry() does not set; the row "not
    // yet aired" expects it never to match.
    Rig rig(document({entry(1, "Title A", 12, 1), entry(2, "Other Show", 24, 2, "Alt Name"),
                      entry(3, "Re:Zero kara", 25, 1), entry(4, "Long Series Title Here", 12, 3),
                      QStringLiteral("<anime><series_animedb_id>5</series_animedb_id><series_title>Future Show"
                                     "</series_title><series_episodes>12</series_episodes><series_status>3"
                                     "</series_status><my_status>6</my_status></anime>")}));
    TPlgRecognition *r = rig.start();
    using M = int (TPlgRecognition::*)(const QString &, int, int, bool, bool, bool, int, int);
    // Each row names a matcher through a member pointer of the shared eight-argument signature,
    // and calls it with the same default filters.
    struct Case {
        const char *what;
        M m;
        const char *name;
        int expected;
    };
    const Case cases[] = {
        {"exact title", &TPlgRecognition::Match1, "title a", 1},
        {"exact title, not a synonym", &TPlgRecognition::Match1, "alt name", -1},
        {"synonym", &TPlgRecognition::Match2, "Alt Name", 2},
        {"spaces ignored", &TPlgRecognition::Match5, "rezero kara", 3},
        {"synonym letters only", &TPlgRecognition::Match6, "alt name!", 2},
        {"words in any order", &TPlgRecognition::Match3, "series title long", 4},
        {"synonym significant words", &TPlgRecognition::Match4, "name alt", 2},
        {"too short for words", &TPlgRecognition::Match4, "alt", -1},
        {"title prefix", &TPlgRecognition::Match7, "long series", 4},
        {"prefix needs a space", &TPlgRecognition::Match7, "long", -1},
        {"not yet aired", &TPlgRecognition::Match1, "future show", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((r->*c.m)(QString::fromUtf8(c.name), -1, 0, false, false, false, -1, 3), c.expected);
    }
    // one anime only; and the length filters
    EXPECT_EQ(r->Match1("title a", -1, 2, true, false, false, -1, 3), -1);
    EXPECT_EQ(r->Match1("title a", -1, 1, true, false, false, -1, 3), 1);
    // The episode-count filter accepts 12, the entry's length, and rejects 13.
    EXPECT_EQ(r->Match1("title a", -1, 0, false, false, false, 12, 3), 1);
    EXPECT_EQ(r->Match1("title a", -1, 0, false, false, false, 13, 3), -1);
    // The sixth argument set to true rejects "title a" here.
    EXPECT_EQ(r->Match1("title a", -1, 0, false, false, true, -1, 3), -1);
}

// Clearing the cleaned synonyms makes them disagree with the raw synonym list. Match2 then gives
// -1 and shows "MisMatch:" followed by the show title.
TEST_F(Recognition, SynonymCountMismatchIsShown)
{
    Rig rig(document({entry(2, "Other Show", 24, 2, "Alt Name")}));
    TPlgRecognition *r = rig.start();
    QStringList shown;
    r->showMessage = [&](const QString &t) { shown.append(t); };
    rig.list()->CurrentAnimes[0]->process_series_synonym_CleanW.clear();
    EXPECT_EQ(r->Match2("alt name", -1, 0, false, false, false, -1, 3), -1);
    EXPECT_EQ(shown, QStringList{"MisMatch: Other Show"});
}

// With the tag-only setting on, a plain title is reported not in the list even though its title
// matches; a tagged name still matches.
TEST_F(Recognition, OnlyTaggedNamesWhenTheSettingSaysSo)
{
    struct Case {
        const char *media;
        int code;
    };
    const Case cases[] = {
        {"[Grp] Title A - 05.mkv", ev::MediaNotInList},
        {"[Grp] Title A - 05 [MID#100#05#].mkv", ev::MatchFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.media);
        Rig rig;
        rig.settings.PlgOpt_Recognition_UseOnlyMALTAGIDs = true;
        rig.play(QString::fromUtf8(c.media));
        rig.start();
        EXPECT_EQ(rig.codes(), (QList<int>{ev::NewMedia, c.code}));
    }
}

// A players list that holds the WMP12 entry gives one TrayNotify before the first NoMedia; an
// empty list gives only NoMedia.
TEST_F(Recognition, WarnsOnceAtStartWhenMediaPlayer12IsEnabled)
{
    const struct {
        QStringList players;
        QList<int> codes;
    } cases[] = {
        {{}, {ev::NoMedia}},
        {{"24# MPV", "09# WMP12 (W7)"}, {ev::TrayNotify, ev::NoMedia}},
    };
    for (const auto &c : cases) {
        Rig rig;
        rig.settings.PlgRecognitionPlayers = c.players;
        TPlgRecognition *r = rig.start();
        r->Tick();
        EXPECT_EQ(rig.codes(), c.codes);
        if (c.codes.first() == ev::TrayNotify) {
            EXPECT_EQ(rig.got.first(), (Got{ev::TrayNotify, 1, 1, 2500, "WMP12 (W7) not supported", "btWarning"}));
        }
    }
}

namespace {

// Titles that meet the matchers' corners: synonyms, season variants, joined
// words, one joined form inside another, shared and repeated words, prefixes,
// other scripts and case folding beyond ASCII.
const QString kCornerList = document({
    entry(1, "Sword Art Online", 25, 1, "SAO; Sword Art Online Aincrad"),
    entry(2, "Shingeki no Kyojin Season 2", 12, 1, "Attack on Titan Season 2"),
    entry(3, "Abcd Efghijk", 12, 1),
    entry(4, "Abcde Fghijk", 12, 3),
    entry(5, "Kimetsu no Yaiba", 26, 2, "Demon Slayer"),
    entry(6, "Re:Zero kara Hajimeru Isekai Seikatsu", 25, 1, "Re Zero"),
    entry(7, "進撃の巨人", 25, 1, "進撃"),
    entry(8, "鋼の錬金術師", 51, 6, "ハガレン"),
    entry(9, "Title 2nd Season", 12, 1),
    entry(10, "Title S2", 12, 1),
    entry(11, "Long Prefix Title Here Extended", 12, 1),
    entry(12, "Long Prefix", 1, 1),
    entry(13, "Onepiece Film Gold", 1, 2, "One Piece Film Gold"),
    entry(14, "Love Love Story Days", 12, 1),
    entry(15, "ÆON FLUX Story", 10, 1, "Æon Flux"),
    entry(16, "Story Days Love", 24, 4),
    entry(17, "Sword Art Online II", 24, 1, "Sword Art Online 2"),
    entry(18, "Kaguya Love Is War", 12, 6, "Kaguya-sama Love is War; Love Is War Kaguya"),
    entry(19, "Shingeki Kyojin", 12, 3),
    entry(20, "Aincrad Online Sword", 12, 1),
});

} // namespace

namespace {

// Names: every title and synonym of the list as written, lowered, joined,
// split, shortened, and random runs of the list's words.
QStringList namesOf(const TPlgAnimeList &list, int randomRuns)
{
    // Every non-empty show title, override and synonym yields seven forms: as written, lowered,
    // without spaces, its first half, without its first two characters, with " 2nd" added, and
    // with dots for spaces.
    QStringList words, names;
    for (const auto &a : list.CurrentAnimes)
        for (const QString &t : QStringList{a->show_title, a->pd_NameOverride} + a->series_synonym) {
            if (t.isEmpty())
                continue;
            names << t << t.toLower() << QString(t).remove(u' ') << t.left(t.size() / 2) << t.mid(2)
                  << t + QStringLiteral(" 2nd") << QString(t).replace(u' ', u'.');
            words += t.split(u' ', Qt::SkipEmptyParts);
        }
    // The fixed seed gives the same random names on every run, so a failure can be reproduced.
    std::mt19937 random(17);
    for (int i = 0; i < randomRuns; ++i) {
        QStringList picked;
        const int count = 1 + int(random() % 4);
        for (int k = 0; k < count; ++k)
            picked << words[qsizetype(random() % quint32(words.size()))];
        // One run in three (random() % 3 == 0) is joined with no separator, which tests the
        // joined-word paths.
        names << picked.join(random() % 3 ? QStringLiteral(" ") : QString());
    }
    return names;
}

// Every matcher with and without the index, on every name: the same ids and
// candidates. waitForIndex: the index of the list as it is now is used;
// otherwise whatever the plugin has at hand (a followed, stale or missing
// index) must answer alike. Returns how many names MatchAny found, -1 on
// the first difference. paramSets: how many of the filter settings to try.
int compareIndexWithWalk(TPlgRecognition *r, const QStringList &names, bool waitForIndex, size_t paramSets = 4)
{
    using M = int (TPlgRecognition::*)(const QString &, int, int, bool, bool, bool, int, int);
    // All seven matchers are run, so a difference in any of them shows up in the compared output.
    const M matchers[] = {&TPlgRecognition::Match1, &TPlgRecognition::Match2, &TPlgRecognition::Match3,
                          &TPlgRecognition::Match4, &TPlgRecognition::Match5, &TPlgRecognition::Match6,
                          &TPlgRecognition::Match7};
    struct Params {
        int limit;
        bool noFilters;
        int maxEps, ep;
    };
    // Four filter settings: defaults with episode 3, filters bypassed with episode 30, a limit of
    // 12, and a limit of 0 with at most 12 episodes. paramSets takes the first n of them.
    const Params params[] = {{-1, false, -1, 3}, {-1, true, -1, 30}, {12, false, -1, -1}, {0, false, 12, 3}};
    // Appends each matcher's result followed by its candidates as (Aid, Count) pairs, then both
    // WordMatchWinner forms, then MatchAny. Both ways must fill the vector in the same order for
    // the comparison to hold.
    const auto run = [&](bool indexed, const QString &name, const Params &p, std::vector<int> &out) {
        // Candidates is cleared before each matcher, so each matcher's records are compared on
        // their own.
        r->UseTitleIndex = indexed;
        if (indexed && waitForIndex)
            r->WaitForTitleIndex();
        for (M m : matchers) {
            r->Candidates.clear();
            out.push_back((r->*m)(name, p.limit, 0, false, p.noFilters, false, p.maxEps, p.ep));
            for (const MatchRecord &c : r->Candidates)
                out.insert(out.end(), {c.Aid, c.Count});
        }
        // The winner alone: with the index found another way than the walk.
        for (bool synonyms : {false, true})
            out.push_back(r->WordMatchWinner(name, p.limit, false, p.maxEps, p.ep, synonyms));
        out.push_back(r->MatchAny(name, p.limit, false, p.maxEps, p.ep)); // last: counted as a hit
    };
    int hits = 0;
    for (const QString &name : names)
        for (const Params &p : std::span(params).first(paramSets)) {
            std::vector<int> walked, indexed;
            run(false, name, p, walked);
            run(true, name, p, indexed);
            EXPECT_EQ(indexed, walked) << name.toStdString() << " limit " << p.limit;
            // The comparison stops at the first difference and returns -1, so a broken index
            // reports one name rather than hundreds.
            if (indexed != walked)
                return -1;
            // A hit is a positive MatchAny result, the last value run() pushes.
            hits += walked.back() > 0;
        }
    // The index is switched back on, so the plugin is left as the tests found it.
    r->UseTitleIndex = true;
    return hits;
}

} // namespace

TEST_F(Recognition, ListIndexFindsWhatAWalkOverTheListFinds)
{
    Rig rig(kCornerList);
    TPlgRecognition *r = rig.start();
    const QStringList names = namesOf(*rig.list(), 600);
    // The table is worth its time only if the names hit often.
    EXPECT_GT(compareIndexWithWalk(r, names, true), int(names.size()) / 2);
    // Each way a word match is found, through the index.
    r->WaitForTitleIndex();
    const auto words3 = [r](const char *name) { return r->Match3(name, -1, 0, false, false, false, -1, 3); };
    // "Love Days Prose" shares two words with "Love Love Story Days" (14) and reaches it through
    // the index.
    EXPECT_EQ(words3("Love Days Prose"), 14);   // two shared words
    EXPECT_EQ(words3("lovelovestorydays"), 14); // the same letters joined
    // "abcdef" + "ghijk" and entry 3's "abcd" + "efghijk" join to the same letters.
    // "Xabcdefghijkl" contains entry 3's joined form.
    EXPECT_EQ(words3("Abcdef Ghijk"), 3);       // one joined form inside the other
    EXPECT_EQ(words3("Xabcde Fghijkl"), 3);
}

// After each change, the index the plugin has at hand (followed, stale or missing) must answer
// like the walk. When a build is pending, the freshly built index must answer like it too.
TEST_F(Recognition, ListIndexFindsWhatAWalkFindsWhileTheListChanges)
{
    Rig rig(kCornerList);
    TPlgRecognition *r = rig.start();
    r->WaitForTitleIndex();
    const auto send = [&](int ev, int v1, int v2, const QString &st1 = {}) {
        rig.engine.SendEvent(ev, v1, v2, 0, st1, {}, {}, "test");
    };
    // Renames are followed in place. A status change, a deletion and a new document reshape the
    // list; the last step renames while a build is running.
    const std::function<void()> changes[] = {
        // Names changed one entry at a time: the index follows them at once.
        [&] { send(ev::EditNameQuery, 5, 0, QStringLiteral("Sword Art Story Days")); },
        [&] { send(ev::EditNameQuery, 14, 0, QStringLiteral("Abcde Fghijk Love")); },
        [&] { send(ev::EditNameQuery, 5, 0, QString()); },
        // A change with no title in it.
        [&] { send(ev::ScoreUpdated, 3, 7); },
        // The list reordered, shortened and refreshed: built again.
        [&] { send(ev::StatusUpdated, 3, 2); },
        [&] { send(ev::AnimeDeleted, 1, 0); },
        [&] {
            rig.list()->ParseListDocument(
                document({entry(40, "Brand New Sword Story", 12, 1, "Love Days; Kimetsu"),
                          entry(2, "Shingeki no Kyojin Season 2", 12, 1, "Attack on Titan Season 2"),
                          entry(13, "Onepiece Film Gold", 1, 2, "One Piece Film Gold")}),
                false);
        },
        // Renamed while a build for the list before runs.
        [&] {
            send(ev::EditNameQuery, 40, 0, QStringLiteral("Aincrad Love Story"));
            // The rename sent after this call lands while the build for the list before it is
            // running.
            r->TitleIndexPending(); // starts the build
            send(ev::EditNameQuery, 2, 0, QStringLiteral("Attack Sword Days"));
        },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        const QStringList names = namesOf(*rig.list(), 60);
        // Whatever index is at hand, then the index of the list as it is.
        ASSERT_GE(compareIndexWithWalk(r, names, false, 2), 0) << "after change " << i;
        if (r->TitleIndexPending())
            ASSERT_GE(compareIndexWithWalk(r, names, true, 2), 0) << "after change " << i;
    }
    // A rename is taken in without a rebuild; a reshaped list needs one.
    send(ev::EditNameQuery, 40, 0, QStringLiteral("Renamed Once More"));
    // A rename alone leaves no build pending, yet the new name is found at once. A deletion makes
    // a build pending until WaitForTitleIndex.
    EXPECT_FALSE(r->TitleIndexPending());
    EXPECT_EQ(r->MatchAny(QStringLiteral("renamed once more"), -1, false, -1, 3), 40);
    send(ev::AnimeDeleted, 13, 0);
    EXPECT_TRUE(r->TitleIndexPending());
    r->WaitForTitleIndex();
    EXPECT_FALSE(r->TitleIndexPending());
}

TEST_F(Recognition, ListIndexFollowsTheListAsItChanges)
{
    Rig rig(kCornerList);
    TPlgRecognition *r = rig.start();
    const auto any = [r](const char *name) { return r->MatchAny(QString::fromUtf8(name), -1, false, -1, 3); };
    // After the rename, the old title no longer matches. After deleting entry 1, its title is gone
    // while entry 20's anagram still matches. After a new document, its titles are found.
    ASSERT_EQ(any("Kimetsu no Yaiba"), 5);

    rig.engine.SendEvent(ev::EditNameQuery, 5, 0, 0, QStringLiteral("My Blade Show"), {}, {}, "test");
    EXPECT_EQ(any("My Blade Show"), 5);
    EXPECT_EQ(any("Kimetsu no Yaiba"), -1);

    rig.engine.SendEvent(ev::AnimeDeleted, 1, 0, 0, {}, {}, {}, "test");
    EXPECT_EQ(r->Match1(QStringLiteral("sword art online"), -1, 0, false, false, false, -1, 3), -1);
    EXPECT_EQ(any("Aincrad Online Sword"), 20);

    rig.list()->ParseListDocument(document({entry(40, "Brand New Show", 12, 1)}), false);
    EXPECT_EQ(any("Brand New Show"), 40);
}

TEST_F(Recognition, TitlesInOtherScriptsDoNotMatchEachOtherLoosely)
{
    // Without ASCII letters the loose forms are empty: they say nothing.
    Rig rig(kCornerList);
    TPlgRecognition *r = rig.start();
    EXPECT_EQ(r->Match5(QString::fromUtf8("ハイキュー"), -1, 0, false, false, false, -1, 3), -1);
    EXPECT_EQ(r->Match6(QString::fromUtf8("ハイキュー"), -1, 0, false, false, false, -1, 3), -1);
    EXPECT_EQ(r->Match5(QString::fromUtf8("進撃 の巨人"), -1, 0, false, false, false, -1, 3), 7);
    EXPECT_EQ(r->Match1(QString::fromUtf8("ハガレン"), -1, 0, false, false, false, -1, 3), -1);
    EXPECT_EQ(r->Match2(QString::fromUtf8("ハガレン"), -1, 0, false, true, false, -1, 3), 8);
}

namespace {
// Entries 1001... titled "Series Number <n> Story".
void fillList(TPlgAnimeList &list, int count)
{
    for (int i = 1; i <= count; ++i) {
        auto a = std::make_unique<TAnime>();
        a->series_animedb_id = 1000 + i;
        a->show_title = QStringLiteral("Series Number %1 Story").arg(i);
        a->series_synonym = {QStringLiteral("Synonym %1").arg(i)};
        a->data_hassynonym = true;
        a->series_episodes = 24;
        a->my_status = 1;
        TPlgAnimeList::ComputeTitleKeys(*a);
        list.CurrentAnimes.push_back(std::move(a));
    }
}
} // namespace

// start() reports nothing for 5000 entries: recognition waits for the index. The match arrives
// later as id 5321 (1000 + 4321), episode 7.
TEST_F(Recognition, ABigListIsMatchedOnceItsIndexIsBuilt)
{
    // Too big to walk on the window's thread: recognition waits for the index.
    Rig rig;
    fillList(*rig.list(), 5000);
    rig.play(QStringLiteral("[Grp] Series Number 4321 Story - 07 [720p].mkv"));
    TPlgRecognition *r = rig.start();
    EXPECT_TRUE(rig.got.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !rig.got.isEmpty(); }));
    EXPECT_EQ(rig.got.last(), (Got{ev::MatchFound, 7, 5321, 0, "Series Number 4321 Story", rig.playing.Text}));
    // A change that reshapes the list: matched again once indexed anew.
    rig.engine.SendEvent(ev::AnimeDeleted, 1001, 0, 0, {}, {}, {}, "test");
    rig.got.clear(); // the deletion's notice
    // LastMedia is cleared so the next tick treats the same file as new. That tick again waits for
    // the rebuilt index, and only then sends NewMedia and MatchFound.
    r->LastMedia.clear();
    r->Tick();
    EXPECT_TRUE(rig.got.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return rig.codes().contains(ev::MatchFound); }));
    EXPECT_EQ(rig.codes(), (QList<int>{ev::NewMedia, ev::MatchFound}));
}

TEST_F(Recognition, ClosingDuringAnIndexBuildLeavesTheBuildBehind)
{
    // Big enough that the build is still running when the plugin closes.
    constexpr int kEntries = 20000;
    enum class Close { Plugin, Everything };
    // Everything destroys the whole rig while the build runs. Plugin unloads only the plugin,
    // changes the list, and starts a new plugin, which builds its own index.
    for (Close close : {Close::Plugin, Close::Everything}) {
        SCOPED_TRACE(int(close));
        auto rig = std::make_unique<Rig>();
        fillList(*rig->list(), kEntries);
        TPlgRecognition *r = rig->start();
        // The keys are taken a slice per call, then the build starts.
        for (int i = 0; i < 100 && !r->TitleIndexBuilding(); ++i)
            ASSERT_TRUE(r->TitleIndexPending());
        ASSERT_TRUE(r->TitleIndexBuilding());
        if (close == Close::Everything) {
            rig.reset();
            continue;
        }
        rig->engine.UnloadPlugin(PlugRecognition);
        EXPECT_EQ(rig->recog(), nullptr);
        // The list goes on changing; a new plugin builds its own index.
        rig->engine.SendEvent(ev::AnimeDeleted, 1001, 0, 0, {}, {}, {}, "test");
        r = rig->start();
        r->WaitForTitleIndex();
        // The new plugin's index reflects the deletion: entry 1002 is found and 1001 is not.
        EXPECT_EQ(r->Match1(QStringLiteral("series number 2 story"), -1, 0, false, false, false, -1, 3), 1002);
        EXPECT_EQ(r->Match1(QStringLiteral("series number 1 story"), -1, 0, false, false, false, -1, 3), -1);
    }
}

TEST_F(Recognition, ManyRenamesOneAfterAnotherEndInAFreshIndex)
{
    // Each rename is followed at once; after a few hundred the index is built
    // anew, and every name is found all along.
    Rig rig;
    fillList(*rig.list(), 2500);
    TPlgRecognition *r = rig.start();
    r->WaitForTitleIndex();
    const auto any = [r](const QString &name) { return r->MatchAny(name, -1, false, -1, 3); };
    bool rebuilt = false;
    // Each of 800 renames must be found right away by title and by its joined form. At some point
    // a rebuild becomes pending, and rebuilt records it.
    for (int i = 1; i <= 800; ++i) {
        const QString name = QStringLiteral("Renamed Tale Of Number %1 Again").arg(i);
        rig.engine.SendEvent(ev::EditNameQuery, 1000 + i, 0, 0, name, {}, {}, "test");
        rebuilt = rebuilt || r->TitleIndexPending();
        ASSERT_EQ(any(name), 1000 + i) << i;
        ASSERT_EQ(any(QStringLiteral("renamedtaleofnumber%1again").arg(i)), 1000 + i) << i;
    }
    EXPECT_TRUE(rebuilt);
    r->WaitForTitleIndex();
    for (int i : {1, 400, 800})
        EXPECT_EQ(any(QStringLiteral("Renamed Tale Of Number %1 Again").arg(i)), 1000 + i);
    // Entry 1900 was never renamed, so its original title must still be found after the rebuild.
    EXPECT_EQ(any(QStringLiteral("Series Number 900 Story")), 1900);
}

TEST_F(Recognition, WordMatchWinnerOfACrowdedListIsTheWordMatchersOwn)
{
    // Every title shares words with every other; the statuses, episode counts
    // and synonyms make the first entries sharing the most words lose.
    QStringList entries;
    // For i = 5: the title is "Series Number 35 Story" with no extra (5 % 3 == 2), the synonym is
    // "Series Night" (5 % 4 != 0), it has 2 episodes (5 % 5 == 0), and its status comes from
    // array[0], which is 1.
    for (int i = 1; i <= 40; ++i) {
        const QString extra = i % 3 == 0 ? QStringLiteral(" Blue") : i % 3 == 1 ? QStringLiteral(" Green") : QString();
        const QString synonyms =
            i % 4 == 0 ? QStringLiteral("Night Story Blue %1; Moonlight Story").arg(i) : QStringLiteral("Series Night");
        entries << entry(i, QStringLiteral("Series Number %1 Story%2").arg(i * 7).arg(extra), i % 5 == 0 ? 2 : 24,
                         std::array{1, 2, 3, 4, 6}[size_t(i % 5)], synonyms);
    }
    Rig rig(document(entries));
    rig.settings.PlgOpt_Recognition_CheckCompleted = false;
    TPlgRecognition *r = rig.start();
    r->WaitForTitleIndex();
    const QStringList names{
        "series number story",     "series number 777 story", "series number story blue", "number story green series",
        "seriesnumberstory",       "story night blue",        "moonlight story",          "series night",
        "night series blue green", "seriesnumber storygreen", "series series number",     "numbe story"};
    int found = 0;
    for (const QString &name : names)
        for (int ep : {-1, 3, 20})
            for (bool unNumbered : {false, true}) {
                SCOPED_TRACE(name.toStdString() + " ep " + std::to_string(ep));
                const int words3 = r->Match3(name, -1, 0, false, false, unNumbered, -1, ep);
                // WordMatchWinner without synonyms must agree with Match3, and with synonyms it
                // must agree with Match4, for every name, episode and unNumbered setting.
                EXPECT_EQ(r->WordMatchWinner(name, -1, unNumbered, -1, ep, false), words3);
                const int words4 = r->Match4(name, -1, 0, false, false, unNumbered, -1, ep);
                EXPECT_EQ(r->WordMatchWinner(name, -1, unNumbered, -1, ep, true), words4);
                found += (words3 > 0) + (words4 > 0);
            }
    // More than 20 positive results show the comparison did not pass merely because both sides
    // found nothing.
    EXPECT_GT(found, 20);
}
