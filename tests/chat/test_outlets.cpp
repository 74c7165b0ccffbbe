// Twitter (PIN authorisation and tweets), the web signature and the
// messenger line, against the local list service and a messenger peer.
#include "LocalListService.h"
#include "chat/PlgMSNVideo.h"
#include "chat/PlgPHPSignature.h"
#include "chat/PlgTwitter.h"
#include "core/Endpoints.h"
#include "service/NowPlayingRecords.h"
#include "support/AnimeListRig.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Joins the plugin base with the now-playing records, so the engine can load it under
// PlugNowPlaying and the outlets can read NowPlaySet.
struct NowPlaying : TPlugin, TNowPlayingRecords {};

class Outlets : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApp(); }
    // Loads the list from the golden cache, sets the user "demo", and plays One Piece episode 1001
    // of 1010 with score 9, 3 viewers and 7 plays. These values reappear in the signature form and
    // the messenger line.
    void SetUp() override
    {
        svc.loadSample();
        ASSERT_TRUE(svc.start());
        base = svc.baseUrl().toString();
        rig.putCache(readAll(kAnimeListGolden));
        ASSERT_TRUE(rig.load());
        rig.settings->Opt_System_UserBox = QStringLiteral("demo");
        rig.engine.setFactory(PlugNowPlaying, [] { return std::make_unique<NowPlaying>(); });
        rig.engine.LoadPlugin(PlugNowPlaying);
        np = rig.engine.pluginAs<NowPlaying>(PlugNowPlaying);
        np->NowPlaySet.MyAnimeDB = 21;
        np->NowPlaySet.Name = QStringLiteral("One Piece");
        np->NowPlaySet.Ep = 1001;
        np->NowPlaySet.EpTotal = 1010;
        np->NowPlaySet.FullData = true;
        np->NowPlaySet.Score = 9;
        np->NowPlaySet.Viewers = 3;
        np->NowPlaySet.TotalPlays = 7;
    }
    QList<QJsonObject> requestsTo(const QString &path) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : svc.requests())
            if (r.value("path").toString() == path)
                out << r;
        return out;
    }
    // Returns the matching codes themselves, so only the size or emptiness of the result matters.
    QList<int> sent(int code) const
    {
        QList<int> out;
        for (const ListSent &e : rig.host.events)
            if (e.code == code)
                out << e.code;
        return out;
    }
    void send(int code, int v1 = 0, int v2 = 0, const QString &st1 = {}, const QString &st3 = {})
    {
        rig.engine.SendEvent(code, v1, v2, 0, st1, {}, st3, "test");
    }

    localservice::LocalListService svc;
    QString base;
    AnimeListRig rig;
    NowPlaying *np = nullptr;
};

} // namespace

