// The anime list plugin: the alist4.xml cache, the refresh from the local
// list service, the merge, lookups, events, bookmarks and play-next folders.
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/AnimeListFile.h"
#include "lists/OfflineTitles.h"
#include "lists/PlgAnimeList.h"
#include "media/NameParser.h"
#include "platform/FileUtil.h"
#include "support/AnimeListRig.h"
#include "support/EventWait.h"
#include "support/LocalServiceFixture.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrel;
using kestrel::localservice::Kind;

namespace {

using Sent = test::ListSent;
using Rig = test::AnimeListRig;
using test::readAll;
// Bytes of the reference alist4.xml cache; the round-trip tests compare the rewritten cache file
// with exactly these bytes.
const QString &kGolden = test::kAnimeListGolden;

// Lists the ids of the live entries in CurrentAnimes order, so a comparison checks both which
// entries are live and their order; entries in HiddenAnimes are left out.
QList<int> ids(const TPlgAnimeList &p)
{
    QList<int> out;
    for (const auto &a : p.CurrentAnimes)
        out.append(a->series_animedb_id);
    return out;
}

// gtest builds a fresh fixture, and so a fresh Rig with its own directory and settings, for each
// test; the suite hook makes sure a core application exists before the first test runs.
class AnimeList : public testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApp(); }
    // A member function rather than the test body, so it can use rig and run once for each way the
    // read is started; a failing ASSERT inside it leaves only this pass.
    void cacheReadInTheBackground();
    Rig rig;
};

} // namespace

TEST_F(AnimeList, CacheRoundTripsByteForByte)
{
    // An empty read means the golden file was not found, and every later comparison would then
    // mean nothing.
    const QByteArray golden = readAll(kGolden);
    ASSERT_FALSE(golden.isEmpty());
    rig.putCache(golden);
    TPlgAnimeList *p = rig.load();
    ASSERT_NE(p, nullptr);
    // The rig's host records each panel toggle: true on load, and false is added on unload.
    EXPECT_EQ(rig.host.panels, QList<bool>{true});
    EXPECT_EQ(rig.host.parsed(), (QList<Sent>{{ev::AnimeListParsed, 0, 0, {}}}));

    // Grouped by status (watching, plan to watch, completed), by display title within.
    EXPECT_EQ(ids(*p), (QList<int>{21, 31240, 5, 1}));
    const TAnime &op = *p->CurrentAnimes[0];
    // The golden One Piece entry has its episode count marked unknown, and its missing finish and
    // end dates read back as NoDate.
    EXPECT_TRUE(op.data_UnknownEps);
    EXPECT_EQ(op.series_episodes, 1010);
    EXPECT_EQ(op.my_finish_date, NoDate);
    EXPECT_EQ(op.series_end, NoDate);
    EXPECT_EQ(op.my_start_date, QDate(2010, 1, 2));
    EXPECT_EQ(op.series_synonym, (QStringList{u"OP"_qs, u"Wan Pīsu"_qs}));
    EXPECT_EQ(p->AnimeInfobyID_series_imageurl(op.series_animedb_id, true), u"73245"_qs);
    EXPECT_EQ(op.pd_DiskEpisodes, 1001);
    EXPECT_EQ(p->AnimeInfobyID_series_title(31240), u"Re:Zero (TV)"_qs);
    // Worked example of the clean key: "Re:Zero (TV)" becomes "re zero tv", lower case with the
    // punctuation turned into spaces.
    EXPECT_EQ(p->CurrentAnimes[1]->process_name_CleanW, u"re zero tv"_qs);
    // The golden file stores XML-special text ("&", "<", quotes, and a "]]>" closer); these
    // lookups show it is decoded back to the plain characters.
    EXPECT_EQ(p->AnimeInfobyID_series_title(5), u"Tom & Jerry <3 ]]>"_qs);
    EXPECT_EQ(p->AnimeInfobyID_my_tags(5), u"a \"b\" & c"_qs);
    EXPECT_EQ(p->BlockedRelatedShows.size(), 1u);

    // Unloading writes the cache again; byte equality with golden shows the writer reproduces the
    // reader's input exactly.
    rig.unload();
    EXPECT_EQ(rig.host.panels, (QList<bool>{true, false}));
    EXPECT_EQ(readAll(rig.cache()), golden);
    // Only alist4.xml is left, so saving leaves no backup or temporary file in the directory.
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files), QStringList{u"alist4.xml"_qs});
}

// Read on another thread at start: the list comes in place by itself, and
// nothing that comes before it loses or rewrites the file.
TEST_F(AnimeList, CacheReadInTheBackground)
{
    // Runs the same checks with the cache read started by the plugin's own load and with it
    // started before the plugin exists.
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "read begun before the plugin" : "read begun by the plugin");
        rig.cacheReadEarly = early;
        cacheReadInTheBackground();
    }
}

