// The list refresh that reads and merges a download away from the window's
// thread: the same list as a read at once, edits made while it runs,
// refreshes asked for together, closing the plugin during one, and the
// download from the local list service.
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"
#include "support/AnimeListRig.h"
#include "support/EventWait.h"
#include "support/LocalServiceFixture.h"

#include <QCoreApplication>
#include <functional>
#include <map>

using namespace kestrel;

namespace {

using Rig = test::AnimeListRig;

// A list document of the ids from..to. Titles repeat (the order among equal
// titles counts), every status comes up; salt changes scores and some titles.
QString animeDocument(int from, int to, int salt = 0, const char *element = "anime",
                      const char *idName = "series_animedb_id")
{
    QString out = QStringLiteral("<myanimelist>");
    for (int i = from; i <= to; ++i) {
        // Titles repeat every 97 ids. Ids divisible by 11 add the salt, so the same range with
        // another salt renames some titles. For example, id 22 with salt 5 becomes "Show 27",
        // while ids 1 and 98 both read "Show 1".
        const int title = (i % 97) + (i % 11 == 0 ? salt : 0);
        // The two-argument arg fills %1 and %2. Each later arg fills the lowest placeholder still
        // left: %3 id, %4 title, %5 i % 7, %6 episodes and chapters (12..14), %7 status picked by
        // i % 5, %8 score. For id 10 with salt 0, that gives 13 episodes, status 1 and score 10.
        out += QStringLiteral("<%1><%2>%3</%2><series_title>Show %4</series_title>"
                              "<series_synonyms>Alt %3; Other %5</series_synonyms><series_episodes>%6</series_episodes>"
                              "<series_chapters>%6</series_chapters><series_status>2</series_status>"
                              "<my_status>%7</my_status><my_score>%8</my_score></%1>")
                   .arg(QLatin1String(element), QLatin1String(idName))
                   .arg(i)
                   .arg(title)
                   .arg(i % 7)
                   .arg(12 + i % 3)
                   .arg(std::array{1, 2, 3, 4, 6}[size_t(i % 5)])
                   .arg((i + salt) % 11);
    }
    return out + QStringLiteral("</myanimelist>");
}

QString mangaDocument(int from, int to, int salt = 0)
{
    // The manga document uses the same generator under "manga" elements with series_mangadb_id, so
    // both plugins get documents of one shape.
    return animeDocument(from, to, salt, "manga", "series_mangadb_id");
}

const TAnime *findAnime(const TPlgAnimeList &p, int id)
{
    // Both the visible and the hidden list are searched. Null means the id is in neither, which
    // the deletion check relies on.
    for (const auto *list : {&p.CurrentAnimes.items(), &p.HiddenAnimes})
        for (const auto &a : *list)
            if (a->series_animedb_id == id)
                return a.get();
    return nullptr;
}

void send(TPluginEngine &engine, int ev, int id, int v2, const QString &st1 = {})
{
    // The third number is 0, the last two strings are empty, and "test" is the sender.
    engine.SendEvent(ev, id, v2, 0, st1, {}, {}, "test");
}

class ListRefresh : public testing::Test {
protected:
    // The core application is made once per suite; the tests turn its event loop while a refresh
    // runs.
    static void SetUpTestSuite() { test::ensureCoreApp(); }
};

} // namespace

