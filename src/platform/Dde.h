#pragma once
// Conversations with an IRC client, standing in for DDE: the client (or a
// small bridge script of its own) listens on a local socket named after its
// DDE service name in the runtime folder. One line per request:
//   "POKE <topic>\t<text>"  answered "ok"
//   "REQUEST <topic>"       answered with the data
#include <QString>

namespace kestrel::platform {

class DdeClient {
public:
    explicit DdeClient(QString runtimeDir = {});

    bool poke(const QString &service, const QString &topic, const QString &text) const;
    // Empty when the service does not answer.
    QString request(const QString &service, const QString &topic) const;

    // The socket a service listens on.
    static QString serverName(const QString &runtimeDir, const QString &service);

    int timeoutMs = 2000;

private:
    QString m_dir;
};

} // namespace kestrel::platform
