#pragma once
// Plugins that live in the core: cheats and service messages.
#include "core/PluginEngine.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace kestrel {

// Always present; reacts to key presses (18026) for the IRC announcements.
class TPlgCheats : public TPlugin {
public:
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;
    std::function<void(int key, bool shift, bool alt, bool ctrl)> onKey;
};

// Service messages: a check timer started by the login and stopped by the
// log-off, and the new-messages icon of the main window.
class TPlgMalMessages : public TPlugin {
public:
    static constexpr int kCheckIntervalMs = 300000;

    TPlgMalMessages(std::function<void(const QUrl &)> openUrl, std::function<void(bool)> setIconVisible,
                    QUrl messagesPage);
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    bool timerActive() const { return m_timer.isActive(); }
    int messageCount() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
    std::function<void(const QUrl &)> m_openUrl;
    std::function<void(bool)> m_setIconVisible;
    QUrl m_messagesPage;
};

} // namespace kestrel
