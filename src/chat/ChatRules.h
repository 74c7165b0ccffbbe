#pragma once
// The rules of the anime chat room: channel and nick names, the episode a
// nick carries, and which lines are hidden as spoilers.
#include <QString>
#include <optional>

namespace kestrel {

// The episode between a nick's first "[" and its first "]"; nothing when the
// nick carries none or the text there is not a whole number.
std::optional<int> NickEpisode(const QString &nick);

enum class ChatFilter {
    ShowEveryone,
    ShowYourEpisode,
    HideHigherEpisodes,
};

// The line a channel message shows: "<nick> text", or "<nick> --CENSORED--"
// when the filter hides it from a user at episode `episode`.
QString FilteredChatLine(ChatFilter filter, bool showNonKestrel, int episode, const QString &nick,
                         const QString &text);

// The title with only letters, digits, blanks, "&" and "!" kept (others
// below 256 become blanks) and its first parenthesised part removed.
QString ChatCleanTitle(const QString &title);
// "#" + the cleaned title + "_Kestrel", blanks as "_" (a channel name has
// none), within the length networks accept.
QString ChatChannel(const QString &title);
// "[" + episode + "]" + user name + "_Kestrel", characters a nick cannot
// carry as "_".
QString ChatNick(int episode, const QString &userName);
// The chat window's object name: "KestrelChatWindow" + the cleaned title
// without blanks + "_" + the number.
QString ChatWindowName(const QString &title, int number);

// Text from the network as shown: control characters (colours, bold) out,
// cut to maxChars.
QString ChatPlainText(const QString &text, int maxChars = 1000);

} // namespace kestrel
