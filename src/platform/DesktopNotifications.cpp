#include "platform/DesktopNotifications.h"

#include "platform/Guard.h"
#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotices, "kestrel.notices")

namespace kestrel::platform {

namespace {

QString service()
{
    return QString::fromLatin1(DesktopNotifications::Service);
}

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(service(), QString::fromLatin1(DesktopNotifications::Path), service(),
                                          method);
}

QString iconOf(const QString &kind)
{
    if (kind == QLatin1String("btError"))
        return QStringLiteral("dialog-error");
    if (kind == QLatin1String("btWarning"))
        return QStringLiteral("dialog-warning");
    if (kind == QLatin1String("btInfo"))
        return QStringLiteral("dialog-information");
    return {};
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent)
    : QObject(parent), m_bus(SessionBusNamed() && QDBusConnection::sessionBus().isConnected())
{
    if (!m_bus)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(service(), QString::fromLatin1(Path), service(), QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(service(), QString::fromLatin1(Path), service(), QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

bool DesktopNotifications::available() const
{
    if (!m_bus)
        return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    if (bus->isServiceRegistered(service()))
        return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service());
}

void DesktopNotifications::askCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    auto *watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            guard("notification capabilities", [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                m_asking = false;
                const QDBusPendingReply<QStringList> reply = *w;
                if (!reply.isError())
                    m_markup = reply.value().contains(QStringLiteral("body-markup")) ? 1 : 0;
            }));
}

bool DesktopNotifications::notify(const QString &title, const QString &text, const QString &kind, int timeMs,
                                  bool clickable)
{
    if (!m_bus)
        return false;
    QStringList actions;
    if (clickable)
        actions << QString::fromLatin1(DefaultAction) << tr("Open");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kestrel"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    QDBusMessage message = call(QStringLiteral("Notify"));
    // Text from the list service and files is shown as it is, never as markup.
    // Text from the list service and files is shown as it is, never as
    // markup; until the service has said whether it reads markup, escape.
    if (m_markup < 0)
        askCapabilities();
    message << QStringLiteral("Kestrel") << m_lastId << iconOf(kind) << title
            << (m_markup != 0 ? text.toHtmlEscaped() : text) << actions << hints << timeMs;
    const quint64 serial = ++m_serial;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            guard("notification sent", [this, serial](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    qCWarning(lcNotices).noquote() << "notification service:" << reply.error().message();
                    return;
                }
                if (serial == m_serial)
                    m_lastId = reply.value();
            }));
    return true;
}

void DesktopNotifications::closeLast()
{
    if (!m_bus || m_lastId == 0)
        return;
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    message << m_lastId;
    QDBusConnection::sessionBus().send(message);
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    if (id != 0 && id == m_lastId && action == QLatin1String(DefaultAction))
        emit clicked();
}

void DesktopNotifications::onClosed(uint id, uint)
{
    if (id != 0 && id == m_lastId) {
        m_lastId = 0;
        emit closed();
    }
}

} // namespace kestrel::platform
