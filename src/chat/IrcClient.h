#pragma once
// A small IRC client over one TCP connection: registers, answers pings and
// version queries by itself, and reports what happens in the channels it is
// in. Everything is asynchronous; nothing here waits.
#include "chat/IrcMessage.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QTcpSocket;

namespace kestrel {

class TIrcClient : public QObject {
    Q_OBJECT
public:
    struct Login {
        QString host;
        quint16 port = 6667;
        QString nick;
        QString user = QStringLiteral("Kestrel");
        QString realName = QStringLiteral("Kestrel");
        QString versionReply;            // the answer to a CTCP VERSION; none when empty
        int registerTimeoutMs = 30000;   // a server that never welcomes us is left
    };

    explicit TIrcClient(QObject *parent = nullptr);
    ~TIrcClient() override;

    void connectTo(const Login &login);
    // Sends QUIT with the message and closes once the server has it.
    void quit(const QString &message);
    void abort();

    void join(const QString &channel);
    void part(const QString &channel);
    void privmsg(const QString &target, const QString &text);
    void action(const QString &target, const QString &text);
    void setNick(const QString &nick);
    // A raw command line (no "/"), e.g. "PING nickserv".
    void sendRaw(const QString &line);

    bool isRegistered() const { return m_registered; }
    QString nick() const { return m_nick; }
    // The channels joined, in joining order.
    QStringList channels() const { return m_channels; }

    // Received lines longer than this without a line break are dropped.
    static constexpr int kMaxReceiveLine = 8192;

signals:
    void connected(); // registered with the server
    void disconnected();
    void errorOccurred(const QString &message);
    void namesReceived(const QString &channel, const QStringList &names);
    void joined(const QString &channel, const QString &nick);
    void parted(const QString &channel, const QString &nick);
    void quitted(const QString &nick);
    void channelMessage(const QString &channel, const QString &nick, const QString &text);
    void channelAction(const QString &channel, const QString &nick, const QString &text);
    void nickChanged(const QString &oldNick, const QString &newNick);
    void messageReceived(const TIrcMessage &message); // every line, for logs and tests

private:
    void onReadyRead();
    void handle(const TIrcMessage &m);
    void send(const QString &line);
    bool isChannel(const QString &name) const;

    QPointer<QTcpSocket> m_socket;
    QTimer m_registerTimer;
    QByteArray m_buffer;
    bool m_skipping = false; // inside an overlong line
    bool m_registered = false;
    QString m_nick;
    QString m_versionReply;
    QStringList m_channels;
};

} // namespace kestrel
