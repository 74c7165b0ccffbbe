#include "platform/Taskbar.h"

namespace kestrel::platform {

void Taskbar::setProgress(qint64 done, qint64 total)
{
    m_total = qMax<qint64>(total, 0);
    m_done = qBound<qint64>(0, done, m_total);
    if (m_state == None)
        m_state = Normal;
}

void Taskbar::setState(State state)
{
    if (state == None)
        clear();
    else
        m_state = state;
}

void Taskbar::clear()
{
    m_state = None;
    m_done = 0;
    m_total = 0;
}

} // namespace kestrel::platform
