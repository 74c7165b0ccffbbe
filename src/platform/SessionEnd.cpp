/*
 * Turns SIGTERM and SIGHUP into a Qt signal through a pipe. The handler writes one byte per
 * signal, a QSocketNotifier on the read end wakes the event loop, and drain reads the bytes and
 * emits sessionEnding once per byte. Commit data requests skip the pipe and call deliver directly.
 * The pipe ends, the saved handlers and the single instance are file-scope state, shared by the
 * handler and the one object that install makes.
 */
#include "platform/SessionEnd.h"
#include "platform/Guard.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <exception>
#include <iterator>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel::platform {

namespace {

constexpr int Signals[] = {SIGTERM, SIGHUP};

int wakeFds[2] = {-1, -1};
struct sigaction previous[std::size(Signals)];
QPointer<SessionEnd> instance;

// Calls only write, which is async-signal-safe. errno is saved and restored, so the interrupted
// code sees it unchanged.
extern "C" void onSessionSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

SessionEnd *SessionEnd::install(QObject *parent)
{
    if (!instance)
        instance = new SessionEnd(parent);
    return instance;
}

SessionEnd::SessionEnd(QObject *parent) : QObject(parent)
{
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("SessionEnd: cannot create the signal pipe");
        // Marking both ends -1 means no handler is installed, and the destructor and pending leave
        // the pipe alone.
        wakeFds[0] = wakeFds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, guard("SessionEnd activated", [this] { drain(); }));

    struct sigaction action = {};
    action.sa_handler = onSessionSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &action, &previous[i]);

#ifndef QT_NO_SESSIONMANAGER
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Answered at once: the session may end as soon as this returns.
        connect(
            gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { deliver(); },
            Qt::DirectConnection);
    }
#endif
}

SessionEnd::~SessionEnd()
{
    if (wakeFds[0] < 0)
        return;
    // The saved handlers are restored before the pipe closes, so no later signal writes to a
    // closed descriptor.
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &previous[i], nullptr);
    delete m_notifier;
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

bool SessionEnd::pending() const
{
    int waiting = 0;
    return m_requested || (wakeFds[0] >= 0 && ::ioctl(wakeFds[0], FIONREAD, &waiting) == 0 && waiting > 0);
}

void SessionEnd::drain()
{
    ssize_t requests = 0;
    char bytes[64];
    ssize_t n;
    // Reads until the non-blocking pipe is empty and retries on EINTR. Example: two signals give
    // requests == 2, and so two emissions.
    while ((n = ::read(wakeFds[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        requests += qMax<ssize_t>(n, 0);
    // A slot of sessionEnding may delete this object; the QPointer then ends the loop.
    const QPointer<SessionEnd> self(this);
    for (ssize_t i = 0; i < requests && self; ++i)
        deliver();
}

void SessionEnd::deliver()
{
    m_requested = true;
    guarded("session end", [this] { emit sessionEnding(); });
}

} // namespace kestrel::platform
