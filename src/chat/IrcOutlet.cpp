/*
 * Each call asks m_service for the current service name, so a changed setting applies on the next
 * call; the request then goes to the DDE helpers on a client limited to kTimeoutMs.
 */
#include "chat/IrcOutlet.h"

#include "core/IrcDde.h"

namespace kestrel {

TDdeIrcOutlet::TDdeIrcOutlet(std::function<QString()> service, platform::DdeClient client)
    : m_service(std::move(service)), m_dde(std::move(client))
{
    m_dde.timeoutMs = kTimeoutMs;
}

bool TDdeIrcOutlet::command(const QString &line)
{
    return DdePoke(m_dde, m_service(), QStringLiteral("COMMAND"), line);
}

QString TDdeIrcOutlet::nickname()
{
    return DdeNickname(m_dde, m_service());
}

QStringList TDdeIrcOutlet::channels()
{
    return DdeChannels(m_dde, m_service());
}

} // namespace kestrel