void AnimeList::cacheReadInTheBackground()
{
    const QByteArray golden = readAll(kGolden);
    rig.putCache(golden);
    rig.host.events.clear();
    // With this set, load returns before the entries are read, and they arrive later from the
    // event loop.
    rig.cacheInBackground = true;
    const QList<int> all{21, 31240, 5, 1};

    // Comes in place from the event loop, told once.
    TPlgAnimeList *p = rig.load();
    // Just after load the list is still empty and no AnimeListParsed has been sent; the event must
    // come only once, when the entries are in place.
    EXPECT_TRUE(p->CurrentAnimes.empty());
    EXPECT_TRUE(rig.host.parsed().isEmpty());
    // Spins the event loop until the background read is done; on a timeout the ASSERT stops this
    // pass before the list is dereferenced.
    ASSERT_TRUE(test::waitUntil([p] { return !p->CacheLoadPending(); }));
    EXPECT_EQ(ids(*p), all);
    EXPECT_EQ(p->BlockedRelatedShows.size(), 1u);
    EXPECT_EQ(rig.host.parsed(), (QList<Sent>{{ev::AnimeListParsed, 0, 0, {}}}));
    rig.unload();
    EXPECT_EQ(readAll(rig.cache()), golden);

    // Closed before the list is in place: the file stays whole.
    rig.host.events.clear();
    // Unload straight after load, while the read is still pending; the file must still match
    // golden, so an unfinished list must not be saved over it.
    rig.load();
    rig.unload();
    EXPECT_EQ(readAll(rig.cache()), golden);

    // A change to an item first waits for the list, then is kept.
    p = rig.load();
    // An EpisodeUpdated for id 5 (watched set to 3) sent while the read is pending: right after it
    // the read is finished and the change is applied to the loaded entry.
    rig.engine.SendEvent(ev::EpisodeUpdated, 5, 3, 0, {}, {}, {}, "test");
    EXPECT_FALSE(p->CacheLoadPending());
    EXPECT_EQ(ids(*p), all);
    EXPECT_EQ(p->AnimeInfobyID_my_watched_episodes(5), 3);
    rig.unload();
    // The saved file now differs from golden because of the new watched count, and a fresh load
    // shows that the count was kept.
    EXPECT_NE(readAll(rig.cache()), golden);
    p = rig.load();
    ASSERT_TRUE(test::waitUntil([p] { return !p->CacheLoadPending(); }));
    EXPECT_EQ(p->AnimeInfobyID_my_watched_episodes(5), 3);
    rig.unload();
}

// Fields holding a CDATA closer, closing and opening tags, entity text and CRLF must survive a
// save and load unchanged.
TEST_F(AnimeList, HostileTextsRoundTrip)
{
    rig.putCache(readAll(kGolden));
    TPlgAnimeList *p = rig.load();
    // Text that would end a CDATA section, close the title and start a new entry with id 7 if it
    // were written out raw.
    const QString nasty = u"a]]></series_title><anime><series_animedb_id>7</series_animedb_id>&amp;\r\nb"_qs;
    TAnime &a = *p->CurrentAnimes[0];
    a.show_title = nasty;
    a.my_tags = nasty;
    a.pd_NameOverride = u"<pd_NameOverride>x"_qs;
    a.series_genres = u"</anime>"_qs;
    // Serialized text before the save; after the reload it must be identical, so reading and
    // writing agree on every escaped field.
    const QString first = p->CacheText();
    rig.unload();

    TPlgAnimeList *q = rig.load();
    ASSERT_EQ(q->CurrentAnimes.size(), 4u);
    // The position is looked up again because a changed show_title can move the entry in the
    // title-sorted order after the reload.
    const int i = q->GetIndexByAnimeID(21);
    ASSERT_GE(i, 0);
    EXPECT_EQ(q->CurrentAnimes[i]->show_title, nasty);
    EXPECT_EQ(q->CurrentAnimes[i]->my_tags, nasty);
    EXPECT_EQ(q->CurrentAnimes[i]->pd_NameOverride, u"<pd_NameOverride>x"_qs);
    EXPECT_EQ(q->CurrentAnimes[i]->series_genres, u"</anime>"_qs);
    EXPECT_EQ(q->CacheText(), first);
}

// With completed entries excluded, id 1 is not live, yet its local data (26 disk episodes) is kept
// and the saved file still equals golden.
TEST_F(AnimeList, HiddenItemsKeepTheirLocalData)
{
    rig.putCache(readAll(kGolden));
    rig.settings->PlgOpt_AnimeList_IncludeComplete = false;
    TPlgAnimeList *p = rig.load();
    EXPECT_EQ(ids(*p), (QList<int>{21, 31240, 5}));
    EXPECT_FALSE(p->IsADBidValid(1));
    rig.unload();

    rig.settings->PlgOpt_AnimeList_IncludeComplete = true;
    p = rig.load();
    ASSERT_TRUE(p->IsADBidValid(1));
    EXPECT_EQ(p->CurrentAnimes[p->GetIndexByAnimeID(1)]->pd_DiskEpisodes, 26);
    rig.unload();
    EXPECT_EQ(readAll(rig.cache()), readAll(kGolden));
}

// Two kinds of damage times three ways of reading make six runs, each expecting an empty list, no
// parsed event, exactly one tray notice and the damaged bytes moved to alist4.xml.bak.1.
TEST_F(AnimeList, UnreadableOrCutOffCacheIsKeptAsideAndToldOnce)
{
    test::ensureCoreApp();
    const QByteArray golden = readAll(kGolden);
    // The cut-off case keeps golden up to the end of its first "</anime>" (8 bytes long), so the
    // file holds one complete entry and no end; it must still count as damaged.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"unreadable", QByteArray("\x01\x02 not a list")},
        // Stopped halfway: the entries before the cut would pass for the whole list.
        {"cut off", golden.left(golden.indexOf("</anime>") + 8)},
    };
    for (const int way : {0, 1, 2})
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(way == 0       ? "read at once"
                             : way == 1 ? "read in the background"
                                        : "read begun before the plugin");
            rig.cacheInBackground = way == 1;
            rig.cacheReadEarly = way == 2;
            // Removes the previous run's backup so that the check below sees only this run's copy.
            QFile::remove(rig.cache() + u".bak.1"_qs);
            rig.host.events.clear();
            rig.putCache(c.bytes);
            TPlgAnimeList *p = rig.load();
            ASSERT_TRUE(test::waitUntil([p] { return !p->CacheLoadPending(); }));
            EXPECT_TRUE(p->CurrentAnimes.empty());
            EXPECT_TRUE(rig.host.parsed().isEmpty());
            // Two more passes of the event loop let a notice that is posted through a queued step
            // arrive before the notices are counted.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            int notices = 0;
            for (const test::ListSent &e : rig.host.events)
                if (e.code == ev::TrayNotify) {
                    ++notices;
                    EXPECT_EQ(e.st1, u"Your anime list file was damaged"_qs);
                }
            EXPECT_EQ(notices, 1);
            rig.unload();
            EXPECT_EQ(readAll(rig.cache() + u".bak.1"_qs), c.bytes);
            // The damaged bytes are not left in alist4.xml after unload.
            EXPECT_NE(readAll(rig.cache()), c.bytes);
        }
}

