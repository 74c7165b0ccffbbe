#pragma once
// The overlay behind a themed window: a frameless window that shows the
// theme's background picture with its per-pixel alpha and follows the window
// it belongs to. Clicking it brings that window to the front.
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace kestrel::gui {

class TThemeAlphaWindow : public QWidget {
    Q_OBJECT
public:
    TThemeAlphaWindow(QWidget *mainForm, const QImage &picture);

    // Redraws the picture with a global alpha (0 to 255).
    void setAlpha(int alpha);
    int alpha() const { return m_alpha; }
    QImage picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_mainForm;
    QImage m_picture;
    int m_alpha = 255;
};

} // namespace kestrel::gui
