// The search over the local list service: results, "In your list", hiding,
// failures as tray messages, and adding a result to the list.
#include "search/SearchRig.h"
#include "support/EventRecorder.h"

#include <QJsonObject>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Every test runs on SearchRig and calls start() itself, some after first changing settings or the
// service's data.
class MalSearch : public SearchRig {};

// Sorted and tagged (yes)/(no) from inList, so comparisons ignore the order in which the service
// returns rows.
QStringList names(const QList<TSearchEntry> &rows)
{
    QStringList out;
    for (const TSearchEntry &e : rows)
        out << e.name + (e.inList ? QStringLiteral(" (yes)") : QStringLiteral(" (no)"));
    out.sort();
    return out;
}

} // namespace

TEST_F(MalSearch, ResultsReadAndMarkedFromTheLists)
{
    // A title the service sends escaped twice, and a long synopsis.
    QJsonObject odd = svc.state().anime.value(57654);
    // The title carries entities, and the row must show them decoded to a plain ampersand and
    // quotes.
    odd.insert("title", "Paper Moon &amp; Stars &quot;OVA&quot;");
    odd.insert("synopsis", QString(1000, QLatin1Char('x')));
    svc.state().anime.insert(57654, odd);
    start();

    QList<TSearchEntry> rows;
    ASSERT_TRUE(search->Run(false, QStringLiteral("Paper Moon"), false, rows));
    EXPECT_EQ(names(rows), (QStringList{"Paper Moon & Stars \"OVA\" (no)", "Paper Moon Radio (yes)"}));
    const auto ova = std::find_if(rows.begin(), rows.end(), [](const TSearchEntry &e) { return e.id == "57654"; });
    ASSERT_NE(ova, rows.end());
    // The 1000 characters are cut to 797 plus three dots, 800 in all.
    EXPECT_EQ(ova->synopsis, QString(797, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_EQ(ova->episodes, QStringLiteral("2"));
    EXPECT_TRUE(ova->image.startsWith(svc.baseUrl().toString())) << ova->image;
    EXPECT_TRUE(trays().isEmpty());
    const QList<QJsonObject> asked = requestsTo(QStringLiteral("/api/anime/search.xml"));
    ASSERT_EQ(asked.size(), 1);
    // Exactly one request, with the space in the query percent-encoded.
    EXPECT_EQ(asked[0].value("target").toString(), QStringLiteral("/api/anime/search.xml?q=Paper%20Moon"));

    // Manga: chapters and volumes.
    ASSERT_TRUE(search->Run(true, QStringLiteral("Salt and Sparrow"), false, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].chapters, QStringLiteral("133"));
    EXPECT_EQ(rows[0].volumes, QStringLiteral("19"));
    // Salt and Sparrow is not in the user's manga list; Nightjar is.
    EXPECT_FALSE(rows[0].inList);
    ASSERT_TRUE(search->Run(true, QStringLiteral("Nightjar"), false, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].inList);
}

TEST_F(MalSearch, HidingAsksTheServiceAndStillMarksTheRows)
{
    start();
    // The service has forgotten one of the user's titles: it is not hidden,
    // yet the local list still knows it.
    svc.state().list(localservice::Kind::Anime, svc.userName()).remove(9177);
    QList<TSearchEntry> rows;
    ASSERT_TRUE(search->Run(false, QStringLiteral("Paper Moon"), true, rows));
    const QList<QJsonObject> asked = requestsTo(QStringLiteral("/api/anime/search.xml"));
    ASSERT_EQ(asked.size(), 1);
    // Hiding is asked of the service as a query parameter; the rows are not filtered afterwards.
    EXPECT_TRUE(asked[0].value("target").toString().endsWith(QStringLiteral("&hidemylist=true")));
    // The title the service no longer has in the list comes back and is still marked yes from the
    // local list.
    EXPECT_EQ(names(rows), (QStringList{"Paper Moon Radio (yes)", "Paper Moon Radio OVA (no)"}));
}

TEST_F(MalSearch, FailuresReachTheUserAsTrayMessagesOnly)
{
    start();
    // Starts with one row so the test can see that a failed run empties the list.
    QList<TSearchEntry> rows{TSearchEntry()};
    svc.faults().failNext(1, 500, QStringLiteral("/api/anime/search.xml"));
    EXPECT_FALSE(search->Run(false, QStringLiteral("Paper Moon"), false, rows));
    EXPECT_TRUE(rows.isEmpty());
    ASSERT_EQ(trays().size(), 1);
    // Compared as a whole event, numbers and texts alike.
    EXPECT_EQ(trays()[0], TCoreEvent(ev::TrayNotify, 1, 1, 3500, "Anime search failed", "Search Failed", "btError"));

    // Manga, with a wrong password.
    sent.clear();
    // Changing the settings alone is enough to make the next run fail.
    settings->PasswordBox_Text = QStringLiteral("wrong");
    EXPECT_FALSE(search->Run(true, QStringLiteral("Salt"), false, rows));
    ASSERT_EQ(trays().size(), 1);
    EXPECT_EQ(trays()[0].st1, QStringLiteral("Manga search failed"));

    // An empty query does nothing.
    sent.clear();
    svc.clearRequests();
    // An empty query returns false yet sends no event and makes no request.
    EXPECT_FALSE(search->Run(false, QString(), false, rows));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(svc.requests().isEmpty());
}

TEST_F(MalSearch, FindingNothingIsNoFailure)
{
    // The older interface answers 204 with no body; the REST one an empty page.
    start();
    const QString password = settings->PasswordBox_Text;
    // The password picks the interface: with one, the older XML search; without it, the REST one.
    for (const bool withPassword : {true, false}) {
        SCOPED_TRACE(withPassword ? "older interface" : "REST interface");
        settings->PasswordBox_Text = withPassword ? password : QString();
        sent.clear();
        // The pre-filled row must be cleared even when nothing is found, and no tray may appear.
        QList<TSearchEntry> rows{TSearchEntry()};
        EXPECT_TRUE(search->Run(false, QStringLiteral("Zzyzx Nowhere"), false, rows));
        EXPECT_TRUE(rows.isEmpty());
        EXPECT_TRUE(trays().isEmpty());
    }
}

TEST_F(MalSearch, EachNeededPluginIsCheckedInTurn)
{
    struct Case {
        Plugins off;
        bool manga;
        const char *title;
    };
    // Each case names the plugin switched off, whether a manga search is run, and the expected
    // tray title.
    const QList<Case> cases{
        {PlugAnimeList, false, "AnimeList plugin is disabled"},
        {PlugMangaList, true, "MangaList plugin is disabled"},
        {PlugMALUpdates, false, "MAL Updates plugin is disabled"},
        {PlugRecognition, true, "Recognition plugin is disabled"},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Only this case's plugin is unloaded; it is loaded again at the end of the loop, so the
        // next case has all the others.
        engine.UnloadPlugin(c.off);
        sent.clear();
        svc.clearRequests();
        QList<TSearchEntry> rows;
        EXPECT_FALSE(search->Run(c.manga, QStringLiteral("Paper"), false, rows));
        EXPECT_EQ(trays(),
                  (QList<TCoreEvent>{TCoreEvent(ev::TrayNotify, 1, 1, 3500, c.title, "Enable the plugin then try again",
                                                "btWarning")}));
        // The plugin check happens before anything is sent to the service.
        EXPECT_TRUE(svc.requests().isEmpty());
        engine.LoadPlugin(c.off);
    }
}

TEST_F(MalSearch, TokensOnlySearchTheRestInterface)
{
    // With no password the search has only tokens to work with.
    settings->PasswordBox_Text.clear();
    start();
    QList<TSearchEntry> rows;
    ASSERT_TRUE(search->Run(false, QStringLiteral("Paper Moon"), false, rows));
    EXPECT_EQ(names(rows), (QStringList{"Paper Moon Radio (yes)", "Paper Moon Radio OVA (no)"}));
    // No request reaches the older /api/ paths.
    EXPECT_TRUE(requestsTo(QStringLiteral("/api/")).isEmpty());
    const QList<QJsonObject> asked = requestsTo(QStringLiteral("/v2/anime"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].value("target").toString().startsWith(QStringLiteral("/v2/anime?q=Paper%20Moon&")));
    // Hiding is done here.
    ASSERT_TRUE(search->Run(false, QStringLiteral("Paper Moon"), true, rows));
    // The result already in the list is dropped from the rows, unlike with the older interface.
    EXPECT_EQ(names(rows), (QStringList{"Paper Moon Radio OVA (no)"}));
    // The service's own message on failure.
    EXPECT_FALSE(search->Run(false, QStringLiteral("Pa"), false, rows));
    ASSERT_FALSE(trays().isEmpty());
    EXPECT_EQ(trays().last().st1, QStringLiteral("Anime search failed"));
    EXPECT_FALSE(trays().last().st2.isEmpty());
}

TEST_F(MalSearch, AddingReachesTheServiceAndTheList)
{
    start();
    QList<TSearchEntry> rows;
    ASSERT_TRUE(search->Run(false, QStringLiteral("Paper Moon Radio OVA"), false, rows));
    ASSERT_EQ(rows.size(), 1);
    ASSERT_FALSE(rows[0].inList);
    sent.clear();
    // The first event sent is the add request, carrying the id, two numbers, the title and its
    // type.
    search->Add(false, rows[0], saPlanTo);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0], TCoreEvent(ev::AddAnimeRequest, 57654, 6, 2, "Paper Moon Radio OVA", "OVA"));
    const auto status = svc.animeListStatus(57654);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->value("status").toString(), QStringLiteral("plan_to_watch"));
    anime()->WaitForRefresh(); // the list is downloaded again
    EXPECT_NE(anime()->AnimeInfobyID_my_id(57654), -1);
    // MarkInList checks existing rows against the refreshed list, which turns this row to yes.
    search->MarkInList(false, rows);
    EXPECT_TRUE(rows[0].inList);

    // Manga.
    ASSERT_TRUE(search->Run(true, QStringLiteral("Wandering Smith"), false, rows));
    ASSERT_EQ(rows.size(), 1);
    ASSERT_FALSE(rows[0].inList);
    sent.clear();
    search->Add(true, rows[0], saWatching);
    ASSERT_FALSE(sent.isEmpty());
    // For manga the add event carries no type text, and saWatching is stored on the service as
    // reading.
    EXPECT_EQ(sent[0], TCoreEvent(ev::AddMangaRequest, 14885, 1, 0, "Wandering Smith"));
    const auto book = svc.mangaListStatus(14885);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->value("status").toString(), QStringLiteral("reading"));
    manga()->WaitForRefresh();
    EXPECT_NE(manga()->MangaInfobyID_my_id(14885), -1);
}
