// Tag requests (6044 anime, 7045 manga) through the real update engine to the
// local list service: sent, confirmed into the list, kept and retried on failure.
#include "support/UpdateEngineRig.h"

#include <QJsonArray>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// The title sent with each anime request; the expected status lines and failure events below are
// built from it.
const QString kTitle = QStringLiteral("The Quiet Cartographer");

// Fixture over the update engine rig, with helpers that pick a manga from the user's list and read
// the tags the local service stored for an item.
class TagsUpdates : public UpdateEngine {
protected:
    // A manga of the user's list, from the client's downloaded list.
    int someManga(TManga &m)
    {
        // Downloads the user's manga list first, since MList is empty until this call; the loop
        // returns the first entry that is on the user's list and converts into m.
        EXPECT_TRUE(api->Api_GetUserMList(QStringLiteral("@me")));
        for (const auto &[key, entry] : api->MList)
            if (entry->MyList && MangaFromServiceList(*api, key.toInt(), m))
                return key.toInt();
        // No usable manga gives 0, which each caller stops on with ASSERT_GT.
        return 0;
    }
    // Both helpers dereference the stored list status, so the item must still be on the service
    // list when they are called.
    QJsonArray animeTags(int id) { return svc.animeListStatus(id)->value("tags").toArray(); }
    QJsonArray mangaTags(int id) { return svc.mangaListStatus(id)->value("tags").toArray(); }
};

TEST_F(TagsUpdates, AnimeAndMangaTagsReachTheServiceAndTheList)
{
    TManga m;
    const int manga = someManga(m);
    ASSERT_GT(manga, 0);
    start();
    // Cleared after start() so only the lines of the tag request below are compared.
    statusLines.clear();

    // The text " fate , zero,, slice of life" is split on commas, each part is trimmed and the
    // empty part between the two commas is dropped, giving three tags; the list and the event keep
    // them joined with ", ".
    engine.SendEvent(ev::UpdateTagsRequest, kCartographer, 0, 0, QStringLiteral(" fate , zero,, slice of life"), kTitle,
                     {}, "test");
    EXPECT_EQ(animeTags(kCartographer), (QJsonArray{"fate", "zero", "slice of life"}));
    EXPECT_EQ(engineEvents(),
              (QList<Ev>{{6043, kCartographer, 0, "fate, zero, slice of life", "Plug MalUpdates Tags Updated"}}));
    EXPECT_EQ(list()->AnimeInfobyID_my_tags(kCartographer), QStringLiteral("fate, zero, slice of life"));
    EXPECT_EQ(statusLines, (QStringList{"Updating Tags: " + kTitle, kTitle + ": Tags Updated"}));
    // Only the tags changed.
    EXPECT_EQ(svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt(), 4);
    EXPECT_EQ(svc.animeListStatus(kCartographer)->value("score").toInt(), 7);

    // A later episode keeps them; an empty text clears them.
    engine.SendEvent(ev::UpdateEpisodeRequest, kCartographer, 0, 5, kTitle, {}, {}, "test");
    EXPECT_EQ(animeTags(kCartographer), (QJsonArray{"fate", "zero", "slice of life"}));
    // A null QString is the empty text: the service ends with no tags, and the list's tag text is
    // empty too.
    engine.SendEvent(ev::UpdateTagsRequest, kCartographer, 0, 0, QString(), kTitle, {}, "test");
    EXPECT_TRUE(animeTags(kCartographer).isEmpty());
    EXPECT_TRUE(list()->AnimeInfobyID_my_tags(kCartographer).isEmpty());

    // Cleared so the event check below covers the manga request alone.
    sent.clear();
    engine.SendEvent(ev::UpdateMangaTagsRequest, manga, 0, 0, QStringLiteral("read, later"), m.manga_title, {}, "test");
    EXPECT_EQ(mangaTags(manga), (QJsonArray{"read", "later"}));
    EXPECT_EQ(engineEvents(), (QList<Ev>{{7044, manga, 0, "read, later", "Plug MalUpdates M Tags Updated"}}));
    // The manga result lands in the client's downloaded MList entry, keyed by the id as text, not
    // in the anime list.
    EXPECT_EQ(api->MList.at(QString::number(manga))->User.tags, QStringLiteral("read, later"));
    EXPECT_EQ(svc.mangaListStatus(manga)->value("num_chapters_read").toInt(), m.my_read_chapters);

    // Not on the list: nothing is sent.
    svc.clearRequests();
    // 999999 is not on the list; with the requests cleared just before, patches() would show any
    // PATCH this request caused.
    engine.SendEvent(ev::UpdateTagsRequest, 999999, 0, 0, QStringLiteral("x"), QStringLiteral("?"), {}, "test");
    EXPECT_TRUE(patches().isEmpty());
}

