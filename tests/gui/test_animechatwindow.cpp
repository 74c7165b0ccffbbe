// The chat window on a real IRC server (ngircd, started by run-ircd-test.sh):
// typing, the filter buttons, and text from the room shown as plain text.
#include "chat/IrcClient.h"
#include "gui/chat/AnimeChatWindow.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"
#include "support/gui/WidgetApp.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrel;
using test::waitUntil;

TEST(AnimeChatWindow, TypingFilteringAndPlainText)
{
    test::ensureWidgetApp();
    TAnimeChat::Server server;
    server.host = qEnvironmentVariable("KESTREL_TEST_IRC_HOST");
    server.port = quint16(qEnvironmentVariableIntValue("KESTREL_TEST_IRC_PORT"));
    ASSERT_FALSE(server.host.isEmpty()) << "run through run-ircd-test.sh";
    TAnimeChat::Room room;
    room.Anime = QStringLiteral("Window Show");
    room.Chan = ChatChannel(room.Anime);
    room.Episode = 5;
    room.nick = ChatNick(5, QStringLiteral("win"));
    QPointer<TAnimeChatWindow> window = new TAnimeChatWindow(std::make_unique<TAnimeChat>(room, server, QUrl(), QUrl()));
    window->show();
    window->start();
    auto text = [&] { return window->messages()->toPlainText(); };
    ASSERT_TRUE(waitUntil([&] { return text().contains(QStringLiteral("[5]win_Kestrel joins.")); })) << text();

    TIrcClient peer;
    TIrcClient::Login login;
    login.host = server.host;
    login.port = server.port;
    login.nick = QStringLiteral("[7]dan_Kestrel");
    peer.connectTo(login);
    ASSERT_TRUE(waitUntil([&] { return peer.isRegistered(); }));
    peer.join(room.Chan);
    ASSERT_TRUE(waitUntil([&] { return !window->nickList()->findItems(login.nick, Qt::MatchExactly).isEmpty(); }));

    peer.privmsg(room.Chan, QStringLiteral("<b>seven</b>"));
    EXPECT_TRUE(waitUntil([&] { return text().contains(QStringLiteral("<[7]dan_Kestrel> <b>seven</b>")); })) << text();
    window->findChild<QRadioButton *>(QStringLiteral("HideHigherEpisodes"))->click();
    peer.privmsg(room.Chan, QStringLiteral("ending spoiler"));
    EXPECT_TRUE(waitUntil([&] { return text().endsWith(QStringLiteral("<[7]dan_Kestrel> --CENSORED--")); })) << text();

    // A command is neither sent nor cleared; a line is sent and cleared.
    QTest::keyClicks(window->input(), QStringLiteral("/join #other"));
    QTest::keyClick(window->input(), Qt::Key_Return);
    EXPECT_EQ(window->input()->text(), QStringLiteral("/join #other"));
    window->input()->clear();
    QStringList peerHeard;
    QObject::connect(&peer, &TIrcClient::channelMessage,
                     [&](const QString &, const QString &, const QString &t) { peerHeard << t; });
    QTest::keyClicks(window->input(), QStringLiteral("hi dan"));
    QTest::keyClick(window->input(), Qt::Key_Return);
    EXPECT_TRUE(window->input()->text().isEmpty());
    EXPECT_TRUE(text().endsWith(QStringLiteral("[[5]win_Kestrel] hi dan")));
    EXPECT_TRUE(waitUntil([&] { return peerHeard == QStringList{QStringLiteral("hi dan")}; })) << peerHeard.join('|');

    // Closing leaves the room and frees the window shortly after.
    window->close();
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
}
