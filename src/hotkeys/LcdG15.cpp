/*
 * Drives the display through a client library loaded at run time. open loads it, resolves four
 * entry points and asks the daemon for a screen. Every failure path goes through close, so nothing
 * stays half open. An m_screen of zero or more marks the open state that send and softButtons
 * require.
 */
#include "hotkeys/LcdG15.h"

namespace kestrel {

namespace {

// The daemon's screen of one byte per pixel, and its commands.
constexpr int kPixelBuffer = 0;
constexpr unsigned char kGetKeyState = 'k';
constexpr unsigned char kSwitchPriorities = 'p';
constexpr unsigned char kIsForeground = 'v';
// The soft buttons L2..L5 in the daemon's key mask (L1 switches screens).
constexpr unsigned long kFirstSoftButton = 1ul << 23;

} // namespace

TLcdG15::TLcdG15(QString library) : m_lib(std::move(library)) {}

TLcdG15::~TLcdG15()
{
    close();
}

bool TLcdG15::open(QString *why)
{
    // Starting from close lets open be called again on a display that is already open.
    close();
    auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        close();
        return false;
    };
    if (!m_lib.load())
        return fail(m_lib.errorString());
    m_newScreen = reinterpret_cast<NewScreen>(m_lib.resolve("new_g15_screen"));
    m_closeScreen = reinterpret_cast<CloseScreen>(m_lib.resolve("g15_close_screen"));
    m_send = reinterpret_cast<Send>(m_lib.resolve("g15_send"));
    m_sendCmd = reinterpret_cast<SendCmd>(m_lib.resolve("g15_send_cmd"));
    if (!m_newScreen || !m_closeScreen || !m_send || !m_sendCmd)
        return fail(QStringLiteral("%1 lacks the G15 daemon's entry points.").arg(m_lib.fileName()));
    m_screen = m_newScreen(kPixelBuffer);
    if (m_screen < 0)
        return fail(QStringLiteral("The G15 daemon does not answer."));
    DeviceSpecs = TG15DeviceSpecs();
    // When the foreground query returns zero, the priority switch is sent so the screen is put in
    // front.
    if (!m_sendCmd(m_screen, kIsForeground, 0))
        m_sendCmd(m_screen, kSwitchPriorities, 0);
    return true;
}

void TLcdG15::close()
{
    if (m_screen >= 0 && m_closeScreen)
        m_closeScreen(m_screen);
    m_screen = -1;
    m_newScreen = nullptr;
    m_closeScreen = nullptr;
    m_send = nullptr;
    m_sendCmd = nullptr;
    if (m_lib.isLoaded())
        m_lib.unload();
}

QByteArray TLcdG15::frame(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // Zero-filled, so a picture smaller than 160 x 43 leaves the rest at zero, the same byte a
    // white pixel gives; larger pictures are cropped.
    QByteArray out(kFrameBytes, '\0');
    for (int y = 0; y < kHeight && y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < kWidth && x < grey.width(); ++x)
            out[y * kWidth + x] = char(~row[x]);
    }
    return out;
}

bool TLcdG15::send(const QImage &picture)
{
    if (m_screen < 0)
        return false;
    QByteArray bytes = frame(picture);
    return m_send(m_screen, bytes.data(), unsigned(bytes.size())) >= 0;
}

int TLcdG15::softButtons()
{
    if (m_screen < 0)
        return 0;
    const unsigned long keys = m_sendCmd(m_screen, kGetKeyState, 0);
    // Dividing by bit 23 moves bits 23 to 26 down to bits 0 to 3; for example, a set bit 24 gives
    // 2.
    return int((keys / kFirstSoftButton) & 0xf);
}

} // namespace kestrel
