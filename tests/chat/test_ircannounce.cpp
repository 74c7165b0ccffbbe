// Announcements reach an IRC channel: the video announcer pokes its line
// through the DDE stand-in into an IRC client of ours (the bridge), which
// posts it on a real server (ngircd, started by run-ircd-test.sh).
#include "chat/IrcDdeBridge.h"
#include "chat/PlgIRCAudio.h"
#include "chat/PlgIRCVideo.h"
#include "chat/PlgSysInfo.h"
#include "service/NowPlayingRecords.h"
#include "support/AnimeListRig.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

struct NowPlaying : TPlugin, TNowPlayingRecords {};

TIrcClient::Login login(const QString &nick)
{
    TIrcClient::Login l;
    l.host = qEnvironmentVariable("KESTREL_TEST_IRC_HOST");
    l.port = quint16(qEnvironmentVariableIntValue("KESTREL_TEST_IRC_PORT"));
    l.nick = nick;
    return l;
}

// The user's IRC client (behind the DDE stand-in) and a listener, both in #anime.
class IrcAnnounce : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApp(); }
    void SetUp() override
    {
        ASSERT_FALSE(login("x").host.isEmpty()) << "run through run-ircd-test.sh";
        ASSERT_TRUE(runtime.isValid());
        bridge = std::make_unique<TIrcDdeBridge>(user);
        ASSERT_TRUE(bridge->listen(runtime.path(), QStringLiteral("mIRC")));
        user.connectTo(login(QStringLiteral("Me")));
        listener.connectTo(login(QStringLiteral("ear")));
        ASSERT_TRUE(waitUntil([&] { return user.isRegistered() && listener.isRegistered(); }));
        user.join(QStringLiteral("#anime"));
        user.join(QStringLiteral("#other"));
        listener.join(QStringLiteral("#anime"));
        ASSERT_TRUE(waitUntil([&] { return user.channels().size() == 2 && listener.channels().size() == 1; }));
        QObject::connect(
            &listener, &TIrcClient::channelMessage,
            [this](const QString &c, const QString &n, const QString &t) { heard << c + ' ' + n + ' ' + t; });
        QObject::connect(
            &listener, &TIrcClient::channelAction,
            [this](const QString &c, const QString &n, const QString &t) { heard << c + " *" + n + ' ' + t; });
        QObject::connect(&listener, &TIrcClient::nickChanged,
                         [this](const QString &from, const QString &to) { nicks << from + "->" + to; });

        rig.putCache(readAll(kAnimeListGolden));
        ASSERT_TRUE(rig.load());
        rig.engine.setFactory(PlugNowPlaying, [] { return std::make_unique<NowPlaying>(); });
        rig.engine.LoadPlugin(PlugNowPlaying);
        rig.engine.setFactory(PlugIRCVideo, [this] {
            TIrcVideoHost h;
            h.webHost = QStringLiteral("myanimelist.net");
            h.showDelay = [this](int percent) { delays << percent; };
            h.setClipboard = [this](const QString &t) { clipboard = t; };
            return std::make_unique<TPlgIRCVideo>(rig.engine, *rig.settings,
                                                  std::make_unique<TDdeIrcOutlet>([] { return QStringLiteral("mIRC"); },
                                                                                  platform::DdeClient(runtime.path())),
                                                  std::move(h));
        });
        rig.engine.LoadPlugin(PlugIRCVideo);
        video = rig.engine.pluginAs<TPlgIRCVideo>(PlugIRCVideo);
        ASSERT_TRUE(video);
        np = rig.engine.pluginAs<NowPlaying>(PlugNowPlaying);
    }
    void send(int code, int v1, int v2, int v3 = 0, const QString &st1 = {})
    {
        rig.engine.SendEvent(code, v1, v2, v3, st1, {}, {}, "test");
    }

    QTemporaryDir runtime;
    TIrcClient user, listener;
    std::unique_ptr<TIrcDdeBridge> bridge;
    AnimeListRig rig;
    TPlgIRCVideo *video = nullptr;
    NowPlaying *np = nullptr;
    QStringList heard, nicks;
    QList<int> delays;
    QString clipboard;
};

} // namespace

