#include "core/CorePlugins.h"

#include "core/Events.h"

namespace kestrel {

void TPlgCheats::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &, const QString &)
{
    if (ev == ev::KeyDown && onKey)
        onKey(v1, v2 == 1, v3 == 1, st1 == QLatin1String("1"));
}

TPlgMalMessages::TPlgMalMessages(std::function<void(const QUrl &)> openUrl, std::function<void(bool)> setIconVisible,
                                 QUrl messagesPage)
    : m_openUrl(std::move(openUrl)), m_setIconVisible(std::move(setIconVisible)),
      m_messagesPage(std::move(messagesPage))
{
    m_timer.setInterval(kCheckIntervalMs);
    // The service offers no message count to the program; the check finds nothing.
    QObject::connect(&m_timer, &QTimer::timeout, [] {});
}

void TPlgMalMessages::PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &)
{
    switch (ev) {
    case ev::LoginComplete: m_timer.start(); break;
    case ev::LoggedOff:
        m_timer.stop();
        m_count = 0;
        if (m_setIconVisible)
            m_setIconVisible(false);
        break;
    case ev::MessagesIconLeftClick:
        if (m_openUrl)
            m_openUrl(m_messagesPage);
        if (m_setIconVisible)
            m_setIconVisible(false);
        break;
    case ev::MessagesIconRightClick:
        if (m_setIconVisible)
            m_setIconVisible(false);
        break;
    default: break;
    }
}

} // namespace kestrel
