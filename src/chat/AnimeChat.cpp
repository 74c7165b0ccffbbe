/*
 * Runs one anime chat room over an IRC client and turns the client's events into display lines and
 * a nick list for the window. The constructor wires every client signal, and start must be called
 * to connect; on connecting the room is joined and a presence report is posted at once. Two
 * one-minute timers run beside it: a repeating one sends PING as a keep-alive, and a single-shot
 * one that report re-arms each time, so reports come a minute apart. close stops both timers,
 * parts when registered and quits.
 */
#include "chat/AnimeChat.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestrel {

TAnimeChat::TAnimeChat(Room room, Server server, QUrl presenceUrl, QUrl referer, QObject *parent)
    : QObject(parent), m_room(std::move(room)), m_server(std::move(server)), m_presenceUrl(std::move(presenceUrl)),
      m_referer(std::move(referer)), m_nam(new QNetworkAccessManager(this))
{
    // The keep-alive starts at construction, not on connecting; a disconnect stops it.
    m_ircTimer.setInterval(kTimerMs);
    m_chatTimer.setInterval(kTimerMs);
    // Single-shot: report restarts it on each of its paths, so the next report waits a full minute
    // from the last one.
    m_chatTimer.setSingleShot(true);
    m_ircTimer.start();
    connect(&m_ircTimer, &QTimer::timeout, this, [this] { m_irc.sendRaw(QStringLiteral("PING nickserv")); });
    connect(&m_chatTimer, &QTimer::timeout, this, &TAnimeChat::report);

    // Joining and the first report happen only after the client says it has connected.
    connect(&m_irc, &TIrcClient::connected, this, [this] {
        emit lineAdded(QStringLiteral("Connecting... Service provided by ") + m_server.network + QStringLiteral(" (IRC)"),
                       false);
        m_irc.join(m_room.Chan);
        report();
    });
    connect(&m_irc, &TIrcClient::disconnected, this, [this] {
        m_chatTimer.stop();
        emit lineAdded(QStringLiteral("Disconnected"), false);
        m_ircTimer.stop();
    });
    connect(&m_irc, &TIrcClient::errorOccurred, this,
            [this](const QString &message) { emit lineAdded(QStringLiteral("Error: ") + message, false); });
    // Names from a names reply are merged without duplicates; removeNick also tries the nick with
    // a leading @.
    connect(&m_irc, &TIrcClient::namesReceived, this, [this](const QString &, const QStringList &names) {
        for (const QString &n : names)
            if (!m_nicks.contains(n))
                m_nicks << n;
        emit nicksChanged();
    });
    connect(&m_irc, &TIrcClient::joined, this, [this](const QString &chan, const QString &nick) {
        emit lineAdded(QLatin1Char('[') + chan + QStringLiteral("] ") + nick + QStringLiteral(" joins."), false);
        // Own joins are matched case-insensitively; the own nick is not added to the list, and
        // instead the Playing line goes to the channel and to the window as an own line.
        const bool own = nick.compare(m_irc.nick(), Qt::CaseInsensitive) == 0;
        if (!own)
            addNick(nick);
        if (own) {
            const QString playing = QStringLiteral("Playing: ") + m_room.Anime + QStringLiteral(" # ")
                + QString::number(m_room.Episode) + QStringLiteral(" | Score: ") + QString::number(m_room.score);
            m_irc.privmsg(m_room.Chan, playing);
            emit lineAdded(QLatin1Char('[') + m_irc.nick() + QStringLiteral("] ") + playing, true);
        }
        // Every join, own or not, asks for the taskbar's attention.
        emit flash();
    });
    connect(&m_irc, &TIrcClient::parted, this, [this](const QString &chan, const QString &nick) {
        emit lineAdded(QLatin1Char('[') + chan + QStringLiteral("] ") + nick + QStringLiteral(" leaves."), false);
        removeNick(nick);
    });
    connect(&m_irc, &TIrcClient::quitted, this, [this](const QString &nick) {
        // A quit names no channel, so the room's own channel is shown.
        emit lineAdded(QLatin1Char('[') + m_room.Chan + QStringLiteral("] ") + nick + QStringLiteral(" quits."), false);
        removeNick(nick);
    });
    connect(&m_irc, &TIrcClient::nickChanged, this, [this](const QString &from, const QString &to) {
        // Only an exact entry is renamed; nothing changes when the old nick is not listed.
        if (m_nicks.contains(from)) {
            m_nicks.replace(m_nicks.indexOf(from), to);
            emit nicksChanged();
        }
    });
    connect(&m_irc, &TIrcClient::channelMessage, this,
            [this](const QString &chan, const QString &nick, const QString &text) {
                // Messages for other channels are dropped; the spoiler filter chooses between the
                // text and a censored line.
                if (chan.compare(m_room.Chan, Qt::CaseInsensitive) == 0)
                    emit lineAdded(FilteredChatLine(m_filter, m_showNonKestrel, m_room.Episode, nick, text), false);
            });
}

