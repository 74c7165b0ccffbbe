#pragma once
// One IRC protocol line, split into its prefix, command and parameters.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestrel {

struct TIrcMessage {
    QString prefix;  // "nick!user@host" or a server name; empty when none
    QString command; // upper case: "PRIVMSG", "353"
    QStringList params;

    // The nick of the prefix: the text before "!".
    QString nick() const;
    QString param(int i) const { return i < params.size() ? params.at(i) : QString(); }
};

// Reads one line without its CR LF; nothing when it holds no command.
std::optional<TIrcMessage> ParseIrcLine(const QByteArray &line);

// The longest line the protocol allows, CR LF included.
constexpr int kIrcMaxLine = 512;

// A command line ready to send: line breaks and NUL removed, cut so that it
// stays within kIrcMaxLine without splitting a UTF-8 character, CR LF added.
QByteArray IrcCommandBytes(const QString &line);

} // namespace kestrel
