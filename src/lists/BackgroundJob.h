#pragma once
// One piece of work on a thread of its own, its result taken on the thread
// that started it (which has the event loop). Dropping the job never waits:
// the thread ends by itself and frees what nobody took.
#include <QCoreApplication>
#include <QMetaObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrel {

template <class Result> class TBackgroundJob {
public:
    // ready is called on the starting thread once the result is there,
    // unless the job was dropped or its result taken before.
    TBackgroundJob(std::function<Result()> work, std::function<void()> ready) : m_state(std::make_shared<State>())
    {
        m_state->ready = std::move(ready);
        std::thread([state = m_state, work = std::move(work)]() mutable {
            Result result = work();
            {
                std::lock_guard lock(state->mutex);
                state->result = std::move(result);
                state->done = true;
            }
            state->doneChanged.notify_all();
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [weak = std::weak_ptr<State>(state)] {
                        if (const auto s = weak.lock(); s && s->ready)
                            std::exchange(s->ready, nullptr)();
                    },
                    Qt::QueuedConnection);
        }).detach();
    }
    ~TBackgroundJob() { m_state->ready = nullptr; }

    TBackgroundJob(const TBackgroundJob &) = delete;
    TBackgroundJob &operator=(const TBackgroundJob &) = delete;

    bool ready() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->done;
    }
    // Waits for the result and takes it; ready is not called any more.
    Result take()
    {
        m_state->ready = nullptr;
        std::unique_lock lock(m_state->mutex);
        m_state->doneChanged.wait(lock, [this] { return m_state->done; });
        Result r = std::move(*m_state->result);
        m_state->result.reset();
        return r;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        std::optional<Result> result;
        std::function<void()> ready; // the starting thread's only
    };
    std::shared_ptr<State> m_state;
};

} // namespace kestrel
