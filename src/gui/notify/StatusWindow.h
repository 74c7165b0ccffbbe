#pragma once
// The schedule status window: a borderless card that slides up at the bottom
// right of the screen with a text and a live picture of the player's window,
// rests, and fades away. It never takes the keyboard focus.
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;

namespace kestrel {

class TStatusWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kName = "StatusWindow";
    static constexpr int kStepMs = 15;  // slide and fade tick
    static constexpr int kSlidePx = 10; // per slide tick
    static constexpr int kRestMs = 2000;
    static constexpr int kFadeMs = 1700; // from opaque to gone
    static constexpr int kThumbMs = 100; // live picture refresh

    struct Options {
        // The player's window (an X11 window id); 0 when none.
        std::function<quint32()> playerWindow;
        bool liveThumbnail = true;
        // The fade waits while the program stops.
        std::function<bool()> shuttingDown;
        // False: no fading, the window goes when its rest ends.
        std::function<bool()> fades;
        // The card's picture (a theme's); empty: the program's own.
        QPixmap picture;
    };

    enum class Phase { Created, Sliding, Resting, Fading, Closed };

    TStatusWindow(const QString &text, Options options, QWidget *parent = nullptr);
    ~TStatusWindow() override;

    // Places the window just below the work area and starts the slide.
    void start();
    Phase phase() const { return m_phase; }
    QString text() const;
    const QTimer &slideTimer() const { return m_open; }
    const QTimer &fadeTimer() const { return m_close; }
    // Where the live picture goes, and the last picture taken.
    QRect thumbRect() const { return m_thumbRect; }
    const QPixmap &thumbnail() const { return m_thumbnail; }

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void slideStep();
    void fadeStep();
    void grabThumbnail();
    void finish();

    Options m_options;
    Phase m_phase = Phase::Created;
    QPixmap m_picture;
    QLabel *m_textLabel = nullptr;
    QRect m_panel; // where the live picture goes
    QRect m_thumbRect;
    QPixmap m_thumbnail;
    QRect m_rest; // where it rests after sliding in
    QTimer m_open, m_main, m_close, m_thumb;
};

} // namespace kestrel
