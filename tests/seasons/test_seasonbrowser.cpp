// The season browser's loading, picture cache and additions against the
// local list service.
#include "support/SeasonRig.h"

#include <QDir>
#include <QSignalSpy>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Each test but FailedIndexKeepsLoadOff begins with start(); that one loads the anime list plugin
// and builds the browser itself, so that the index can fail.
class SeasonBrowserTest : public SeasonRig {};

TEST_F(SeasonBrowserTest, LoadsCardsAndCachesPicturesOnce)
{
    start();
    // After start() the index has been read, so loading is enabled and the summer season is
    // listed.
    ASSERT_TRUE(browser->loadEnabled());
    EXPECT_TRUE(browser->seasons().contains(QLatin1String(kSummer2021)));
    EXPECT_TRUE(engine.PluginActive(NPlugSeasonBrowser));

    load(QString::fromLatin1(kSummer2021));
    ASSERT_EQ(browser->cards().size(), 2u);
    EXPECT_EQ(browser->info().TV, "2");
    EXPECT_EQ(browser->status(), "Idle.");
    // Every busy state the load began has been ended.
    EXPECT_EQ(shell.busyDepth, 0);
    // The name travels percent-encoded.
    const auto seasonRequests = requestsTo(QStringLiteral("/Kestrel/Seasons/"));
    ASSERT_EQ(seasonRequests.size(), 1);
    // The space in the season name goes out as %20.
    EXPECT_EQ(seasonRequests[0].value("target").toString(), "/Kestrel/Seasons/Summer%202021.xml");
    const auto pictures = requestsTo(QStringLiteral("/images/"));
    ASSERT_EQ(pictures.size(), 2);
    // Pictures are fetched with the client key as user agent and the user's anime list page as
    // referer.
    EXPECT_EQ(pictures[0].value("user_agent").toString(), QLatin1String(ClientKey));
    EXPECT_EQ(pictures[0].value("referer").toString(), endpoints.serviceUrl + "/animelist/demo");
    for (const auto &card : browser->cards()) {
        // Each picture is 175 by 210 with black corners, and its copy in the cache folder under
        // the card's file name has the same size.
        EXPECT_EQ(card->picture.size(), QSize(175, 210)) << card->data.Title.toStdString();
        EXPECT_EQ(QColor(card->picture.pixel(0, 0)), QColor(Qt::black));
        EXPECT_EQ(QColor(card->picture.pixel(174, 209)), QColor(Qt::black));
        EXPECT_FALSE(card->view.inList);
        EXPECT_TRUE(card->view.addEnabled);
        const QImage cached(QDir(host.cacheFolder).filePath(card->data.Filename));
        EXPECT_EQ(cached.size(), QSize(175, 210));
    }
    // Exactly one cached file for each card.
    EXPECT_EQ(QDir(host.cacheFolder).entryList(QDir::Files).size(), 2);

    // A second load reads the cache only.
    svc.clearRequests();
    load(QString::fromLatin1(kSummer2021));
    // With both pictures cached, the second load makes no picture requests.
    EXPECT_EQ(requestsTo(QStringLiteral("/images/")).size(), 0);
    ASSERT_EQ(browser->cards().size(), 2u);
    EXPECT_FALSE(browser->cards()[0]->picture.isNull());

    // The filter works through a load.
    load(QString::fromLatin1(kSummer2021), QStringLiteral("kumo"));
    ASSERT_EQ(browser->cards().size(), 1u);
    EXPECT_EQ(browser->cards()[0]->data.MalID, kKumo);

    browser->close();
    // Closing deactivates the plugin.
    EXPECT_FALSE(engine.PluginActive(NPlugSeasonBrowser));
}

TEST_F(SeasonBrowserTest, FailedSeasonFileReportsAndLeavesTheWaitingState)
{
    start();
    svc.faults().failNext(1, 500, QStringLiteral("/Kestrel/Seasons/"));
    QSignalSpy waiting(browser.get(), &TSeasonBrowser::waitingChanged);
    load(QString::fromLatin1(kSummer2021));
    EXPECT_TRUE(browser->cards().empty());
    EXPECT_FALSE(browser->waiting());
    // waitingChanged fires once when waiting starts and once when it ends.
    ASSERT_EQ(waiting.size(), 2); // shown, then hidden
    EXPECT_EQ(browser->status(), "Error.");
    EXPECT_EQ(shell.busyDepth, 0);
    const auto errors = eventsOf(ev::NetworkError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].v1, 0);
    EXPECT_EQ(errors[0].v2, 1);
    EXPECT_EQ(errors[0].st2, "Network Error Retrieving Season Info.");

    // An unknown season (as an empty index would give) fails the same way.
    sent.clear();
    // An empty name still asks for /Kestrel/Seasons/.xml and is reported once as a network error.
    load(QString());
    EXPECT_EQ(requestsTo(QStringLiteral("/Kestrel/Seasons/.xml")).size(), 1);
    EXPECT_EQ(eventsOf(ev::NetworkError).size(), 1);
    EXPECT_FALSE(browser->waiting());
}