TAnimeChat::~TAnimeChat() = default;

void TAnimeChat::start()
{
    emit lineAdded(QStringLiteral("Chatroom: ") + m_room.Chan, false);
    TIrcClient::Login login;
    login.host = m_server.host;
    login.port = m_server.port;
    login.nick = m_room.nick;
    login.versionReply = m_server.versionReply;
    m_irc.connectTo(login);
}

void TAnimeChat::close()
{
    m_ircTimer.stop();
    m_chatTimer.stop();
    // Parting is only tried once the server has registered the client; the quit is sent either
    // way.
    if (m_irc.isRegistered())
        m_irc.part(m_room.Chan);
    m_irc.quit(QStringLiteral("Kestrel IRC Client v0.1"));
}

bool TAnimeChat::sendInput(const QString &text)
{
    // false leaves the line in the input: empty lines and slash commands never go to the channel.
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')))
        return false;
    m_irc.privmsg(m_room.Chan, text);
    // The echo gets the same plain-text cleaning as incoming lines.
    emit lineAdded(QLatin1Char('[') + m_irc.nick() + QStringLiteral("] ") + ChatPlainText(text), true);
    return true;
}

// Example: AnimeID 12, userName "a b" and Anime "X&Y" give
// "&id=12&user=0&username=a%20b&anime=X%26Y".
QByteArray TAnimeChat::PresenceBody(const Room &room)
{
    // Encoded, so that a "&" in a title cannot start a field of its own.
    return "&id=" + QByteArray::number(room.AnimeID) + "&user=0&username=" + QUrl::toPercentEncoding(room.userName)
        + "&anime=" + QUrl::toPercentEncoding(room.Anime);
}

void TAnimeChat::report()
{
    // Stopped first and started again on every path below, so the next report is a minute from
    // this one.
    m_chatTimer.stop();
    if (!m_presenceUrl.isValid() || m_presenceUrl.isEmpty()) {
        m_chatTimer.start();
        return; // no maker's service configured: nothing to tell
    }
    QNetworkRequest req(m_presenceUrl);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    req.setRawHeader("Referer", m_referer.toEncoded());
    // 30 seconds to finish, at most 5 redirects, and those only to the same origin.
    req.setTransferTimeout(30000);
    req.setMaximumRedirectsAllowed(5);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = m_nam->post(req, PresenceBody(m_room));
    // Only a request that could not be started raises presenceFailed.
    if (!reply) {
        emit presenceFailed(QStringLiteral("The request could not be started"));
    } else {
        // The answer is not read; a failure is told once until a report succeeds.
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    m_chatTimer.start();
}

// Keeps the list free of duplicates and signals only on a change.
void TAnimeChat::addNick(const QString &nick)
{
    if (m_nicks.contains(nick))
        return;
    m_nicks << nick;
    emit nicksChanged();
}

// Tries the bare nick, then the @-prefixed form; nicksChanged is emitted only when one was
// removed.
void TAnimeChat::removeNick(const QString &nick)
{
    if (m_nicks.removeOne(nick) || m_nicks.removeOne(QLatin1Char('@') + nick))
        emit nicksChanged();
}

} // namespace kestrel