// A completed entry that is now playing stays on the live list even though completed entries are
// excluded.
TEST_F(AnimeList, NowPlayingStaysThoughHidden)
{
    rig.putCache(readAll(kGolden));
    rig.settings->PlgOpt_AnimeList_IncludeComplete = false;
    // Replaces the plugin factory so that the host reports id 1 as now playing.
    rig.engine.setFactory(PlugAnimeList, [this] {
        auto p = std::make_unique<TPlgAnimeList>(rig.engine, *rig.settings, nullptr, rig.dir.path());
        p->host.nowPlayingId = [] { return 1; };
        return p;
    });
    TPlgAnimeList *p = rig.load();
    EXPECT_EQ(ids(*p), (QList<int>{21, 31240, 5, 1}));
}

// Ids that are not on the list give -1 for an index and for counts, an empty title and false for
// the flags; FillTAnime leaves its target untouched when the id is unknown.
TEST_F(AnimeList, LookupsOfMissingIdsAndShutdown)
{
    rig.putCache(readAll(kGolden));
    TPlgAnimeList *p = rig.load();
    EXPECT_EQ(p->GetIndexByAnimeID(999), -1);
    EXPECT_EQ(p->AnimeInfobyID_series_episodes(999), -1);
    EXPECT_EQ(p->AnimeInfobyID_my_score(999), -1);
    EXPECT_EQ(p->AnimeInfobyID_series_title(999), QString());
    EXPECT_FALSE(p->AnimeInfobyID_data_UnknownEps(999));
    TAnime t;
    t.show_title = u"untouched"_qs;
    EXPECT_FALSE(p->FillTAnime(t, 999));
    EXPECT_EQ(t.show_title, u"untouched"_qs);
    ASSERT_TRUE(p->FillTAnime(t, 21));
    EXPECT_EQ(t.pd_DiskEpisodes, 1001);
    // Title lookup also matches synonyms and ignores case: "Wan Pīsu" finds One Piece at index 0,
    // and "RE:ZERO (tv)" finds index 1.
    EXPECT_EQ(p->GetIndexByTitle(u"Wan Pīsu"_qs), 0);
    EXPECT_EQ(p->GetIndexByTitle(u"RE:ZERO (tv)"_qs), 1);
    EXPECT_EQ(p->GetAiringCaption(21), u"Currently Airing, -1 of .. [Next ep in: unknown]"_qs);
    EXPECT_EQ(p->GetAiringCaption(1), u"Finished Airing"_qs);
    EXPECT_EQ(p->GetAiringCaption(999), u"Airing status error."_qs);
    // With the host marked down, lookups act as if the list were empty even for an id that is
    // present; the flag is cleared again before the fixture is torn down.
    rig.host.down = true;
    EXPECT_EQ(p->GetIndexByAnimeID(21), -1);
    rig.host.down = false;
}

TEST_F(AnimeList, Events)
{
    rig.putCache(readAll(kGolden));
    TPlgAnimeList *p = rig.load();
    auto send = [&](int ev, int v1, int v2, const QString &a = {}, const QString &b = {}, const QString &c = {}) {
        rig.engine.SendEvent(ev, v1, v2, 0, a, b, c, "test");
    };
    auto item = [&](int id) -> const TAnime & { return *p->CurrentAnimes[p->GetIndexByAnimeID(id)]; };

    // For an entry whose count is unknown, the expected total follows watched + 10: 1002 watched
    // gives 1012.
    send(ev::EpisodeUpdated, 21, 1002);
    EXPECT_EQ(item(21).my_watched_episodes, 1002);
    EXPECT_EQ(item(21).series_episodes, 1012);
    // The update time is stored in Unix seconds; the bound only checks that a current time was
    // written.
    EXPECT_GT(item(21).my_last_updated, 1700000000.0);

    const QDate before = item(21).my_start_date;
    // A month of 13 with day 40, an overflowing year, and non-numeric or negative parts are each
    // rejected, leaving the start date as it was.
    for (const auto &bad :
         {QStringList{u"2021"_qs, u"13"_qs, u"40"_qs}, QStringList{u"99999999999999999999"_qs, u"1"_qs, u"1"_qs},
          QStringList{u"x"_qs, u""_qs, u"-1"_qs}})
        send(ev::StartDateUpdated, 21, 0, bad[0], bad[1], bad[2]);
    EXPECT_EQ(item(21).my_start_date, before);
    send(ev::FinishDateUpdated, 21, 0, u"2021"_qs, u"2"_qs, u"28"_qs);
    EXPECT_EQ(item(21).my_finish_date, QDate(2021, 2, 28));

    // A disk count above the series' episode count is not taken, so the value reads 0; the next
    // line gives an accepted count of 4.
    send(ev::NewEpisodesFound, 31240, 30); // beyond the count
    EXPECT_EQ(item(31240).pd_DiskEpisodes, 0);
    send(ev::NewEpisodesFound, 31240, 4);
    EXPECT_EQ(item(31240).pd_DiskEpisodes, 4);
    send(ev::FolderUpdated, 31240, 0, u"/media/Re Zero"_qs);
    EXPECT_EQ(p->AnimeInfobyID_AnimeFolder(31240), u"/media/Re Zero"_qs);

    // A name override replaces the clean key; sending an empty name clears it, and the key goes
    // back to "one piece" from the series title.
    send(ev::EditNameQuery, 21, 0, u"Wan Piece Special"_qs);
    EXPECT_EQ(item(21).process_name_CleanW, u"wan piece special"_qs);
    send(ev::EditNameQuery, 21, 0, QString());
    EXPECT_EQ(item(21).process_name_CleanW, u"one piece"_qs);

    // Watching and plan to watch entries share the first group, so this change leaves the order as
    // it was; setting 21 to completed moves it to the end.
    send(ev::StatusUpdated, 5, 1); // plan to watch -> watching moves it into the first group
    EXPECT_EQ(ids(*p), (QList<int>{21, 31240, 5, 1}));
    send(ev::StatusUpdated, 21, 2);
    EXPECT_EQ(ids(*p), (QList<int>{31240, 5, 1, 21}));
    // Moving an entry between groups keeps its local disk count.
    EXPECT_EQ(item(31240).pd_DiskEpisodes, 4);

    // Sent before a new scan, it clears disk counts: item 1's 26 becomes 0.
    send(ev::NewEpisodesPre, 0, 0);
    EXPECT_EQ(item(1).pd_DiskEpisodes, 0);

    test::ScriptedDialogs dialogs;
    p->host.shell = &dialogs;
    rig.host.events.clear();
    // Deleting an unknown id shows an error dialog and changes nothing; a known id leaves the list
    // and AnimeRemoved is sent.
    send(ev::AnimeDeleted, 999, 0);
    EXPECT_EQ(dialogs.shown, QStringList{u"unexpected error (2)"_qs});
    send(ev::AnimeDeleted, 5, 0);
    EXPECT_FALSE(p->IsADBidValid(5));
    EXPECT_TRUE(rig.host.events.contains(Sent{ev::AnimeRemoved, 5, 0, {}}));
}

