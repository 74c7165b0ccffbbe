#pragma once
// The messenger's copy-data message, standing in for WM_COPYDATA to its
// "MsnMsgrUIManager" windows: a messenger (or a small bridge of its own)
// listens on a local socket in the runtime folder. One line per message:
//   "COPYDATA <id>\t<text>"   answered "ok"
#include <QString>

namespace kestrel::platform {

class MessengerClient {
public:
    explicit MessengerClient(QString runtimeDir = {});
    bool send(int dataId, const QString &text) const;
    static QString serverName(const QString &runtimeDir);
    int timeoutMs = 700;

private:
    QString m_dir;
};

} // namespace kestrel::platform
