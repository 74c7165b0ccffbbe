/*
 * Holds the taskbar progress state and pushes it to a launcher entry after each change. Without an
 * entry from publishTo, the state is only stored, and it is published when an entry arrives.
 */
#include "platform/Taskbar.h"

#include "platform/LauncherEntry.h"

namespace kestrel::platform {

Taskbar::Taskbar() = default;

Taskbar::~Taskbar() = default;

void Taskbar::setProgress(qint64 done, qint64 total)
{
    m_total = qMax<qint64>(total, 0);
    // Example: done 150 of total 100 publishes 1.0. A negative total becomes 0.
    m_done = qBound<qint64>(0, done, m_total);
    if (m_state == None)
        m_state = Normal;
    publish();
}

void Taskbar::setState(State state)
{
    if (state == None) {
        clear();
        return;
    }
    m_state = state;
    publish();
}

void Taskbar::clear()
{
    m_state = None;
    m_done = 0;
    m_total = 0;
    publish();
}

void Taskbar::publishTo(std::unique_ptr<LauncherEntry> entry)
{
    m_launcher = std::move(entry);
    publish();
}

void Taskbar::publish()
{
    if (!m_launcher)
        return;
    // A total of 0 gives a fraction of 0, not a division by zero, and the bar stays shown unless
    // the state is None.
    const double progress = m_total > 0 ? double(m_done) / double(m_total) : 0.0;
    m_launcher->update(progress, m_state != None, m_state == Error);
}

} // namespace kestrel::platform
