/*
 * Shows one notice at a time through the present callback. showNext takes the oldest waiting
 * notice and starts a single-shot timer for its dwell. The timer or closed() then calls showNext
 * again, which stops when nothing waits.
 */
#include "notify/NoticeQueue.h"

#include "platform/Guard.h"

namespace kestrel {

TNoticeQueue::TNoticeQueue(Present present, QObject *parent) : QObject(parent), m_present(std::move(present))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, guard("notice time", [this] { showNext(); }));
}

int TNoticeQueue::dwellMs(int requestedMs)
{
    // Zero or less means the default; other values are bounded, so 500 becomes 1000 and 60000
    // becomes 30000.
    if (requestedMs <= 0)
        return kDefaultMs;
    return qBound(kMinMs, requestedMs, kMaxMs);
}

bool TNoticeQueue::push(const TNotice &notice)
{
    // sameAs ignores the time and clickability, so two notices that differ only there count as
    // one.
    if (m_current && m_current->sameAs(notice))
        return false;
    for (const TNotice &w : std::as_const(m_waiting))
        if (w.sameAs(notice))
            return false;
    if (m_waiting.size() >= kMaxWaiting) {
        // The oldest that is not an error makes room; errors go last.
        qsizetype drop = 0;
        // When every waiting notice is an error, drop stays 0 and the oldest error goes.
        for (qsizetype i = 0; i < m_waiting.size(); ++i)
            if (m_waiting.at(i).kind != QLatin1String("btError")) {
                drop = i;
                break;
            }
        m_waiting.removeAt(drop);
    }
    m_waiting.append(notice);
    if (!m_current)
        showNext();
    return true;
}

void TNoticeQueue::closed()
{
    m_timer.stop();
    showNext();
}

void TNoticeQueue::clear()
{
    m_timer.stop();
    m_waiting.clear();
    m_current.reset();
}

void TNoticeQueue::showNext()
{
    m_current.reset();
    if (m_waiting.isEmpty())
        return;
    m_current = m_waiting.takeFirst();
    m_timer.start(dwellMs(m_current->timeMs));
    if (m_present)
        m_present(*m_current);
}

} // namespace kestrel
