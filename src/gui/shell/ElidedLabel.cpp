/*
 * A label that keeps the full text apart from what it shows and elides it again on every text
 * change and every resize.
 */
#include "gui/shell/ElidedLabel.h"

#include "panels/PanelLogic.h"

namespace kestrel {

TElidedLabel::TElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The width is not taken from the text's size hint, so a long text never widens the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void TElidedLabel::setFullText(const QString &text)
{
    m_text = text;
    elide();
}

QSize TElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("...")), QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void TElidedLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, contentsRect().width());
    setText(shown);
    // The tooltip is set only when eliding changed the text, so text that fits has none.
    setToolTip(shown == m_text ? QString() : PlainToolTip(m_text));
}

} // namespace kestrel
