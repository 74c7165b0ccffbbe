// The chat window on a real IRC server (ngircd, started by run-ircd-test.sh):
// typing, the filter buttons, and text from the room shown as plain text;
// and the window the program opens for the panels' request.
#include "app/ProgramParts.h"
#include "chat/ChatRules.h"
#include "chat/IrcClient.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "gui/chat/AnimeChatWindow.h"
#include "gui/panels/AnimePanels.h"
#include "gui/shell/Startup.h"
#include "lists/PlgAnimeList.h"
#include "platform/FileUtil.h"
#include "support/AnimeListRig.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"
#include "support/gui/WiredProgram.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrel;
using test::waitUntil;

// Runs the chat window alone against the test IRC server, with a second client standing in for
// another viewer in the same room.
TEST(AnimeChatWindow, TypingFilteringAndPlainText)
{
    // The widget application must exist before any window is built.
    test::ensureWidgetApp();
    TAnimeChat::Server server;
    // The host and port come from the environment that run-ircd-test.sh sets; an empty host means
    // the script did not start the test, so it stops at the next line rather than trying to
    // connect nowhere.
    server.host = qEnvironmentVariable("KESTREL_TEST_IRC_HOST");
    server.port = quint16(qEnvironmentVariableIntValue("KESTREL_TEST_IRC_PORT"));
    ASSERT_FALSE(server.host.isEmpty()) << "run through run-ircd-test.sh";
    TAnimeChat::Room room;
    room.Anime = QStringLiteral("Window Show");
    // ChatChannel turns the anime's name into the channel, as the program test below does for One
    // Piece.
    room.Chan = ChatChannel(room.Anime);
    room.Episode = 5;
    // The join line awaited below shows the form ChatNick gives: "[5]win_Kestrel" for episode 5
    // and the name "win".
    room.nick = ChatNick(5, QStringLiteral("win"));
    // A QPointer, because closing frees the window and the pointer must read null afterwards
    // instead of dangling.
    QPointer<TAnimeChatWindow> window =
        new TAnimeChatWindow(std::make_unique<TAnimeChat>(room, server, QUrl(), QUrl()));
    window->show();
    // The join notice only appears after the client has connected and joined, so the next line
    // waits for it.
    window->start();
    // Re-reads the whole transcript on each call, so every waitUntil poll sees lines that arrived
    // meanwhile.
    auto text = [&] { return window->messages()->toPlainText(); };
    ASSERT_TRUE(waitUntil([&] { return text().contains(QStringLiteral("[5]win_Kestrel joins.")); })) << text();

    TIrcClient peer;
    TIrcClient::Login login;
    login.host = server.host;
    login.port = server.port;
    // The peer's nick carries episode 7, above the window's episode 5, which is what the episode
    // filter acts on below.
    login.nick = QStringLiteral("[7]dan_Kestrel");
    peer.connectTo(login);
    ASSERT_TRUE(waitUntil([&] { return peer.isRegistered(); }));
    peer.join(room.Chan);
    // The peer counts as present once its exact nick appears in the window's nick list.
    ASSERT_TRUE(waitUntil([&] { return !window->nickList()->findItems(login.nick, Qt::MatchExactly).isEmpty(); }));

    // Markup in a message must come through as literal text, not bold.
    peer.privmsg(room.Chan, QStringLiteral("<b>seven</b>"));
    EXPECT_TRUE(waitUntil([&] { return text().contains(QStringLiteral("<[7]dan_Kestrel> <b>seven</b>")); })) << text();
    // With higher episodes hidden, the peer's next line, sent from episode 7, is replaced; the
    // line it sent before the click stays as it was.
    window->findChild<QRadioButton *>(QStringLiteral("HideHigherEpisodes"))->click();
    peer.privmsg(room.Chan, QStringLiteral("ending spoiler"));
    EXPECT_TRUE(waitUntil([&] { return text().endsWith(QStringLiteral("<[7]dan_Kestrel> --CENSORED--")); })) << text();

    // A command is neither sent nor cleared; a line is sent and cleared.
    QTest::keyClicks(window->input(), QStringLiteral("/join #other"));
    // Return on a "/" line keeps it in the box, as the check below shows.
    QTest::keyClick(window->input(), Qt::Key_Return);
    EXPECT_EQ(window->input()->text(), QStringLiteral("/join #other"));
    window->input()->clear();
    // The listener is connected only after the command, so anything it records can only come from
    // the plain line typed next.
    QStringList peerHeard;
    QObject::connect(&peer, &TIrcClient::channelMessage,
                     [&](const QString &, const QString &, const QString &t) { peerHeard << t; });
    QTest::keyClicks(window->input(), QStringLiteral("hi dan"));
    QTest::keyClick(window->input(), Qt::Key_Return);
    // The box is emptied as soon as the line goes out.
    EXPECT_TRUE(window->input()->text().isEmpty());
    // The window's own line is in the transcript at once, with no wait, and in square brackets,
    // whereas others' lines use angle brackets.
    EXPECT_TRUE(text().endsWith(QStringLiteral("[[5]win_Kestrel] hi dan")));
    // An exact one-item list: the peer heard "hi dan" and nothing from the earlier "/join #other".
    EXPECT_TRUE(waitUntil([&] { return peerHeard == QStringList{QStringLiteral("hi dan")}; })) << peerHeard.join('|');

    // Closing leaves the room and frees the window shortly after.
    window->close();
    // waitUntil keeps processing events, so the deferred deletion can run and null the QPointer.
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
}

