#pragma once
// Notices through the desktop's notification service (the freedesktop
// org.freedesktop.Notifications interface on the session bus), where one runs.
#include <QObject>
#include <QString>

namespace kestrel::platform {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *Path = "/org/freedesktop/Notifications";
    static constexpr const char *DefaultAction = "default";

    explicit DesktopNotifications(QObject *parent = nullptr);

    // A service runs now or the bus starts one when asked. Never starts a bus.
    bool available() const;
    // kind: "btInfo", "btWarning", "btError" or none. Replaces the notice this
    // object showed last, so that they never pile up. False when the call
    // could not be sent.
    bool notify(const QString &title, const QString &text, const QString &kind, int timeMs, bool clickable);
    // Withdraws the notice shown last, if any.
    void closeLast();
    uint lastId() const { return m_lastId; }

signals:
    // The notice shown last was clicked.
    void clicked();
    // The notice shown last went away (expired, dismissed or closed).
    void closed();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void askCapabilities();

    bool m_bus = false;
    int m_markup = -1; // whether the service reads markup in the text; -1 unknown
    bool m_asking = false;
    uint m_lastId = 0;
    quint64 m_serial = 0; // the notify call whose answer counts
};

} // namespace kestrel::platform
