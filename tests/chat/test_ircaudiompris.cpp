// The music announcer over a real session bus: mpv with its MPRIS script
// plays a song that reaches the announcement line, while a video it plays
// does not; and the detection and the announcer ask the players through
// one watch, so each player is asked once per round.
#include "chat/PlgIRCAudio.h"
#include "core/Settings.h"
#include "media/PlayerDetection.h"
#include "platform/Processes.h"
#include "platform/X11Windows.h"
#include "support/EventWait.h"
#include "support/Players.h"
#include "support/QtPrinters.h"
#include "support/RecordingOutlet.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace kestrel;
using test::waitUntil;

namespace {

const QString kMprisScript = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");

// mpv without a window or a sound card, telling the bus what it plays.
bool startMpv(QProcess &mpv, const QString &file)
{
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--no-config"), QStringLiteral("--vo=null"), QStringLiteral("--ao=null"),
               QStringLiteral("--loop-file=inf"), QStringLiteral("--really-quiet"),
               QStringLiteral("--script=") + kMprisScript, file});
    return mpv.waitForStarted();
}

void stop(QProcess &mpv)
{
    mpv.kill();
    mpv.waitForFinished();
}

// A player on a connection of its own that counts the questions it answers.
class CountingPlayer : public QDBusVirtualObject {
public:
    CountingPlayer(const QString &name, QVariantMap props)
        : m_name(name), m_props(std::move(props)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
        EXPECT_TRUE(m_bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), this));
        EXPECT_TRUE(m_bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + name));
    }
    ~CountingPlayer() override
    {
        m_bus.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.") + m_name);
        m_bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        QDBusConnection::disconnectFromBus(m_name);
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        ++asked;
        connection.send(message.createReply(QVariant(m_props)));
        return true;
    }
    std::atomic<int> asked = 0;

private:
    QString m_name;
    QVariantMap m_props;
    QDBusConnection m_bus;
};

} // namespace

TEST(IrcAudioMpris, TheSongMpvPlaysReachesTheLineAndItsVideoDoesNot)
{
    test::ensureCoreApp();
    ASSERT_TRUE(QFileInfo::exists(kMprisScript)) << "mpv-mpris is not installed";
    qunsetenv("DISPLAY");
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("[Grp] Iron Meadow - 05.mkv"));
    ASSERT_TRUE(test::makeTestVideo(video));
    const QString song = dir.filePath(QStringLiteral("Meadow Theme.flac"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:duration=30"), QStringLiteral("-metadata"),
                                 QStringLiteral("title=Iron Meadow Theme"), song}),
              0);

    TPluginEngine engine;
    TSettings settings{QString()};
    settings.SetDefaults();
    settings.PlgOpt_IRCMusic_IRCString = QStringLiteral("%LISTENING% %SONG% [%PLAYER%] %URL% %KESTREL%");
    settings.PlgOpt_IRCMusic_IRCAudioChannels = QStringLiteral("anime");
    platform::TMprisWatch watch;
    QStringList sent, bar;
    TIrcAudioHost h;
    h.clubPage = QStringLiteral("club");
    h.players = WatchedPlayers(watch);
    h.showSong = [&](const QString &s) { bar << s; };
    TPlgIRCAudio audio(engine, settings, std::make_unique<RecordingOutlet>(&sent), h);
    audio.WinampTimer.stop();

    // A video in mpv is no song.
    QProcess videoPlayer;
    ASSERT_TRUE(startMpv(videoPlayer, video));
    const bool videoSeen = waitUntil(
        [&] {
            for (const platform::TMprisPlayer &p : watch.Players())
                if (p.Status == u"Playing" && p.Url.endsWith(QStringLiteral(".mkv")))
                    return true;
            return false;
        },
        15000);
    EXPECT_TRUE(videoSeen);
    EXPECT_TRUE(audio.Poll().isEmpty());

    // The song in a second mpv is, whatever the video does meanwhile.
    QProcess songPlayer;
    ASSERT_TRUE(startMpv(songPlayer, song));
    EXPECT_TRUE(waitUntil([&] { return audio.Poll() == QStringLiteral("Iron Meadow Theme"); }, 15000))
        << bar.join('|').toStdString();
    EXPECT_EQ(bar.last(), QStringLiteral(" - Iron Meadow Theme"));
    audio.Send(QString());
    EXPECT_EQ(sent, QStringList{QStringLiteral("/msg #anime Listening to: Iron Meadow Theme [Mpv] club - Kestrel 2")});
    stop(songPlayer);
    EXPECT_TRUE(waitUntil([&] { return audio.Poll().isEmpty(); }, 15000));
    stop(videoPlayer);
}

TEST(IrcAudioMpris, TheDetectionAndTheAnnouncerShareOneRoundOfQuestions)
{
    test::ensureCoreApp();
    const QVariantMap meta{{QStringLiteral("xesam:url"), QStringLiteral("file:///m/Counted%20Song.flac")},
                           {QStringLiteral("xesam:title"), QStringLiteral("Counted Song")}};
    CountingPlayer player(
        QStringLiteral("counted"),
        QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}, {QStringLiteral("Metadata"), meta}});

    // The program's one watch, handed to the detection and to the announcer;
    // a round serves every caller within a second of its start.
    platform::TMprisWatch watch(3000, nullptr, 1000);
    TSettings settings{QString()};
    settings.SetDefaults();
    settings.PlgRecognitionPlayers = {QStringLiteral("25# MPRIS (players on D-Bus)")};
    platform::TProcessInfo processes;
    platform::X11Windows windows;
    TLivePlayerSystem system(processes, windows, &watch);
    TPlayerDetection detection(settings, system);
    TPluginEngine engine;
    QStringList sent;
    TIrcAudioHost h;
    h.players = WatchedPlayers(watch);
    TPlgIRCAudio audio(engine, settings, std::make_unique<RecordingOutlet>(&sent), h);
    audio.WinampTimer.stop();

    // Both ticks, as their timers run them, until both see the player.
    ASSERT_TRUE(waitUntil(
        [&] {
            const bool found = detection.DetectMedia().Status == DetectStatus::Found;
            return !audio.Poll().isEmpty() && found;
        },
        10000));
    // Each later round: the detection asks, the announcer's tick comes
    // later within the round, and the player answers once.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(watch.WaitForAnswers(5000));
        waitUntil([] { return false; }, 1100); // the next round is due
        const int before = player.asked;
        EXPECT_EQ(detection.DetectMedia().Status, DetectStatus::Found);
        ASSERT_TRUE(watch.WaitForAnswers(5000));
        waitUntil([] { return false; }, 400);
        EXPECT_EQ(audio.Poll(), QStringLiteral("Counted Song"));
        ASSERT_TRUE(watch.WaitForAnswers(5000));
        EXPECT_EQ(player.asked - before, 1) << "round " << round;
    }
}
