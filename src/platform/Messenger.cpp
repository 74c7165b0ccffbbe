/*
 * Sends one COPYDATA line to the messenger's socket in the runtime folder through
 * InstanceControl::send, which handles connecting, retrying and reading the one-line answer.
 */
#include "platform/Messenger.h"

#include "platform/InstanceControl.h"

#include <QDir>
#include <QStandardPaths>

namespace kestrel::platform {

MessengerClient::MessengerClient(QString runtimeDir) : m_dir(std::move(runtimeDir))
{
    if (m_dir.isEmpty())
        m_dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (m_dir.isEmpty())
        m_dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString MessengerClient::serverName(const QString &runtimeDir)
{
    return QDir(runtimeDir).filePath(QStringLiteral("MsnMsgrUIManager"));
}

bool MessengerClient::send(int dataId, const QString &text) const
{
    QString one = text;
    // Line breaks become spaces so that the text cannot end the message early; e.g. "a\nb" is sent
    // as "a b".
    one.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray msg = "COPYDATA " + QByteArray::number(dataId) + '\t' + one.toUtf8() + '\n';
    return InstanceControl::send(serverName(m_dir), msg, timeoutMs) == "ok";
}

} // namespace kestrel::platform
