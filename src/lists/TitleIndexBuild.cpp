#include "lists/TitleIndexBuild.h"

#include "lists/BackgroundWork.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrel {

struct TTitleIndexBuild::State {
    std::atomic<bool> cancelled{false};
    mutable std::mutex lock;
    mutable std::condition_variable finished;
    bool done = false;
    std::unique_ptr<TTitleIndex> result;
};

TTitleIndexBuild::TTitleIndexBuild(TTitleIndex::Snapshot snapshot) : m_state(std::make_shared<State>())
{
    startCounted([state = m_state, s = std::move(snapshot)]() mutable {
        auto index = std::make_unique<TTitleIndex>(std::move(s), &state->cancelled);
#ifdef __GLIBC__
        // The build's scratch space lies between what stays; hand it back.
        malloc_trim(0);
#endif
        {
            const std::lock_guard hold(state->lock);
            state->done = true;
            if (!state->cancelled)
                state->result = std::move(index);
        }
        state->finished.notify_all();
        // A cancelled build (and, when it was the last owner, the state) is
        // freed here, off the thread that dropped it.
    });
}

TTitleIndexBuild::~TTitleIndexBuild()
{
    m_state->cancelled = true;
    // The result, when one came, is freed on another thread too.
    const std::lock_guard hold(m_state->lock);
    discard(std::move(m_state->result));
}

bool TTitleIndexBuild::ready() const
{
    const std::lock_guard hold(m_state->lock);
    return m_state->done;
}

void TTitleIndexBuild::wait() const
{
    std::unique_lock hold(m_state->lock);
    m_state->finished.wait(hold, [this] { return m_state->done; });
}

std::unique_ptr<TTitleIndex> TTitleIndexBuild::take()
{
    const std::lock_guard hold(m_state->lock);
    return std::move(m_state->result);
}

void TTitleIndexBuild::discard(std::unique_ptr<TTitleIndex> index)
{
    // Below this many entries freeing takes less than starting a thread.
    constexpr size_t kFreedHere = 2048;
    if (index && index->size() > kFreedHere)
        startCounted([i = std::move(index)] {});
}

} // namespace kestrel