// The panels' request (their menu's "Anime Chat", event 8032) in the program
// as main() wires it: a window per request, in the anime's room on the server, announcing the
// user's episode and score; an anime the list lacks opens nothing.
TEST(AnimeChatInTheProgram, ThePanelsRequestOpensTheAnimesRoom)
{
    // Both the host and the port are read as strings here, because they are joined into
    // "host:port" for the program's setting.
    test::ensureWidgetApp();
    const QString host = qEnvironmentVariable("KESTREL_TEST_IRC_HOST");
    const QString port = qEnvironmentVariable("KESTREL_TEST_IRC_PORT");
    ASSERT_FALSE(host.isEmpty()) << "run through run-ircd-test.sh";
    qputenv("KESTREL_CHAT_SERVER", (host + QLatin1Char(':') + port).toUtf8());
    // Both folders are removed when the test ends, so the profile and the runtime files do not
    // persist.
    QTemporaryDir data, runtime;
    // Creates the "chatter" profile that the program is started with.
    test::ProgramRunner::prepareProfile(data.path(), QStringLiteral("chatter"));
    // The user's list becomes the golden anime list, which holds anime 21 (shown as One Piece).
    ASSERT_TRUE(platform::writeFileAtomic(data.filePath(QStringLiteral("Users/chatter/alist4.xml")),
                                          test::readAll(test::kAnimeListGolden)));

    // Someone already in the room of One Piece.
    TIrcClient peer;
    TIrcClient::Login login;
    login.host = host;
    login.port = quint16(port.toUInt());
    login.nick = QStringLiteral("[1001]peer_Kestrel");
    peer.connectTo(login);
    ASSERT_TRUE(waitUntil([&] { return peer.isRegistered(); }));
    const QString room = ChatChannel(QStringLiteral("One Piece"));
    peer.join(room);
    // One channel in the peer's list means the join was confirmed by the server.
    ASSERT_TRUE(waitUntil([&] { return peer.channels().size() == 1; }));
    QStringList heard;
    QObject::connect(&peer, &TIrcClient::channelMessage,
                     [&](const QString &, const QString &n, const QString &t) { heard << n + QLatin1Char(' ') + t; });

    // Scripted dialogs stand in for any dialog the program would open.
    test::ScriptedDialogs dialogs;
    // The lambda runs inside the program as main() would wire it; its return code is checked after
    // the run.
    const int rc = test::runWiredProgram(
        data.path(), QStringLiteral("chatter"), runtime.path(), dialogs, [&](TKestrelMain &p, TProgramParts &parts) {
            // pluginAs can yield null, so the ASSERT guards the uses below.
            auto *list = p.engine().pluginAs<TPlgAnimeList>(PlugAnimeList);
            ASSERT_TRUE(list && p.engine().PluginActive(PlugAnimeList));
            list->FinishCacheLoad(); // read on another thread at start
            // The expected nick uses episode 1000, the same number the announcement carries ("#
            // 1000").
            const QString nick = ChatNick(1000, p.settings()->Opt_System_UserBox);
            // The score is taken from the list, not written out, so the expected announcement
            // follows the golden file.
            const QString score = QString::number(list->AnimeInfobyID_my_score(21));
            // The panels' menu: "Send Anime Info to IRC" > "Anime Chat".
            ASSERT_TRUE(p.engine().LoadPlugin(PlugIRCVideo));
            ASSERT_TRUE(parts.animePanels);
            // Anime 21 becomes the detail anime, which is the subject of the menu built next.
            parts.animePanels->ShowAnimeDetail(21);
            QMenu *menu = parts.animePanels->PrepareMenu();
            ASSERT_TRUE(menu);
            // Returns the first action with exactly that text, or null.
            auto item = [](QMenu *m, const QString &text) -> QAction * {
                for (QAction *a : m->actions())
                    if (a->text() == text)
                        return a;
                return nullptr;
            };
            QAction *irc = item(menu, QStringLiteral("Send Anime Info to IRC"));
            ASSERT_TRUE(irc && irc->isEnabled() && irc->menu());
            // The submenu is searched only after its aboutToShow is emitted, as a real opening
            // would do.
            emit irc->menu()->aboutToShow();
            QAction *chat = item(irc->menu(), QStringLiteral("Anime Chat"));
            ASSERT_TRUE(chat);
            chat->trigger();
            // Triggering opens the window at once, so no wait is needed before counting.
            ASSERT_EQ(parts.chatWindows.size(), 1);
            QPointer<TAnimeChatWindow> window = qobject_cast<TAnimeChatWindow *>(parts.chatWindows.first().data());
            ASSERT_TRUE(window && window->isVisible());
            EXPECT_EQ(window->windowTitle(), QStringLiteral("One Piece"));
            // The object name begins with the title without spaces, followed by an underscore.
            EXPECT_TRUE(window->objectName().startsWith(QStringLiteral("KestrelChatWindowOnePiece_")))
                << window->objectName();
            const QString playing = QStringLiteral("Playing: One Piece # 1000 | Score: ") + score;
            // Up to 15 seconds, because the window must still connect, join and send before the
            // peer can hear anything.
            EXPECT_TRUE(waitUntil([&] { return heard.contains(nick + QLatin1Char(' ') + playing); }, 15000))
                << heard.join('\n');
            const QString text = window->messages()->toPlainText();
            // The transcript begins with the room's name.
            EXPECT_TRUE(text.startsWith(QStringLiteral("Chatroom: ") + room)) << text;
            // The window echoes its own announcement in the bracket form used for the user's own
            // lines.
            EXPECT_TRUE(text.contains(QLatin1Char('[') + nick + QStringLiteral("] ") + playing)) << text;
            // The peer came first and holds the room ("@").
            EXPECT_FALSE(window->nickList()->findItems(QLatin1Char('@') + login.nick, Qt::MatchExactly).isEmpty());

            // Another request, another window; an anime not on the list, none.
            p.engine().SendEvent(ev::IrcOpenChat, 21, 1000, 0, {}, {}, {}, "Panels Anime Chat");
            // Anime 999999 is not on the list, so this request opens no window.
            p.engine().SendEvent(ev::IrcOpenChat, 999999, 1, 0, {}, {}, {}, "Panels Anime Chat");
            // Entries for windows that have already been freed read null; dropping them leaves
            // only live windows, so the 2 are the menu's window and the first direct request.
            parts.chatWindows.removeAll(nullptr);
            EXPECT_EQ(parts.chatWindows.size(), 2);
        });
    // Failures inside the lambda are reported by gtest on their own; this checks only that the
    // program ended normally.
    EXPECT_EQ(rc, TKestrelMain::kExitOk);
    qunsetenv("KESTREL_CHAT_SERVER");
}