TEST_F(ListRefresh, GivesTheListOfAReadAtOnce)
{
    // Each case is run on two rigs with the same start and preparation. One refreshes in the
    // background and the other parses the download at once, and their parse events and cache text
    // must match.
    struct Case {
        const char *name;
        QString start; // read at once first; empty: an empty list
        QString download;
        std::function<void(Rig &)> prepare;
    };
    const QString big = animeDocument(1, 3000);
    const Case cases[] = {
        {"into an empty list", {}, big, {}},
        {"the same list again", big, big, {}},
        {"changes, new and gone entries, hidden ones, an override, one playing", big, animeDocument(20, 3100, 5),
         [](Rig &r) {
             // The setting is turned off so that, as the case name asks, part of the list comes
             // out hidden.
             r.settings->PlgOpt_AnimeList_IncludeComplete = false;
             auto *p = r.engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
             // Id 7 is reported as playing while the merge runs.
             p->host.nowPlayingId = [] { return 7; };
             send(r.engine, ev::EditNameQuery, 1000, 0, QStringLiteral("Show 3"));
             send(r.engine, ev::NewEpisodesFound, 1001, 2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig later, atOnce;
        for (Rig *r : {&later, &atOnce}) {
            TPlgAnimeList *p = r->load();
            if (!c.start.isEmpty())
                p->ParseListDocument(c.start, false);
            if (c.prepare)
                c.prepare(*r);
            // Events from the start read and the preparation are cleared, so parsed() holds only
            // what the refresh sends.
            r->host.events.clear();
        }
        TPlgAnimeList *p = later.engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
        p->RefreshFromDocument(c.download);
        // RefreshFromDocument returns at once: the refresh is still running and no parse event has
        // been sent.
        EXPECT_TRUE(p->Refreshing());
        EXPECT_TRUE(later.host.parsed().isEmpty()); // nothing in place yet
        // Blocks until the background result has been put in place, so the comparison below sees
        // the finished list.
        p->WaitForRefresh();
        atOnce.engine.pluginAs<TPlgAnimeList>(PlugAnimeList)->ParseListDocument(c.download, false);
        EXPECT_EQ(later.host.parsed(), atOnce.host.parsed());
        EXPECT_EQ(p->CacheText(), atOnce.engine.pluginAs<TPlgAnimeList>(PlugAnimeList)->CacheText());
    }
}

TEST_F(ListRefresh, EditsMadeWhileItRunsSurvive)
{
    Rig rig;
    TPlgAnimeList *p = rig.load();
    p->ParseListDocument(animeDocument(1, 3000), false);
    rig.host.events.clear();
    // Every score and some titles differ in the download.
    p->RefreshFromDocument(animeDocument(1, 3000, 3));

    // Holds one check per edited id, run after the refresh ends.
    std::map<int, std::function<void(const TAnime *)>> expected;
    int turn = 0;
    while (p->Refreshing()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
        // From turn 300 no more edits are sent, because turn stops counting. The loop then only
        // turns the event loop until the refresh ends.
        if (turn == 300)
            continue;
        // 37 and 3000 share no factor, so turns 0..299 edit 300 different ids. No id gets two
        // edits whose checks would clash.
        const int id = 1 + (turn * 37) % 3000;
        const int value = turn % 5 + 1;
        // Six kinds of edit take turns; the last one deletes, and the check then expects findAnime
        // to return null.
        switch (turn++ % 6) {
        case 0:
            send(rig.engine, ev::ScoreUpdated, id, value);
            expected[id] = [value](const TAnime *a) { EXPECT_EQ(a->my_score, value); };
            break;
        case 1:
            send(rig.engine, ev::EpisodeUpdated, id, value);
            expected[id] = [value](const TAnime *a) { EXPECT_EQ(a->my_watched_episodes, value); };
            break;
        case 2:
            send(rig.engine, ev::TagsUpdated, id, 0, QStringLiteral("mine %1").arg(value));
            expected[id] = [value](const TAnime *a) { EXPECT_EQ(a->my_tags, QStringLiteral("mine %1").arg(value)); };
            break;
        case 3:
            send(rig.engine, ev::StatusUpdated, id, 4);
            expected[id] = [](const TAnime *a) { EXPECT_EQ(a->my_status, 4); };
            break;
        case 4:
            send(rig.engine, ev::EditNameQuery, id, 0, QStringLiteral("Renamed %1").arg(id));
            expected[id] = [id](const TAnime *a) {
                EXPECT_EQ(a->pd_NameOverride, QStringLiteral("Renamed %1").arg(id));
            };
            break;
        default:
            send(rig.engine, ev::AnimeDeleted, id, 0);
            expected[id] = [](const TAnime *a) { EXPECT_EQ(a, nullptr); };
            break;
        }
    }
    // More than six turns means every kind of edit was sent while the refresh ran.
    EXPECT_GT(turn, 6);
    for (const auto &[id, check] : expected) {
        SCOPED_TRACE(id);
        check(findAnime(*p, id));
    }
    // The entries nobody touched took the download.
    const TAnime *untouched = nullptr;
    // The first id no edit touched must carry the download's score (id + 3) % 11; for id 2 that is
    // 5.
    for (int id = 1; id <= 3000 && !untouched; ++id)
        if (!expected.count(id))
            untouched = findAnime(*p, id);
    ASSERT_NE(untouched, nullptr);
    EXPECT_EQ(untouched->my_score, (untouched->series_animedb_id + 3) % 11);
    // The edits add no parse event of their own; only the refresh's single one is sent.
    EXPECT_EQ(rig.host.parsed().size(), 1);
}

TEST_F(ListRefresh, RefreshesAskedTogetherRunOneAfterAnother)
{
    Rig later, atOnce;
    const QString first = animeDocument(1, 2000, 1), second = animeDocument(1, 2000, 2),
                  third = animeDocument(50, 2100, 3);
    // "busy" counts nesting of busyOn and busyOff; "deepest" records the highest nesting reached.
    int busy = 0, deepest = 0;
    for (Rig *r : {&later, &atOnce}) {
        TPlgAnimeList *p = r->load();
        p->ParseListDocument(animeDocument(1, 2000), false);
        r->host.events.clear();
    }
    TPlgAnimeList *p = later.engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    p->host.busyOn = [&] { deepest = std::max(deepest, ++busy); };
    p->host.busyOff = [&] { --busy; };
    // All three are asked for before any runs. The second is expected to be replaced by the third,
    // so the result must equal parsing the first and then the third.
    p->RefreshFromDocument(first);
    p->RefreshFromDocument(second); // replaced by the third before its turn
    p->RefreshFromDocument(third);
    p->WaitForRefresh();
    EXPECT_EQ(busy, 0);
    // A depth of 1 means the refreshes never overlapped in busy state.
    EXPECT_EQ(deepest, 1);
    TPlgAnimeList *q = atOnce.engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    q->ParseListDocument(first, false);
    q->ParseListDocument(third, false);
    EXPECT_EQ(later.host.parsed(), atOnce.host.parsed());
    // Two parse events, one each for the first and third documents.
    EXPECT_EQ(later.host.parsed().size(), 2);
    EXPECT_EQ(p->CacheText(), q->CacheText());
}

TEST_F(ListRefresh, ClosingTheListDuringARefresh)
{
    const QString start = animeDocument(1, 3000), download = animeDocument(10, 3100, 4);
    // Closed after so many turns of the event loop: reading, merging, ordering.
    for (int turns : {0, 1, 3, 8, 20, 60}) {
        SCOPED_TRACE(turns);
        Rig rig;
        TPlgAnimeList *p = rig.load();
        p->ParseListDocument(start, false);
        bool busy = false;
        p->host.busyOn = [&busy] { busy = true; };
        p->host.busyOff = [&busy] { busy = false; };
        rig.host.events.clear();
        p->RefreshFromDocument(download);
        // The loop stops early once the refresh has finished.
        for (int i = 0; i < turns && p->Refreshing(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const bool stillRunning = p->Refreshing();
        rig.unload();
        // Unloading must end the busy state even if the refresh was cut off.
        EXPECT_FALSE(busy);
        // Nothing reaches the closed plugin afterwards.
        test::waitUntil([] { return false; }, 60);
        // These checks only make sense when unloading cut a refresh off.
        if (stillRunning) {
            EXPECT_TRUE(rig.host.parsed().isEmpty());
            // The entries new and gone were not put in place.
            p = rig.load();
            // The start document has 3000 entries; the download's ids 10..3100 would have given
            // 3091.
            EXPECT_EQ(p->CurrentAnimes.size() + p->HiddenAnimes.size(), 3000u);
            rig.unload();
        }
    }
}

TEST_F(ListRefresh, MangaGivesTheListOfAReadAtOnceAndKeepsEdits)
{
    // Adds the manga plugin to the anime rig, with parse events filtered on MangaListParsed.
    struct MangaRig : Rig {
        MangaRig()
        {
            engine.setFactory(PlugMangaList, [this] {
                return std::make_unique<TPlgMangaList>(engine, *settings, nullptr, dir.path());
            });
            engine.LoadPlugin(PlugMangaList);
        }
        TPlgMangaList *list() { return engine.pluginAs<TPlgMangaList>(PlugMangaList); }
        QList<test::ListSent> parsed() const
        {
            QList<test::ListSent> out;
            for (const auto &e : host.events)
                if (e.code == ev::MangaListParsed)
                    out.append(e);
            return out;
        }
    };
    // The refresh is compared both into an empty list and over a 2500-item list.
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        MangaRig later, atOnce;
        for (MangaRig *r : {&later, &atOnce})
            if (!empty)
                r->list()->ParseListDocument(mangaDocument(1, 2500), false);
        later.host.events.clear();
        atOnce.host.events.clear();
        later.list()->RefreshFromDocument(mangaDocument(5, 2600, 2));
        later.list()->WaitForRefresh();
        atOnce.list()->ParseListDocument(mangaDocument(5, 2600, 2), false);
        EXPECT_EQ(later.parsed(), atOnce.parsed());
        EXPECT_EQ(later.list()->CacheText(), atOnce.list()->CacheText());
    }

    MangaRig rig;
    TPlgMangaList *p = rig.list();
    p->ParseListDocument(mangaDocument(1, 2500), false);
    // The score edit below is sent after the refresh has started, so it must survive the merge of
    // the salt 6 download.
    p->RefreshFromDocument(mangaDocument(1, 2500, 6));
    const int id = p->CurrentMangas[10]->manga_mangadb_id;
    send(rig.engine, ev::MangaScoreUpdated, id, 10);
    p->WaitForRefresh();
    // The index is looked up again because the merge can reorder the list.
    EXPECT_EQ(p->CurrentMangas[size_t(p->GetIndexByMangaID(id))]->my_score, 10);

    // Closed during a refresh: the busy state ends, nothing follows.
    p->RefreshFromDocument(mangaDocument(1, 2500, 7));
    // Events are cleared after the refresh has started, so any parse event seen later would come
    // from the cut-off refresh.
    rig.host.events.clear();
    rig.engine.UnloadPlugin(PlugMangaList);
    test::waitUntil([] { return false; }, 60);
    EXPECT_TRUE(rig.parsed().isEmpty());
}

// ---- from the local list service

class ListRefreshDownload : public test::LocalServiceTest {
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        // Setup stops if the base fixture failed fatally.
        if (HasFatalFailure())
            return;
        grantTokens();
        // The rig takes the fixture's API before any load, so the plugin downloads from the local
        // service.
        rig.api = api.get();
    }
    Rig rig;
};

TEST_F(ListRefreshDownload, TwoDownloadsAtOnceGiveTheServiceList)
{
    TPlgAnimeList *p = rig.load();
    p->RetrieveAnimeList2();
    // A second retrieve while the first is running. Both are expected to end in their own parse
    // event.
    p->RetrieveAnimeList2();
    EXPECT_TRUE(p->Refreshing());
    p->WaitForRefresh();
    // The count of entries the local service holds for this user is what the plugin must end up
    // with across both lists.
    const int n = int(svc.state().list(localservice::Kind::Anime, svc.userName()).size());
    EXPECT_EQ(int(p->CurrentAnimes.size() + p->HiddenAnimes.size()), n);
    EXPECT_EQ(rig.host.parsed(),
              (QList<test::ListSent>{{ev::AnimeListParsed, 0, 0, {}}, {ev::AnimeListParsed, 0, 0, {}}}));
    const QString once = p->CacheText();

    // Closed while the download is read: the next start has the list of before.
    p->RetrieveAnimeList2();
    rig.unload();
    p = rig.load();
    p->WaitForRefresh();
    EXPECT_EQ(p->CacheText(), once);
}
