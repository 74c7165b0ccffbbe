// The manga list plugin: the mlist4.xml cache, the download from the local
// list service, the merge, lookups and the events that change items.
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgMangaList.h"
#include "support/AnimeListRig.h"
#include "support/EventWait.h"
#include "support/LocalServiceFixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kestrel;
using kestrel::localservice::Kind;

namespace {

using Sent = test::ListSent;
using test::readAll;

// A golden cache file that the plugin must read and write back unchanged.
const QString kGolden = QStringLiteral(KESTREL_TEST_DATA_DIR "/lists/fixtures/mlist4.xml");

// The factory reads api and cacheInBackground each time the plugin is created, so set them before
// load(). dir is declared first, so it outlives the settings stored in it.
struct MangaRig {
    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    TPluginEngine engine;
    test::AnimeListHost host;
    TMALApi *api = nullptr;
    bool cacheInBackground = false;

    MangaRig()
    {
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        engine.setHost(&host);
        engine.setFactory(PlugMangaList, [this] {
            auto p = std::make_unique<TPlgMangaList>(engine, *settings, api, dir.path());
            // Copied into the plugin at creation; changing the rig's flag later has no effect on a
            // plugin already loaded.
            p->loadCacheInBackground = cacheInBackground;
            return p;
        });
    }
    // The plugin is given dir.path(), and its cache file there is mlist4.xml.
    QString cache() const { return dir.filePath(QStringLiteral("mlist4.xml")); }
    void putCache(const QByteArray &bytes)
    {
        QFile f(cache());
        // ASSERT in a void helper ends only putCache, not the test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TPlgMangaList *load()
    {
        engine.LoadPlugin(PlugMangaList);
        return engine.pluginAs<TPlgMangaList>(PlugMangaList);
    }
    void unload() { engine.UnloadPlugin(PlugMangaList); }
    QList<Sent> parsed() const
    {
        QList<Sent> out;
        for (const Sent &e : host.events)
            if (e.code == ev::MangaListParsed)
                out.append(e);
        return out;
    }
};

// Ids in CurrentMangas order, so tests can check both membership and order.
QList<int> ids(const TPlgMangaList &p)
{
    QList<int> out;
    for (const auto &m : p.CurrentMangas)
        out.append(m->manga_mangadb_id);
    return out;
}

class MangaList : public testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApp(); }
    MangaRig rig;
};

} // namespace

// Loading the golden cache must give one parse event, then the same bytes back once unloading
// saves the cache.
TEST_F(MangaList, CacheRoundTripsByteForByte)
{
    const QByteArray golden = readAll(kGolden);
    ASSERT_FALSE(golden.isEmpty());
    rig.putCache(golden);
    TPlgMangaList *p = rig.load();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rig.parsed().size(), 1);

    // Reading, On-Hold, Completed; by title within.
    EXPECT_EQ(ids(*p), (QList<int>{2, 13, 656, 104}));
    const TManga &berserk = *p->CurrentMangas[0];
    // Berserk's chapter and volume counts are flagged unknown, and the counts below are the ones
    // the plugin holds for it.
    EXPECT_TRUE(berserk.data_UnknownChaps);
    EXPECT_TRUE(berserk.data_UnknownVols);
    EXPECT_EQ(berserk.manga_chapters, 22);
    EXPECT_EQ(berserk.manga_volumes, 12);
    EXPECT_EQ(berserk.manga_publishing_status, 22);
    EXPECT_EQ(berserk.manga_series_end, NoDate);
    EXPECT_EQ(berserk.my_start_date, QDate(2010, 1, 2));
    EXPECT_EQ(berserk.manga_series_synonym, (QStringList{u"ベルセルク"_qs, u"Berserk: The Prototype"_qs}));
    EXPECT_EQ(berserk.manga_series_imageurl_simple, u"157897"_qs);
    EXPECT_EQ(berserk.process_name_CleanW, u"berserk"_qs);
    EXPECT_TRUE(p->CurrentMangas[1]->my_rereading);
    // The title keeps its ampersand, angle brackets and "]]>" after the round trip.
    EXPECT_EQ(p->MangaInfobyID_series_title(104), u"Yotsuba & <Friends> ]]>"_qs);
    EXPECT_EQ(p->CurrentMangas[3]->my_tags, u"a \"b\" & c"_qs);
    EXPECT_EQ(p->CurrentMangas[3]->manga_publishing_status, 21);

    rig.unload();
    // Unloading writes the cache, which must equal the golden file byte for byte.
    EXPECT_EQ(readAll(rig.cache()), golden);
}