// Bookmark lines have the form [|id|][|episode|][|comment|]; a missing field, a non-numeric
// episode, a malformed start or an empty line fails to decode.
TEST_F(AnimeList, BookmarkLines)
{
    const struct {
        QString line;
        bool ok;
        int id, ep;
        QString comment;
    } rows[] = {
        {u"[|21|][|12|][|cliffhanger|]"_qs, true, 21, 12, u"cliffhanger"_qs},
        {u"[|21|][|12|][||]"_qs, true, 21, 12, QString()},
        {u"[|21|][|x|][|c|]"_qs, false, 0, 0, {}},
        {u"[|21|][|12|]"_qs, false, 0, 0, {}},
        {u"|][|21|][|12|][|c|]"_qs, false, 0, 0, {}},
        {QString(), false, 0, 0, {}},
    };
    for (const auto &r : rows) {
        // Sentinel values; the outputs are checked only when decoding succeeds.
        int id = -5, ep = -5;
        QString c;
        EXPECT_EQ(TPlgAnimeList::DecodeAnimeBookmarkStorage(r.line, id, ep, c), r.ok) << r.line.toStdString();
        if (r.ok)
            EXPECT_EQ((std::tuple(id, ep, c)), (std::tuple(r.id, r.ep, r.comment)));
    }
    // Line breaks and closers in a comment cannot split or cut the line.
    const QString line = TPlgAnimeList::EncodeAnimeBookmark(3, 4, u"a|]b\r\n[|9|]"_qs);
    EXPECT_FALSE(line.contains(u'\n'));
    int id = 0, ep = 0;
    QString c;
    ASSERT_TRUE(TPlgAnimeList::DecodeAnimeBookmarkStorage(line, id, ep, c));
    EXPECT_EQ((std::tuple(id, ep, c)), (std::tuple(3, 4, u"a|b  [|9|"_qs)));
    // A play-next folder holding a line break is refused with an empty string instead of being
    // encoded.
    EXPECT_EQ(TPlgAnimeList::EncodePlayNextFolder(3, u"/a\nb"_qs), QString());
    EXPECT_EQ(TPlgAnimeList::EncodePlayNextFolder(3, u"/a/b"_qs), u"[|3|][|/a/b|]"_qs);
}

TEST_F(AnimeList, AddAndDeleteBookmarks)
{
    rig.putCache(readAll(kGolden));
    TPlgAnimeList *p = rig.load();
    test::ScriptedDialogs dialogs;
    p->host.shell = &dialogs;
    // With the anime panels not shown, adding a bookmark only shows the "disabled" dialog.
    p->AddOrUpdateAnimeBookmark(21, 12);
    EXPECT_EQ(dialogs.shown, QStringList{u"Animelist plugin is disabled."_qs});

    int redone = 0;
    p->bookmarksChanged = [&redone] { ++redone; };
    rig.engine.SetViewState(PlugAnimePanels, 1);
    // The scripted inputs answer the episode and comment prompts; the newline in the comment is
    // stored as a space.
    dialogs.inputs = {u"12"_qs, u"cliff\nhanger"_qs};
    p->AddOrUpdateAnimeBookmark(21, 12);
    EXPECT_EQ(rig.settings->PlgAnimeListBookmarks, QStringList{u"[|21|][|12|][|cliff hanger|]"_qs});
    // Editing with episode 13 replaces the bookmark at 12 instead of adding a second one; the "1x"
    // answer is rejected and nothing changes.
    dialogs.inputs = {u"13"_qs, u"next"_qs}; // editing moves the bookmark
    p->AddOrUpdateAnimeBookmark(21, 12);
    EXPECT_EQ(rig.settings->PlgAnimeListBookmarks, QStringList{u"[|21|][|13|][|next|]"_qs});
    dialogs.inputs = {u"1x"_qs, u"bad"_qs};
    p->AddOrUpdateAnimeBookmark(21, 13);
    EXPECT_EQ(rig.settings->PlgAnimeListBookmarks.size(), 1);

    // The bookmarks are also written to a file in the settings directory, which here already holds
    // the edited line.
    const QStringList saved = platform::readLines(rig.settings->settingsDir() + u"/PlgAnimeListBookmarks"_qs);
    rig.host.events.clear();
    // A delete for an episode with no bookmark sends no event; the one for 13 sends
    // BookmarkDeleted.
    p->DeleteBookmark(21, 12);
    EXPECT_TRUE(rig.host.events.isEmpty());
    p->DeleteBookmark(21, 13);
    EXPECT_EQ(rig.host.events, (QList<Sent>{{ev::BookmarkDeleted, 21, 13, {}}}));
    EXPECT_TRUE(rig.settings->PlgAnimeListBookmarks.isEmpty());
    EXPECT_EQ(saved, QStringList{u"[|21|][|13|][|next|]"_qs});
    // Three changes were made: the add, the move and the delete; the rejected edit and the no-op
    // delete do not call bookmarksChanged.
    EXPECT_EQ(redone, 3);
}

