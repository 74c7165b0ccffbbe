/*
 * Tests the DDE helper functions against a fake IRC client that listens on a local socket. The
 * fake and the DdeClient share a temporary directory, and the server name is built from that
 * directory and the service name, so the client finds the fake. Each request is one text line and
 * gets one reply line. The fake records every line it receives, so the test can check the exact
 * commands the helpers send.
 */
#include "core/IrcDde.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {
// An IRC client's side of the conversation.
class FakeIrcClient {
public:
    // Listens under the name DdeClient itself computes for (dir, service), so a client built on
    // the same dir reaches this server and no other.
    FakeIrcClient(const QString &dir, const QString &service)
    {
        server.listen(platform::DdeClient::serverName(dir, service));
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            QLocalSocket *s = server.nextPendingConnection();
            QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                // Waits until a whole line has arrived; a partial request gets no reply yet.
                if (!s->canReadLine())
                    return;
                // Answers a nickname request with nick and a channel request with a fixed list.
                // The list has a double space so the caller's split must drop empty parts. Every
                // other line gets "ok".
                const QString line = QString::fromUtf8(s->readLine()).trimmed();
                received << line;
                if (line == QLatin1String("REQUEST NICKNAME"))
                    s->write(nick.toUtf8() + "\n");
                else if (line == QLatin1String("REQUEST CHANNELS"))
                    s->write("#a #b  #c\n");
                else
                    s->write("ok\n");
                s->flush();
            });
        });
    }
    QLocalServer server;
    QStringList received;
    QString nick = QStringLiteral("kes");
};
} // namespace

TEST(IrcDde, ConversationsWithTheIrcClient)
{
    test::ensureCoreApp();
    // The temporary directory keeps this test's socket name apart from any other run.
    QTemporaryDir dir;
    FakeIrcClient irc(dir.path(), QStringLiteral("mIRC"));
    platform::DdeClient dde(dir.path());
    EXPECT_EQ(DdeNickname(dde, QStringLiteral("mIRC")), QStringLiteral("kes"));
    EXPECT_EQ(DdeChannels(dde, QStringLiteral("mIRC")),
              QStringList({QStringLiteral("#a"), QStringLiteral("#b"), QStringLiteral("#c")}));
    // A newline inside the nick must not split the command: the fake receives "/nick new nick" on
    // one line.
    EXPECT_TRUE(DdeSetNick(dde, QStringLiteral("new\nnick"), QStringLiteral("mIRC")));
    EXPECT_TRUE(DdePoke(dde, QStringLiteral("mIRC"), QStringLiteral("#a"), QStringLiteral("hello")));
    // mid(2) skips the two REQUEST lines sent above, so only the two POKE commands are compared.
    // Each is "POKE <topic>\t<data>".
    EXPECT_EQ(irc.received.mid(2),
              QStringList({QStringLiteral("POKE COMMAND\t/nick new nick"), QStringLiteral("POKE #a\thello")}));
    EXPECT_EQ(DdeTest(dde, QStringLiteral("mIRC")), QStringLiteral("DDE Connection Succesful"));

    // Without a listener every call waits for the timeout, so it is cut short here to keep the
    // failure cases quick.
    dde.timeoutMs = 300;
    // A service with no server gives a message starting with the failure text rather than an
    // exception, and the channel query gives an empty list.
    EXPECT_TRUE(DdeTest(dde, QStringLiteral("NoSuchClient")).startsWith(QStringLiteral("DDE Connection FAILED!")));
    EXPECT_TRUE(DdeChannels(dde, QStringLiteral("NoSuchClient")).isEmpty());
}