TEST_F(SeasonBrowserTest, FailedPictureLeavesTheCardWithoutAndGoesOn)
{
    start();
    // Only the first picture request fails, with a 404.
    svc.faults().failNext(1, 404, QStringLiteral("/images/"));
    QSignalSpy problems(browser.get(), &TSeasonBrowser::pictureProblems);
    load(QString::fromLatin1(kSummer2021));
    ASSERT_EQ(browser->cards().size(), 2u);
    EXPECT_TRUE(browser->cards()[0]->picture.isNull());
    EXPECT_FALSE(browser->cards()[1]->picture.isNull());
    const auto errors = eventsOf(ev::NetworkError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].st2, "Network Error Retrieving Pictures");
    ASSERT_EQ(problems.size(), 1);
    // pictureProblems carries the titles of the cards left without a picture, here only the first
    // card's.
    EXPECT_EQ(problems[0][0].toStringList(), QStringList{browser->cards()[0]->data.Title});
    // The missing picture is fetched at the next load.
    svc.clearRequests();
    load(QString::fromLatin1(kSummer2021));
    // The cached picture is reused; only the missing one is asked for again.
    EXPECT_EQ(requestsTo(QStringLiteral("/images/")).size(), 1);
}

TEST_F(SeasonBrowserTest, AddingReachesTheListAndReloadsTheSeason)
{
    start();
    load(QString::fromLatin1(kSummer2021));
    ASSERT_EQ(anime()->AnimeInfobyID_my_id(kKumo), -1);
    const TSeasonCard *card = nullptr;
    for (const auto &c : browser->cards())
        if (c->data.MalID == kKumo)
            card = c.get();
    ASSERT_NE(card, nullptr);
    const QString title = card->data.Title;
    svc.clearRequests();
    // The add sends one event with v3 set to 0 and makes one PATCH to the anime's list status.
    browser->AddSeasonAnime(kKumo, 6, title);
    const auto adds = eventsOf(ev::AddAnimeRequest);
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0], TCoreEvent(ev::AddAnimeRequest, kKumo, 6, 0, title));
    ASSERT_EQ(patches().size(), 1);
    EXPECT_EQ(patches()[0].value("path").toString(), QStringLiteral("/v2/anime/%1/my_list_status").arg(kKumo));
    anime()->WaitForRefresh(); // the list is downloaded again
    EXPECT_NE(anime()->AnimeInfobyID_my_id(kKumo), -1);
    // The season reloads and shows the anime as in the list.
    ASSERT_TRUE(waitUntil([this] { return !browser->loading() && !browser->waiting(); }, 20000));
    // The season file is asked for once after the add; this request is the reload.
    EXPECT_EQ(requestsTo(QStringLiteral("/Kestrel/Seasons/")).size(), 1);
    bool shown = false;
    for (const auto &c : browser->cards())
        if (c->data.MalID == kKumo)
            shown = c->view.inList && !c->view.addEnabled;
    EXPECT_TRUE(shown);
    // Hiding owned items leaves only the card that is not in the list.
    browser->HideOwnedItems();
    EXPECT_EQ(browser->cards().size(), 1u);
}

TEST_F(SeasonBrowserTest, FailedAdditionLeavesTheWaitingState)
{
    start();
    load(QString::fromLatin1(kSummer2021));
    // The PATCH for the add fails once with a 500.
    svc.faults().failNext(1, 500, QStringLiteral("/v2/anime/"));
    svc.clearRequests();
    browser->AddSeasonAnime(kKumo, 1, QStringLiteral("Kumo"));
    EXPECT_TRUE(eventsOf(ev::AnimeAdded).isEmpty());
    EXPECT_FALSE(browser->waiting());
    EXPECT_FALSE(browser->loading());
    // A failed add neither reports AnimeAdded nor reloads the season.
    EXPECT_TRUE(requestsTo(QStringLiteral("/Kestrel/Seasons/")).isEmpty());
}

TEST_F(SeasonBrowserTest, AddedButTheListDoesNotReloadLeavesTheWaitingStateInTime)
{
    // With host.addWaitMs at 300, waiting is expected to end well within the 5 seconds allowed
    // below, even though the list never reloads.
    host.addWaitMs = 300;
    start();
    load(QString::fromLatin1(kSummer2021));
    // Three failures on the user list paths keep the anime list from being parsed after the add.
    svc.faults().failNext(3, 500, QStringLiteral("/v2/users/"));
    svc.clearRequests();
    browser->AddSeasonAnime(kKumo, 6, QStringLiteral("Kumo"));
    ASSERT_EQ(eventsOf(ev::AnimeAdded).size(), 1);
    ASSERT_TRUE(eventsOf(ev::AnimeListParsed).isEmpty());
    EXPECT_TRUE(browser->waiting());
    EXPECT_TRUE(waitUntil([this] { return !browser->waiting(); }, 5000));
    // Waiting ends without the season being reloaded.
    EXPECT_TRUE(requestsTo(QStringLiteral("/Kestrel/Seasons/")).isEmpty());
}