TEST_F(TagsUpdates, FailedTagsAreKeptAndARetrySendsThem)
{
    TManga m;
    const int manga = someManga(m);
    ASSERT_GT(manga, 0);
    start();
    // Base and cap both at one minute keep the engine's own retries from firing during the test,
    // so RetryQueue below is the only resend.
    updates()->retryBaseMs = updates()->retryMaxMs = 60000; // only the test retries
    // One failure for each kind, matched by path prefix; 503 and 500 are passing failures, so both
    // requests are queued rather than marked stuck.
    svc.faults().failNext(1, 503, QStringLiteral("/v2/anime/"));
    svc.faults().failNext(1, 500, QStringLiteral("/v2/manga/"));
    engine.SendEvent(ev::UpdateTagsRequest, kCartographer, 0, 0, QStringLiteral("maps, quiet"), kTitle, {}, "test");
    engine.SendEvent(ev::UpdateMangaTagsRequest, manga, 0, 0, QStringLiteral("later"), m.manga_title, {}, "test");
    EXPECT_EQ(engineEvents(),
              (QList<Ev>{{6048, kCartographer, 0, kTitle, "Plug MalUpdates Update Failed Tags"},
                         {7046, manga, 0, m.manga_title, "Plug MalUpdates M Update Failed Tags"}}));
    // A refused request writes nothing to the list: the list follows confirmed changes only.
    EXPECT_TRUE(animeTags(kCartographer).isEmpty());
    EXPECT_TRUE(list()->AnimeInfobyID_my_tags(kCartographer).isEmpty());
    // Entries keep request order; anime tags wait in fields, manga tags in manga.
    ASSERT_EQ(updates()->QueuedUpdates().size(), 2);
    EXPECT_EQ(updates()->QueuedUpdates()[0].fields.Tags, QStringLiteral("maps, quiet"));
    EXPECT_EQ(updates()->QueuedUpdates()[1].manga.Tags, QStringLiteral("later"));
    // The same two entries are on disk, under updates, each with its fields object.
    const QJsonArray file = queueFile().value("updates").toArray();
    ASSERT_EQ(file.size(), 2);
    EXPECT_EQ(file[0].toObject().value("fields").toObject().value("Tags").toString(), QStringLiteral("maps, quiet"));

    // Kept across a restart, then sent.
    restartEngine();
    // The reloaded engine reads both entries back from the queue file.
    ASSERT_EQ(updates()->QueuedUpdates().size(), 2);
    sent.clear();
    svc.clearRequests();
    // Both waiting entries are sent within this call, so the checks right after already see the
    // service changed.
    updates()->RetryQueue(true);
    EXPECT_TRUE(updates()->QueuedUpdates().isEmpty());
    EXPECT_EQ(animeTags(kCartographer), (QJsonArray{"maps", "quiet"}));
    EXPECT_EQ(mangaTags(manga), (QJsonArray{"later"}));
    EXPECT_EQ(engineEvents(),
              (QList<Ev>{{6043, kCartographer, 0, "maps, quiet", "Plug MalUpdates Tags Updated"},
                         {7044, manga, 0, "later", "Plug MalUpdates M Tags Updated"}}));
    EXPECT_EQ(list()->AnimeInfobyID_my_tags(kCartographer), QStringLiteral("maps, quiet"));
    // The retried update replaces tags only; the episode count stays at the sample's 4.
    EXPECT_EQ(svc.animeListStatus(kCartographer)->value("num_episodes_watched").toInt(), 4);
}

} // namespace
