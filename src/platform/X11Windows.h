#pragma once
// Other programs' top-level windows, read through an X connection of our own.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace kestrel::platform {

struct TWindowEntry {
    quint32 Handle = 0;
    QString Title;
};

// Opens its connection on first use (on $DISPLAY unless a display is given)
// and closes it on destruction. Without an X server every query answers
// nothing. Main thread only.
class X11Windows {
public:
    explicit X11Windows(const QByteArray &display = {});
    ~X11Windows();
    X11Windows(const X11Windows &) = delete;
    X11Windows &operator=(const X11Windows &) = delete;

    bool IsAvailable();
    // An EWMH window manager runs (its check window is alive).
    bool HasWindowManager();

    // Top-level client windows, topmost first: the manager's stacking list,
    // else its client list (newest first), else the root's mapped children.
    QList<quint32> ClientWindows();

    // Owner from _NET_WM_PID, else from the X resource extension; 0 unknown.
    quint32 WindowProcessID(quint32 window);
    // WM_CLASS: the class part, and the instance part.
    QString WindowClass(quint32 window);
    QString WindowInstance(quint32 window);
    // _NET_WM_NAME, else WM_NAME; at most maxLength characters.
    QString WindowTitle(quint32 window, int maxLength = 256);
    // Mapped and viewable.
    bool IsWindowVisible(quint32 window);
    // A normal window that does not ask to be left off the taskbar and is
    // shown or minimised.
    bool ShowsOnTaskbar(quint32 window);

    // The first client window whose class or instance is className (letter
    // case ignored); 0 when none.
    quint32 FindWindowByClass(const QString &className);
    // Client windows whose title contains the text (letter case ignored).
    QList<quint32> FindWindowsByTitle(const QString &text);
    // A process's client windows, and those of them on the taskbar.
    QList<TWindowEntry> AllWindows(quint32 pid);
    QList<TWindowEntry> TaskbarWindows(quint32 pid);

private:
    struct Connection;
    Connection *connection();
    QByteArray FDisplay;
    std::unique_ptr<Connection> FConnection;
};

} // namespace kestrel::platform