// Read on another thread at start: the list comes in place by itself, told
// once; closing before that leaves the file whole; a change waits for it.
TEST_F(MangaList, CacheReadInTheBackground)
{
    const QByteArray golden = readAll(kGolden);
    rig.putCache(golden);
    rig.cacheInBackground = true;
    const QList<int> all{2, 13, 656, 104};

    TPlgMangaList *p = rig.load();
    // Right after a background load the list is still empty and nothing has been announced.
    EXPECT_TRUE(p->CurrentMangas.empty());
    EXPECT_TRUE(rig.parsed().isEmpty());
    ASSERT_TRUE(test::waitUntil([p] { return !p->CacheLoadPending(); }));
    EXPECT_EQ(ids(*p), all);
    // A single parse event with v1 1, the same as the one a direct read gives.
    EXPECT_EQ(rig.parsed(), (QList<Sent>{{ev::MangaListParsed, 1, 0, {}}})); // as when read at once
    rig.unload();
    EXPECT_EQ(readAll(rig.cache()), golden);

    // Loading and unloading at once must leave the cache file whole.
    rig.load();
    rig.unload();
    EXPECT_EQ(readAll(rig.cache()), golden);

    p = rig.load();
    // A change sent at once must wait for the background read. The check right after expects the
    // read to be finished and the edit applied.
    rig.engine.SendEvent(ev::ChapterUpdated, 104, 9, 0, {}, {}, {}, "test");
    EXPECT_FALSE(p->CacheLoadPending());
    EXPECT_EQ(ids(*p), all);
    EXPECT_EQ(p->CurrentMangas[3]->my_read_chapters, 9);
    rig.unload();
    // The changed chapter count was saved, so the file now differs from the golden one; the reload
    // below reads 9 back.
    EXPECT_NE(readAll(rig.cache()), golden);
    p = rig.load();
    ASSERT_TRUE(test::waitUntil([p] { return !p->CacheLoadPending(); }));
    EXPECT_EQ(p->CurrentMangas[3]->my_read_chapters, 9);
}

TEST_F(MangaList, ReadingRulesOfTheListDocument)
{
    // Unknown counts become read + 10; a re-read item is Reading; status 0 is
    // Reading; over-long numbers and bad dates are ignored; id 0 is skipped.
    const QString doc = u"<myanimelist>"
                        "<manga><series_mangadb_id>5</series_mangadb_id><series_title>A &amp;amp; B</series_title>"
                        "<series_synonyms>A &amp;amp; B;Alt</series_synonyms>"
                        "<series_type>0</series_type><series_chapters>0</series_chapters>"
                        "<series_volumes>0</series_volumes><series_status>2</series_status>"
                        "<series_start>99999999999999999999999</series_start>"
                        "<my_read_chapters>12</my_read_chapters><my_read_volumes>2</my_read_volumes>"
                        "<my_score>99999999999999999999</my_score>"
                        "<my_status>2</my_status><my_rereading>1</my_rereading><my_tags>undefined</my_tags></manga>"
                        "<manga><series_mangadb_id>0</series_mangadb_id><series_title>Gone</series_title></manga>"
                        "<manga><series_mangadb_id>6</series_mangadb_id><series_title>Z</series_title>"
                        "<series_chapters>10</series_chapters><series_volumes>3</series_volumes>"
                        "<my_status>0</my_status></manga>"
                        "</myanimelist>"_qs;
    TPlgMangaList *p = rig.load();
    // false marks a download, so texts are decoded once more. "A &amp;amp; B" thus ends as "A &
    // B".
    p->ParseListDocument(doc, false);
    // The item with id 0 is skipped.
    ASSERT_EQ(ids(*p), (QList<int>{5, 6}));
    const TManga &m = *p->CurrentMangas[0];
    EXPECT_EQ(m.manga_title, u"A & B"_qs);
    // The synonym equal to the title is dropped, leaving "Alt".
    EXPECT_EQ(m.manga_series_synonym, QStringList{u"Alt"_qs});
    EXPECT_EQ(m.manga_series_type, 1);
    // Unknown counts become read + 10: 12 + 10 = 22 chapters and 2 + 10 = 12 volumes.
    EXPECT_EQ(m.manga_chapters, 22);
    EXPECT_EQ(m.manga_volumes, 12);
    EXPECT_TRUE(m.data_UnknownChaps && m.data_UnknownVols);
    // Status 2 with re-reading set comes out as 1.
    EXPECT_EQ(m.my_status, 1);
    EXPECT_TRUE(m.my_rereading);
    EXPECT_TRUE(m.my_tags.isEmpty());
    EXPECT_EQ(m.manga_publishing_status, 22);
    // The overflowing score falls back to 0, and the overflowing start date to NoDate.
    EXPECT_EQ(m.my_score, 0);
    EXPECT_EQ(m.manga_series_start, NoDate);
    EXPECT_EQ(m.manga_series_end, NoDate);
    // Status 0 also comes out as 1; known counts (10 chapters) are not flagged unknown.
    EXPECT_EQ(p->CurrentMangas[1]->my_status, 1);
    EXPECT_FALSE(p->CurrentMangas[1]->data_UnknownChaps);

    // 7031 on an unknown count moves the substituted count along.
    rig.engine.SendEvent(ev::ChapterUpdated, 5, 15, 0, {}, {}, {}, "test");
    EXPECT_EQ(p->CurrentMangas[0]->manga_chapters, 25);
    EXPECT_EQ(p->CurrentMangas[0]->my_read_chapters, 15);
}

