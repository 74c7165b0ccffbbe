/*
 * Holds start-up tasks back until the main window has painted, or until a one-second fallback, or
 * until the next event-loop turn when the window is hidden or minimised. go() sets m_going once.
 * From then on, runNext runs one live task per zero-timer turn. m_scheduled keeps at most one such
 * turn queued, whether add or runNext asked for it.
 */
#include "gui/shell/AfterStart.h"

#include "platform/Guard.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kestrel {

void TAfterStart::add(QObject *context, std::function<void()> task)
{
    if (m_stopped || !task)
        return;
    // hasContext records that a context was given, so a null QPointer later means that object was
    // destroyed rather than never set.
    m_tasks.push_back({context, context != nullptr, std::move(task)});
    if (m_going && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] { runNext(); });
    }
}

void TAfterStart::begin(QWidget *window)
{
    if (m_begun)
        return;
    m_begun = true;
    if (window && window->isVisible() && !window->isMinimized()) {
        m_window = window;
        window->installEventFilter(this);
        // A window that never gets to paint (covered, on no screen) holds nothing back for long.
        QTimer::singleShot(1000, this, [this] { go(); });
    } else {
        QTimer::singleShot(0, this, [this] { go(); });
    }
}

void TAfterStart::stop()
{
    m_stopped = true;
    m_tasks.clear();
}

bool TAfterStart::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == m_window) {
        watched->removeEventFilter(this);
        // After this paint is handled and flushed.
        QTimer::singleShot(0, this, [this] { go(); });
    }
    return false;
}

void TAfterStart::go()
{
    if (m_going)
        return;
    m_going = true;
    if (m_window)
        m_window->removeEventFilter(this);
    runNext();
}

void TAfterStart::runNext()
{
    m_scheduled = false;
    while (!m_stopped && !m_tasks.empty()) {
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        if (task.hasContext && !task.context)
            continue;
        guarded("after start", task.run);
        // Only one task runs per turn; the rest wait for the turn rescheduled below.
        break;
    }
    if (!m_stopped && !m_tasks.empty() && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] { runNext(); });
    }
}

} // namespace kestrel
