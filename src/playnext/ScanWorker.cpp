/*
 * Runs a caller's walk function on a low-priority thread of its own, one walk at a time. The
 * thread and this object share a Walk that holds the cancel flag and the file counter, which reach
 * the work through FindFilesControl. The thread's finished signal comes back queued to this
 * object; its handler reaps the thread and calls done unless the walk was cancelled.
 */
#include "playnext/ScanWorker.h"

#include "platform/Guard.h"
#include "playnext/FolderWalk.h"
#include "playnext/PlayNextFolders.h"

#include <QDeadlineTimer>
#include <QThread>

namespace kestrel {

struct TScanWorker::Walk {
    std::atomic_bool cancel{false};
    std::atomic_int seen{0};
};

TScanWorker::TScanWorker() = default;

TScanWorker::~TScanWorker()
{
    cancel();
    if (!m_thread)
        return;
    QThread *t = std::exchange(m_thread, nullptr);
    // Once this object is gone, no queued end handler may still reach it.
    disconnect(t, nullptr, this, nullptr);
    if (t->wait(QDeadlineTimer(kLeaveBehindMs))) {
        delete t;
        return;
    }
    // Stuck in the file system: the walk owns all it touches and ends by
    // itself some time; its thread object goes then.
    qCWarning(lcPlayNext) << "play next: a folder walk does not stop; left behind";
    // The isFinished check catches a thread that ended between the timed-out wait and this
    // connect.
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    if (t->isFinished())
        t->deleteLater();
}

bool TScanWorker::start(Work work, std::function<void()> done)
{
    if (m_thread)
        return false;
    m_walk = std::make_shared<Walk>();
    // The lambda holds the Walk by shared_ptr and copies entering, so a walk that the destructor
    // leaves behind touches nothing of this object.
    m_thread = QThread::create([walk = m_walk, entering = entering, work = std::move(work)] {
        FindFilesControl control;
        control.cancel = &walk->cancel;
        control.filesSeen = &walk->seen;
        control.entering = entering;
        guarded("play next walk", [&] { work(control); });
    });
    // finished comes from the worker thread: queued to this object's thread.
    connect(m_thread, &QThread::finished, this, guard("play next walk end", [this, done = std::move(done)] {
                QThread *t = m_thread;
                m_thread = nullptr;
                t->wait();
                t->deleteLater();
                if (!m_walk->cancel)
                    done();
            }));
    m_thread->start(QThread::LowPriority);
    return true;
}

void TScanWorker::cancel()
{
    if (m_walk)
        m_walk->cancel = true;
}

int TScanWorker::filesSeen() const
{
    return m_walk ? m_walk->seen.load(std::memory_order_relaxed) : 0;
}

} // namespace kestrel
