#pragma once
// The fixed screen on the G15 keyboard's display and its four soft buttons:
// PlayNext, mIRC, Season and Profile.
#include "hotkeys/LcdG15.h"

#include <QImage>
#include <QObject>
#include <QTimer>
#include <functional>

namespace kestrel {

struct TG15DisplayHost {
    // Carries out action 1..4 (PlayNext, mIRC, Season, Profile).
    std::function<void(int action)> perform;
    // A tray message: title, text, kind.
    std::function<void(const QString &, const QString &, const QString &)> tray;
};

class TG15Display : public QObject {
    Q_OBJECT
public:
    explicit TG15Display(TG15DisplayHost host, QString library = TLcdG15::defaultLibrary());
    ~TG15Display() override;

    // Opens the display and shows the screen; on failure says "Failed to
    // load G15 DLL" in the tray and leaves nothing open.
    bool start();
    void stop();
    bool running() const { return m_lcd.isOpen(); }
    // Why the last start failed.
    QString lastError() const { return m_error; }

    // The soft buttons' mask (bits 1, 2, 4, 8): the highest pressed one
    // chooses the action, carried out shortly after.
    void softButtons(int mask);
    static QImage drawScreen();

    QImage LCanvas;
    int pollMs = 100;

private:
    void poll();

    TG15DisplayHost m_host;
    TLcdG15 m_lcd;
    QTimer m_poll;
    QTimer m_action;
    int m_pending = 0;
    int m_lastMask = 0;
    QString m_error;
};

} // namespace kestrel
