// The network player: its datagrams, two installations on 127.0.0.1 telling
// each other what they play, and another program's plain datagram reaching
// the detection row.
#include "core/Events.h"
#include "core/Settings.h"
#include "files/NetworkPacket.h"
#include "files/PlgNetworkPlayer.h"
#include "media/NameParser.h"
#include "media/PlayerDetection.h"
#include "service/NowPlayingRecords.h"
#include "support/EventWait.h"

#include "support/QtPrinters.h"
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class Records : public TPlugin, public TNowPlayingRecords {};

// Decodes one datagram the way the plugin does; a datagram rejected outright becomes "<ignored>",
// which no file name in the tables equals.
QString received(const QByteArray &datagram)
{
    const auto message = ReadNetworkDatagram(datagram);
    return message ? NetworkFileFromMessage(*message) : QStringLiteral("<ignored>");
}

// Binds a socket to port 0 on loopback so the system picks a free port, and returns its number;
// the socket closes when probe goes out of scope.
quint16 freePort()
{
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    return probe.localPort();
}

// One installation: an engine with a now-playing record and the plugin.
struct Instance {
    // Members are initialised in declaration order, so profile has to come before settings.
    QTemporaryDir profile;
    TSettings settings{profile.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;

    Instance(quint16 listen, quint16 peer)
    {
        test::ensureCoreApp();
        settings.PlgOpt_NetworkPlayer_TCPIPReceive = true;
        settings.PlgOpt_NetworkPlayer_TCPIPSend = true;
        settings.PlgOpt_NetworkPlayer_TCPReceivePort = QString::number(listen);
        settings.PlgOpt_NetworkPlayer_TCPSendHost = QStringLiteral("127.0.0.1");
        settings.PlgOpt_NetworkPlayer_TCPSendPort = QString::number(peer);
        engine.setFactory(PlugNowPlaying, [] { return std::make_unique<Records>(); });
        engine.setFactory(PlugNetworkPlayer, [this] { return std::make_unique<TPlgNetworkPlayer>(engine, settings); });
        engine.LoadPlugin(PlugNowPlaying);
        engine.LoadPlugin(PlugNetworkPlayer);
    }
    TPlgNetworkPlayer *player() { return engine.pluginAs<TPlgNetworkPlayer>(PlugNetworkPlayer); }
    // Sets the now-playing file and sends NewMedia, or NoMedia for an empty name, the events the
    // plugin announces from.
    void plays(const QString &file)
    {
        auto *np = engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
        np->NowPlaySet.PlayingFile = file;
        if (file.isEmpty())
            engine.SendEvent(ev::NoMedia, 0, 0, 0, {}, {}, {}, "test");
        else
            engine.SendEvent(ev::NewMedia, 0, 0, 0, QStringLiteral("t"), QStringLiteral("1"), file, "test");
    }
};

} // namespace

