#include "app/ShownReport.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace kestrel {

namespace {

class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint event has been handled and the frame flushed.
            QTimer::singleShot(0, this, [this] {
                std::fputs(kShownLine, stdout);
                std::fputc('\n', stdout);
                std::fflush(stdout);
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

void ReportFirstPaint(QWidget *window)
{
    if (window)
        new FirstPaintWatch(window);
}

} // namespace kestrel
