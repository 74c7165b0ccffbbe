#include "platform/Dde.h"

#include "platform/InstanceControl.h"

#include <QDir>
#include <QStandardPaths>

namespace kestrel::platform {

namespace {
// Line breaks and tabs would split the request.
QString oneLine(QString s)
{
    for (QChar &c : s)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return s;
}
} // namespace

DdeClient::DdeClient(QString runtimeDir) : m_dir(std::move(runtimeDir))
{
    if (m_dir.isEmpty())
        m_dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (m_dir.isEmpty())
        m_dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString DdeClient::serverName(const QString &runtimeDir, const QString &service)
{
    QString safe = service;
    for (QChar &c : safe)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return QDir(runtimeDir).filePath(QStringLiteral("dde-") + safe);
}

bool DdeClient::poke(const QString &service, const QString &topic, const QString &text) const
{
    const QByteArray msg = "POKE " + oneLine(topic).toUtf8() + '\t' + oneLine(text).toUtf8() + '\n';
    return InstanceControl::send(serverName(m_dir, service), msg, timeoutMs) == "ok";
}

QString DdeClient::request(const QString &service, const QString &topic) const
{
    const QByteArray msg = "REQUEST " + oneLine(topic).toUtf8() + '\n';
    return QString::fromUtf8(InstanceControl::send(serverName(m_dir, service), msg, timeoutMs));
}

} // namespace kestrel::platform
