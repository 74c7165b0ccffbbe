/*
 * Draws a picture as a bar along a menu's left edge by filtering the menu's paint events.
 * setPicture widens the menu's left margin to the picture's width so that menu items do not sit
 * under the bar.
 */
#include "gui/themes/TraySidePicture.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>

namespace kestrel::gui {

TTraySidePicture::TTraySidePicture(QMenu *menu) : m_menu(menu)
{
    if (menu)
        menu->installEventFilter(this);
}

TTraySidePicture::~TTraySidePicture()
{
    if (m_menu) {
        m_menu->removeEventFilter(this);
        m_menu->setContentsMargins(0, 0, 0, 0);
    }
}

void TTraySidePicture::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    if (m_menu) {
        m_menu->setContentsMargins(picture.width(), 0, 0, 0);
        m_menu->update();
    }
}

bool TTraySidePicture::eventFilter(QObject *watched, QEvent *event)
{
    // While the paint event is resent below, m_painting lets it pass through to the menu instead
    // of looping back into this filter.
    if (watched != m_menu || event->type() != QEvent::Paint || m_painting || m_picture.isNull())
        return false;
    // The menu draws itself first, then the bar goes over its left margin.
    m_painting = true;
    QCoreApplication::sendEvent(m_menu, event);
    m_painting = false;
    QPainter p(m_menu);
    p.drawPixmap(QRect(0, 0, m_picture.width(), m_menu->height()), m_picture);
    return true;
}

} // namespace kestrel::gui
