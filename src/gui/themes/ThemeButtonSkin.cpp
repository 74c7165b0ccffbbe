#include "gui/themes/ThemeButtonSkin.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

namespace kestrel::gui {

TThemeButtonSkin::TThemeButtonSkin(QAbstractButton *button) : QObject(button), m_button(button)
{
    setObjectName(QStringLiteral("ThemeButtonSkin"));
    button->setAttribute(Qt::WA_Hover);
    button->installEventFilter(this);
}

TThemeButtonSkin *TThemeButtonSkin::of(QAbstractButton *button)
{
    if (auto *skin =
            button->findChild<TThemeButtonSkin *>(QStringLiteral("ThemeButtonSkin"), Qt::FindDirectChildrenOnly))
        return skin;
    return new TThemeButtonSkin(button);
}

void TThemeButtonSkin::setPicture(State state, const QPixmap &picture)
{
    m_pictures[state] = picture;
    m_button->update();
}

TThemeButtonSkin::State TThemeButtonSkin::state() const
{
    if (m_button->isDown() && !m_pictures[Down].isNull())
        return Down;
    if (m_button->underMouse() && !m_pictures[Hover].isNull())
        return Hover;
    if (selected && selected() && !m_pictures[Selected].isNull())
        return Selected;
    return Normal;
}

bool TThemeButtonSkin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_button || event->type() != QEvent::Paint)
        return false;
    const QPixmap &picture = m_pictures[state()];
    if (picture.isNull())
        return false; // nothing of the theme: the button draws itself
    QPainter p(m_button);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(m_button->rect(), picture);
    return true;
}

} // namespace kestrel::gui
