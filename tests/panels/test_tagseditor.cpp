// The tags editor's logic: rows from the live lists through the word
// filters, captions, marks, sort, the plugin signals, and the update run
// (asynchronous, one row per turn, STOP between rows), first against a
// recording stand-in for the update engine, then against the real engine and
// the local list service.
#include "lists/PlgMangaList.h"
#include "panels/TagsEditor.h"
#include "support/EventWait.h"
#include "support/ScriptedDialogs.h"
#include "support/TagsEditorRig.h"
#include "support/UpdateEngineRig.h"

#include <QJsonArray>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Collects the display text of column c for every row of page p, in table order, through
// TagsCellText, so a whole column can be compared at once. The tests read column 0 as the id, 1 as
// the name, 2 as the tags, 3 as the status caption and 4 as the mark.
QStringList column(const TTagsEditor &e, TagsPage p, int c)
{
    QStringList out;
    for (const TTagsRow &r : e.page(p).rows)
        out << TagsCellText(r, c);
    return out;
}

// Builds the editor on the rig's engine, shell and lists. The tests use dir, engine, shell,
// requests, addAnime and addManga from TagsListsRig.
class TagsEditorLogic : public testing::Test, protected TagsListsRig {
protected:
    // The core application is set up once for the whole suite, before any test's editor runs the
    // event loop.
    static void SetUpTestSuite() { ensureCoreApp(); }

    // Seeds four anime and two manga in insertion order, which is the order the rows keep until
    // Sort is called. The arguments read as id, name, tags and status code (1 Watching, 2
    // Completed, 3 On-Hold, 4 Dropped, 6 Plan to Watch).
    void SetUp() override
    {
        // Ends the test before any entry is added if the rig's temporary directory could not be
        // made.
        ASSERT_TRUE(dir.isValid());
        addAnime(1, "Fate/Zero", "action, drama", 1);
        addAnime(10, "Fate/stay night", "", 2);
        addAnime(9, "Zero no Tsukaima", "comedy", 4);
        // The fifth argument is what the table shows as the name, so the name filters match "zero
        // FATE override" and not "Override me".
        addAnime(100, "Override me", "", 6, "zero FATE override");
        addManga(7, "Yotsuba&!", "daily", 1);
        addManga(8, "Berserk", "", 3);
    }

    // Runs the event loop until the page's run ended.
    bool runEnds(TagsPage p)
    {
        // Returns false if the page is still running when waitUntil gives up, so callers can
        // ASSERT on it.
        return waitUntil([&] { return !editor.page(p).running; });
    }

    // OpenInfo joins this base URL with "/anime/<id>" or "/manga/<id>", as SignalsAndLogOff
    // checks.
    TTagsEditor editor{engine, shell, QStringLiteral("https://list.example")};
};

// Codes with no caption, among them Dropped (4) and the unused 0, 5 and 9, give an empty string on
// both lists. Only the plan code reads differently: "Plan to Watch" against "Plan to Read".
TEST(TagsEditorText, StatusCaptions)
{
    const struct {
        int code;
        const char *anime, *manga;
    } cases[] = {{1, "Watching", "Reading"},
                 {2, "Completed", "Completed"},
                 {3, "On-Hold", "On-Hold"},
                 {4, "", ""},
                 {6, "Plan to Watch", "Plan to Read"},
                 {0, "", ""},
                 {5, "", ""},
                 {9, "", ""}};
    // The code is streamed after each failure so the failing case is named.
    for (const auto &c : cases) {
        EXPECT_EQ(AnimeStatusCaption(c.code), QString::fromLatin1(c.anime)) << c.code;
        EXPECT_EQ(MangaStatusCaption(c.code), QString::fromLatin1(c.manga)) << c.code;
    }
}