TEST_F(IrcAnnounce, VideoLineReachesTheChannelWithItsTemplateFilled)
{
    rig.settings->PlgOpt_IRCVideo_IRCString4 = QStringLiteral("%WATCHING% %ANIME% %EP%/%EPTOTAL% %SCORE% "
                                                              "[%GLOBALSCORE%] %VIEWERS%/%TOTALPLAYS%/%CHATTERS% "
                                                              "%SUBNAME% %URL% %KESTREL%");
    rig.settings->PlgOpt_IRCVideo_SendToCustomChannels = false; // the client's channels
    // Sent at once from a panel's menu, to one channel.
    send(ev::IrcSendAnnouncement, 21, 1001, 1, QStringLiteral("Rizon #anime"));
    const QString line =
        QStringLiteral("#anime Me Watching: One Piece 1001/1010 9 [?] ?/?/?  myanimelist.net/anime/21 Kestrel 2");
    ASSERT_TRUE(waitUntil([&] { return heard.contains(line); })) << heard.join('\n');

    // With the now-playing record: its group, score and counts; a completed
    // anime shows as re-watched; /me makes an action.
    np->NowPlaySet.MyAnimeDB = 1;
    np->NowPlaySet.Ep = 5;
    np->NowPlaySet.SubGroup = QStringLiteral("Grp");
    np->NowPlaySet.TotalPlays = 30;
    np->NowPlaySet.Viewers = 4;
    np->NowPlaySet.Chatters = 2;
    np->NowPlayLiveInfo.GlobalScore = QStringLiteral("8.75");
    rig.settings->PlgOpt_IRCVideo_IRCUseMe = true;
    send(ev::IrcSendAnnouncement, 1, 5, 1);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; })) << heard.join('\n');
    EXPECT_EQ(heard.last(),
              QStringLiteral("#anime *Me Re-Watching Cowboy Bebop 5/26 10 [8.75] 4/30/2 Grp "
                             "myanimelist.net/anime/1 Kestrel 2"));
    EXPECT_EQ(bridge->commands().size(), 3); // #anime and #other

    // The copy for the clipboard has neither command nor channel.
    send(ev::IrcCopyToClipboard, 1, 5);
    EXPECT_TRUE(clipboard.startsWith(QStringLiteral("Re-Watching Cowboy Bebop 5/26"))) << clipboard;
}

TEST_F(IrcAnnounce, DelayedAnnouncementAndNickChange)
{
    rig.settings->PlgOpt_IRCVideo_IRCVBroadcastDelay = 2;
    rig.settings->PlgOpt_IRCVideo_IRCVideoChannels = QStringLiteral("anime");
    rig.settings->PlgOpt_IRCVideo_IRCOpt = true;
    rig.settings->PlgOpt_IRCVideo_IRCChangeNick = true;
    np->NowPlaySet.MyAnimeDB = 21;
    np->NowPlaySet.Ep = 1001;
    np->NowPlaySet.Name = QStringLiteral("One Piece");

    // Episode 1001 of a list at 1000 is new: the match changes the nick, the
    // full now-playing data starts the delay.
    send(ev::MatchFound, 1001, 21, 0, QStringLiteral("One Piece"));
    ASSERT_TRUE(waitUntil([&] { return nicks.contains(QStringLiteral("Me->Me[1001_One_Piece]")); }))
        << nicks.join('\n');
    EXPECT_EQ(video->originalNick(), QStringLiteral("Me"));
    send(ev::FullMediaLoaded, 0, 21);
    EXPECT_TRUE(video->delayRunning());
    EXPECT_EQ(video->currentSet(), (TPlgIRCVideo::EpSet{21, 1001}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }, 5000));
    EXPECT_TRUE(heard.first().startsWith(QStringLiteral("#anime Me[1001_One_Piece] "))) << heard.first();
    EXPECT_EQ(delays, (QList<int>{100, 50, -1}));
    EXPECT_FALSE(video->delayRunning());

    // Playing it again schedules it again; a new media stops the delay.
    send(ev::FullMediaLoaded, 0, 21);
    EXPECT_TRUE(video->delayRunning());
    send(ev::NewMedia, 0, 0);
    EXPECT_FALSE(video->delayRunning());

    // An episode already watched, or one past the next, is not announced.
    for (int ep : {1000, 1003}) {
        np->NowPlaySet.Ep = ep;
        send(ev::FullMediaLoaded, 0, 21);
        EXPECT_FALSE(video->delayRunning()) << ep;
    }
    // The media goes: the nick comes back.
    send(ev::NoMedia, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return nicks.contains(QStringLiteral("Me[1001_One_Piece]->Me")); }))
        << nicks.join('\n');
    EXPECT_TRUE(video->originalNick().isEmpty());
}

// Without the extended now-playing data the gathered live play data (6060)
// triggers the announcement instead of the full data (6062).
TEST_F(IrcAnnounce, AutomaticAnnouncementOnTheLivePlayData)
{
    rig.settings->PlgOpt_IRCVideo_IRCString4 = QStringLiteral("%WATCHING% %ANIME% %EP%/%EPTOTAL%");
    rig.settings->PlgOpt_IRCVideo_IRCVBroadcastDelay = 1;
    rig.settings->PlgOpt_IRCVideo_IRCVideoChannels = QStringLiteral("anime");
    rig.settings->PlgOpt_IRCVideo_IRCOpt = true;
    rig.settings->PlgOpt_NowPlaying_DisableExtendedInfo = true;
    np->NowPlaySet.MyAnimeDB = 21;
    np->NowPlaySet.Ep = 1001;
    np->NowPlaySet.Name = QStringLiteral("One Piece");
    auto live = [&](const QString &step, const QString &id) {
        rig.engine.SendEvent(ev::LivePlayGathered, 0, 0, 0, step, id, {}, "test");
    };

    // The full data, another step, another anime: nothing is scheduled.
    send(ev::FullMediaLoaded, 0, 21);
    live(QStringLiteral("1"), QStringLiteral("21"));
    live(QStringLiteral("0"), QStringLiteral("1"));
    EXPECT_FALSE(video->delayRunning());
    // The first step for the anime playing: the line goes out after the delay.
    live(QStringLiteral("0"), QStringLiteral("21"));
    EXPECT_TRUE(video->delayRunning());
    EXPECT_EQ(video->currentSet(), (TPlgIRCVideo::EpSet{21, 1001}));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }, 5000));
    EXPECT_TRUE(heard.first().startsWith(QStringLiteral("#anime Me Watching: One Piece 1001/1010"))) << heard.first();

    // Off, the same data announces nothing.
    rig.settings->PlgOpt_IRCVideo_IRCOpt = false;
    live(QStringLiteral("0"), QStringLiteral("21"));
    EXPECT_FALSE(video->delayRunning());
}

