#pragma once
// The program's taskbar button as docks and task managers read it: the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus,
// carrying the progress and the urgency. Without a session bus nothing is sent.
#include <QString>

namespace kestrel::platform {

class LauncherEntry {
public:
    static constexpr const char *Interface = "com.canonical.Unity.LauncherEntry";
    // The desktop id of platform/AppId.h.
    static constexpr const char *AppUri = "application://io.github.kestrel.Kestrel.desktop";

    // Connects to the session bus only when the environment names one, so
    // that nothing starts a bus of its own.
    LauncherEntry();

    bool available() const { return m_available; }
    // progress 0..1. Sends only what differs from the last signal; false
    // when nothing could be sent.
    bool update(double progress, bool progressVisible, bool urgent);
    int signalsSent() const { return m_sent; }

private:
    bool m_available = false;
    bool m_any = false;
    double m_progress = 0;
    bool m_visible = false;
    bool m_urgent = false;
    int m_sent = 0;
};

} // namespace kestrel::platform
