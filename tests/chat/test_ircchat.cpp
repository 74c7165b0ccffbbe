// Chat rooms on a real IRC server (ngircd, started by run-ircd-test.sh).
#include "LocalListService.h"
#include "chat/AnimeChat.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Host and port come from the environment. An unset port reads as 0, and an unset host is caught
// by the fixture's SetUp.
TAnimeChat::Server testServer()
{
    TAnimeChat::Server s;
    s.network = QStringLiteral("Test");
    s.host = qEnvironmentVariable("KESTREL_TEST_IRC_HOST");
    s.port = quint16(qEnvironmentVariableIntValue("KESTREL_TEST_IRC_PORT"));
    return s;
}

// One user's chat room and every line it showed.
struct Member {
    // As the tests show, ChatChannel turns "Some Show!" into "#Some_Show!_Kestrel" and ChatNick(5,
    // "ann") gives "[5]ann_Kestrel". Every lineAdded text is kept, whatever its flag.
    Member(const QString &user, int episode, const QUrl &presence = {})
    {
        TAnimeChat::Room room;
        room.Anime = QStringLiteral("Some Show!");
        room.Chan = ChatChannel(room.Anime);
        room.AnimeID = 21;
        room.Episode = episode;
        room.nick = ChatNick(episode, user);
        room.userName = user;
        room.score = 8;
        chat = std::make_unique<TAnimeChat>(room, testServer(), presence, QUrl(QStringLiteral("http://maker.test/")));
        QObject::connect(chat.get(), &TAnimeChat::lineAdded,
                         [this](const QString &text, bool) { lines << text; });
    }
    bool saw(const QString &line) const { return lines.contains(line); }
    // Matches the exact join line the room shows for a nick.
    bool joined(const QString &nick) const { return lines.contains(QStringLiteral("[#Some_Show!_Kestrel] ") + nick + QStringLiteral(" joins.")); }

    std::unique_ptr<TAnimeChat> chat;
    QStringList lines;
};

class IrcChat : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApp(); }
    void SetUp() override
    {
        ASSERT_FALSE(testServer().host.isEmpty()) << "run through run-ircd-test.sh";
    }
};

} // namespace

// ann is on episode 5 and hides higher episodes; bob is on 6 and cid on 4.
TEST_F(IrcChat, MembersSeeEachOtherWithTheSpoilerRule)
{
    Member ann(QStringLiteral("ann"), 5), bob(QStringLiteral("bob"), 6), cid(QStringLiteral("cid"), 4);
    ann.chat->setFilter(ChatFilter::HideHigherEpisodes);
    ann.chat->start();
    ASSERT_TRUE(waitUntil([&] { return ann.joined(QStringLiteral("[5]ann_Kestrel")); })) << ann.lines.join('\n');
    // The first line names the room, and on joining a member's own playing line shows the episode
    // and score.
    EXPECT_EQ(ann.lines.first(), QStringLiteral("Chatroom: #Some_Show!_Kestrel"));
    EXPECT_TRUE(ann.saw(QStringLiteral("[[5]ann_Kestrel] Playing: Some Show! # 5 | Score: 8")));
    bob.chat->start();
    cid.chat->start();
    ASSERT_TRUE(waitUntil([&] {
        return ann.joined(QStringLiteral("[6]bob_Kestrel")) && ann.joined(QStringLiteral("[4]cid_Kestrel"))
            && bob.joined(QStringLiteral("[4]cid_Kestrel"));
    })) << ann.lines.join('\n').toStdString();
    EXPECT_TRUE(ann.chat->nicks().contains(QStringLiteral("[6]bob_Kestrel")));

    EXPECT_TRUE(bob.chat->sendInput(QStringLiteral("ep 6 twist")));
    EXPECT_TRUE(cid.chat->sendInput(QStringLiteral("ep 4 was fun")));
    // The literal is split so that the "4" is not read into the \x03 escape. The expected "hello
    // all" shows the control character and its digit stripped for both sender and receiver.
    EXPECT_TRUE(ann.chat->sendInput(QStringLiteral("hello \x03" "4all")));
    // Commands and empty input are refused, so sendInput returns false.
    EXPECT_FALSE(ann.chat->sendInput(QStringLiteral("/join #other")));
    EXPECT_FALSE(ann.chat->sendInput(QString()));

    ASSERT_TRUE(waitUntil([&] {
        return ann.saw(QStringLiteral("<[4]cid_Kestrel> ep 4 was fun")) && bob.saw(QStringLiteral("<[5]ann_Kestrel> hello all"));
    })) << ann.lines.join('\n').toStdString() << "\n--\n" << bob.lines.join('\n').toStdString();
    // bob's episode 6 is higher than ann's 5, so his line is censored for her and its text never
    // appears; cid's episode 4 line is shown.
    EXPECT_TRUE(ann.saw(QStringLiteral("<[6]bob_Kestrel> --CENSORED--")));
    EXPECT_FALSE(ann.lines.join('\n').contains(QStringLiteral("twist")));
    // The sender's own message is echoed as "[nick] text" rather than "<nick> text".
    EXPECT_TRUE(ann.saw(QStringLiteral("[[5]ann_Kestrel] hello all")));
    // Everyone but the filtering user sees the later episode in full.
    EXPECT_TRUE(waitUntil([&] { return cid.saw(QStringLiteral("<[6]bob_Kestrel> ep 6 twist")); }));
    // A join announces the member's playing line to the others too.
    EXPECT_TRUE(bob.saw(QStringLiteral("<[4]cid_Kestrel> Playing: Some Show! # 4 | Score: 8")));

    // Closing sends a leave, which others see as a line and as the nick dropping out of nicks().
    bob.chat->close();
    EXPECT_TRUE(waitUntil([&] { return ann.saw(QStringLiteral("[#Some_Show!_Kestrel] [6]bob_Kestrel leaves.")); }));
    EXPECT_TRUE(waitUntil([&] { return !ann.chat->nicks().contains(QStringLiteral("[6]bob_Kestrel")); }));
}

