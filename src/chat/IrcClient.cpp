/*
 * Runs one IRC connection. connectTo builds a fresh socket; once it connects, a handler sends NICK
 * and USER, and a single-shot timer aborts the attempt unless the 001 welcome arrives first.
 * onReadyRead collects received bytes in m_buffer, splits them at line feeds and parses each line
 * with ParseIrcLine. handle then answers PING and CTCP queries by itself, tracks the current nick
 * and the joined channels, and turns other commands into signals. Every outgoing line goes through
 * send, which drops it unless the socket is connected. abort and the disconnected handler both
 * reset registration and the channel list.
 */
#include "chat/IrcClient.h"

#include <QRegularExpression>
#include <QTcpSocket>

namespace kestrel {

namespace {
// The CTCP marker byte that wraps ACTION, VERSION and PING payloads inside a PRIVMSG or NOTICE
// text.
constexpr char kCtcp = '\x01';
} // namespace

TIrcClient::TIrcClient(QObject *parent) : QObject(parent)
{
    // Single-shot, so a failed registration is reported once per connectTo; the 001 branch in
    // handle stops it.
    m_registerTimer.setSingleShot(true);
    connect(&m_registerTimer, &QTimer::timeout, this, [this] {
        emit errorOccurred(QStringLiteral("The IRC server did not answer"));
        abort();
    });
}

TIrcClient::~TIrcClient()
{
    // Keeps the socket's handlers, whose lambdas capture this, from reaching this object while it
    // is being destroyed.
    if (m_socket)
        m_socket->disconnect(this);
}

void TIrcClient::connectTo(const Login &login)
{
    // Drops any previous socket and its handlers first, so old lines or disconnect signals cannot
    // land in the new session's state.
    abort();
    m_nick = login.nick;
    m_versionReply = login.versionReply;
    m_registered = false;
    m_channels.clear();
    m_buffer.clear();
    m_skipping = false;
    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    // login is captured by value because the handler runs after connectTo has returned.
    connect(socket, &QTcpSocket::connected, this, [this, login] {
        send(QStringLiteral("NICK ") + login.nick);
        send(QStringLiteral("USER %1 0 * :%2").arg(login.user, login.realName));
    });
    connect(socket, &QTcpSocket::readyRead, this, &TIrcClient::onReadyRead);
    // A remote close is left to the disconnected handler. Other errors emit disconnected here only
    // when the socket has already fallen to the unconnected state, so a failed connect attempt
    // still ends in disconnected.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError code) {
        if (code == QAbstractSocket::RemoteHostClosedError)
            return; // reported as a disconnect
        emit errorOccurred(QString::number(int(code)) + QStringLiteral(" ") + socket->errorString());
        if (socket->state() == QAbstractSocket::UnconnectedState)
            emit disconnected();
    });
    // m_socket is not cleared here; the QPointer becomes null once deleteLater has run.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_registerTimer.stop();
        m_registered = false;
        m_channels.clear();
        socket->deleteLater();
        emit disconnected();
    });
    // The timer is started before connectToHost, so the timeout covers name lookup and the TCP
    // connect as well as registration.
    m_registerTimer.start(login.registerTimeoutMs);
    socket->connectToHost(login.host, login.port);
}

void TIrcClient::quit(const QString &message)
{
    if (!m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        send(QStringLiteral("QUIT :") + message);
        // disconnectFromHost waits until the buffered QUIT has been written; in any other socket
        // state the connection is aborted at once.
        m_socket->disconnectFromHost(); // after what is written
    } else {
        abort();
    }
}

void TIrcClient::abort()
{
    m_registerTimer.stop();
    if (!m_socket)
        return;
    // m_socket is nulled and the signals are disconnected before abort, so no handler runs for the
    // dropped socket, and the m_socket check in onReadyRead stops its loop.
    QTcpSocket *s = m_socket;
    m_socket = nullptr;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    m_registered = false;
    m_channels.clear();
}

void TIrcClient::join(const QString &channel)
{
    send(QStringLiteral("JOIN ") + channel);
}

void TIrcClient::part(const QString &channel)
{
    send(QStringLiteral("PART ") + channel);
}

void TIrcClient::privmsg(const QString &target, const QString &text)
{
    send(QStringLiteral("PRIVMSG %1 :%2").arg(target, text));
}

void TIrcClient::action(const QString &target, const QString &text)
{
    // For example, action("#c", "waves") sends "PRIVMSG #c :\x01ACTION waves\x01".
    privmsg(target, QLatin1Char(kCtcp) + QStringLiteral("ACTION ") + text + QLatin1Char(kCtcp));
}

void TIrcClient::setNick(const QString &nick)
{
    send(QStringLiteral("NICK ") + nick);
}

void TIrcClient::sendRaw(const QString &line)
{
    send(line);
}

void TIrcClient::send(const QString &line)
{
    // Lines sent while the socket is not connected are dropped, not queued.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(IrcCommandBytes(line));
}

bool TIrcClient::isChannel(const QString &name) const
{
    // Only "#" and "&" count; a message to any other target is not emitted as a channel message or
    // action.
    return name.startsWith(QLatin1Char('#')) || name.startsWith(QLatin1Char('&'));
}

