#pragma once
// Draws an image button from a theme's pictures: normal, hover, down and, for
// the tab buttons, selected. Pictures a theme lacks keep the ones before.
#include <QObject>
#include <QPixmap>

#include <functional>

class QAbstractButton;

namespace kestrel::gui {

class TThemeButtonSkin : public QObject {
    Q_OBJECT
public:
    enum State { Normal, Hover, Down, Selected, StateCount };

    // Skins `button` until the skin is deleted (a child of the button).
    explicit TThemeButtonSkin(QAbstractButton *button);
    static TThemeButtonSkin *of(QAbstractButton *button);

    void setPicture(State state, const QPixmap &picture);
    QPixmap picture(State state) const { return m_pictures[state]; }
    // The state drawn now.
    State state() const;
    std::function<bool()> selected;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *m_button;
    QPixmap m_pictures[StateCount];
};

} // namespace kestrel::gui
