#pragma once
// The side picture of the tray menu: a bar along the menu's left edge.
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QMenu;

namespace kestrel::gui {

class TTraySidePicture : public QObject {
    Q_OBJECT
public:
    explicit TTraySidePicture(QMenu *menu);
    ~TTraySidePicture() override;
    // The menu's side bar takes the picture's width.
    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return m_picture; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QMenu> m_menu;
    QPixmap m_picture;
    bool m_painting = false;
};

} // namespace kestrel::gui
