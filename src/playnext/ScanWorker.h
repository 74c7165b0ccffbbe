#pragma once
// Runs one folder walk at a time on a thread of its own and hands its end
// back to the main thread; a cancel ends the walk early and drops its result.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>

class QThread;

namespace kestrel {

struct FindFilesControl;

class TScanWorker : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(const FindFilesControl &)>;
    TScanWorker();
    ~TScanWorker() override; // cancels and waits for the walk

    bool busy() const { return m_thread != nullptr; }
    // False when a walk runs already. `work` runs on the worker thread;
    // `done` on this object's thread once it ended, unless cancelled.
    bool start(Work work, std::function<void()> done);
    void cancel();
    // Files looked at by the running walk.
    int filesSeen() const { return m_seen.load(std::memory_order_relaxed); }

private:
    QThread *m_thread = nullptr;
    std::atomic_bool m_cancel{false};
    std::atomic_int m_seen{0};
};

} // namespace kestrel
