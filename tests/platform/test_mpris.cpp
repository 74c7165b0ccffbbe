// MPRIS over a real session bus: mpv with its MPRIS script plays a file
// without any window, and the detection finds it through the bus alone.
#include "core/Settings.h"
#include "media/PlayerDetection.h"
#include "platform/Mpris.h"
#include "platform/Processes.h"
#include "platform/X11Windows.h"
#include "support/EventWait.h"
#include "support/Players.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

using namespace kestrel;

namespace {

// The mpv plugin that puts mpv on the session bus. The first test stops if it is missing.
const QString kMprisScript = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");
// The MPRIS bus-name prefix. A player's service is this prefix followed by its own name.
const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");

// A player on a connection of its own: answers GetAll with props, or never
// answers at all.
class BusPlayer : public QDBusVirtualObject {
public:
    // Each player opens its own bus connection named after itself, so the destructor's disconnect
    // drops only that one. It serves the standard MPRIS object path under its own service name.
    BusPlayer(const QString &name, std::optional<QVariantMap> props)
        : m_name(name), m_props(std::move(props)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
        EXPECT_TRUE(m_bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), this));
        EXPECT_TRUE(m_bus.registerService(kPrefix + name));
    }
    ~BusPlayer() override
    {
        m_bus.unregisterService(kPrefix + m_name);
        m_bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        QDBusConnection::disconnectFromBus(m_name);
    }
    QString introspect(const QString &) const override { return {}; }
    // Every call to the object gets the same map back, whatever method was asked. With no map the
    // call counts as handled but is never answered, so the caller waits until its own timeout.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (m_props)
            connection.send(message.createReply(QVariant(*m_props)));
        return true;
    }

private:
    QString m_name;
    std::optional<QVariantMap> m_props;
    QDBusConnection m_bus;
};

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
    // No audio, a null video output and an endless loop keep mpv playing silently for the whole
    // test.
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--no-config"), QStringLiteral("--no-audio"), QStringLiteral("--vo=null"),
               QStringLiteral("--loop-file=inf"), QStringLiteral("--really-quiet"),
               QStringLiteral("--script=") + kMprisScript, video});
    ASSERT_TRUE(mpv.waitForStarted());

    QList<platform::TMprisPlayer> players;
    // The bus is asked again on each poll, for up to 15 seconds, because mpv needs time to start
    // and register.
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
    // Only the MPRIS row is enabled, so a result can come from the bus alone. The JSON's "text" is
    // the local path decoded from the player's URL.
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
    // The name is the part after the prefix up to the next dot, so "chromium.instance1234" gives
    // "chromium".
    EXPECT_EQ(platform::MprisPlayerName(QStringLiteral("org.mpris.MediaPlayer2.chromium.instance1234")),
              QStringLiteral("chromium"));
    EXPECT_EQ(platform::MprisPlayerName(QStringLiteral("org.mpris.MediaPlayer2.vlc")), QStringLiteral("vlc"));
}

TEST(Mpris, APlayerThatNeverAnswersHoldsUpNeitherTheTickNorTheOthers)
{
    test::ensureCoreApp();
    std::vector<std::unique_ptr<BusPlayer>> hung;
    for (const char *name : {"hungone", "hungtwo", "hungthree"})
        hung.push_back(std::make_unique<BusPlayer>(QString::fromLatin1(name), std::nullopt));
    const QVariantMap meta{{QStringLiteral("xesam:url"), QStringLiteral("file:///v/%5BGrp%5D%20Show%20-%2003.mkv")}};
    BusPlayer good(QStringLiteral("good"),
                   QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                               {QStringLiteral("Metadata"), meta}});

    // The detection's MPRIS row, ticking as the recognition does: it finds
    // the player that answers while the others' questions are still out.
    TSettings settings{QString()};
    settings.PlgRecognitionPlayers = {QStringLiteral("25# MPRIS (players on D-Bus)")};
    platform::TProcessInfo processes;
    platform::X11Windows windows;
    TLivePlayerSystem system(processes, windows);
    TPlayerDetection detection(settings, system);
    TDetection found;
    // DetectMedia is called repeatedly. The answering player must be found while three calls to
    // the silent ones are still outstanding.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            found = detection.DetectMedia();
            return found.Status == DetectStatus::Found;
        },
        10000));
    EXPECT_EQ(found.Text, QStringLiteral("/v/[Grp] Show - 03.mkv"));
    EXPECT_EQ(found.Exe, QStringLiteral("good"));

    // The watch: the silent players stay asked, never answered.
    platform::TMprisWatch watch(60000);
    // On a freshly built watch no answer has been read yet. Waiting a second cannot finish,
    // because three players never reply.
    EXPECT_TRUE(watch.Players().isEmpty()) << "nothing is waited for";
    EXPECT_FALSE(watch.WaitForAnswers(1000));
    for (const char *name : {"hungone", "hungtwo", "hungthree"})
        EXPECT_TRUE(watch.Asking(kPrefix + QString::fromLatin1(name))) << name;
    QStringList services;
    for (const platform::TMprisPlayer &p : watch.Players())
        services << p.Service;
    // After the wait, only the player that answered is listed.
    EXPECT_EQ(services, QStringList{kPrefix + QStringLiteral("good")});
}