TEST_F(MangaList, Events)
{
    rig.putCache(readAll(kGolden));
    TPlgMangaList *p = rig.load();
    auto send = [&](int code, int v1, int v2, const QString &y = {}, const QString &m = {}, const QString &d = {}) {
        rig.engine.SendEvent(code, v1, v2, 0, y, m, d, "test");
    };
    auto item = [&](int id) -> const TManga & { return *p->CurrentMangas[size_t(p->GetIndexByMangaID(id))]; };

    // Item 2's volumes are unknown, so reading 5 moves its count to 5 + 10 = 15.
    send(ev::VolumeUpdated, 2, 5);
    EXPECT_EQ(item(2).my_read_volumes, 5);
    EXPECT_EQ(item(2).manga_volumes, 15);
    send(ev::VolumeUpdated, 656, 21);
    // Item 656 is expected to keep 37 volumes after 21 are read, unlike the unknown count above.
    EXPECT_EQ(item(656).manga_volumes, 37);
    send(ev::MangaScoreUpdated, 656, 7);
    EXPECT_EQ(item(656).my_score, 7);
    // The score change must move my_last_updated past 1700000200.
    EXPECT_GT(item(656).my_last_updated, 1700000200);
    // Dates come as year, month and day strings. 2024-02-29 is a real day; 2024-02-30 is not and
    // gives NoDate.
    send(ev::MangaStartDateUpdated, 656, 0, u"2024"_qs, u"2"_qs, u"29"_qs);
    EXPECT_EQ(item(656).my_start_date, QDate(2024, 2, 29));
    send(ev::MangaFinishDateUpdated, 656, 0, u"2024"_qs, u"2"_qs, u"30"_qs); // no such date
    EXPECT_EQ(item(656).my_finish_date, NoDate);

    // Re-reading a completed item makes it Reading; completing clears re-reading.
    send(ev::MangaStatusUpdated, 104, 9);
    EXPECT_EQ(item(104).my_status, 1);
    EXPECT_TRUE(item(104).my_rereading);
    EXPECT_EQ(ids(*p), (QList<int>{2, 13, 104, 656}));
    // Completing clears re-reading and moves 104 back to the end.
    send(ev::MangaStatusUpdated, 104, 2);
    EXPECT_FALSE(item(104).my_rereading);
    EXPECT_EQ(ids(*p), (QList<int>{2, 13, 656, 104}));
    // Item 13 starts with re-reading set (the golden test checks it), and status 10 must clear it.
    send(ev::MangaStatusUpdated, 13, 10);
    EXPECT_FALSE(item(13).my_rereading);

    // A manga deleted on the service: notice, removal, 7029.
    rig.host.events.clear();
    send(ev::MangaDeleted, 656, 0);
    EXPECT_EQ(p->GetIndexByMangaID(656), -1);
    // Three events follow the deletion; the first is not checked here.
    ASSERT_EQ(rig.host.events.size(), 3);
    EXPECT_EQ(rig.host.events[1], (Sent{ev::TrayNotify, 1, 1, u"Manga Deleted"_qs}));
    EXPECT_EQ(rig.host.events[2], (Sent{ev::MangaRemoved, 656, 0, {}}));

    // Logging off empties the list.
    send(ev::LoggedOff, 0, 0);
    EXPECT_TRUE(p->CurrentMangas.empty());
    EXPECT_EQ(p->MangaInfobyID_my_status(2), -1);
    EXPECT_EQ(p->MangaInfobyID_series_title(2), QString());
    EXPECT_FALSE(p->MangaInfobyID_data_UnknownChps(2));
}

class MangaListDownload : public test::LocalServiceTest {
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        grantTokens();
        rig.api = api.get();
    }
    // A reference into the service's stored list, so edits here change what the next download
    // returns.
    QMap<int, QJsonObject> &serviceList() { return svc.state().list(Kind::Manga, svc.userName()); }
    MangaRig rig;
};

