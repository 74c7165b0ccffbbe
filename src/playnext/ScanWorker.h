#pragma once
// Runs one folder walk at a time on a thread of its own and hands its end
// back to the main thread; a cancel ends the walk early and drops its result.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace kestrel {

struct FindFilesControl;

class TScanWorker : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(const FindFilesControl &)>;
    // How long the end of the worker waits for a walk that does not stop (a
    // folder on a dead network mount); then the walk is left to itself.
    static constexpr int kLeaveBehindMs = 2000;

    TScanWorker();
    ~TScanWorker() override; // cancels, and waits for the walk a bounded time

    bool busy() const { return m_thread != nullptr; }
    // False when a walk runs already. `work` runs on the worker thread and
    // must own what it touches; `done` on this object's thread once it
    // ended, unless cancelled.
    bool start(Work work, std::function<void()> done);
    void cancel();
    // Files looked at by the running walk.
    int filesSeen() const;
    // Runs on the worker thread before each folder is read.
    std::function<void(const QString &folder)> entering;

private:
    struct Walk;
    QThread *m_thread = nullptr;
    std::shared_ptr<Walk> m_walk; // shared with the walk's thread
};

} // namespace kestrel
