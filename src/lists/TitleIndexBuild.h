#pragma once
// One build of the title index on a thread of its own. Whoever started it
// may drop it at any time without waiting: the thread then stops at its next
// look at the cancel flag and frees what it made.
#include "lists/TitleIndex.h"

#include <memory>

namespace kestrel {

class TTitleIndexBuild {
public:
    explicit TTitleIndexBuild(TTitleIndex::Snapshot snapshot);
    ~TTitleIndexBuild(); // cancels; never waits

    TTitleIndexBuild(const TTitleIndexBuild &) = delete;
    TTitleIndexBuild &operator=(const TTitleIndexBuild &) = delete;

    bool ready() const;
    void wait() const;
    // The index once ready (null before, or when taken already).
    std::unique_ptr<TTitleIndex> take();

    // Frees an index on another thread: a big one takes a while to free.
    static void discard(std::unique_ptr<TTitleIndex> index);

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the build's thread
};

} // namespace kestrel