// A filter is split at commas, each word is trimmed, and empty words are dropped. A text is kept
// when it contains every word anywhere, case ignored: "fatezero" holds both words, while "night
// stay" is one word with a space in it and so misses "stay night". A filter of only commas and
// blanks keeps everything, and "ä" matching "Ä" shows that case folding goes beyond ASCII.
TEST(TagsEditorText, WordFilters)
{
    const struct {
        const char *filter, *text;
        bool kept;
    } cases[] = {
        {"fate, zero", "Fate/Zero", true},
        {"fate, zero", "ZERO no fate", true},
        {"fate, zero", "Fate/stay night", false},
        {"fate,zero", "fatezero", true},
        {"  Zero  ", "Fate/Zero", true},
        {"night stay", "Fate/stay night", false},
        {" , ,", "anything", true},
        {"ä", "Ä", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ContainsAllWords(QString::fromUtf8(c.text), FilterWords(QString::fromUtf8(c.filter))), c.kept)
            << c.filter << " / " << c.text;
    // " fate ,, zero " yields exactly two words: the blanks are trimmed and the empty word between
    // the commas is dropped.
    EXPECT_EQ(FilterWords(QStringLiteral(" fate ,, zero ")), (QStringList{"fate", "zero"}));
}

// The fifth field is the mark, since it turns column 4 into "yes". A marked row is red whether or
// not the third field is empty. An unmarked row is light blue when the third field is non-empty
// and white when it is empty. An unmarked mark cell is a single space, not an empty string.
TEST(TagsEditorText, RowColours)
{
    EXPECT_EQ(TagsRowColour({1, "n", "", "", true}), QColor(223, 69, 69));
    EXPECT_EQ(TagsRowColour({1, "n", "t", "", true}), QColor(223, 69, 69));
    EXPECT_EQ(TagsRowColour({1, "n", "t", "", false}), QColor(225, 231, 245));
    EXPECT_EQ(TagsRowColour({1, "n", "", "", false}), QColor(Qt::white));
    EXPECT_EQ(TagsCellText({1, "n", "", "", false}, 4), QStringLiteral(" "));
    EXPECT_EQ(TagsCellText({1, "n", "", "", true}, 4), QStringLiteral("yes"));
}

TEST_F(TagsEditorLogic, RowsFromTheListsThroughTheFilters)
{
    // Opening activates the editor's plugin and fills both pages from the lists in insertion
    // order.
    editor.Open();
    EXPECT_TRUE(engine.PluginActive(NPlugTagsEditor));
    EXPECT_EQ(column(editor, TagsPage::Anime, 0), (QStringList{"1", "10", "9", "100"}));
    EXPECT_EQ(column(editor, TagsPage::Anime, 1),
              (QStringList{"Fate/Zero", "Fate/stay night", "Zero no Tsukaima", "zero FATE override"}));
    // Dropped (4) has no caption.
    EXPECT_EQ(column(editor, TagsPage::Anime, 3), (QStringList{"Watching", "Completed", "", "Plan to Watch"}));
    EXPECT_EQ(column(editor, TagsPage::Manga, 1), (QStringList{"Yotsuba&!", "Berserk"}));
    EXPECT_EQ(column(editor, TagsPage::Manga, 3), (QStringList{"Reading", "On-Hold"}));

    const struct {
        const char *name, *tags;
        QStringList ids;
    } cases[] = {
        {"fate, zero", "", {"1", "100"}}, // the override is the name
        {"", "DRAMA", {"1"}},
        {"zero", "comedy", {"9"}},
        {"", "action, comedy", {}},
        {"", "", {"1", "10", "9", "100"}},
    };
    // Each case sets both filters, so nothing carries over from the previous case. The last case
    // clears both and all four rows return.
    for (const auto &c : cases) {
        editor.setNameFilter(TagsPage::Anime, QString::fromLatin1(c.name));
        editor.setTagFilter(TagsPage::Anime, QString::fromLatin1(c.tags));
        EXPECT_EQ(column(editor, TagsPage::Anime, 0), c.ids) << c.name << " / " << c.tags;
    }
    EXPECT_EQ(column(editor, TagsPage::Manga, 0), (QStringList{"7", "8"})) << "the other page keeps its rows";

    // Closing deactivates the plugin that Open activated.
    editor.Close();
    EXPECT_FALSE(engine.PluginActive(NPlugTagsEditor));
}

TEST_F(TagsEditorLogic, EditClearAndMarks)
{
    editor.Open();
    const auto marks = [&] { return column(editor, TagsPage::Anime, 4); };
    // Confirming the unchanged text still marks; cancelling does not.
    shell.inputs = {QStringLiteral("action, drama")};
    EXPECT_TRUE(editor.Edit(TagsPage::Anime, 0));
    // The shell records each prompt text it showed.
    EXPECT_EQ(shell.prompts, QStringList{"Use , to separate them"});
    EXPECT_FALSE(editor.Edit(TagsPage::Anime, 1));
    EXPECT_EQ(marks(), (QStringList{"yes", " ", " ", " "}));
    // Clearing empty tags does not mark; clearing tags does.
    EXPECT_FALSE(editor.Clear(TagsPage::Anime, 1));
    EXPECT_TRUE(editor.Clear(TagsPage::Anime, 2));
    EXPECT_EQ(marks(), (QStringList{"yes", " ", "yes", " "}));
    EXPECT_EQ(column(editor, TagsPage::Anime, 2), (QStringList{"action, drama", "", "", ""}));
    shell.inputs = {QStringLiteral("<b>new</b>, tag")};
    EXPECT_TRUE(editor.Edit(TagsPage::Anime, 3));
    // The tags are stored as typed, markup included.
    EXPECT_EQ(editor.page(TagsPage::Anime).rows[3].tags, QStringLiteral("<b>new</b>, tag"));
    // Out of range does nothing.
    EXPECT_FALSE(editor.Edit(TagsPage::Anime, 4));
    EXPECT_FALSE(editor.Clear(TagsPage::Anime, -1));

    // Typing in a filter refills and drops every mark of the page.
    editor.setNameFilter(TagsPage::Anime, QStringLiteral("f"));
    EXPECT_EQ(marks(), (QStringList{" ", " ", " "}));
    // Clearing the filter refills from the lists again. The unsent clear of row 2 is undone
    // ("comedy" is back), and the unsent edit of row 3 is lost.
    editor.setNameFilter(TagsPage::Anime, QString());
    EXPECT_EQ(column(editor, TagsPage::Anime, 2), (QStringList{"action, drama", "", "comedy", ""}));
}

// Cells compare as text with case ignored: "100" sorts before "9", "Fate/stay night" before
// "Fate/Zero" ('s' before 'z'), and the empty Dropped caption comes first. sortColumn reports the
// last column sorted.
TEST_F(TagsEditorLogic, SortAsTextIgnoringCase)
{
    editor.Open();
    editor.Sort(TagsPage::Anime, 0);
    EXPECT_EQ(column(editor, TagsPage::Anime, 0), (QStringList{"1", "10", "100", "9"}));
    editor.Sort(TagsPage::Anime, 1);
    EXPECT_EQ(column(editor, TagsPage::Anime, 1),
              (QStringList{"Fate/stay night", "Fate/Zero", "zero FATE override", "Zero no Tsukaima"}));
    editor.Sort(TagsPage::Anime, 3);
    EXPECT_EQ(column(editor, TagsPage::Anime, 3), (QStringList{"", "Completed", "Plan to Watch", "Watching"}));
    EXPECT_EQ(editor.sortColumn(), 3);
}

TEST_F(TagsEditorLogic, UpdateRunSendsTheMarkedRowsOnePerTurnThenRefills)
{
    editor.Open();
    // Nothing marked: nothing sent, the table refilled.
    editor.UpdateAll(TagsPage::Anime);
    EXPECT_TRUE(editor.page(TagsPage::Anime).running);
    ASSERT_TRUE(runEnds(TagsPage::Anime));
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(editor.page(TagsPage::Anime).status, QStringLiteral("Idle."));

    // The two answers go to the two Edits. Clearing manga row 0 (Yotsuba&!, "daily") marks it with
    // empty tags, which is sent as "".
    shell.inputs = {QStringLiteral("x"), QStringLiteral("y")};
    editor.Edit(TagsPage::Anime, 1);
    editor.Edit(TagsPage::Anime, 3);
    editor.Clear(TagsPage::Manga, 0);
    QStringList statuses;
    // Records each distinct status the anime page shows while both runs go.
    QObject::connect(&editor, &TTagsEditor::pageChanged, [&](TagsPage p) {
        if (p == TagsPage::Anime && !statuses.contains(editor.page(p).status))
            statuses << editor.page(p).status;
    });
    editor.UpdateAll(TagsPage::Anime);
    editor.UpdateAll(TagsPage::Manga);
    // Nothing is sent inside the click: the rows go one per turn of the loop.
    EXPECT_TRUE(requests.isEmpty());
    ASSERT_TRUE(runEnds(TagsPage::Anime));
    ASSERT_TRUE(runEnds(TagsPage::Manga));
    // The two runs interleave because each page sends one row per turn: anime row 1, then manga
    // row 0, then anime row 3. Each request carries a page-specific first field, the id, the new
    // tags and the name.
    EXPECT_EQ(requests,
              (QList<TagRequests::Request>{{6044, 10, "x", "Fate/stay night"},
                                           {7045, 7, "", "Yotsuba&!"},
                                           {6044, 100, "y", "zero FATE override"}}));
    // The counter's total is the number of marked rows on the page, here 2, not the row count.
    EXPECT_EQ(statuses, (QStringList{"Idle.", "Updating Tags... 1/2", "Updating Tags... 2/2"}));
    // Refilled from the lists, which the stand-in did not change: no marks.
    EXPECT_EQ(column(editor, TagsPage::Anime, 4), (QStringList{" ", " ", " ", " "}));
    EXPECT_EQ(column(editor, TagsPage::Anime, 2), (QStringList{"action, drama", "", "comedy", ""}));
}

TEST_F(TagsEditorLogic, StopEndsTheRunBeforeTheNextRow)
{
    editor.Open();
    shell.inputs = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (int row : {0, 1, 2})
        editor.Edit(TagsPage::Anime, row);
    // The hook runs while the engine sends an event. Calling UpdateAll on a page that is running
    // acts as STOP.
    engine.onEventSent = [&](const TPluginEngine::SentEvent &e) {
        // requests is empty only while the first request is being sent, so STOP is issued once.
        if (e.code == ev::UpdateTagsRequest && requests.isEmpty())
            editor.UpdateAll(TagsPage::Anime); // "STOP" while the first row goes
    };
    editor.UpdateAll(TagsPage::Anime);
    ASSERT_TRUE(runEnds(TagsPage::Anime));
    EXPECT_EQ(requests, (QList<TagRequests::Request>{{6044, 1, "a", "Fate/Zero"}}));
    EXPECT_EQ(editor.page(TagsPage::Anime).status, QStringLiteral("Idle."));
}

TEST_F(TagsEditorLogic, SignalsAndLogOff)
{
    editor.Open();
    // Info pages of the selected row; none without one.
    editor.OpenInfo(TagsPage::Manga, 1);
    editor.OpenInfo(TagsPage::Manga, 5);
    editor.OpenInfo(TagsPage::Anime, 0);
    ASSERT_EQ(shell.opened.size(), 2);
    EXPECT_EQ(shell.opened[0].toString(), QStringLiteral("https://list.example/manga/8"));
    EXPECT_EQ(shell.opened[1].toString(), QStringLiteral("https://list.example/anime/1"));
    QList<bool> enabled;
    QObject::connect(&editor, &TTagsEditor::updateEnabledChanged, [&](bool on) { enabled << on; });
    ASSERT_TRUE(editor.updateEnabled());

    // The list updates plugin goes: a run ends, "Update All" is off and starts nothing.
    shell.inputs = {QStringLiteral("a"), QStringLiteral("b")};
    editor.Edit(TagsPage::Anime, 0);
    editor.Edit(TagsPage::Anime, 1);
    editor.UpdateAll(TagsPage::Anime);
    // Unloading the list updates plugin ends the running run at once, since the next line checks
    // without waiting. It also turns "Update All" off and emits false.
    engine.UnloadPlugin(PlugMALUpdates);
    EXPECT_FALSE(editor.page(TagsPage::Anime).running);
    EXPECT_FALSE(editor.updateEnabled());
    editor.UpdateAll(TagsPage::Anime);
    EXPECT_FALSE(editor.page(TagsPage::Anime).running);
    // A condition that is never true makes this a plain 100 ms wait, letting any queued turn run
    // before checking that nothing was sent.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(requests.isEmpty());
    engine.LoadPlugin(PlugMALUpdates);
    // Reloading the plugin emits true. Exactly one change each way is recorded.
    EXPECT_EQ(enabled, (QList<bool>{false, true}));

    // The anime list goes and comes back: its table empties and refills.
    engine.UnloadPlugin(PlugAnimeList);
    EXPECT_TRUE(editor.page(TagsPage::Anime).rows.isEmpty());
    EXPECT_EQ(editor.page(TagsPage::Manga).rows.size(), 2);
    engine.LoadPlugin(PlugAnimeList);
    // After the reload a new entry is added and the page refilled by hand. The new id comes last,
    // in insertion order.
    addAnime(5, "Back", "", 1);
    editor.Fill(TagsPage::Anime);
    EXPECT_EQ(column(editor, TagsPage::Anime, 0).last(), QStringLiteral("5"));

    // Logging off empties both tables.
    engine.SendSimpleEvent(ev::LoggingOff, "test");
    EXPECT_TRUE(editor.page(TagsPage::Anime).rows.isEmpty());
    EXPECT_TRUE(editor.page(TagsPage::Manga).rows.isEmpty());
}

// ---- against the real update engine and the local list service

class TagsEditorService : public UpdateEngine {
protected:
    // Finds an anime id's row by linear search and returns -1 when it is absent. Edit refuses -1,
    // so edit() then fails its ASSERT.
    int rowOf(int id) const
    {
        const auto &rows = editor->page(TagsPage::Anime).rows;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return i;
        return -1;
    }
    // Queues exactly one answer for the prompt, so each call edits and marks one row.
    void edit(int id, const QString &tags)
    {
        shell.inputs = {tags};
        ASSERT_TRUE(editor->Edit(TagsPage::Anime, rowOf(id))) << id;
    }
    // Reads the "tags" array the local service holds for the id.
    QJsonArray tags(int id) { return svc.animeListStatus(id)->value("tags").toArray(); }

    ScriptedDialogs shell;
    // Created only after start(), because it needs the service's base URL.
    std::unique_ptr<TTagsEditor> editor;
};

TEST_F(TagsEditorService, EditedTagsReachTheServiceWithUpdateAll)
{
    start();
    editor = std::make_unique<TTagsEditor>(engine, shell, svc.baseUrl().toString());
    editor->Open();
    // Three marked rows give three patches, one per row.
    edit(kCartographer, QStringLiteral("maps, quiet"));
    edit(kSnowfield, QStringLiteral("winter"));
    // The service splits at commas and trims each tag, so "mecha,  slow burn " is stored as
    // ["mecha", "slow burn"], and the refill shows it joined as "mecha, slow burn".
    edit(kIronMeadow, QStringLiteral("mecha,  slow burn "));
    editor->UpdateAll(TagsPage::Anime);
    ASSERT_TRUE(waitUntil([&] { return !editor->page(TagsPage::Anime).running; }));
    EXPECT_EQ(patches().size(), 3);
    EXPECT_EQ(tags(kCartographer), (QJsonArray{"maps", "quiet"}));
    EXPECT_EQ(tags(kSnowfield), (QJsonArray{"winter"}));
    EXPECT_EQ(tags(kIronMeadow), (QJsonArray{"mecha", "slow burn"}));
    // The refilled table shows what the service kept, unmarked.
    const TTagsRow &row = editor->page(TagsPage::Anime).rows[rowOf(kIronMeadow)];
    EXPECT_EQ(row.tags, QStringLiteral("mecha, slow burn"));
    EXPECT_FALSE(row.marked);
}

TEST_F(TagsEditorService, StopHaltsAfterTheCurrentRow)
{
    start();
    editor = std::make_unique<TTagsEditor>(engine, shell, svc.baseUrl().toString());
    editor->Open();
    for (int id : {kCartographer, kSnowfield, kIronMeadow})
        edit(id, QStringLiteral("stopped"));
    // Keeps the fixture's own event recorder and calls it first, so the engine's record is still
    // kept while the hook issues a single STOP.
    const auto record = engine.onEventSent;
    bool stopped = false;
    engine.onEventSent = [&](const TPluginEngine::SentEvent &e) {
        record(e);
        if (e.code == ev::UpdateTagsRequest && !stopped) {
            stopped = true;
            editor->UpdateAll(TagsPage::Anime);
        }
    };
    editor->UpdateAll(TagsPage::Anime);
    ASSERT_TRUE(waitUntil([&] { return !editor->page(TagsPage::Anime).running; }));
    ASSERT_EQ(patches().size(), 1);
    // The first marked row in table order went; the others did not.
    int first = kCartographer;
    for (int id : {kSnowfield, kIronMeadow})
        if (rowOf(id) < rowOf(first))
            first = id;
    // Exactly one id, the first in table order, holds ["stopped"].
    for (int id : {kCartographer, kSnowfield, kIronMeadow})
        EXPECT_EQ(tags(id) == QJsonArray{"stopped"}, id == first) << id;
}

} // namespace
