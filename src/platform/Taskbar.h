#pragma once
// The progress indicator on the program's taskbar button. It records the
// state and, once given a launcher entry, shows it to the desktop's docks
// and task managers.
#include <QtGlobal>
#include <memory>

namespace kestrel::platform {

class LauncherEntry;

class Taskbar {
public:
    enum State { None = 0, Indeterminate = 1, Normal = 2, Error = 4 };

    Taskbar();
    ~Taskbar();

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

    // From now on every change is sent as progress and urgency (an error
    // state is urgent).
    void publishTo(std::unique_ptr<LauncherEntry> entry);
    const LauncherEntry *launcherEntry() const { return m_launcher.get(); }

private:
    void publish();

    State m_state = None;
    qint64 m_done = 0;
    qint64 m_total = 0;
    std::unique_ptr<LauncherEntry> m_launcher;
};

} // namespace kestrel::platform
