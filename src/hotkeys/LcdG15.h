#pragma once
// The G15 keyboard's display through the G15 daemon's client library, loaded
// when the display starts so that the program runs without it. One screen
// of 160 x 43 pixels; the four soft buttons under it read as a bit mask.
#include <QByteArray>
#include <QImage>
#include <QLibrary>
#include <QString>
#include <functional>

namespace kestrel {

struct TG15DeviceSpecs {
    int Width = 160;
    int Height = 43;
    int Bpp = 1;
    int NumSoftButtons = 4;
};

class TLcdG15 {
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 43;
    static constexpr int kFrameBytes = kWidth * kHeight;
    // The library the display needs (Debian's libg15daemon-client1).
    static QString defaultLibrary() { return QStringLiteral("libg15daemon_client.so.1"); }

    explicit TLcdG15(QString library = defaultLibrary());
    ~TLcdG15();
    TLcdG15(const TLcdG15 &) = delete;
    TLcdG15 &operator=(const TLcdG15 &) = delete;

    // Loads the library, finds its entry points and opens a screen in the
    // foreground; false with the reason, everything undone, when it cannot.
    bool open(QString *why = nullptr);
    // Closes the screen and unloads the library.
    void close();
    bool isOpen() const { return m_screen >= 0; }

    // Sends a picture of kWidth x kHeight in 8-bit grey: each byte is the
    // complement of its pixel, so dark pixels light up. False when closed
    // or the daemon did not take it.
    bool send(const QImage &picture);
    // Which of the four soft buttons are down now: bits 1, 2, 4, 8.
    int softButtons();

    static QByteArray frame(const QImage &picture);

    TG15DeviceSpecs DeviceSpecs;

private:
    using NewScreen = int (*)(int);
    using CloseScreen = int (*)(int);
    using Send = int (*)(int, char *, unsigned int);
    using SendCmd = unsigned long (*)(int, unsigned char, unsigned char);

    QLibrary m_lib;
    NewScreen m_newScreen = nullptr;
    CloseScreen m_closeScreen = nullptr;
    Send m_send = nullptr;
    SendCmd m_sendCmd = nullptr;
    int m_screen = -1;
};

} // namespace kestrel