TEST_F(AnimeList, PlayNextFolders)
{
    rig.putCache(readAll(kGolden));
    // The list mixes valid lines, a line that cannot be decoded and an id that is not on the list;
    // only the valid lines for listed ids are applied.
    rig.settings->PlgPlayNextFolders = {u"[|21|][|/media/One Piece|]"_qs, u"garbage"_qs, u"[|999|][|/x|]"_qs,
                                        u"[|1|][|/media/Bebop|]"_qs};
    TPlgAnimeList *p = rig.load();
    // Folders are not applied at load; they are only taken when the play-next plugin reports that
    // it has loaded.
    EXPECT_EQ(p->AnimeInfobyID_AnimeFolder(21), QString());
    p->PluginSignal(ev::PluginLoaded, PlugPlayNext);
    EXPECT_EQ(p->AnimeInfobyID_AnimeFolder(21), u"/media/One Piece"_qs);
    EXPECT_EQ(p->AnimeInfobyID_AnimeFolder(1), u"/media/Bebop"_qs);
}

// ---- the refresh through the list service client

class AnimeListDownload : public test::LocalServiceTest {
protected:
    // Sets up the local list service; after a fatal failure there it returns early, otherwise it
    // grants tokens and hands the service client to the rig.
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        grantTokens();
        rig.api = api.get();
    }
    // The service's stored anime entries for the test user, keyed by id; tests edit this map to
    // stand for changes made on the service.
    QMap<int, QJsonObject> &serviceList() { return svc.state().list(Kind::Anime, svc.userName()); }
    Rig rig;
};

TEST_F(AnimeListDownload, DownloadMergeAndIdenticalSecondDownload)
{
    TPlgAnimeList *p = rig.load();
    ASSERT_TRUE(p->CurrentAnimes.empty());
    QStringList steps;
    p->host.loadingList = [&] { steps << u"loading"_qs; };
    p->host.listParsed = [&] { steps << u"parsed"_qs; };
    p->bookmarksChanged = [&] { steps << u"bookmarks"_qs; };
    // Starts a refresh and then blocks until it finishes; the host callbacks record the order in
    // which the refresh steps run.
    p->RetrieveAnimeList2();
    p->WaitForRefresh();
    EXPECT_EQ(steps, (QStringList{u"loading"_qs, u"bookmarks"_qs, u"parsed"_qs}));
    const int n = int(serviceList().size());
    ASSERT_GT(n, 2);
    // Every entry on the service ends up either live or hidden.
    EXPECT_EQ(int(p->CurrentAnimes.size() + p->HiddenAnimes.size()), n);
    EXPECT_EQ(rig.host.events.first(), (Sent{ev::LoadingAnimeList, 0, 0, {}}));
    EXPECT_EQ(rig.host.parsed().size(), 1);

    const int id = p->CurrentAnimes[0]->series_animedb_id;
    // Local-only data (a name override and a disk count) must survive the later downloads.
    rig.engine.SendEvent(ev::EditNameQuery, id, 0, 0, u"My Own Name"_qs, {}, {}, "test");
    rig.engine.SendEvent(ev::NewEpisodesFound, id, 1, 0, {}, {}, {}, "test");

    rig.host.events.clear();
    p->RetrieveAnimeList2();
    p->WaitForRefresh();
    // AnimeListParsed with v1 0 reports a refresh that changed nothing; further on, v1 becomes 1
    // once the service data differs.
    EXPECT_EQ(rig.host.parsed(), (QList<Sent>{{ev::AnimeListParsed, 0, 0, {}}}));
    const QString before = p->CacheText(); // now sorted by the new name
    p->RetrieveAnimeList2();
    p->WaitForRefresh();
    EXPECT_EQ(rig.host.parsed().last(), (Sent{ev::AnimeListParsed, 0, 0, {}}));
    EXPECT_EQ(p->CacheText(), before);
    EXPECT_EQ(p->AnimeInfobyID_series_title(id), u"My Own Name"_qs);
    EXPECT_EQ(p->CurrentAnimes[p->GetIndexByAnimeID(id)]->process_name_CleanW, u"my own name"_qs);

    // A change on the service is merged; the local data stays.
    QJsonObject &e = serviceList()[id];
    // Switches the score between 7 and 8, so it always differs from the value it had.
    e[u"score"_qs] = e.value(u"score"_qs).toInt() == 7 ? 8 : 7;
    const int score = e.value(u"score"_qs).toInt();
    rig.host.events.clear();
    // Merges the client's already fetched records again; they predate the score edit, so the list
    // is unchanged and v1 stays 0.
    p->LoadSocketData(); // the client's records as they were: nothing changes
    p->WaitForRefresh();
    EXPECT_EQ(rig.host.parsed(), (QList<Sent>{{ev::AnimeListParsed, 0, 0, {}}}));
    p->RetrieveAnimeList2();
    p->WaitForRefresh();
    EXPECT_EQ(rig.host.parsed().last(), (Sent{ev::AnimeListParsed, 1, 0, {}}));
    EXPECT_EQ(p->AnimeInfobyID_my_score(id), score);
    EXPECT_EQ(p->AnimeInfobyID_series_title(id), u"My Own Name"_qs);
    EXPECT_EQ(p->CurrentAnimes[p->GetIndexByAnimeID(id)]->pd_DiskEpisodes, 1);

    // An entry gone from the service leaves the list.
    serviceList().remove(id);
    // Removing the entry on the service removes it from the list on the next refresh, and the
    // refresh again reports a change.
    p->RetrieveAnimeList2();
    p->WaitForRefresh();
    EXPECT_FALSE(p->IsADBidValid(id));
    EXPECT_EQ(rig.host.parsed().last().v1, 1);
}

