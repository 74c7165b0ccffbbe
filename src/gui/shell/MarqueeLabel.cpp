/*
 * Paints its text shifted left by an offset that a timer advances kStepPx every kStepMs, wrapping
 * at one round: the text plus a five-space gap. Painting or showing starts the timer when there is
 * text, and hiding or an empty text stops it. Both step and paintEvent reset the offset to 0 when
 * the text changes.
 */
#include "gui/shell/MarqueeLabel.h"

#include "platform/Guard.h"

#include <QPainter>

namespace kestrel {

TMarqueeLabel::TMarqueeLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // An ignored horizontal policy keeps long text from widening the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, guard("marquee step", [this] { step(); }));
}

int TMarqueeLabel::roundWidth() const
{
    const QFontMetrics fm(font());
    return fm.horizontalAdvance(text()) + fm.horizontalAdvance(QStringLiteral("     "));
}

void TMarqueeLabel::step()
{
    if (text() != m_shown) {
        m_shown = text();
        m_offset = 0;
    }
    if (m_shown.isEmpty()) {
        m_timer.stop(); // nothing to move until a text comes
        return;
    }
    // With a round of 120 and offset 119, the step gives (119+1)%120 = 0. max(1, …) avoids a
    // modulo by zero.
    m_offset = (m_offset + kStepPx) % std::max(1, roundWidth());
    update();
}

QSize TMarqueeLabel::sizeHint() const
{
    return {100, QLabel::sizeHint().height()};
}

QSize TMarqueeLabel::minimumSizeHint() const
{
    return {20, QLabel::minimumSizeHint().height()};
}

void TMarqueeLabel::paintEvent(QPaintEvent *)
{
    if (text() != m_shown) {
        m_shown = text();
        m_offset = 0;
    }
    if (!m_shown.isEmpty() && !m_timer.isActive())
        m_timer.start();
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.setClipRect(area);
    const int round = std::max(1, roundWidth());
    // The text, and its next round following it in from the right.
    for (int x = area.left() - m_offset; x < area.right(); x += round)
        painter.drawText(QRect(x, area.top(), round, area.height()), Qt::AlignLeft | Qt::AlignVCenter, m_shown);
}

void TMarqueeLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    if (!text().isEmpty())
        m_timer.start();
}

void TMarqueeLabel::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QLabel::hideEvent(event);
}

} // namespace kestrel
