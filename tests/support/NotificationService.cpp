/*
 * Fakes the desktop notification server on a private session-bus connection of its own. start()
 * exports this object's slots at the standard path and claims the service name. Notify records
 * each request in shown, and CloseNotification, click and expire send the signals a real server
 * would. The destructor calls stop() to undo both registrations before it drops the connection.
 */
#include "support/NotificationService.h"

#include <QDBusMessage>

namespace kestrel::test {

namespace {

const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnection = QStringLiteral("test-notification-service");

} // namespace

NotificationService::NotificationService(QStringList capabilities)
    : m_capabilities(std::move(capabilities)),
      m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection))
{}

NotificationService::~NotificationService()
{
    stop();
    QDBusConnection::disconnectFromBus(kConnection);
}

bool NotificationService::start()
{
    if (!m_bus.isConnected())
        return false;
    // Both steps must succeed for m_started to be true.
    m_started = m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(kName);
    return m_started;
}

void NotificationService::stop()
{
    if (!m_started)
        return;
    m_bus.unregisterService(kName);
    m_bus.unregisterObject(kPath);
    m_started = false;
}

uint NotificationService::Notify(const QString &app, uint replacesId, const QString &icon, const QString &summary,
                                 const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
{
    // A non-zero replacesId is returned unchanged, so the earlier notification is updated;
    // otherwise ids come from m_next, which grows by one per new notification.
    const uint id = replacesId != 0 ? replacesId : m_next++;
    shown.append({id, replacesId, app, icon, summary, body, actions, hints, timeout});
    return id;
}

void NotificationService::CloseNotification(uint id)
{
    closedByClient.append(id);
    QDBusMessage closed = QDBusMessage::createSignal(kPath, kName, QStringLiteral("NotificationClosed"));
    // Reason 3 in the notification spec means closed by a CloseNotification call.
    closed << id << uint(3);
    m_bus.send(closed);
}

void NotificationService::click(uint id, const QString &action)
{
    QDBusMessage invoked = QDBusMessage::createSignal(kPath, kName, QStringLiteral("ActionInvoked"));
    // ActionInvoked is sent before NotificationClosed with reason 2, dismissed by the user, which
    // is the order a client sees for a real click.
    invoked << id << action;
    m_bus.send(invoked);
    QDBusMessage closed = QDBusMessage::createSignal(kPath, kName, QStringLiteral("NotificationClosed"));
    closed << id << uint(2);
    m_bus.send(closed);
}

void NotificationService::expire(uint id)
{
    QDBusMessage closed = QDBusMessage::createSignal(kPath, kName, QStringLiteral("NotificationClosed"));
    // Reason 1 in the spec means the notification expired.
    closed << id << uint(1);
    m_bus.send(closed);
}

} // namespace kestrel::test