// The first PIN is wrong, so the login fails after one browser open. The service's real PIN then
// logs in and stores the credentials in settings.
TEST_F(Outlets, TwitterAuthorisesByPinAndTweets)
{
    QString pin = QStringLiteral("0000000"); // wrong first
    QList<QUrl> opened;
    rig.engine.setFactory(PlugTwitter, [&] {
        TTwitterHost h;
        h.apiUrl = base;
        h.serviceUrl = QStringLiteral("https://myanimelist.net");
        h.consumerKey = kTwitterConsumerKey;
        h.consumerSecret = kTwitterConsumerSecret;
        // Both hooks capture by reference: opened URLs are recorded, and the PIN returned is
        // whatever `pin` holds when asked.
        h.openUrl = [&](const QUrl &u) { opened << u; };
        h.askPin = [&]() -> std::optional<QString> { return pin; };
        return std::make_unique<TPlgTwitter>(rig.engine, *rig.settings, std::move(h));
    });
    rig.engine.LoadPlugin(PlugTwitter);
    auto *tw = rig.engine.pluginAs<TPlgTwitter>(PlugTwitter);
    ASSERT_TRUE(tw);
    EXPECT_FALSE(tw->Authenticated);

    send(ev::TwitterAuthorize);
    ASSERT_TRUE(waitUntil([&] { return !sent(ev::TwitterLoginFailed).isEmpty(); }));
    EXPECT_FALSE(tw->Authenticated);
    ASSERT_EQ(opened.size(), 1);
    // The opened URL carries the request token that the service issued.
    EXPECT_TRUE(opened.first().toString().startsWith(base + QStringLiteral("/oauth/authorize?oauth_token=rt")));

    pin = svc.state().twitterPin;
    send(ev::TwitterAuthorize);
    ASSERT_TRUE(waitUntil([&] { return tw->Authenticated; }));
    EXPECT_EQ(sent(ev::TwitterLoggedIn).size(), 1);
    EXPECT_TRUE(rig.settings->PlgOpt_Twitter_CAuthenticated);
    EXPECT_TRUE(rig.settings->PlgOpt_Twitter_Username.startsWith(QStringLiteral("4242-at")));
    EXPECT_FALSE(rig.settings->PlgOpt_Twitter_Password.isEmpty());

    // With SendAdd off, deleting the manga is skipped, but deleting the anime is still tweeted.
    rig.settings->PlgOpt_Twitter_SendAdd = false;
    const QString long135 = QString(135, QLatin1Char('x')), long120 = QString(120, QLatin1Char('y'));
    send(ev::MatchFound, 1001, 21, QStringLiteral("One Piece"));  // a new episode
    // Episode 1000 is older than the 1001 just announced, so it is not tweeted.
    send(ev::MatchFound, 1000, 21, QStringLiteral("One Piece"));  // one seen: not without SendOlderEp
    send(ev::MangaDeleted, 2, 0, QStringLiteral("Berserk"));      // needs SendAdd too
    send(ev::AnimeDeleted, 1, 0, QStringLiteral("Cowboy Bebop")); // does not
    send(ev::StatusUpdated, 1, 2, QStringLiteral("Cowboy Bebop"));
    send(ev::ChapterUpdated, 2, 300, QStringLiteral("Berserk"));
    // The tag is left off the 135-character text, which would reach 144 characters with it, and
    // added to the 120-character one, giving 129.
    send(ev::TwitterSend, 0, 0, long135);
    send(ev::TwitterSend, 0, 0, long120);
    // An identical text repeated is sent only once.
    send(ev::TwitterSend, 0, 0, long120); // the same again: not sent
    const QStringList want{
        QStringLiteral("Watching One Piece # 1001 ( https://myanimelist.net/anime/21 ) #Kestrel"),
        QStringLiteral("Anime deleted from my list: Cowboy Bebop ( https://myanimelist.net/anime/1 ) #Kestrel"),
        QStringLiteral("Anime completed: Cowboy Bebop ( https://myanimelist.net/anime/1 ) #Kestrel"),
        QStringLiteral("Manga chapter updated: Berserk # 300 ( https://myanimelist.net/manga/2 ) #Kestrel"),
        long135,
        long120 + QStringLiteral(" #Kestrel"),
    };
    // Waiting until the plugin is no longer busy as well makes sure no extra tweet is still in
    // flight.
    ASSERT_TRUE(waitUntil([&] { return svc.state().tweets.size() >= want.size() && !tw->busy(); }))
        << svc.state().tweets.join('\n');
    EXPECT_EQ(svc.state().tweets, want);
    EXPECT_EQ(sent(ev::TwitterUpdated).size(), want.size());
    // One POST per tweet, signed with OAuth, carries the text in the "status" field.
    const QList<QJsonObject> posts = requestsTo(QStringLiteral("/1.1/statuses/update.json"));
    ASSERT_EQ(posts.size(), want.size());
    EXPECT_EQ(posts.first().value("auth").toString(), QStringLiteral("OAuth"));
    EXPECT_EQ(posts.first().value("form").toObject().value("status").toString(), want.first());

    // A tweet the service refuses is told, and the login stays.
    svc.state().twitterAccessTokens.clear();
    // The access tokens were cleared on the service, so this tweet is refused; the failure event
    // comes while Authenticated stays true.
    send(ev::TwitterSend, 0, 0, QStringLiteral("refused"));
    ASSERT_TRUE(waitUntil([&] { return !sent(ev::TwitterFailed).isEmpty(); }));
    EXPECT_TRUE(tw->Authenticated);
}

