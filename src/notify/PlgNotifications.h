#pragma once
// The notifications plugin: turns events into notices, and asks for the
// schedule status window when an update is scheduled.
#include "core/PluginEngine.h"
#include "notify/Notice.h"

#include <QString>
#include <functional>
#include <memory>

namespace kestrel {

class TSettings;

// What the plugin asks of the shell; unset members do nothing.
struct TNotificationsHost {
    // The core's tray balloon (it shows notices one at a time).
    std::function<void(const TNotice &)> trayBalloon;
    // How often the main window's update bar has been shown.
    std::function<int()> updatesBarShown;
    // Opens the schedule status window with the text; the window calls
    // closed when it has gone. False when no window could be opened.
    std::function<bool(const QString &text, std::function<void()> closed)> openStatusWindow;
};

class TPlgNotifications : public TPlugin {
public:
    TPlgNotifications(const TSettings &settings, TNotificationsHost host);
    ~TPlgNotifications() override;

    void Create() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // A balloon, unless update messages are turned off and it is not forced.
    void DoTrayMessage(int cancelPrev, int forced, int time, const QString &title, const QString &value,
                       const QString &iconType, bool clickable = false);
    // The reaction to 17025: nothing, a balloon or the status window, as chosen.
    void ShowScheduleNotice(const QString &text);

    bool StatusWindowOpen = false;

private:
    const TSettings &m_settings;
    TNotificationsHost m_host;
    // Lets a status window that outlives the plugin report its close safely.
    std::shared_ptr<TPlgNotifications *> m_self;
};

} // namespace kestrel
