#pragma once
// The end of the user's session: SIGTERM, SIGHUP and the session manager's
// commit data request all arrive as one Qt signal on the user-interface
// thread.
#include <QObject>

class QSocketNotifier;

namespace kestrel::platform {

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // Installs the signal handlers (and, when a QGuiApplication exists,
    // listens to its commit data requests). Idempotent: later calls return
    // the object made by the first one.
    static SessionEnd *install(QObject *parent = nullptr);
    ~SessionEnd() override;

    // A request has arrived, whether or not sessionEnding() was emitted for
    // it yet. A signal caught before the event loop runs waits in the pipe
    // and is delivered once the loop runs.
    bool pending() const;

signals:
    // Once per request.
    void sessionEnding();

private:
    explicit SessionEnd(QObject *parent);
    void drain();
    void deliver();

    QSocketNotifier *m_notifier = nullptr;
    bool m_requested = false;
};

} // namespace kestrel::platform
