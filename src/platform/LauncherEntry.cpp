/*
 * Publishes taskbar progress and urgency as a session-bus signal, but only when the environment
 * names a bus and the connection is up. update() remembers the last values it sent so that repeats
 * are skipped.
 */
#include "platform/LauncherEntry.h"
#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace kestrel::platform {

LauncherEntry::LauncherEntry() : m_available(SessionBusNamed() && QDBusConnection::sessionBus().isConnected()) {}

bool LauncherEntry::update(double progress, bool progressVisible, bool urgent)
{
    if (!m_available)
        return false;
    progress = qBound(0.0, progress, 1.0);
    // qFuzzyCompare fails near zero, so both sides are shifted by 1. The first call always sends,
    // because m_any starts false. The values are stored only after a successful send, so a failed
    // send is tried again on the next call.
    if (m_any && qFuzzyCompare(1.0 + progress, 1.0 + m_progress) && progressVisible == m_visible && urgent == m_urgent)
        return true;
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/"), QString::fromLatin1(Interface), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress);
    properties.insert(QStringLiteral("progress-visible"), progressVisible);
    properties.insert(QStringLiteral("urgent"), urgent);
    signal << QString::fromLatin1(AppUri) << properties;
    if (!QDBusConnection::sessionBus().send(signal))
        return false;
    m_any = true;
    m_progress = progress;
    m_visible = progressVisible;
    m_urgent = urgent;
    ++m_sent;
    return true;
}

} // namespace kestrel::platform
