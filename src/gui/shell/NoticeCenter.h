#pragma once
// The program's notices: one at a time, to the desktop's notification service
// where one runs, else the tray balloon, else the status line; and the status
// window the notifications plugin opens.
#include "notify/NoticeQueue.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace kestrel {

namespace platform {
class DesktopNotifications;
}
class TPluginEngine;
class TSettings;
class TTrayIcon;

class TNoticeCenter : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<bool()> ready;        // the core runs and the tray exists
        std::function<bool()> shuttingDown; // the status window stays shut then
        std::function<void(const QString &)> statusLine;
    };
    TNoticeCenter(TPluginEngine &engine, TSettings &settings, TTrayIcon &tray, Host host, QObject *parent = nullptr);
    ~TNoticeCenter() override;

    // Connects to the desktop's notification service.
    void start();
    // A notice asked for before the tray exists is shown once it does.
    void notify(const TNotice &notice);
    void showQueued();
    // The program stops: nothing more is shown.
    void clear() { m_queue.clear(); }
    // The notice on screen was clicked or closed.
    void clicked();

    bool openStatusWindow(const QString &text, std::function<void()> closed);

    // Every notice shown, in order, and the queue of those still to come.
    const QList<TNotice> &shown() const { return m_shown; }
    TNoticeQueue &queue() { return m_queue; }
    // Shows a notice as a tray balloon; false when the desktop shows none.
    // Default: the tray icon's balloon.
    std::function<bool(const TNotice &)> showTrayBalloon;
    // The player's window for the status window's live picture; 0 when none.
    std::function<quint32()> playerWindow;
    // The status window's picture from the theme, if it has one.
    std::function<QPixmap()> schedulePicture;
    // Whether the status window fades out; "Disable Fade" turns it off at once.
    bool statusFades = true;

private:
    void present(const TNotice &notice);

    TPluginEngine &m_engine;
    TSettings &m_settings;
    Host m_host;
    QList<TNotice> m_pending;
    QList<TNotice> m_shown;
    TNoticeQueue m_queue;
    std::unique_ptr<platform::DesktopNotifications> m_desktop;
    QPointer<QWidget> m_statusWindow;
};

} // namespace kestrel
