#pragma once
// One piece of work on a thread of its own whose result the window's thread
// picks up when it is ready. Whoever started it may drop it at any time
// without waiting: the work sees the cancel flag at its next look and what
// it made is freed on its thread.
#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrel {

// Threads of work on their own still running. The program waits for them,
// a short while at most, before it ends: none then runs on while the
// program's statics are destroyed.
inline std::atomic<int> &BackgroundThreads()
{
    static std::atomic<int> running{0};
    return running;
}

inline bool WaitForBackgroundThreads(int ms)
{
    for (int waited = 0; BackgroundThreads().load() > 0 && waited < ms; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return BackgroundThreads().load() == 0;
}

// Starts f on a detached thread of its own, counted in BackgroundThreads.
template <class F> void startCounted(F f)
{
    BackgroundThreads().fetch_add(1);
    std::thread([f = std::move(f)]() mutable {
        {
            F work = std::move(f); // what it holds is freed before it counts as done
            work();
        }
        BackgroundThreads().fetch_sub(1);
    }).detach();
}

template <class Result> class TBackgroundWork {
public:
    using Work = std::function<Result(const std::atomic<bool> &cancel)>;

    // ready, when given, is called from the starting thread's event loop
    // once the result is there, unless the work was dropped or taken first.
    explicit TBackgroundWork(Work work, std::function<void()> ready = {}) : m_state(std::make_shared<State>())
    {
        m_state->ready = std::move(ready);
        startCounted([state = m_state, work = std::move(work)] {
            Result r = work(state->cancelled);
            {
                const std::lock_guard hold(state->lock);
                state->done = true;
                if (!state->cancelled)
                    state->result = std::move(r);
            }
            state->finished.notify_all();
            tellReady(state);
        });
    }
    ~TBackgroundWork()
    {
        m_state->cancelled = true;
        m_state->ready = nullptr;
    }

    TBackgroundWork(const TBackgroundWork &) = delete;
    TBackgroundWork &operator=(const TBackgroundWork &) = delete;

    // Sets or replaces the call made when the result is there; made at the
    // next turn of the event loop when it is there already.
    void setReady(std::function<void()> ready)
    {
        m_state->ready = std::move(ready);
        if (this->ready())
            tellReady(m_state);
    }

    bool ready() const
    {
        const std::lock_guard hold(m_state->lock);
        return m_state->done;
    }
    void wait() const
    {
        std::unique_lock hold(m_state->lock);
        m_state->finished.wait(hold, [this] { return m_state->done; });
    }
    // The result once ready (call wait first); ready is not called any more.
    Result take()
    {
        m_state->ready = nullptr;
        const std::lock_guard hold(m_state->lock);
        return std::move(m_state->result);
    }

private:
    struct State;
    // Calls ready, once, from the event loop of the thread that owns it.
    static void tellReady(const std::shared_ptr<State> &state)
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [weak = std::weak_ptr<State>(state)] {
                    if (const auto s = weak.lock(); s && s->ready)
                        std::exchange(s->ready, nullptr)();
                },
                Qt::QueuedConnection);
    }

    struct State {
        std::atomic<bool> cancelled{false};
        mutable std::mutex lock;
        mutable std::condition_variable finished;
        bool done = false;
        Result result{};
        std::function<void()> ready; // the starting thread's only
    };
    std::shared_ptr<State> m_state;
};

// Frees a value on another thread: many small parts take a while to free.
template <class T> void freeElsewhere(T value)
{
    startCounted([v = std::move(value)] {});
}

} // namespace kestrel