TEST_F(IrcAnnounce, SystemInformationLineAndAbsentClient)
{
    rig.settings->PlgOpt_SysInfo_IRCString2 = QStringLiteral("%OS% up %UPTIME% ram %RAMUSED%/%RAMTOTAL% %RAMLOAD% "
                                                             "%CPUCORES% cores %VIDEOCARD% %VIDEORES%");
    TSysInfoHost h;
    h.videoCard = [] { return QStringLiteral("Card\x01"); };
    h.videoResolution = [] { return QStringLiteral("640x480"); };
    h.read = [] {
        TSystemInfo s;
        s.os = QStringLiteral("Debian #6.1 [64-bit]");
        s.uptimeSeconds = 3661;
        s.ramTotal = 4LL << 30;
        s.ramAvailable = 1LL << 30;
        s.cpuCores = 2;
        return s;
    };
    TPlgSysInfo sys(
        *rig.settings,
        std::make_unique<TDdeIrcOutlet>([] { return QStringLiteral("mIRC"); }, platform::DdeClient(runtime.path())), h);
    sys.Send(QStringLiteral("#anime"));
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); })) << heard.join('\n');
    EXPECT_EQ(heard.first(),
              QStringLiteral("#anime Me Debian #6.1 [64-bit] up 0d 1h 1m 1s ram 3 GB/4 GB 75% 2 cores "
                             "Card 640x480 \x03"
                             "2\x02- Kestrel 2"));

    // No client behind the service: nothing is sent and nothing hangs.
    TPlgSysInfo lost(
        *rig.settings,
        std::make_unique<TDdeIrcOutlet>([] { return QStringLiteral("nobody"); }, platform::DdeClient(runtime.path())),
        h);
    EXPECT_TRUE(lost.Send(QString()).isEmpty());
}

TEST_F(IrcAnnounce, SongOfTheMusicPlayer)
{
    rig.settings->PlgOpt_IRCMusic_IRCString = QStringLiteral("%LISTENING% %SONG% [%PLAYER%] %URL% %KESTREL%");
    rig.settings->PlgOpt_IRCMusic_IRCAudioChannels = QStringLiteral("anime");
    // A paused song and a video playing are passed over for the song playing.
    QList<platform::TMprisPlayer> players{
        {QStringLiteral("org.mpris.MediaPlayer2.vlc"), {}, QStringLiteral("Paused Song"), QStringLiteral("Paused")},
        {QStringLiteral("org.mpris.MediaPlayer2.vlc.instance42"), QStringLiteral("file:///v/Show%20-%2003.mkv"),
         QStringLiteral("Show - 03"), QStringLiteral("Playing")},
        {QStringLiteral("org.mpris.MediaPlayer2.mpv"), QStringLiteral("file:///m/A%20-%20B.flac"),
         QStringLiteral("A - B"), QStringLiteral("Playing")}};
    QStringList bar;
    TIrcAudioHost h;
    h.clubPage = QStringLiteral("myanimelist.net/clubs.php?cid=70129");
    h.players = [&] { return players; };
    h.showSong = [&](const QString &s) { bar << s; };
    TPlgIRCAudio audio(
        rig.engine, *rig.settings,
        std::make_unique<TDdeIrcOutlet>([] { return QStringLiteral("mIRC"); }, platform::DdeClient(runtime.path())), h);
    EXPECT_EQ(audio.Poll(), QStringLiteral("A - B"));
    audio.Send(QString());
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); })) << heard.join('\n');
    EXPECT_EQ(heard.first(),
              QStringLiteral("#anime Me Listening to: A - B [Mpv] myanimelist.net/clubs.php?cid=70129 "
                             "- Kestrel 2"));
    // Nothing playing: the bar hides and there is nothing to send.
    players.removeLast();
    EXPECT_TRUE(audio.Poll().isEmpty());
    EXPECT_EQ(bar, (QStringList{QStringLiteral(" - A - B"), QString()}));
}