TEST_F(SeasonBrowserTest, AddingNeedsBothListPlugins)
{
    start(false);
    browser->AddSeasonAnime(kKumo, 1, QStringLiteral("Kumo"));
    // The add is refused with one message naming both plugins, and no add request is sent.
    EXPECT_EQ(shell.shown, QStringList{QStringLiteral("AnimeList and MalUpdates plugins are needed")});
    EXPECT_TRUE(eventsOf(ev::AddAnimeRequest).isEmpty());
    EXPECT_FALSE(browser->waiting());
}

TEST_F(SeasonBrowserTest, LoggingOffEmptiesTheCards)
{
    start();
    load(QString::fromLatin1(kSummer2021));
    browser->ShowPleaseWait();
    // A LoggingOff event empties the cards and ends the waiting shown just before it.
    engine.SendSimpleEvent(ev::LoggingOff, "test");
    EXPECT_TRUE(browser->cards().empty());
    EXPECT_FALSE(browser->waiting());
}

TEST_F(SeasonBrowserTest, ClosingWhileLoadingEndsTheBusyState)
{
    start();
    // Picture answers are held back 2 seconds, so the load is still running when the browser
    // closes.
    svc.faults().delayMs = 2000;
    svc.faults().delayPrefix = QStringLiteral("/images/");
    browser->LoadSeason(QString::fromLatin1(kSummer2021));
    ASSERT_TRUE(waitUntil([this] {
        return requestsTo(QStringLiteral("/Kestrel/Seasons/")).size() == 1
            && browser->status().startsWith("Retrieving Data..");
    }));
    // One busy level is open during the load, and closing brings it back to zero.
    EXPECT_EQ(shell.busyDepth, 1);
    browser->close();
    EXPECT_EQ(shell.busyDepth, 0);
    EXPECT_FALSE(browser->loading());
    EXPECT_FALSE(engine.PluginActive(NPlugSeasonBrowser));
    browser.reset();
    // Lets the event loop run after the browser is gone; the delay is then cleared.
    waitUntil([] { return false; }, 300); // late answers find nobody
    svc.faults().delayMs = 0;
}

TEST_F(SeasonBrowserTest, FailedIndexKeepsLoadOff)
{
    // The index request fails once with a 503; the browser is built and opened here rather than
    // through start().
    svc.faults().failNext(1, 503, QStringLiteral("/Kestrel/Seasons/index.txt"));
    engine.LoadPlugin(PlugAnimeList);
    browser = std::make_unique<TSeasonBrowser>(engine, host);
    browser->open();
    browser->LoadSeasonIndex();
    ASSERT_TRUE(waitUntil([this] { return !browser->loading(); }));
    EXPECT_FALSE(browser->loadEnabled());
    EXPECT_TRUE(browser->seasons().isEmpty());
    // After the failure the status returns to Idle., loading stays disabled and no season is
    // listed.
    EXPECT_EQ(browser->status(), "Idle.");
    EXPECT_EQ(shell.busyDepth, 0);
    const auto errors = eventsOf(ev::NetworkError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].st2, "Network Error Retrieving Season Index.");
}

} // namespace

namespace {

TEST_F(SeasonBrowserTest, AnswersTooLargeOrTooLateFail)
{
    start();
    // A cap smaller than any picture: every picture fails, the cards stay.
    browser.reset();
    host.maxPictureBytes = 100;
    browser = std::make_unique<TSeasonBrowser>(engine, host);
    browser->open();
    load(QString::fromLatin1(kSummer2021));
    ASSERT_EQ(browser->cards().size(), 2u);
    EXPECT_TRUE(browser->cards()[0]->picture.isNull());
    // Both pictures fail, with one network error each, and nothing is written to the cache.
    EXPECT_EQ(eventsOf(ev::NetworkError).size(), 2);
    EXPECT_TRUE(QDir(host.cacheFolder).entryList(QDir::Files).isEmpty());

    // A season file that does not come in time.
    sent.clear();
    browser.reset();
    // A 300 ms timeout is set against a season file held back for 3 seconds.
    host.timeoutMs = 300;
    browser = std::make_unique<TSeasonBrowser>(engine, host);
    browser->open();
    svc.faults().delayMs = 3000;
    svc.faults().delayPrefix = QStringLiteral("/Kestrel/Seasons/");
    load(QString::fromLatin1(kSummer2021));
    svc.faults().delayMs = 0;
    EXPECT_TRUE(browser->cards().empty());
    const auto errors = eventsOf(ev::NetworkError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].st2, "Network Error Retrieving Season Info.");
    // The timeout message in st1 names the 300 ms limit.
    EXPECT_EQ(errors[0].st1, "No answer within 300 ms");
}

} // namespace