TEST_F(AnimeListDownload, CacheThenDownloadKeepsOverrides)
{
    TPlgAnimeList *p = rig.load();
    p->RetrieveAnimeList2();
    p->WaitForRefresh();
    ASSERT_FALSE(p->CurrentAnimes.empty());
    // An override equal to one of the synonyms.
    const auto it = std::find_if(p->CurrentAnimes.begin(), p->CurrentAnimes.end(),
                                 [](const auto &a) { return !a->series_synonym.isEmpty(); });
    ASSERT_NE(it, p->CurrentAnimes.end());
    const int id = (*it)->series_animedb_id;
    const QString name = (*it)->series_synonym.last();
    rig.engine.SendEvent(ev::EditNameQuery, id, 0, 0, name, {}, {}, "test");
    rig.unload();

    rig.host.events.clear();
    p = rig.load();
    // The override comes back from the cache and survives a download that reports no change, and
    // its clean key is built from the override.
    EXPECT_EQ(p->AnimeInfobyID_series_title(id), name);
    p->RetrieveAnimeList2();
    p->WaitForRefresh();
    EXPECT_EQ(rig.host.parsed().last(), (Sent{ev::AnimeListParsed, 0, 0, {}}));
    EXPECT_EQ(p->AnimeInfobyID_series_title(id), name);
    EXPECT_EQ(p->CurrentAnimes[p->GetIndexByAnimeID(id)]->process_name_CleanW, CleanTitle(name).toLower());
}

TEST_F(AnimeListDownload, BusyCorePostponesTheDownload)
{
    bool busy = true;
    TPlgAnimeList *p = rig.load();
    // While the host reports busy, a refresh does nothing; once busy turns false, the download
    // runs by itself from the event loop.
    p->host.busy = [&busy] { return busy; };
    p->RetrieveAnimeList2();
    p->WaitForRefresh();
    EXPECT_TRUE(p->CurrentAnimes.empty());
    EXPECT_TRUE(rig.host.parsed().isEmpty());
    busy = false;
    EXPECT_TRUE(test::waitUntil([&] { return !rig.host.parsed().isEmpty(); }));
    EXPECT_FALSE(p->CurrentAnimes.empty());
}

// ---- the offline title database and related shows

namespace {

// A zlib stream of lines with a BOM and CRLF, as the database stores them.
QByteArray zlibLines(const QStringList &lines)
{
    // qCompress puts a 4-byte length in front of the zlib data; mid(4) drops it and leaves the
    // bare stream.
    return qCompress((u"\uFEFF"_qs + lines.join(u"\r\n"_qs) + u"\r\n"_qs).toUtf8()).mid(4);
}

// Flattens related entries into id, name and parent id so whole lists can be compared.
QList<std::tuple<int, QString, int>> related(const std::vector<RelatedEntry> &list)
{
    QList<std::tuple<int, QString, int>> out;
    for (const RelatedEntry &e : list)
        out.append({e.ShowID, e.ShowName, e.MainParentShowID});
    return out;
}

} // namespace

TEST_F(AnimeList, BuiltInTitleDatabase)
{
    TPlgAnimeList *p = rig.load();
    // The built-in title database answers id 1217; ids of 0, negative ids and ids past the last
    // line give empty strings.
    EXPECT_EQ(p->LocalDBQueryName(1217), u"Starlight Courier"_qs);
    EXPECT_TRUE(p->AnimeInfoByID_Related(1217).split(u',').contains(u"54004"_qs));
    for (int id : {0, -3, p->OfflineTitleCount() + 1}) {
        EXPECT_EQ(p->LocalDBQueryName(id), QString()) << id;
        EXPECT_EQ(p->AnimeInfoByID_Related(id), QString()) << id;
    }
}

TEST(OfflineLines, ReadTheSameOnceReleased)
{
    test::ensureCoreApp();
    TOfflineLines lines;
    // Lines are numbered from 1, and the empty middle line counts as a line.
    lines.setSource(zlibLines({u"Cowboy Bebop"_qs, QString(), u"Gamma"_qs}));
    const auto expectLines = [&] {
        EXPECT_EQ(lines.count(), 3);
        EXPECT_EQ(lines.line(1), u"Cowboy Bebop"_qs);
        EXPECT_EQ(lines.line(2), QString());
        EXPECT_EQ(lines.line(3), u"Gamma"_qs);
    };
    expectLines();
    // release() and releaseAfter(0) drop the decoded text; later reads give the same lines, and
    // qWait lets the timer started by releaseAfter fire.
    lines.release();
    expectLines();
    lines.releaseAfter(0);
    QTest::qWait(20);
    expectLines();
    // After clear() there is nothing left to decode again, so the count is 0.
    lines.clear();
    lines.release();
    EXPECT_EQ(lines.count(), 0);
}

