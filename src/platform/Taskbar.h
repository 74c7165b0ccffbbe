#pragma once
// The progress indicator on the program's taskbar button. This layer only
// records the state; a desktop integration may show it.
#include <QtGlobal>

namespace kestrel::platform {

class Taskbar {
public:
    enum State { None = 0, Indeterminate = 1, Normal = 2, Error = 4 };

    // done is kept within 0..total. Showing progress while the state is None
    // switches it to Normal.
    void setProgress(qint64 done, qint64 total);
    // None clears the progress.
    void setState(State state);
    void clear();

    State state() const { return m_state; }
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }
    // The recording layer is always there.
    bool available() const { return true; }

private:
    State m_state = None;
    qint64 m_done = 0;
    qint64 m_total = 0;
};

} // namespace kestrel::platform
