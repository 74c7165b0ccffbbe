/*
 * Thin wrappers over the IRC client's DDE interface: poking text to a topic, requesting the
 * nickname and channels, sending a nick command, and a connection test built on the nickname
 * request.
 */
#include "core/IrcDde.h"

namespace kestrel {

bool DdePoke(const platform::DdeClient &dde, const QString &service, const QString &topic, const QString &text)
{
    return dde.poke(service, topic, text);
}

QString DdeNickname(const platform::DdeClient &dde, const QString &service)
{
    return dde.request(service, QStringLiteral("NICKNAME"));
}

QStringList DdeChannels(const platform::DdeClient &dde, const QString &service)
{
    // The reply is split on blanks and empty parts are dropped, so "#a  #b" gives "#a" and "#b",
    // and an empty reply gives an empty list.
    return dde.request(service, QStringLiteral("CHANNELS")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool DdeSetNick(const platform::DdeClient &dde, const QString &nick, const QString &service)
{
    // The nick change is sent as an IRC command through the COMMAND topic.
    return dde.poke(service, QStringLiteral("COMMAND"), QStringLiteral("/nick ") + nick);
}

QString DdeTest(const platform::DdeClient &dde, const QString &service)
{
    // The connection counts as working only when the client returns a non-empty nickname.
    if (!DdeNickname(dde, service).isEmpty())
        return QStringLiteral("DDE Connection Succesful");
    return QStringLiteral("DDE Connection FAILED!. Make sure the IRC client is logged in to a server and re-check the "
                          "DDE settings");
}

} // namespace kestrel
