#pragma once
// The IRC client's side of the DDE stand-in: listens on the service's local
// socket and carries the commands poked there ("/msg", "/describe", "/nick",
// "/scon") out on an IRC connection; answers NICKNAME and CHANNELS. Lets the
// announcers post through our own IRC client.
#include "chat/IrcClient.h"

#include <QLocalServer>

namespace kestrel {

class TIrcDdeBridge : public QObject {
    Q_OBJECT
public:
    TIrcDdeBridge(TIrcClient &irc, QObject *parent = nullptr);
    // Listens for the service in runtimeDir; false when the name is taken.
    bool listen(const QString &runtimeDir, const QString &service);

    // One poked command as the bridge carries it out; false when it is not
    // one the bridge knows.
    bool runCommand(const QString &line);

    QStringList commands() const { return m_commands; } // every command poked

private:
    void onConnection();
    QByteArray answer(const QByteArray &request);

    TIrcClient &m_irc;
    QLocalServer m_server;
    QStringList m_commands;
};

} // namespace kestrel