TEST_F(AnimeList, RelatedShows)
{
    rig.putCache(readAll(kGolden));
    TPlgAnimeList *p = rig.load();
    // Line i of each table belongs to id i+1: names[0] is id 1 and names[20] is id 21, with rel[i]
    // holding that id's related ids.
    QStringList names(21), rel(21);
    names[0] = u"Cowboy Bebop"_qs;
    names[4] = u"Tom"_qs;
    names[6] = u"Gamma"_qs;
    names[7] = u"alpha"_qs;
    names[8] = u"Beta"_qs;
    names[20] = u"One Piece"_qs;
    rel[0] = u"5,7,9"_qs;
    rel[4] = u"7,8"_qs;
    rel[20] = u"8,9,50410"_qs;
    ASSERT_TRUE(p->LoadOfflineDatabase(zlibLines(names), zlibLines(rel)));
    EXPECT_FALSE(p->LoadOfflineDatabase(QByteArray("not zlib"), zlibLines(rel)));
    ASSERT_TRUE(p->LoadOfflineDatabase(zlibLines(names), zlibLines(rel)));

    rig.engine.SendEvent(ev::AnimeListParsed, 0, 0, 0, {}, {}, {}, "test");
    using R = std::tuple<int, QString, int>;
    // Suggestions leave out listed ids and sort by name ignoring case; the expected parents fit
    // ids taken in ascending order: id 1 claims 7 and 9, id 5 then claims 8, and 21 finds its
    // shows taken while 50410 stays out.
    EXPECT_EQ(related(p->RelatedShows), (QList<R>{{8, u"alpha"_qs, 5}, {9, u"Beta"_qs, 1}, {7, u"Gamma"_qs, 1}}));
    // A filter on parent names: only One Piece matches "PIEC", so 8 and 9 now belong to parent 21.
    p->ProcessRelatedList(u"PIEC"_qs); // the parent's name matches: the first parent that matches wins
    EXPECT_EQ(related(p->RelatedShows), (QList<R>{{8, u"alpha"_qs, 21}, {9, u"Beta"_qs, 21}}));
    p->ProcessRelatedList(u"bebop"_qs);
    EXPECT_EQ(related(p->RelatedShows), (QList<R>{{9, u"Beta"_qs, 1}, {7, u"Gamma"_qs, 1}}));
    // The lines read the same after a walk.
    EXPECT_EQ(p->AnimeInfoByID_Related(21), u"8,9,50410"_qs);
    EXPECT_EQ(p->AnimeInfoByID_Related(2), QString());

    // Blocks the first suggestion, Beta (id 9); the unfiltered list then shows alpha and Gamma,
    // and the blocked list holds 9 next to the golden 50410.
    p->BlockRelatedShowClick(p->RelatedShows[0], 0);
    EXPECT_EQ(related(p->RelatedShows), (QList<R>{{7, u"Gamma"_qs, 1}}));
    p->ProcessRelatedList(QString());
    EXPECT_EQ(related(p->RelatedShows), (QList<R>{{8, u"alpha"_qs, 5}, {7, u"Gamma"_qs, 1}}));
    ASSERT_EQ(p->BlockedRelatedShows.size(), 2u);
    // Sorting the blocked list by name puts Beta first, so unblocking index 0 brings id 9 back and
    // the list has 3 entries again.
    p->SortBlockRelated(rlStName);
    EXPECT_EQ(p->BlockedRelatedShows[0].ShowID, 9);
    p->UnBlockRelatedShowClick(0);
    EXPECT_EQ(related(p->RelatedShows).size(), 3);

    // A very large id on the list changes how ids are looked up, not the answer.
    const auto before = related(p->RelatedShows);
    // Adds an entry whose id is 1 << 30; the suggestions must stay exactly as before.
    auto big = std::make_unique<TAnime>();
    big->series_animedb_id = 1 << 30;
    p->CurrentAnimes.push_back(std::move(big));
    p->ProcessRelatedList(QString());
    EXPECT_EQ(related(p->RelatedShows), before);
}

TEST_F(AnimeListDownload, OpenMALInfoPage)
{
    test::ScriptedDialogs shell;
    rig.shell = &shell;
    rig.load()->OpenMALInfoPage(1217);
    // The page is opened through the rig's shell at the service URL for the id, with the referer
    // part added.
    EXPECT_EQ(shell.opened, QList<QUrl>{QUrl(endpoints.serviceUrl + u"/anime/1217&referer=kestrel"_qs)});
}

TEST_F(AnimeList, ListDocumentReadingRules)
{
    TPlgAnimeList *p = rig.load();
    // Each entry is wrapped in anime tags and followed by CRLF; the text before the root element
    // is junk.
    auto anime = [](const QString &children) { return u"<anime>"_qs + children + u"</anime>\r\n"_qs; };
    const QString doc = u"junk <myanimelist>"_qs
        + anime(u"<series_animedb_id>10</series_animedb_id><series_title>A &amp;amp; B &#233;</series_title>"
                "<series_synonyms>A &amp; B é; Other ;;</series_synonyms>"
                "<series_episodes>0</series_episodes><my_watched_episodes>5</my_watched_episodes>"
                "<my_status>2</my_status><my_rewatching>1</my_rewatching><my_tags>undefined</my_tags>"_qs)
        + anime(u"<series_animedb_id>x</series_animedb_id><series_title>No id</series_title>"_qs)
        + anime(u"<series_title>Missing id</series_title>"_qs)
        + anime(u"<series_animedb_id>99999999999999999999</series_animedb_id>"_qs)
        + anime(u"<series_animedb_id>11</series_animedb_id><series_title>Z</series_title>"
                "<my_start_date>99999999999999999999</my_start_date><my_status>4</my_status>"_qs)
        + u"</myanimelist>"_qs;
    p->ParseListDocument(doc, false);
    EXPECT_EQ(ids(*p), (QList<int>{10, 11}));
    const TAnime &a = *p->CurrentAnimes[0];
    // The expected title reads "&amp;amp;" as a plain "&" and "&#233;" as "é".
    EXPECT_EQ(a.show_title, u"A & B é"_qs);
    // Synonyms split on ";" and are trimmed; empty ones, and the one equal to the title, are
    // dropped.
    EXPECT_EQ(a.series_synonym, QStringList{u"Other"_qs});
    // A count of 0 means unknown: the real count stays 0 and the shown total is watched + 10, 5
    // giving 15 (and 7 giving 17 below).
    EXPECT_EQ(a.series_episodes, 15);
    EXPECT_EQ(a.data_RealEps, 0);
    EXPECT_TRUE(a.data_UnknownEps);
    // Status 2 read with rewatching set gives status 1, and the "undefined" tag text gives empty
    // tags.
    EXPECT_EQ(a.my_status, 1);
    EXPECT_TRUE(a.my_rewatching);
    EXPECT_EQ(a.my_tags, QString());
    EXPECT_EQ(a.series_type, 1);
    EXPECT_EQ(p->CurrentAnimes[1]->my_start_date, NoDate); // an unreadable date is no date, not 1970

    rig.engine.SendEvent(ev::EpisodeUpdated, 10, 7, 0, {}, {}, {}, "test");
    EXPECT_EQ(p->AnimeInfobyID_series_episodes(10), 17);
}

