// The chat room's naming and spoiler rules, and IRC line handling.
#include "chat/AnimeChat.h"
#include "chat/ChatRules.h"
#include "chat/IrcMessage.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrel;

// The episode is the number in the first "[...]" anywhere in the nick. An empty bracket, reversed
// brackets, a non-number, no brackets or an unclosed bracket give nullopt, while 0 counts as an
// episode.
TEST(ChatRules, NickEpisode)
{
    const struct {
        const char *nick;
        std::optional<int> ep;
    } cases[] = {
        {"[12]Name_Kestrel", 12}, {"[5]Ann_Kestrel", 5}, {"x[3]y", 3},   {"[x]Eve", std::nullopt},
        {"[]Fay", std::nullopt},  {"]2[Gus", std::nullopt}, {"Hal", std::nullopt}, {"[4", std::nullopt},
        {"[0]Ivy", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NickEpisode(QString::fromUtf8(c.nick)), c.ep) << c.nick;
}

// The viewer's own episode is 5.
TEST(ChatRules, SpoilerFilter)
{
    using F = ChatFilter;
    const struct {
        F filter;
        bool nonKestrel;
        const char *nick;
        bool censored;
    } cases[] = {
        {F::ShowEveryone, true, "[9]Zed_Kestrel", false},
        {F::ShowYourEpisode, true, "[5]Ann_Kestrel", false},
        {F::ShowYourEpisode, true, "[6]Bob_Kestrel", true},
        {F::ShowYourEpisode, true, "[4]Cid_Kestrel", true},
        {F::HideHigherEpisodes, true, "[4]Cid_Kestrel", false},
        {F::HideHigherEpisodes, true, "[5]Ann_Kestrel", false},
        {F::HideHigherEpisodes, true, "[7]Dan_Kestrel", true},
        {F::HideHigherEpisodes, false, "[x]Eve", true},
        {F::ShowEveryone, false, "[]Fay", true},
        {F::ShowYourEpisode, true, "[x]Eve", false},
    };
    for (const auto &c : cases) {
        const QString nick = QString::fromUtf8(c.nick);
        const QString want = QLatin1Char('<') + nick
            + (c.censored ? QStringLiteral("> --CENSORED--") : QStringLiteral("> hello"));
        EXPECT_EQ(FilteredChatLine(c.filter, c.nonKestrel, 5, nick, QStringLiteral("hello")), want) << c.nick;
    }
}

TEST(ChatRules, NamesAndPlainText)
{
    // "(TV)" and ":" are dropped, spaces become "_", "!" and "&" stay, and "_Kestrel" is appended.
    EXPECT_EQ(ChatChannel(QStringLiteral("Some Show! (TV)")), QStringLiteral("#Some_Show!_Kestrel"));
    EXPECT_EQ(ChatChannel(QStringLiteral("Tom & Jerry: Reboot")), QStringLiteral("#Tom_&_Jerry_Reboot_Kestrel"));
    // Long titles are cut so the channel name stays within 50 characters.
    EXPECT_LE(ChatChannel(QString(80, QLatin1Char('a'))).size(), 50);
    EXPECT_EQ(ChatNick(3, QStringLiteral("me")), QStringLiteral("[3]me_Kestrel"));
    // Spaces and "." in the name become "_".
    EXPECT_EQ(ChatNick(12, QStringLiteral("a b.c")), QStringLiteral("[12]a_b_c_Kestrel"));
    // Spaces are removed from the title, and "_" plus the id is appended.
    EXPECT_EQ(ChatWindowName(QStringLiteral("Some Show!"), 42), QStringLiteral("KestrelChatWindowSomeShow!_42"));
    // Colours, bold and other controls never reach the window.
    EXPECT_EQ(ChatPlainText(QStringLiteral("\x03" "4,12red\x03 \x02" "bold\x0f x\x01")), QStringLiteral("red bold x"));
    // Text is cut to 1000 characters.
    EXPECT_EQ(ChatPlainText(QString(5000, QLatin1Char('a'))).size(), 1000);
    // A "&" in a title or name cannot start a field of the presence report.
    TAnimeChat::Room room;
    room.AnimeID = 5;
    room.Anime = QStringLiteral("Tom & Jerry");
    room.userName = QStringLiteral("a&id=9");
    // "&", "=" and spaces are percent-encoded, so a name such as "a&id=9" cannot add an id field.
    EXPECT_EQ(TAnimeChat::PresenceBody(room), QByteArray("&id=5&user=0&username=a%26id%3D9&anime=Tom%20%26%20Jerry"));
}

TEST(IrcMessage, ParsesLines)
{
    const struct {
        const char *line;
        const char *prefix, *command;
        QStringList params;
    } cases[] = {
        {":a!u@h PRIVMSG #c :hi there", "a!u@h", "PRIVMSG", {"#c", "hi there"}},
        {"PING :irc.test", "", "PING", {"irc.test"}},
        {":s 353 me = #c :@op +v [3]x", "s", "353", {"me", "=", "#c", "@op +v [3]x"}},
        {"@time=1 :n JOIN #c\r", "n", "JOIN", {"#c"}},
        {":s 001 me :Welcome", "s", "001", {"me", "Welcome"}},
        {"privmsg  #c   :x", "", "PRIVMSG", {"#c", "x"}},
    };
    for (const auto &c : cases) {
        const auto m = ParseIrcLine(QByteArray(c.line));
        ASSERT_TRUE(m) << c.line;
        EXPECT_EQ(m->prefix, QString::fromUtf8(c.prefix)) << c.line;
        EXPECT_EQ(m->command, QString::fromUtf8(c.command)) << c.line;
        EXPECT_EQ(m->params, c.params) << c.line;
    }
    // A prefix with no command is not a message.
    EXPECT_FALSE(ParseIrcLine(":only.prefix"));
    // nick() is the part of the prefix before "!".
    EXPECT_EQ(ParseIrcLine(":a!b@c QUIT")->nick(), QStringLiteral("a"));
}

TEST(IrcMessage, CommandsStayOneBoundedLine)
{
    const QByteArray b = IrcCommandBytes(QStringLiteral("PRIVMSG #c :a\r\nQUIT"));
    // CR and LF become spaces, so the text cannot start a second command, and one CRLF is
    // appended.
    EXPECT_EQ(b, QByteArray("PRIVMSG #c :a  QUIT\r\n"));
    // 600 two-byte characters: cut below 512 bytes on a character boundary.
    const QByteArray longLine = IrcCommandBytes(QStringLiteral("PRIVMSG #c :") + QString(600, QChar(0xE9)));
    EXPECT_LE(longLine.size(), kIrcMaxLine);
    EXPECT_TRUE(longLine.endsWith("\r\n"));
    // 600 characters encode to 1200 bytes. The round trip through UTF-8 shows no character was
    // split at the cut.
    EXPECT_TRUE(QString::fromUtf8(longLine.chopped(2)).toUtf8() == longLine.chopped(2));
}
