/*
 * Holds the chat room's text rules: the channel, nick and window names built from a title and an
 * episode, the episode read back from a nick, the spoiler filter and the removal of IRC
 * formatting. Nicks carry the episode in brackets, so NickEpisode reads what ChatNick writes and
 * FilteredChatLine decides on it.
 */
#include "chat/ChatRules.h"

#include "chat/AnnounceLine.h"

namespace kestrel {

// Uses the first [ and the first ]; "[5]user_Kestrel" gives 5, while "[]x", "]5[" or "[a]" give
// none.
std::optional<int> NickEpisode(const QString &nick)
{
    const qsizetype open = nick.indexOf(QLatin1Char('['));
    const qsizetype close = nick.indexOf(QLatin1Char(']'));
    if (open < 0 || close < 0 || close - open < 2)
        return std::nullopt;
    bool ok = false;
    const int ep = nick.mid(open + 1, close - open - 1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return ep;
}

QString FilteredChatLine(ChatFilter filter, bool showNonKestrel, int episode, const QString &nick,
                         const QString &text)
{
    const QString full = QLatin1Char('<') + nick + QStringLiteral("> ") + ChatPlainText(text);
    const QString censored = QLatin1Char('<') + nick + QStringLiteral("> --CENSORED--");
    const std::optional<int> e = NickEpisode(nick);
    // Nicks without a bracketed episode are decided by showNonKestrel alone.
    if (!e)
        return showNonKestrel ? full : censored;
    switch (filter) {
    case ChatFilter::ShowEveryone: return full;
    case ChatFilter::ShowYourEpisode: return *e == episode ? full : censored;
    // Example with episode 5: [7] is censored while [3] and [5] are shown; ShowYourEpisode shows
    // only [5].
    case ChatFilter::HideHigherEpisodes: return *e > episode ? censored : full;
    }
    return full;
}

QString ChatCleanTitle(const QString &title)
{
    QString t = title;
    // Only the first parenthesised part is removed.
    const qsizetype open = t.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype close = t.indexOf(QLatin1Char(')'), open);
        if (close >= 0)
            t.remove(open, close - open + 1);
    }
    QString out;
    for (QChar c : t) {
        // Other characters below 256 become spaces and higher ones vanish; "Title (TV): Part 2"
        // ends as "Title Part 2" after simplified.
        const bool keep = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('&') || c == QLatin1Char('!');
        if (keep)
            out += c;
        else if (c.unicode() < 256)
            out += QLatin1Char(' ');
    }
    return out.simplified();
}

QString ChatChannel(const QString &title)
{
    // Networks accept channel names of 50 characters.
    constexpr int kMax = 50;
    const QString tail = QStringLiteral("_Kestrel");
    QString name = ChatCleanTitle(title).replace(QLatin1Char(' '), QLatin1Char('_'));
    // 49 minus the 8-character tail leaves 41, so # plus name plus tail is at most 50 characters.
    name.truncate(kMax - 1 - tail.size());
    return QLatin1Char('#') + name + tail;
}

QString ChatNick(int episode, const QString &userName)
{
    // Example: episode 5 and user "ann" give "[5]ann_Kestrel".
    return QLatin1Char('[') + QString::number(episode) + QLatin1Char(']') + IrcSafeNick(userName)
        + QStringLiteral("_Kestrel");
}

QString ChatWindowName(const QString &title, int number)
{
    return QStringLiteral("KestrelChatWindow") + ChatCleanTitle(title).remove(QLatin1Char(' ')) + QLatin1Char('_')
        + QString::number(number);
}

QString ChatPlainText(const QString &text, int maxChars)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), maxChars));
    // Stops once maxChars characters are kept; skipped codes and characters do not count.
    for (qsizetype i = 0; i < text.size() && out.size() < maxChars; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\x03')) {
            // A colour code: up to two digits, optionally ",", two more.
            qsizetype j = i + 1;
            for (int n = 0; n < 2 && j < text.size() && text.at(j).isDigit(); ++n)
                ++j;
            // The comma counts only when a digit follows it: \x03 then "04,12hi" leaves "hi",
            // while \x03 then "4,x" leaves ",x".
            if (j + 1 < text.size() && text.at(j) == QLatin1Char(',') && text.at(j + 1).isDigit()) {
                ++j;
                for (int n = 0; n < 2 && j < text.size() && text.at(j).isDigit(); ++n)
                    ++j;
            }
            // j is the first character after the code; the loop's ++i lands on it.
            i = j - 1;
            continue;
        }
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        out += c;
    }
    return out;
}

} // namespace kestrel
