// Continuous numbering: the rule file read line by line, kept in the data
// folder and fetched from the local list service at most once a day.
#include "lists/AnimeRelations.h"
#include "lists/RelationsSource.h"
#include "support/LocalServiceFixture.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

using namespace kestrel;
using namespace kestrel::test;

TEST(AnimeRelations, RulesMapEpisodesAndBadLinesAreCounted)
{
    TAnimeRelations r;
    const TAnimeRelations::Counts c =
        r.Parse("::meta\n- version: 1.3.0\n- last_modified: 2026-12-01\n\n::rules\n"
                "# a comment\n"
                "- 1217|999|888:27-39 -> 54004|?|?:1-13\n"
                "- 10087|6721|10087:14-25 -> 11741|6942|11741:1-12!\n"
                "- 500|?|?:13-? -> 501|?|?:1-?\n"
                "- 600|?|?:2 -> 601|?|?:1\n"
                "- ?|1|1:1-12 -> 700|?|?:1-12\n"    // no id here: nothing to map, not an error
                "- 800:oops -> 801:1\n"             // unreadable
                "- 802|?|?:5-3 -> 803|?|?:1-2\n"    // range backwards
                "- 804|?|?:1-2 805|?|?:1-2\n"       // no arrow
                "- 99999999|?|?:1-2 -> 806|?|?:1\n" // id too long
                "- 807|?|?:1-2 -> 808\n");          // no episodes
    EXPECT_EQ(c.rules, 4);
    EXPECT_EQ(c.skipped, 5);
    struct Case {
        int id, ep;
        std::optional<std::pair<int, int>> to;
    };
    const Case cases[] = {
        {1217, 27, std::pair{54004, 1}}, {1217, 39, std::pair{54004, 13}}, {1217, 26, std::nullopt},
        {1217, 40, std::nullopt},        {10087, 20, std::pair{11741, 7}}, {11741, 14, std::pair{11741, 1}},
        {11741, 3, std::nullopt},        {54004, 27, std::nullopt},        {500, 100, std::pair{501, 88}},
        {600, 2, std::pair{601, 1}},     {600, 3, std::nullopt},           {700, 1, std::nullopt},
        {1217, 0, std::nullopt},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << ":" << k.ep);
        EXPECT_EQ(r.Map(k.id, k.ep), k.to);
    }
    // Lines outside ::rules are not rules; without sections every "- " line is.
    EXPECT_EQ(r.Parse("- 1|?|?:2-3 -> 4|?|?:1-2\n").rules, 1);
    EXPECT_EQ(r.Parse("::meta\n- 1|?|?:2-3 -> 4|?|?:1-2\n").rules, 0);
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r.Parse(QByteArray(TAnimeRelations::kMaxBytes + 1, '-')).rules, 0);
}

TEST(AnimeRelations, EpisodesOutsideTheDestinationMapNowhere)
{
    TAnimeRelations r;
    // An open source onto a closed destination; a destination that starts at 0.
    ASSERT_EQ(r.Parse("- 900|?|?:13-? -> 901|?|?:1-12\n- 910|?|?:1-3 -> 911|?|?:0-2\n"
                      "- 920|?|?:25-? -> 921|?|?:1-?\n")
                  .rules,
              3);
    struct Case {
        int id, ep;
        std::optional<std::pair<int, int>> to;
    };
    const Case cases[] = {
        {900, 13, std::pair{901, 1}}, {900, 24, std::pair{901, 12}}, {900, 25, std::nullopt},
        {900, 30, std::nullopt},      {910, 1, std::nullopt},        {910, 2, std::pair{911, 1}},
        {910, 3, std::pair{911, 2}},  {920, 60, std::pair{921, 36}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << ":" << k.ep);
        EXPECT_EQ(r.Map(k.id, k.ep), k.to);
    }
}

class RelationsSourceTest : public LocalServiceBase {
protected:
    QTemporaryDir data;
    QUrl url() const { return QUrl(svc.baseUrl().toString() + QStringLiteral("/anime-relations.txt")); }
    bool fetched(TRelationsSource &s)
    {
        return waitUntil([&] { return !s.fetching(); }, 20000);
    }
};