// A long document (read in parts at once) gives what one pass over it would:
// document order within equal titles, the same keys, shared values kept once.
TEST_F(AnimeList, LongDocumentReadsAsOnePass)
{
    // Long enough for the reader to split the work; an id that is not in document order shows
    // where the parts were joined wrongly.
    constexpr int kItems = 16001;
    TAnimeListWriter w;
    std::vector<std::pair<QString, int>> expected; // title, id in document order
    for (int i = 1; i <= kItems; ++i) {
        TAnime a;
        a.series_animedb_id = i;
        // (i * 7919) % 97 gives at most 97 titles, so many entries share a title and the order
        // within equal titles is tested.
        a.show_title = QStringLiteral("Title %1").arg((i * 7919) % 97); // many alike
        a.series_synonym = {QStringLiteral("Other  Name %1").arg(i), QStringLiteral("x yz")};
        a.series_genres = QStringLiteral("Genre %1").arg(i % 3);
        a.my_tags = i % 2 ? QStringLiteral("tag") : QString();
        a.my_status = 1;
        w.addAnime(a, true);
        expected.emplace_back(a.show_title, i);
    }
    // The stable sort keeps document order among equal titles, which is the order one pass is
    // expected to give.
    std::stable_sort(expected.begin(), expected.end(), [](const auto &l, const auto &r) { return l.first < r.first; });

    const TPlgAnimeList::ListRead read = TPlgAnimeList::ReadListDocument(w.finish(), true);
    ASSERT_EQ(read.items.size(), size_t(kItems));
    QHash<QString, const QChar *> genres;
    for (size_t k = 0; k < read.items.size(); ++k) {
        const TAnime &a = *read.items[k];
        ASSERT_EQ(a.series_animedb_id, expected[k].second) << k;
        // Computing the keys again on a copy must give what the reader stored for each entry.
        TAnime keys = a;
        TPlgAnimeList::ComputeTitleKeys(keys);
        EXPECT_EQ(a.process_name_CleanW, keys.process_name_CleanW);
        EXPECT_EQ(a.process_series_synonym_4chars, keys.process_series_synonym_4chars);
        EXPECT_EQ(a.process_series_synonym_4chars_delimited, keys.process_series_synonym_4chars_delimited);
        // The first data pointer seen for each genre text; every later entry with the same genre
        // must point to the same buffer, so the value is held once.
        const QChar *&first = genres[a.series_genres];
        if (!first)
            first = a.series_genres.constData();
        EXPECT_EQ(a.series_genres.constData(), first) << "one copy of " << a.series_genres.toStdString();
    }
    EXPECT_EQ(genres.size(), 3);
    // The double space in the synonym is kept as it was written.
    EXPECT_EQ(read.items.front()->series_synonym,
              (QStringList{QStringLiteral("Other  Name %1").arg(read.items.front()->series_animedb_id), u"x yz"_qs}));
}

TEST_F(AnimeList, BlockedSuggestionsOfItemsGoneAreDropped)
{
    QByteArray cache = readAll(kGolden);
    // Adds a blocked suggestion whose parent 999 is not on the list; on load it is dropped, and
    // only the golden entry for 50410 stays.
    cache.replace("</myanimelist>",
                  "  <BlockedRelated>\r\n    <ShowName>Gone</ShowName>\r\n"
                  "    <ShowID>3</ShowID>\r\n    <MainParentShowID>999</MainParentShowID>\r\n"
                  "  </BlockedRelated>\r\n</myanimelist>");
    rig.putCache(cache);
    TPlgAnimeList *p = rig.load();
    ASSERT_EQ(p->BlockedRelatedShows.size(), 1u);
    EXPECT_EQ(p->BlockedRelatedShows[0], (RelatedEntry{50410, u"One Piece Film: Red"_qs, 21, u"One Piece"_qs}));
}

TEST_F(AnimeList, AStatusChangeMovesOneEntryWhereARebuildPutsIt)
{
    // Titles repeat, and dropped and on-hold entries are kept aside.
    rig.settings->PlgOpt_AnimeList_IncludeDropped = false;
    rig.settings->PlgOpt_AnimeList_IncludeOnHold = false;
    QString doc = QStringLiteral("<myanimelist>");
    // The status is picked by id % 5 and the title letter by id % 7, so titles repeat across
    // statuses.
    const int statuses[] = {1, 2, 3, 4, 6};
    for (int id = 1; id <= 40; ++id)
        doc += QStringLiteral("<anime><series_animedb_id>%1</series_animedb_id><series_title>Show %2</series_title>"
                              "<series_episodes>12</series_episodes><my_status>%3</my_status></anime>")
                   .arg(id)
                   .arg(QChar(u'A' + id % 7))
                   .arg(statuses[id % 5]);
    doc += QStringLiteral("</myanimelist>");
    TPlgAnimeList *p = rig.load();
    p->ParseListDocument(doc, false);
    // Live ids, then -1 as a separator, then the hidden ids: one list that shows both places and
    // both orders.
    const auto both = [p] {
        QList<int> out = ids(*p);
        out.append(-1);
        for (const auto &a : p->HiddenAnimes)
            out.append(a->series_animedb_id);
        return out;
    };
    ASSERT_EQ(p->CurrentAnimes.size() + p->HiddenAnimes.size(), 40u);
    // Each change moves one entry (between live and hidden too); reading the
    // list again, which rebuilds it whole, leaves every entry where it is.
    const struct {
        int id, status;
    } changes[] = {{1, 2}, {5, 4}, {12, 1}, {8, 3}, {8, 6}, {21, 1}, {3, 2}, {14, 4}, {30, 1}, {30, 3}, {2, 6}};
    for (const auto &c : changes) {
        SCOPED_TRACE(c.id);
        const int i = p->GetIndexByAnimeID(c.id);
        const bool live = i >= 0;
        rig.engine.SendEvent(ev::StatusUpdated, c.id, c.status, 0, {}, {}, {}, "test");
        // A hidden entry gives -1 from GetIndexByAnimeID, so the rebuild check below runs only for
        // entries that were live.
        if (!live)
            continue; // a hidden entry is not looked up
        const QList<int> placed = both();
        // Rebuilding from the saved text must leave every entry where the single move put it.
        p->ParseListDocument(p->CacheText(), true);
        EXPECT_EQ(both(), placed);
    }
}
