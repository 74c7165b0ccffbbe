#pragma once
// A small org.freedesktop.Notifications service on the test's session bus
// that records what it is asked to show, and can click and close notices.
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace kestrel::test {

struct ShownNotification {
    uint id = 0;
    uint replacesId = 0;
    QString app, icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int timeoutMs = 0;
};

class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // capabilities: what GetCapabilities answers.
    explicit NotificationService(QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")});
    ~NotificationService() override;

    // Takes the service name on a connection of its own; false when it cannot.
    bool start();
    void stop();

    QList<ShownNotification> shown;
    QList<uint> closedByClient;

    // What a user's click and the service's expiry send.
    void click(uint id, const QString &action = QStringLiteral("default"));
    void expire(uint id);

public slots:
    uint Notify(const QString &app, uint replacesId, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout);
    QStringList GetCapabilities() const { return m_capabilities; }
    void CloseNotification(uint id);

private:
    QStringList m_capabilities;
    QDBusConnection m_bus;
    uint m_next = 1;
    bool m_started = false;
};

} // namespace kestrel::test
