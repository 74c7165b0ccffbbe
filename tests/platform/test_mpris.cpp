// MPRIS over a real session bus: mpv with its MPRIS script plays a file
// without any window, and the detection finds it through the bus alone.
#include "core/Settings.h"
#include "media/PlayerDetection.h"
#include "platform/Mpris.h"
#include "support/EventWait.h"
#include "support/Players.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

const QString kMprisScript = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");

} // namespace

TEST(Mpris, MpvPlayingWithoutAWindowIsFoundOverTheBus)
{
    test::ensureCoreApp();
    ASSERT_TRUE(QFileInfo::exists(kMprisScript)) << "mpv-mpris is not installed";
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("[Grp] Iron Meadow - 05 [720p].mkv"));
    ASSERT_TRUE(test::makeTestVideo(video));

    // No X server: DISPLAY goes, and mpv draws nowhere.
    qunsetenv("DISPLAY");
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--no-config"), QStringLiteral("--no-audio"), QStringLiteral("--vo=null"),
               QStringLiteral("--loop-file=inf"), QStringLiteral("--really-quiet"),
               QStringLiteral("--script=") + kMprisScript, video});
    ASSERT_TRUE(mpv.waitForStarted());

    QList<platform::TMprisPlayer> players;
    const bool found = test::waitUntil(
        [&] {
            players = platform::MprisPlayers();
            for (const auto &p : std::as_const(players))
                if (p.Status == u"Playing" && p.Url.endsWith(QStringLiteral("Iron%20Meadow%20-%2005%20%5B720p%5D.mkv")))
                    return true;
            return false;
        },
        15000);
    EXPECT_TRUE(found) << players.size() << " players";

    // The detection row alone, as the recognition asks it every five seconds.
    TSettings settings{QString()};
    settings.PlgRecognitionPlayers = {QStringLiteral("25# MPRIS (players on D-Bus)")};
    const QJsonObject line = QJsonDocument::fromJson(DetectNow(settings).toUtf8()).object();
    EXPECT_EQ(line.value(QStringLiteral("text")).toString(), video);
    EXPECT_EQ(line.value(QStringLiteral("player")).toString(), QStringLiteral("mpv"));

    mpv.kill();
    mpv.waitForFinished();
    // Gone from the bus: nothing is found.
    EXPECT_TRUE(test::waitUntil([] { return platform::MprisPlayers().isEmpty(); }, 10000));
}

TEST(Mpris, PlayerNamesFromTheirServices)
{
    test::ensureCoreApp();
    EXPECT_EQ(platform::MprisPlayerName(QStringLiteral("org.mpris.MediaPlayer2.chromium.instance1234")),
              QStringLiteral("chromium"));
    EXPECT_EQ(platform::MprisPlayerName(QStringLiteral("org.mpris.MediaPlayer2.vlc")), QStringLiteral("vlc"));
}
