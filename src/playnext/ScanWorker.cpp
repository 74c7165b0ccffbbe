#include "playnext/ScanWorker.h"

#include "platform/Guard.h"
#include "playnext/FolderWalk.h"

#include <QThread>

namespace kestrel {

TScanWorker::TScanWorker() = default;

TScanWorker::~TScanWorker()
{
    cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool TScanWorker::start(Work work, std::function<void()> done)
{
    if (m_thread)
        return false;
    m_cancel = false;
    m_seen = 0;
    m_thread = QThread::create([this, work = std::move(work)] {
        FindFilesControl control;
        control.cancel = &m_cancel;
        control.filesSeen = &m_seen;
        guarded("play next walk", [&] { work(control); });
    });
    // finished comes from the worker thread: queued to this object's thread.
    connect(m_thread, &QThread::finished, this, guard("play next walk end", [this, done = std::move(done)] {
                QThread *t = m_thread;
                m_thread = nullptr;
                t->wait();
                t->deleteLater();
                if (!m_cancel)
                    done();
            }));
    m_thread->start(QThread::LowPriority);
    return true;
}

void TScanWorker::cancel()
{
    m_cancel = true;
}

} // namespace kestrel
