/*
 * Draws one fixed picture for the G15 display, sends it through TLcdG15 on start, then polls the
 * soft buttons every pollMs. Buttons that went down since the last poll choose an action, and the
 * single-shot m_action timer hands it to host.perform 50 ms later. stop halts both timers, drops
 * any pending action and closes the display.
 */
#include "hotkeys/G15Display.h"

#include "platform/Guard.h"

#include <QFont>
#include <QPainter>

namespace kestrel {

TG15Display::TG15Display(TG15DisplayHost host, QString library) : m_host(std::move(host)), m_lcd(std::move(library))
{
    m_action.setSingleShot(true);
    m_action.setInterval(50);
    connect(&m_action, &QTimer::timeout, this, guard("g15 action", [this] {
                // Clearing m_pending means each press runs once; a second press within the 50 ms
                // restarts the timer and replaces the first action.
                const int action = std::exchange(m_pending, 0);
                if (action && m_host.perform)
                    m_host.perform(action);
            }));
    connect(&m_poll, &QTimer::timeout, this, guard("g15 buttons", [this] { poll(); }));
}

TG15Display::~TG15Display()
{
    stop();
}

QImage TG15Display::drawScreen()
{
    QImage picture(TLcdG15::kWidth, TLcdG15::kHeight, QImage::Format_Grayscale8);
    picture.fill(Qt::white);
    QPainter p(&picture);
    QFont font;
    // Without antialiasing, every pixel stays pure black or white.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(9);
    p.setFont(font);
    const QString title = QStringLiteral("Kestrel 2");
    const QRect box(1, 3, p.fontMetrics().horizontalAdvance(title) + 2, p.fontMetrics().height());
    p.fillRect(box, Qt::black);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, title);
    font.setPixelSize(8);
    p.setFont(font);
    p.setPen(Qt::black);
    const struct {
        int x;
        const char *caption;
    } labels[] = {{1, "PlayNext"}, {45, "mIRC"}, {85, "Season"}, {130, "Profile"}};
    for (const auto &l : labels)
        p.drawText(QPoint(l.x, 30 + p.fontMetrics().ascent()), QString::fromLatin1(l.caption));
    return picture;
}

bool TG15Display::start()
{
    stop();
    if (!m_lcd.open(&m_error)) {
        if (m_host.tray)
            m_host.tray(QStringLiteral("G15 Init failed"), QStringLiteral("Failed to load G15 DLL"),
                        QStringLiteral("btError"));
        return false;
    }
    m_error.clear();
    LCanvas = drawScreen();
    m_lcd.send(LCanvas);
    // With the mask reset, a button already held at start counts as a press on the first poll.
    m_lastMask = 0;
    m_poll.start(pollMs);
    return true;
}

void TG15Display::stop()
{
    m_poll.stop();
    m_action.stop();
    m_pending = 0;
    m_lcd.close();
    LCanvas = QImage();
}

void TG15Display::poll()
{
    const int mask = m_lcd.softButtons();
    // Only newly pressed bits count: a last mask of 0b0010 and a new mask of 0b0110 give 0b0100.
    const int pressed = mask & ~m_lastMask;
    m_lastMask = mask;
    if (pressed)
        softButtons(pressed);
}

void TG15Display::softButtons(int mask)
{
    int action = 0;
    // The highest bit wins: mask 0b0101 stops at bit 2, giving action 3 (Season).
    for (int bit = 3; bit >= 0 && !action; --bit)
        if (mask & (1 << bit))
            action = bit + 1;
    if (!action)
        return;
    m_pending = action;
    m_action.start();
}

} // namespace kestrel
