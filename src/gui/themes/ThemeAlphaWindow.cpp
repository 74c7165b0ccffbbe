#include "gui/themes/ThemeAlphaWindow.h"

#include <QEvent>
#include <QPainter>

namespace kestrel::gui {

TThemeAlphaWindow::TThemeAlphaWindow(QWidget *mainForm, const QImage &picture)
    : QWidget(mainForm, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_mainForm(mainForm),
      m_picture(picture)
{
    setObjectName(QStringLiteral("MainWindowfLayer"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(picture.size());
    mainForm->installEventFilter(this);
    follow();
}

void TThemeAlphaWindow::setAlpha(int alpha)
{
    m_alpha = qBound(0, alpha, 255);
    update();
}

void TThemeAlphaWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(m_alpha / 255.0);
    p.drawImage(0, 0, m_picture);
}

void TThemeAlphaWindow::mousePressEvent(QMouseEvent *)
{
    if (m_mainForm) {
        m_mainForm->raise();
        m_mainForm->activateWindow();
    }
}

bool TThemeAlphaWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mainForm) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize: follow(); break;
        case QEvent::Show:
            follow();
            show();
            m_mainForm->raise();
            break;
        case QEvent::Hide: hide(); break;
        default: break;
        }
    }
    return false;
}

void TThemeAlphaWindow::follow()
{
    if (m_mainForm)
        move(m_mainForm->geometry().topLeft());
}

} // namespace kestrel::gui
