/*
 * Notices come in through notify and wait in m_pending until the host's ready hook says yes. They
 * then go to TNoticeQueue, which hands them to present one at a time. present tries the desktop
 * notification service, then the tray balloon, then the status line, and records each notice in
 * m_shown. A click or close, from the service or from clicked(), tells the queue the notice is
 * closed. start must run before the service is tried. openStatusWindow is separate from the queue.
 */
#include "gui/shell/NoticeCenter.h"

#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "gui/notify/StatusWindow.h"
#include "gui/shell/TrayIcon.h"
#include "platform/DesktopNotifications.h"
#include "platform/Guard.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNoticeCenter, "kestrel.core")

namespace kestrel {

TNoticeCenter::TNoticeCenter(TPluginEngine &engine, TSettings &settings, TTrayIcon &tray, Host host, QObject *parent)
    : QObject(parent), m_engine(engine), m_settings(settings), m_host(std::move(host)),
      m_queue([this](const TNotice &n) { present(n); })
{
    // The tray is captured by reference, so it must outlive this object.
    showTrayBalloon = [&tray](const TNotice &n) { return tray.showBalloon(n); };
    statusFades = !m_settings.Opt_Visual_DisableFade;
}

TNoticeCenter::~TNoticeCenter()
{
    // The QPointer is null once the window is gone, so the delete then does nothing.
    delete m_statusWindow.data();
}

void TNoticeCenter::start()
{
    m_desktop = std::make_unique<platform::DesktopNotifications>();
    connect(m_desktop.get(), &platform::DesktopNotifications::clicked, this,
            guard("notice clicked", [this] { m_engine.SendSimpleEvent(ev::TrayBalloonClicked, "appcore"); }));
    connect(m_desktop.get(), &platform::DesktopNotifications::closed, this,
            guard("notice closed", [this] { m_queue.closed(); }));
}

void TNoticeCenter::clicked()
{
    m_engine.SendSimpleEvent(ev::TrayBalloonClicked, "appcore");
    m_queue.closed();
}

void TNoticeCenter::notify(const TNotice &notice)
{
    // An unset ready hook counts as not ready, so notices stay pending.
    if (!m_host.ready || !m_host.ready()) {
        m_pending << notice;
        return;
    }
    m_queue.push(notice);
}

void TNoticeCenter::showQueued()
{
    // The list is emptied before the notices are resent, so any that notify holds back again are
    // added afresh instead of to the list being walked.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &n : pending)
        notify(n);
}

void TNoticeCenter::present(const TNotice &n)
{
    m_shown << n;
    if (m_desktop && m_desktop->available() && m_desktop->notify(n.title, n.text, n.kind, n.timeMs, n.clickable)) {
        qCInfo(lcNoticeCenter).noquote() << "notice to the notification service:" << n.title;
        return;
    }
    if (showTrayBalloon && showTrayBalloon(n)) {
        qCInfo(lcNoticeCenter).noquote() << "notice as a tray balloon:" << n.title;
        return;
    }
    qCInfo(lcNoticeCenter).noquote() << "notice on the status line:" << n.title;
    if (m_host.statusLine)
        m_host.statusLine(n.title == n.text ? n.text : n.title + QStringLiteral(": ") + n.text);
}

bool TNoticeCenter::openStatusWindow(const QString &text, std::function<void()> closed)
{
    TStatusWindow::Options options;
    options.playerWindow = playerWindow;
    options.liveThumbnail = !m_settings.PlgOpt_Notifications_DisableAeroLive;
    options.shuttingDown = m_host.shuttingDown;
    // The lambda reads statusFades each time, so a later change reaches an open window.
    options.fades = [this] { return statusFades; };
    if (schedulePicture)
        options.picture = schedulePicture();
    auto *window = new TStatusWindow(text, std::move(options));
    connect(window, &TStatusWindow::finished, this, guard("status window closed", [closed] {
                if (closed)
                    closed();
            }));
    m_statusWindow = window;
    // Returns true in every case.
    window->start();
    return true;
}

} // namespace kestrel
