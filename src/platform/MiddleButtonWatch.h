#pragma once
// Watches the middle mouse button everywhere on the X11 desktop through the
// X Input extension's raw events, which every program's clicks raise and no
// program can swallow. Nothing is grabbed: clicks reach their windows as
// before.
#include <QObject>
#include <QString>

class QSocketNotifier;
struct xcb_connection_t;

namespace kestrel::platform {

class MiddleButtonWatch : public QObject {
    Q_OBJECT
public:
    MiddleButtonWatch();
    ~MiddleButtonWatch() override;

    // Connects to the display and starts watching; false with a reason when
    // this system cannot (no X11 display, no X Input 2, built without it).
    bool start(QString *why = nullptr);
    void stop();
    bool running() const { return m_conn != nullptr; }
    // Whether a watch could start here; the reason when not.
    static bool available(QString *why = nullptr);

signals:
    // A release of the middle button; ms on a monotonic clock.
    void middleReleased(quint64 ms);

private:
    void drain();

    xcb_connection_t *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    quint8 m_opcode = 0;
};

} // namespace kestrel::platform
