/*
 * Turns events into tray balloons for the host and opens the schedule status window.
 * NoticeForEvent decides each notice, DoTrayMessage applies the update-messages setting, and
 * StatusWindowOpen keeps a second status window from opening while one is up.
 */
#include "notify/PlgNotifications.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "notify/NoticeRules.h"

namespace kestrel {

TPlgNotifications::TPlgNotifications(const TSettings &settings, TNotificationsHost host)
    : m_settings(settings), m_host(std::move(host)), m_self(std::make_shared<TPlgNotifications *>(this))
{}

TPlgNotifications::~TPlgNotifications()
{
    *m_self = nullptr;
}

void TPlgNotifications::Create()
{
    StatusWindowOpen = false;
}

void TPlgNotifications::DoTrayMessage(int, int forced, int time, const QString &title, const QString &value,
                                      const QString &iconType, bool clickable)
{
    if (m_settings.PlgOpt_Notifications_DisableUpdateMessages && forced == 0)
        return;
    if (m_host.trayBalloon)
        m_host.trayBalloon(TNotice{title, value, iconType, time, clickable});
}

void TPlgNotifications::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                    const QString &st3)
{
    if (ev == ev::StatusWindowText) {
        ShowScheduleNotice(st1);
        return;
    }
    // Shown only the first time the update bar comes up.
    if (ev == ev::NewVersionAvailable && m_host.updatesBarShown && m_host.updatesBarShown() > 1)
        return;
    const std::optional<TNoticeRequest> r = NoticeForEvent(ev, v1, v2, v3, st1, st2, st3);
    if (!r)
        return;
    const int cancelPrev = ev == ev::TrayNotify ? v1 : 1;
    DoTrayMessage(cancelPrev, r->forced ? 1 : 0, r->notice.timeMs, r->notice.title, r->notice.text, r->notice.kind,
                  r->notice.clickable);
}

void TPlgNotifications::ShowScheduleNotice(const QString &text)
{
    // The settings are checked in order: doing nothing wins over a balloon, and a balloon wins
    // over the themed window. The balloon is forced, so turned-off update messages do not hide it.
    if (m_settings.PlgOpt_Notifications_EpUpdateDoNothing)
        return;
    if (m_settings.PlgOpt_Notifications_EpUpdateUseBalloon) {
        DoTrayMessage(0, 1, 3500, QStringLiteral("Scheduled Update:"), text, QStringLiteral("btInfo"));
        return;
    }
    if (!m_settings.PlgOpt_Notifications_EpUpdateUseThemedWindow || StatusWindowOpen || !m_host.openStatusWindow)
        return;
    std::weak_ptr<TPlgNotifications *> self = m_self;
    StatusWindowOpen = m_host.openStatusWindow(text, [self] {
        // lock fails once the plugin's shared pointer is gone, and the pointer is null once the
        // destructor has run; either way the flag is left alone.
        if (const auto p = self.lock(); p && *p)
            (*p)->StatusWindowOpen = false;
    });
}

} // namespace kestrel
