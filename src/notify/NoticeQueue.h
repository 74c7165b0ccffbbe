#pragma once
// Shows notices one at a time: each stays for its time, later ones wait,
// identical ones are shown once, and the waiting line has a bound.
#include "notify/Notice.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace kestrel {

class TNoticeQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultMs = 3500; // a notice that asks for no time
    static constexpr int kMinMs = 1000;
    static constexpr int kMaxMs = 30000;
    static constexpr int kMaxWaiting = 16;

    using Present = std::function<void(const TNotice &)>;
    explicit TNoticeQueue(Present present, QObject *parent = nullptr);

    // Shows the notice now or after those before it. False when an identical
    // one is shown or waiting already.
    bool push(const TNotice &notice);
    // The shown notice went away before its time (closed or clicked).
    void closed();
    // Drops what waits and forgets the shown one.
    void clear();

    const std::optional<TNotice> &current() const { return m_current; }
    const QList<TNotice> &waiting() const { return m_waiting; }
    // How long a notice stays, within the bounds.
    static int dwellMs(int requestedMs);

private:
    void showNext();

    Present m_present;
    QTimer m_timer;
    std::optional<TNotice> m_current;
    QList<TNotice> m_waiting;
};

} // namespace kestrel