TEST_F(RelationsSourceTest, FetchedOnceADayCachedAndKeptWhenTheServiceFails)
{
    {
        TRelationsSource source(data.path(), url());
        source.Start();
        ASSERT_TRUE(fetched(source));
        // The catalogue's sequel: Starlight Courier (26) numbers on into Return Route.
        EXPECT_EQ(source.Map(1217, 27), (std::pair{54004, 1}));
        EXPECT_TRUE(QFileInfo::exists(source.cacheFile()));
    }
    EXPECT_EQ(requestsTo(QStringLiteral("/anime-relations.txt")).size(), 1);
    {
        // A restart the same day reads the cache and asks nothing.
        TRelationsSource source(data.path(), url());
        source.Start();
        EXPECT_FALSE(source.fetching());
        EXPECT_EQ(source.Map(1217, 27), (std::pair{54004, 1}));
    }
    EXPECT_EQ(requestsTo(QStringLiteral("/anime-relations.txt")).size(), 1);
    {
        // A failed fetch keeps the rules and the cached file.
        svc.faults().failNext(1, 500, QStringLiteral("/anime-relations.txt"));
        TRelationsSource source(data.path(), url());
        source.Start();
        bool taken = true;
        source.Fetch([&](bool ok) { taken = ok; });
        ASSERT_TRUE(fetched(source));
        EXPECT_FALSE(taken);
        EXPECT_EQ(source.Map(1217, 30), (std::pair{54004, 4}));
        QFile cache(source.cacheFile());
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        EXPECT_TRUE(cache.readAll().contains("1217|?|?:27-39"));
    }
}

TEST_F(RelationsSourceTest, AFailedFetchIsNotStampedAndIsTriedAgainLaterAndLater)
{
    // A first start while the service fails: three failures, then the rules.
    TRelationsSource source(data.path(), url());
    source.retryBaseMs = 50;
    source.retryMaxMs = 100;
    svc.faults().failNext(3, 500, QStringLiteral("/anime-relations.txt"));
    QList<qint64> delays; // the wait before each try
    QObject::connect(&svc, &localservice::LocalListService::requestLogged, &svc,
                     [&](const QJsonObject &) { delays.append(source.retryDelayMs()); });
    int waits = 0; // each failure says that a try waits
    source.retryWaits = [&] {
        ++waits;
        EXPECT_GT(source.retryDelayMs(), 0);
    };
    source.Start();
    ASSERT_TRUE(fetched(source));
    EXPECT_FALSE(QFileInfo::exists(source.stampFile())) << "a failed fetch counts as no fetch";
    EXPECT_TRUE(source.rules().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return source.Map(1217, 27).has_value(); }, 20000));
    EXPECT_EQ(delays, (QList<qint64>{0, 50, 100, 100}));
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(QFileInfo::exists(source.stampFile()));
    EXPECT_EQ(source.retryDelayMs(), 0);

    // Offline at start: no answer at all, then the service is back.
    QDir(data.path()).removeRecursively();
    QDir().mkpath(data.path());
    const quint16 port = svc.port();
    const QUrl address = url();
    svc.stop();
    TRelationsSource offline(data.path(), address);
    offline.retryBaseMs = 50;
    offline.retryMaxMs = 100;
    offline.Start();
    ASSERT_TRUE(fetched(offline));
    EXPECT_FALSE(QFileInfo::exists(offline.stampFile()));
    EXPECT_GT(offline.retryDelayMs(), 0);
    ASSERT_TRUE(svc.start(port));
    ASSERT_TRUE(waitUntil([&] { return offline.Map(1217, 27).has_value(); }, 20000));
    EXPECT_TRUE(QFileInfo::exists(offline.stampFile()));

    // The desktop says the network is back: no waiting for the next try.
    QDir(data.path()).removeRecursively();
    QDir().mkpath(data.path());
    svc.stop();
    TRelationsSource later(data.path(), address);
    later.retryBaseMs = later.retryMaxMs = 3600 * 1000;
    later.Start();
    ASSERT_TRUE(fetched(later));
    later.NetworkBack(); // still offline: tried, and waits again
    ASSERT_TRUE(fetched(later));
    EXPECT_TRUE(later.rules().isEmpty());
    ASSERT_TRUE(svc.start(port));
    later.NetworkBack();
    ASSERT_TRUE(waitUntil([&] { return later.Map(1217, 27).has_value(); }, 20000));
    EXPECT_TRUE(QFileInfo::exists(later.stampFile()));
}
