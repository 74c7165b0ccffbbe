/*
 * Converts between raw IRC lines and TIrcMessage. ParseIrcLine decodes the bytes, skips any tags,
 * and reads an optional prefix, the command in upper case, and the parameters, the last of which
 * may hold blanks after a ":". IrcCommandBytes makes an outgoing line that is safe to send.
 */
#include "chat/IrcMessage.h"

#include "platform/FileUtil.h"

namespace kestrel {

QString TIrcMessage::nick() const
{
    // "nick!user@host" gives "nick"; a prefix with no "!" comes back whole.
    const qsizetype bang = prefix.indexOf(QLatin1Char('!'));
    return bang < 0 ? prefix : prefix.left(bang);
}

std::optional<TIrcMessage> ParseIrcLine(const QByteArray &raw)
{
    QString line = platform::decodeText(raw);
    while (line.endsWith(QLatin1Char('\r')) || line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    TIrcMessage m;
    qsizetype pos = 0;
    auto skipBlanks = [&] {
        while (pos < line.size() && line.at(pos) == QLatin1Char(' '))
            ++pos;
    };
    // Reads up to the next blank without consuming it; skipBlanks moves past it.
    auto word = [&] {
        const qsizetype end = line.indexOf(QLatin1Char(' '), pos);
        const QString w = line.mid(pos, end < 0 ? -1 : end - pos);
        pos = end < 0 ? line.size() : end;
        return w;
    };
    // Message tags are not asked for; skip them when a server sends some.
    if (line.startsWith(QLatin1Char('@'))) {
        word();
        skipBlanks();
    }
    // Checked from pos, so a prefix is still found after skipped tags.
    if (line.mid(pos).startsWith(QLatin1Char(':'))) {
        ++pos;
        m.prefix = word();
        skipBlanks();
    }
    m.command = word().toUpper();
    if (m.command.isEmpty())
        return std::nullopt;
    for (;;) {
        skipBlanks();
        if (pos >= line.size())
            break;
        // A ":" only counts at the start of a parameter. "PRIVMSG #a :hi there" gives the params
        // "#a" and "hi there".
        if (line.at(pos) == QLatin1Char(':')) {
            m.params << line.mid(pos + 1);
            break;
        }
        m.params << word();
    }
    return m;
}

QByteArray IrcCommandBytes(const QString &line)
{
    QByteArray b = line.toUtf8();
    b.replace('\r', ' ').replace('\n', ' ').replace('\0', ' ');
    // Cutting at 510 bytes leaves room for CR LF. The loop steps back over UTF-8 continuation
    // bytes, so a partial character is dropped whole.
    qsizetype cut = std::min<qsizetype>(b.size(), kIrcMaxLine - 2);
    // Never end inside a multi-byte character.
    while (cut > 0 && cut < b.size() && (uchar(b.at(cut)) & 0xC0) == 0x80)
        --cut;
    b.truncate(cut);
    return b + "\r\n";
}

} // namespace kestrel
