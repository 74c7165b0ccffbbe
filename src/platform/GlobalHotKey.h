#pragma once
// One system-wide hot key: a passive key grab on the X11 root window, made on
// a connection of its own. A key another program grabbed first is refused by
// the server, and the grab says so.
#include <QObject>
#include <QString>

class QSocketNotifier;
struct xcb_connection_t;

namespace kestrel::platform {

class GlobalHotKey : public QObject {
    Q_OBJECT
public:
    enum Modifier { Alt = 1, Control = 2, Shift = 4, Super = 8 };

    GlobalHotKey();
    ~GlobalHotKey() override;

    // Grabs a letter or digit with the modifiers (a mask of Modifier),
    // whatever the state of Caps Lock and Num Lock. False with a reason when
    // there is no X11 display, the key is not on the keyboard, or another
    // program holds the combination.
    bool grab(QChar key, int modifiers, QString *why = nullptr);
    // Gives the key back; false when the display refused (it went away).
    bool release();
    bool grabbed() const { return m_keycode != 0; }
    // "Ctrl+Alt+N" for the user.
    static QString describe(QChar key, int modifiers);

signals:
    void pressed();

private:
    void drain();
    void disconnectDisplay();

    xcb_connection_t *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    quint32 m_root = 0;
    quint8 m_keycode = 0;
    quint16 m_mods = 0;
};

} // namespace kestrel::platform
