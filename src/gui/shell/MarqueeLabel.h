#pragma once
// A one-line label whose text runs from right to left, round and round, while
// it is shown (the music bar's song). Plain text; never asks for the width of
// its text.
#include <QLabel>
#include <QTimer>

namespace kestrel {

class TMarqueeLabel : public QLabel {
public:
    explicit TMarqueeLabel(QWidget *parent = nullptr);

    // One step of the run; the timer's tick.
    void step();
    // How far the text has run, in pixels; back to 0 for a new text.
    int offset() const { return m_offset; }
    bool running() const { return m_timer.isActive(); }

    static constexpr int kStepMs = 40;
    static constexpr int kStepPx = 1;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The width of one round: the text and the gap after it.
    int roundWidth() const;

    QTimer m_timer;
    QString m_shown; // the text the offset belongs to
    int m_offset = 0;
};

} // namespace kestrel
