#pragma once
// The splash picture: a borderless window that fades in and is freed by its
// own 100 ms timer once the fade is over.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QPropertyAnimation;

namespace kestrel {

class TSplash : public QWidget {
    Q_OBJECT
public:
    explicit TSplash(const QPixmap &picture, bool fade = true);
    ~TSplash() override;

    void start();               // show and begin the fade
    bool fadeRunning() const;
    // Frees the splash on the first tick of its timer at which no fade runs.
    void finishWhenFaded();

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPixmap m_picture;
    bool m_fade;
    QPropertyAnimation *m_animation = nullptr;
    QTimer m_timer;
};

} // namespace kestrel