TEST(NetworkPacket, AnnouncementsAndPlainDatagrams)
{
    const QString file = QStringLiteral("[Grp] Title - 05 [720p].mkv");
    // Encoding the same name with two different second arguments gives datagrams of equal size
    // that differ at every byte, and both still decode to the name.
    const QByteArray a = EncodeAnnouncement(file, {1, 2, 3, 4});
    const QByteArray b = EncodeAnnouncement(file, {101, 102, 103, 104});
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        EXPECT_NE(a[i], b[i]) << "byte " << i;
    EXPECT_EQ(received(a), file + kNetworkInfoSuffix);
    EXPECT_EQ(received(b), file + kNetworkInfoSuffix);
    // Without the second argument the announcement decodes the same way.
    EXPECT_EQ(received(EncodeAnnouncement(file)), file + kNetworkInfoSuffix);
    // Other scripts travel as they are.
    EXPECT_EQ(received(EncodeAnnouncement(QStringLiteral("進撃の巨人 05 😀.mkv"))),
              QStringLiteral("進撃の巨人 05 😀.mkv") + kNetworkInfoSuffix);

    // Plain datagrams start with the "KESTREL#VPLAYER#" marker: of a path with either kind of
    // separator only the file name is kept, and " - Kestrel Network Player" is added; "12345" and
    // a datagram one byte over kMaxNetworkDatagram are not read at all.
    const struct {
        QByteArray datagram;
        const char *file; // "<ignored>": not read at all
    } cases[] = {
        {"KESTREL#VPLAYER#C:/Videos/Title - 05.mkv", "Title - 05.mkv - Kestrel Network Player"},
        {"KESTREL#VPLAYER#/home/u/Videos/Title - 06.mkv", "Title - 06.mkv - Kestrel Network Player"},
        {"KESTREL#VPLAYER#C:\\Videos\\Title - 07.mkv", "Title - 07.mkv - Kestrel Network Player"},
        {"KESTREL#VPLAYER#Bad\x01\x1b[31mName\r\n - 08.mkv", "Bad[31mName - 08.mkv - Kestrel Network Player"},
        {"KESTREL#VPLAYER#C:/Videos/", ""},
        {"KESTREL#VPLAYER#", ""}, // no more than the marker: read as an announcement
        {"12345", "<ignored>"},
        {QByteArray(kMaxNetworkDatagram + 1, 'x'), "<ignored>"},
        {EncodeAnnouncement(kNetworkStop), ""},
        {EncodeAnnouncement(QString()), ""},
        {"just some bytes", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(received(c.datagram), QString::fromUtf8(c.file)) << c.datagram.left(60).toStdString();

    // Control characters sent by a peer never reach the row.
    EXPECT_EQ(received(EncodeAnnouncement(QStringLiteral("A\x07\x1b[2J\u202eB.mkv"))),
              QStringLiteral("A[2JB.mkv") + kNetworkInfoSuffix);
}

TEST(NetworkPacket, SenderFilter)
{
    const struct {
        const char *allowed;
        const char *sender;
        bool accepted;
    } cases[] = {
        {"", "127.0.0.1", true},
        {"", "192.168.1.20", true},
        {"", "10.9.8.7", true},
        {"", "172.20.0.1", true},
        {"", "8.8.8.8", false},
        {"", "::1", true},
        {"", "::ffff:192.168.0.4", true},
        {"", "2001:db8::1", false},
        {"192.168.1.20", "192.168.1.20", true},
        {"192.168.1.20", "127.0.0.1", false},
        {"10.0.0.0/8, 127.0.0.1", "10.2.3.4", true},
        {"10.0.0.0/8; 127.0.0.1", "127.0.0.1", true},
        {"10.0.0.0/8", "11.0.0.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSenderFilter(QString::fromLatin1(c.allowed)).accepts(QHostAddress(QString::fromLatin1(c.sender))),
                  c.accepted)
            << c.allowed << " / " << c.sender;
}

TEST(NetworkPlayer, TwoInstancesOnLoopbackTellEachOtherWhatTheyPlay)
{
    const quint16 portA = freePort();
    const quint16 portB = freePort();
    Instance a(portA, portB);
    Instance b(portB, portA);
    // Each instance listens on the port it was given.
    ASSERT_EQ(a.player()->listeningPort(), portA);
    ASSERT_EQ(b.player()->listeningPort(), portB);

    a.plays(QStringLiteral("Show - 03.mkv"));
    ASSERT_TRUE(test::waitUntil([&] { return !b.player()->NetworkFilename().isEmpty(); }));
    EXPECT_EQ(b.player()->NetworkFilename(), QStringLiteral("Show - 03.mkv - Kestrel Network Player"));
    // A sends only to B, so A's own row stays empty.
    EXPECT_EQ(a.player()->NetworkFilename(), QString()); // nothing came back

    b.plays(QStringLiteral("Other - 11.mkv"));
    ASSERT_TRUE(test::waitUntil([&] { return !a.player()->NetworkFilename().isEmpty(); }));
    EXPECT_EQ(a.player()->NetworkFilename(), QStringLiteral("Other - 11.mkv - Kestrel Network Player"));

    // A stops: B's row empties.
    a.plays(QString());
    ASSERT_TRUE(test::waitUntil([&] { return b.player()->NetworkFilename().isEmpty(); }));

    // Unloading while something plays says stop too.
    a.plays(QStringLiteral("Show - 04.mkv"));
    ASSERT_TRUE(test::waitUntil([&] { return !b.player()->NetworkFilename().isEmpty(); }));
    // Unloading A's plugin while a file plays also sends a stop.
    a.engine.UnloadPlugin(PlugNetworkPlayer);
    ASSERT_TRUE(test::waitUntil([&] { return b.player()->NetworkFilename().isEmpty(); }));
}

TEST(NetworkPlayer, AnotherProgramsPlainDatagramReachesTheDetectionRow)
{
    const quint16 port = freePort();
    // Nothing listens on B's peer port; only receiving matters here.
    Instance b(port, freePort());
    TSettings detectSettings{QString()};
    // The detection knows one player, the network player; the hook reads its text from B.
    detectSettings.PlgRecognitionPlayers = {QStringLiteral("17# < Network Player >")};
    TListedPlayerSystem sys;
    TDetectionHooks hooks;
    hooks.networkPlayerText = [&] { return b.player()->NetworkFilename(); };
    TPlayerDetection detection(detectSettings, sys, hooks);
    // Before any datagram the row is empty and detection finds nothing.
    EXPECT_EQ(detection.DetectMedia().Status, DetectStatus::Nothing);

    QUdpSocket other;
    // A datagram from a plain socket, not from an instance.
    other.writeDatagram(QByteArrayLiteral("KESTREL#VPLAYER#C:/Videos/Title - 05.mkv"), QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return !b.player()->NetworkFilename().isEmpty(); }));
    const TDetection found = detection.DetectMedia();
    ASSERT_EQ(found.Status, DetectStatus::Found);
    EXPECT_EQ(found.Text, QStringLiteral("Title - 05.mkv - Kestrel Network Player"));
    // The suffix does not keep the name parser from reading title and episode.
    const NameEpSet parsed = ParseMediaName(found.Text);
    EXPECT_EQ(parsed.Name, QStringLiteral("Title"));
    EXPECT_EQ(parsed.Ep, QStringLiteral("05"));
}

TEST(NetworkPlayer, OnlyAllowedSendersAndAFewDatagramsASecondAreRead)
{
    const quint16 port = freePort();
    Instance b(port, freePort());
    QUdpSocket other;
    const QByteArray plain = QByteArrayLiteral("KESTREL#VPLAYER#Title - 05.mkv");

    // Loopback is not on the list: ignored.
    b.settings.PlgOpt_NetworkPlayer_TCPReceiveFrom = QStringLiteral("192.168.7.7");
    b.engine.SendSimpleEvent(ev::SettingsSaved, "test");
    other.writeDatagram(plain, QHostAddress::LocalHost, port);
    other.writeDatagram(EncodeAnnouncement(QStringLiteral("Marker - 01.mkv")), QHostAddress::LocalHost, port);
    // Let both arrive and be read (or dropped) before the list changes.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(b.player()->NetworkFilename(), QString());

    // A flood: the cap keeps most of it out.
    b.settings.PlgOpt_NetworkPlayer_TCPReceiveFrom = QStringLiteral("127.0.0.0/8");
    b.engine.SendSimpleEvent(ev::SettingsSaved, "test");
    // 200 datagrams at once; the row fills from the first ones read, and the count of dropped
    // datagrams shows that the cap held back the rest.
    for (int i = 0; i < 200; ++i)
        other.writeDatagram(plain, QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::waitUntil([&] { return !b.player()->NetworkFilename().isEmpty(); }));
    test::waitUntil([] { return false; }, 300);
    EXPECT_GT(b.player()->droppedDatagrams(), 0);

    // Receiving off: the row is empty and stays so.
    b.settings.PlgOpt_NetworkPlayer_TCPIPReceive = false;
    b.engine.SendSimpleEvent(ev::SettingsSaved, "test");
    EXPECT_EQ(b.player()->NetworkFilename(), QString());
    EXPECT_EQ(b.player()->listeningPort(), 0);
}
