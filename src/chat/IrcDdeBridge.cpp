/*
 * Serves the local socket that announcers talk to. Each request is one line, and each gets one
 * answer line back. answer reads the TIrcClient's nick and channels for the REQUEST forms. For
 * POKE COMMAND it records the command and hands it to runCommand, which maps /msg, /describe or
 * /me, and /nick onto the client's send methods.
 */
#include "chat/IrcDdeBridge.h"

#include "platform/Dde.h"

#include <QLocalSocket>

namespace kestrel {

TIrcDdeBridge::TIrcDdeBridge(TIrcClient &irc, QObject *parent) : QObject(parent), m_irc(irc)
{
    connect(&m_server, &QLocalServer::newConnection, this, &TIrcDdeBridge::onConnection);
}

bool TIrcDdeBridge::listen(const QString &runtimeDir, const QString &service)
{
    const QString name = platform::DdeClient::serverName(runtimeDir, service);
    // Limits the socket to the current user.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(name))
        return true;
    // A socket left by a process that is gone.
    QLocalServer::removeServer(name);
    // A first listen can fail on a socket file that was left behind; the file is removed and
    // listening is tried once more.
    return m_server.listen(name);
}

void TIrcDdeBridge::onConnection()
{
    while (QLocalSocket *s = m_server.nextPendingConnection()) {
        // Each connection frees itself when its peer disconnects.
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, s, [this, s] {
            // Requests are line-based. A partial line waits for more data, but over 4096 bytes
            // without a line break aborts the connection.
            if (!s->canReadLine()) {
                if (s->bytesAvailable() > 4096)
                    s->abort();
                return;
            }
            // readLine caps one request at 4096 bytes; trimmed drops the line break before
            // matching.
            s->write(answer(s->readLine(4096).trimmed()) + '\n');
            s->flush();
        });
    }
}

QByteArray TIrcDdeBridge::answer(const QByteArray &request)
{
    const QString r = QString::fromUtf8(request);
    if (r == QLatin1String("REQUEST NICKNAME"))
        return m_irc.isRegistered() ? m_irc.nick().toUtf8() : QByteArray();
    if (r == QLatin1String("REQUEST CHANNELS"))
        return m_irc.channels().join(QLatin1Char(' ')).toUtf8();
    if (r.startsWith(QLatin1String("POKE COMMAND\t"))) {
        // mid(13) skips "POKE COMMAND\t". The command is recorded even when it turns out to be
        // unknown.
        const QString line = r.mid(13);
        m_commands << line;
        return runCommand(line) ? QByteArrayLiteral("ok") : QByteArrayLiteral("unknown");
    }
    return QByteArrayLiteral("unknown");
}

bool TIrcDdeBridge::runCommand(const QString &input)
{
    QString line = input;
    // One connection: "/scon 1" is it, other numbers are not there.
    if (line.startsWith(QLatin1String("/scon "))) {
        const QString rest = line.mid(6);
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        if (blank < 0 || rest.left(blank) != QLatin1String("1"))
            return true;
        line = rest.mid(blank + 1);
    }
    // For example, "/msg #a hello there" gives verb "/msg", target "#a" and text "hello there".
    // split > 0 needs both a target and a text, so "/msg #a" alone is unknown.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString verb = line.left(blank).toLower();
    const QString args = blank < 0 ? QString() : line.mid(blank + 1);
    const qsizetype split = args.indexOf(QLatin1Char(' '));
    const QString target = args.left(split);
    const QString text = split < 0 ? QString() : args.mid(split + 1);
    if (verb == QLatin1String("/msg") && split > 0) {
        m_irc.privmsg(target, text);
    } else if ((verb == QLatin1String("/describe") || verb == QLatin1String("/me")) && split > 0) {
        m_irc.action(target, text);
    } else if (verb == QLatin1String("/nick") && !args.isEmpty()) {
        // /nick takes the whole rest of the line, trimmed.
        m_irc.setNick(args.trimmed());
    } else {
        return false;
    }
    return true;
}

} // namespace kestrel