TEST_F(MangaListDownload, DownloadMergeKeepsTheFolder)
{
    TPlgMangaList *p = rig.load();
    ASSERT_TRUE(p->CurrentMangas.empty());
    QStringList steps;
    // The hooks record order: "loading" must come before "parsed".
    p->host.loadingList = [&] { steps << u"loading"_qs; };
    p->host.listParsed = [&] { steps << u"parsed"_qs; };
    p->RetrieveMangaList2();
    p->WaitForRefresh();
    EXPECT_EQ(steps, (QStringList{u"loading"_qs, u"parsed"_qs}));
    const int n = int(serviceList().size());
    ASSERT_GT(n, 2);
    EXPECT_EQ(int(p->CurrentMangas.size() + p->HiddenMangas.size()), n);
    EXPECT_EQ(rig.host.events.first(), (Sent{ev::LoadingMangaList, 0, 0, {}}));
    ASSERT_EQ(rig.parsed().size(), 1);
    // A first download into an empty list gives v1 1. Below, the same list again gives 0 and a
    // changed one gives 1.
    EXPECT_EQ(rig.parsed().first().v1, 1);
    for (const auto &m : p->CurrentMangas) {
        // Every downloaded item has a publishing status of at least 21 and positive chapter and
        // volume counts.
        EXPECT_GE(m->manga_publishing_status, 21);
        EXPECT_GT(m->manga_chapters, 0);
        EXPECT_GT(m->manga_volumes, 0);
    }

    // The same list again changes nothing.
    rig.host.events.clear();
    const QString before = p->CacheText();
    p->RetrieveMangaList2();
    p->WaitForRefresh();
    EXPECT_EQ(rig.parsed(), (QList<Sent>{{ev::MangaListParsed, 0, 0, {}}}));
    EXPECT_EQ(p->CacheText(), before);

    // A change on the service is merged; the folder stays.
    const int id = p->CurrentMangas[0]->manga_mangadb_id;
    // The folder exists only locally, and the merge must keep it.
    p->CurrentMangas[0]->pd_MangaFolder = u"/data/manga"_qs;
    QJsonObject &e = serviceList()[id];
    // The score switches between 7 and 8 so it differs from whatever the service held.
    e[u"score"_qs] = e.value(u"score"_qs).toInt() == 7 ? 8 : 7;
    const int score = e.value(u"score"_qs).toInt();
    p->RetrieveMangaList2();
    p->WaitForRefresh();
    EXPECT_EQ(rig.parsed().last(), (Sent{ev::MangaListParsed, 1, 0, {}}));
    const TManga &m = *p->CurrentMangas[size_t(p->GetIndexByMangaID(id))];
    EXPECT_EQ(m.my_score, score);
    EXPECT_EQ(m.pd_MangaFolder, u"/data/manga"_qs);

    // Gone from the service: gone here.
    serviceList().remove(id);
    p->RetrieveMangaList2();
    p->WaitForRefresh();
    EXPECT_EQ(p->GetIndexByMangaID(id), -1);
}

TEST_F(MangaListDownload, AFailedDownloadLeavesTheList)
{
    TPlgMangaList *p = rig.load();
    p->RetrieveMangaList2();
    p->WaitForRefresh();
    const QString before = p->CacheText();
    ASSERT_FALSE(p->CurrentMangas.empty());
    // The service is set to fail, answering 500, before the next retrieve.
    svc.faults().failNext(-1, 500);
    rig.host.events.clear();
    bool busy = false;
    p->host.busyOn = [&] { busy = true; };
    p->host.busyOff = [&] { busy = false; };
    p->RetrieveMangaList2();
    p->WaitForRefresh();
    EXPECT_FALSE(busy); // the program does not stay busy after a failure
    // After a failed download the cache text stays as before and no parse event is sent.
    EXPECT_EQ(p->CacheText(), before);
    EXPECT_TRUE(rig.parsed().isEmpty());
}

TEST_F(MangaList, AListNeverLoadedFromACacheStillSavesOne)
{
    // As a tool filling a profile does: parse, then save, without Create.
    TPlgMangaList p(rig.engine, *rig.settings, nullptr, rig.dir.path());
    // true reads the text as cache content, so it is not decoded a second time.
    p.ParseListDocument(QString::fromUtf8(readAll(kGolden)), true);
    // Saving must work without a cache ever having been loaded, and must reproduce the golden
    // bytes.
    ASSERT_TRUE(p.SaveListCache());
    EXPECT_EQ(readAll(rig.cache()), readAll(kGolden));
}
