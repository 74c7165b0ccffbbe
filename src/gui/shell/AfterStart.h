#pragma once
// Work of the start that the main window need not wait for: run once the
// window has drawn itself (or at once when the program starts in the tray),
// one task per turn of the event loop so the window stays responsive.
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>

class QWidget;

namespace kestrel {

class TAfterStart : public QObject {
public:
    // A task whose context is gone by its turn is dropped (context may be null).
    void add(QObject *context, std::function<void()> task);
    // The window is shown (or not, in the tray): the tasks start after its
    // first paint, or after a second at the latest.
    void begin(QWidget *window);
    // The program is closing: nothing more runs.
    void stop();
    bool pending() const { return !m_tasks.empty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Task {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> run;
    };
    void go();
    void runNext();
    std::deque<Task> m_tasks;
    QPointer<QWidget> m_window;
    bool m_begun = false;
    bool m_going = false;
    bool m_scheduled = false;
    bool m_stopped = false;
};

} // namespace kestrel