void TIrcClient::onReadyRead()
{
    if (!m_socket)
        return;
    // A partial line stays in m_buffer until its line feed arrives.
    m_buffer += m_socket->readAll();
    for (;;) {
        const qsizetype nl = m_buffer.indexOf('\n');
        if (nl < 0) {
            // Past the limit with no line feed, the buffer is discarded and m_skipping drops the
            // rest of that line too. For example, 9000 bytes without a break are cleared; a next
            // chunk "abc\nPING x\n" then loses "abc" and handles the PING.
            if (m_buffer.size() > kMaxReceiveLine) {
                m_buffer.clear();
                m_skipping = true;
            }
            return;
        }
        const QByteArray line = m_buffer.left(nl);
        m_buffer.remove(0, nl + 1);
        // A complete line over the limit is dropped as well. Any trailing CR is left for
        // ParseIrcLine to strip.
        if (m_skipping || line.size() > kMaxReceiveLine) {
            m_skipping = false;
            continue;
        }
        if (const auto m = ParseIrcLine(line))
            handle(*m);
        // Signals emitted from handle may lead a receiver to call abort; the loop must then stop
        // reading.
        if (!m_socket)
            return; // a receiver closed the connection
    }
}

void TIrcClient::handle(const TIrcMessage &m)
{
    // Emitted for every parsed line, before any reply or state change.
    emit messageReceived(m);
    const QString &cmd = m.command;
    const QString from = m.nick();
    // Compared case-insensitively with the current nick. A server prefix has no "!", so its whole
    // name is compared.
    const bool self = from.compare(m_nick, Qt::CaseInsensitive) == 0;
    if (cmd == QLatin1String("PING")) {
        send(QStringLiteral("PONG :") + m.param(0));
    } else if (cmd == QLatin1String("001")) {
        m_registerTimer.stop();
        if (!m.param(0).isEmpty())
            m_nick = m.param(0);
        m_registered = true;
        emit connected();
    } else if (cmd == QLatin1String("433") && !m_registered) {
        // Nick taken: try again with a mark after it.
        m_nick += QLatin1Char('_');
        // For example, a taken "[3]Bob_Kestrel" is retried as "[3]Bob_Kestrel_", then with another
        // "_" on the next 433. After registration a 433 changes nothing here.
        setNick(m_nick);
    } else if (cmd == QLatin1String("353")) {
        // In a 353 reply, param 2 is the channel and param 3 the names. The names are split at
        // blanks or commas and keep any mode marks in front.
        emit namesReceived(m.param(2), m.param(3).split(QRegularExpression(QStringLiteral("[ ,]")),
                                                        Qt::SkipEmptyParts));
    } else if (cmd == QLatin1String("JOIN")) {
        // A repeated JOIN of our own does not add the channel twice.
        if (self && !m_channels.contains(m.param(0), Qt::CaseInsensitive))
            m_channels << m.param(0);
        emit joined(m.param(0), from);
    } else if (cmd == QLatin1String("PART")) {
        if (self)
            m_channels.removeIf([&](const QString &c) { return c.compare(m.param(0), Qt::CaseInsensitive) == 0; });
        emit parted(m.param(0), from);
    } else if (cmd == QLatin1String("KICK")) {
        // For KICK, param 1 is the kicked nick, and parted reports that nick, not the one who
        // kicked.
        if (m.param(1).compare(m_nick, Qt::CaseInsensitive) == 0)
            m_channels.removeIf([&](const QString &c) { return c.compare(m.param(0), Qt::CaseInsensitive) == 0; });
        emit parted(m.param(0), m.param(1));
    } else if (cmd == QLatin1String("QUIT")) {
        emit quitted(from);
    } else if (cmd == QLatin1String("NICK")) {
        if (self)
            m_nick = m.param(0);
        emit nickChanged(from, m.param(0));
    } else if (cmd == QLatin1String("PRIVMSG")) {
        const QString &text = m.param(1);
        if (text.startsWith(QLatin1Char(kCtcp))) {
            // For example, "\x01ACTION waves\x01" becomes "ACTION waves"; mid(7) skips "ACTION "
            // to leave "waves". Actions sent to a nick rather than a channel are ignored.
            QString ctcp = text.mid(1);
            if (ctcp.endsWith(QLatin1Char(kCtcp)))
                ctcp.chop(1);
            if (ctcp.startsWith(QLatin1String("ACTION ")) && isChannel(m.param(0)))
                emit channelAction(m.param(0), from, ctcp.mid(7));
            else if (ctcp == QLatin1String("VERSION") && !m_versionReply.isEmpty())
                send(QStringLiteral("NOTICE %1 :\x01VERSION %2\x01").arg(from, m_versionReply));
            else if (ctcp.startsWith(QLatin1String("PING")))
                send(QStringLiteral("NOTICE %1 :\x01%2\x01").arg(from, ctcp.left(64)));
        } else if (isChannel(m.param(0))) {
            emit channelMessage(m.param(0), from, text);
        }
    } else if (cmd == QLatin1String("ERROR")) {
        // The server's ERROR text is only reported; the close that may follow arrives as
        // disconnected.
        emit errorOccurred(m.param(0));
    }
}

} // namespace kestrel