TEST_F(Outlets, SignaturePostsTheEpisodeAndClearsIt)
{
    rig.settings->PlgOpt_PHPSignature_UsePHPSig = true;
    rig.settings->PlgOpt_PHPSignature_PHPSigURL = base + QStringLiteral("/sig.php");
    rig.settings->PlgOpt_PHPSignature_PHPSigCustomCodeText = QStringLiteral("style=2");
    // The '&' in the name checks that the form encoding keeps it intact.
    np->NowPlaySet.Name = QStringLiteral("One Piece & Co");
    rig.engine.setFactory(PlugPHPSignature, [&] {
        return std::make_unique<TPlgPHPSignature>(rig.engine, *rig.settings, QUrl(QStringLiteral("http://maker.test/")));
    });
    rig.engine.LoadPlugin(PlugPHPSignature);
    // The first refresh posts. A repeat with the same body is skipped, and v1 = 1 is not a first
    // refresh, so exactly one post is expected.
    send(ev::FullMediaLoaded, 0, 21);
    send(ev::FullMediaLoaded, 0, 21); // the same body: posted once
    send(ev::FullMediaLoaded, 1, 21); // not the first refresh
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/sig.php")).size() == 1; }));
    // NoMedia posts a clearing form, the second request.
    send(ev::NoMedia);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/sig.php")).size() == 2; }));
    const QList<QJsonObject> posts = requestsTo(QStringLiteral("/sig.php"));
    const QJsonObject first = posts.first();
    EXPECT_EQ(first.value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(first.value("user_agent").toString(), QString::fromLatin1(ClientKey));
    EXPECT_EQ(first.value("referer").toString(), QStringLiteral("http://maker.test/"));
    const QJsonObject form = first.value("form").toObject();
    // "style=2" from the custom code text becomes an extra form field next to the now-playing
    // values.
    const QList<QPair<const char *, QString>> fields = {
        {"user", "demo"},      {"name", "One Piece & Co"}, {"ep", "1001"},      {"eptotal", "1010"},
        {"score", "9"},        {"viewers", "3"},           {"totalplays", "7"}, {"style", "2"},
    };
    for (const auto &[key, value] : fields)
        EXPECT_EQ(form.value(QLatin1String(key)).toString(), value) << key;
    EXPECT_TRUE(form.contains("picurl"));
    const QJsonObject clearing = posts.last().value("form").toObject();
    // The clearing form holds only an empty name, the user and the custom field.
    EXPECT_EQ(clearing, (QJsonObject{{"name", ""}, {"user", "demo"}, {"style", "2"}}));
}

TEST_F(Outlets, MessengerLineShownOnceAndCleared)
{
    QTemporaryDir runtime;
    QLocalServer peer;
    // The messenger peer listens in a temporary runtime directory, so the test uses no shared
    // socket.
    ASSERT_TRUE(peer.listen(platform::MessengerClient::serverName(runtime.path())));
    QStringList got;
    QObject::connect(&peer, &QLocalServer::newConnection, [&] {
        QLocalSocket *s = peer.nextPendingConnection();
        QObject::connect(s, &QLocalSocket::readyRead, s, [s, &got] {
            // A partial line is left until more arrives; a full line is recorded and acknowledged
            // with "ok".
            if (!s->canReadLine())
                return;
            got << QString::fromUtf8(s->readLine()).trimmed();
            s->write("ok\n");
        });
    });
    rig.engine.setFactory(PlugMSNVideo, [&] {
        return std::make_unique<TPlgMSNVideo>(rig.engine, *rig.settings, QStringLiteral("myanimelist.net"),
                                              platform::MessengerClient(runtime.path()));
    });
    rig.engine.LoadPlugin(PlugMSNVideo);
    send(ev::FullMediaLoaded, 0, 21);
    send(ev::FullMediaLoaded, 0, 21); // the same episode: once
    send(ev::NoMedia);
    send(ev::NoMedia); // nothing shown: nothing to clear
    // No wait precedes this check, so both lines are already delivered by the time the sends
    // return. The repeated episode and the second NoMedia add nothing.
    ASSERT_EQ(got.size(), 2) << got.join('\n');
    // The list marks the count of the airing show unknown.
    EXPECT_EQ(got[0], QStringLiteral("COPYDATA 1351\t\\0Music\\01\\0{0}\\0Anime: One Piece ~ 1001/? ~ Score: 9 ~ "
                                     "myanimelist.net/anime/21 ~ Kestrel\\0\\0\\0WMContentID"));
    // The clearing line carries 0 where the first carried 1 and leaves the text fields empty.
    EXPECT_EQ(got[1], QStringLiteral("COPYDATA 1351\t\\0Music\\00\\0{0}\\0\\0\\0\\0WMContentID"));
}
