#pragma once
// The IRC client's DDE service: poke text, ask for the nickname and channels.
#include "platform/Dde.h"

#include <QStringList>

namespace kestrel {

bool DdePoke(const platform::DdeClient &dde, const QString &service, const QString &topic, const QString &text);
QString DdeNickname(const platform::DdeClient &dde, const QString &service);
QStringList DdeChannels(const platform::DdeClient &dde, const QString &service);
bool DdeSetNick(const platform::DdeClient &dde, const QString &nick, const QString &service);
// The words shown to the user after a connection test.
QString DdeTest(const platform::DdeClient &dde, const QString &service);

} // namespace kestrel
