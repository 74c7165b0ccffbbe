/*
 * Decides whether a session bus is named, either by DBUS_SESSION_BUS_ADDRESS or by a "bus" file in
 * XDG_RUNTIME_DIR, without connecting to it.
 */
#include "platform/SessionBus.h"

#include <QFileInfo>
#include <QString>

namespace kestrel::platform {

bool SessionBusNamed()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

} // namespace kestrel::platform