// With setShowNonKestrel(false), a user whose nick lacks the "_Kestrel" tag has its messages
// censored.
TEST_F(IrcChat, UntaggedUsersAndPresenceReport)
{
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    // The presence report goes to the local service, so its form can be checked below.
    const QUrl presence(svc.baseUrl().toString() + QStringLiteral("/apps/stats.php?livechat"));
    Member ann(QStringLiteral("ann"), 5, presence);
    ann.chat->setShowNonKestrel(false);
    ann.chat->start();
    ASSERT_TRUE(waitUntil([&] { return ann.joined(QStringLiteral("[5]ann_Kestrel")); }));
    EXPECT_TRUE(ann.chat->chatTimerActive());
    EXPECT_TRUE(ann.chat->ircTimerActive());

    // A plain IRC client stands in for a user who is not running the program.
    TIrcClient eve;
    TIrcClient::Login login;
    login.host = testServer().host;
    login.port = testServer().port;
    login.nick = QStringLiteral("[x]Eve");
    eve.connectTo(login);
    ASSERT_TRUE(waitUntil([&] { return eve.isRegistered(); }));
    eve.join(QStringLiteral("#Some_Show!_Kestrel"));
    eve.privmsg(QStringLiteral("#Some_Show!_Kestrel"), QStringLiteral("spoiler"));
    ASSERT_TRUE(waitUntil([&] { return ann.saw(QStringLiteral("<[x]Eve> --CENSORED--")); })) << ann.lines.join('\n');
    eve.quit(QStringLiteral("bye"));
    EXPECT_TRUE(waitUntil([&] { return ann.saw(QStringLiteral("[#Some_Show!_Kestrel] [x]Eve quits.")); }));

    // Wait for at least one report, then keep the last one recorded.
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject &r : svc.requests())
            if (r.value("path").toString() == QLatin1String("/apps/stats.php"))
                return true;
        return false;
    }));
    QJsonObject report;
    for (const QJsonObject &r : svc.requests())
        if (r.value("path").toString() == QLatin1String("/apps/stats.php"))
            report = r;
    EXPECT_EQ(report.value("method").toString(), QStringLiteral("POST"));
    EXPECT_TRUE(report.value("query").toObject().contains("livechat"));
    EXPECT_EQ(report.value("referer").toString(), QStringLiteral("http://maker.test/"));
    const QJsonObject form = report.value("form").toObject();
    // id comes from the room's AnimeID 21 and username from userName. The referer is the maker URL
    // given to the constructor.
    EXPECT_EQ(form.value("id").toString(), QStringLiteral("21"));
    EXPECT_EQ(form.value("user").toString(), QStringLiteral("0"));
    EXPECT_EQ(form.value("username").toString(), QStringLiteral("ann"));
    EXPECT_EQ(form.value("anime").toString(), QStringLiteral("Some Show!"));

    // A server that goes away leaves the room open with its text; both timers stop.
    ann.chat->irc().abort();
    ann.chat->close();
    // After the connection is aborted and the room closed, the chat timer must no longer run.
    EXPECT_FALSE(ann.chat->chatTimerActive());
}

TEST_F(IrcChat, ServerThatNeverAnswersDoesNotBlock)
{
    // A port where nobody listens: an error line, nothing waits.
    TAnimeChat::Server dead = testServer();
    // Nobody listens on port 1, so the connection fails. The room must report an "Error: " line
    // rather than block.
    dead.port = 1;
    TAnimeChat::Room room;
    room.Chan = QStringLiteral("#x_Kestrel");
    room.nick = QStringLiteral("[1]a_Kestrel");
    TAnimeChat chat(room, dead, {}, {});
    QStringList lines;
    QObject::connect(&chat, &TAnimeChat::lineAdded, [&](const QString &t, bool) { lines << t; });
    chat.start();
    EXPECT_TRUE(waitUntil([&] { return lines.join('\n').contains(QStringLiteral("Error: ")); })) << lines.join('\n');
}
