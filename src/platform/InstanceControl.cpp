/*
 * Lets one primary instance run per runtime folder and data folder, and lets later instances talk
 * to it. The primary holds an exclusive lock file and serves the well-known socket. A later
 * instance that acquire() found busy serves a socket of its own and records its pid and socket
 * name in the latest file. Callers run acquire() then listen(); each incoming connection carries
 * one line, which is parsed, answered ok or error, and only then turned into a signal. send() is
 * the client side and waits in short nested event loops under one deadline; release() hands the
 * primary role to the recorded successor, whose takeOver() takes the lock and the well-known name.
 */
#include "platform/InstanceControl.h"

#include "platform/FileUtil.h"
#include "platform/Guard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrel::platform {

namespace {

const char LockFile[] = ".lock";
const char PrimarySocket[] = ".sock";
const char LatestFile[] = ".latest";

// Builds the prefix shared by the lock, socket and latest files. It hashes the canonical path when
// the folder exists, so different spellings of one folder meet, and the absolute path otherwise,
// then keeps the first 12 hex digits of the SHA-1. An empty dataDir gives the unscoped prefix.
QString baseName(const QString &dataDir)
{
    if (dataDir.isEmpty())
        return QStringLiteral("kestrel2");
    const QFileInfo info(dataDir);
    const QString canonical = info.canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? info.absoluteFilePath() : canonical).toUtf8();
    return QStringLiteral("kestrel2-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12));
}

// The protocol words: each message and each answer is one of these followed by a line end. The
// theme request keeps its trailing space, so the path starts right after it.
const QByteArray Activate = "activate";
const QByteArray InstallTheme = "install theme ";
const QByteArray Promote = "promote";
const QByteArray Ok = "ok";
const QByteArray Refused = "error";

// RetryPauseMs bounds each event-loop slice in waitFor and each pause between connection attempts.
// PromoteTimeoutMs limits how long release() waits for a successor to answer. IdleConnectionMs is
// how long an incoming connection may stay open before it is aborted.
constexpr int RetryPauseMs = 50;
constexpr int PromoteTimeoutMs = 2000;
constexpr int IdleConnectionMs = 10000;

// Numbers the per-process socket names, so two InstanceControl objects in one process never pick
// the same name.
std::atomic<int> serverSerial{0};

// Signal 0 only tests whether the process exists. EPERM means it exists but belongs to another
// user, so it still counts as alive. Pids of 0 or less are rejected first, because kill would
// address a process group for them.
bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Waits in a local event loop rather than the blocking socket waits, so that
// a receiver on this thread is served as well.
template <class Done> void waitFor(QLocalSocket &socket, const QDeadlineTimer &deadline, Done done)
{
    // Each pass runs a fresh event loop that ends on any socket signal or on a timer of at most
    // RetryPauseMs, then checks done() and the deadline again. Without the timer a pass could wait
    // forever when no signal comes. The clamp keeps the timer at 1 ms or more.
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        const auto quit = [&loop] { loop.quit(); };
        QObject::connect(&socket, &QLocalSocket::connected, &loop, quit);
        QObject::connect(&socket, &QLocalSocket::readyRead, &loop, quit);
        QObject::connect(&socket, &QLocalSocket::disconnected, &loop, quit);
        QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, quit);
        const qint64 left = deadline.remainingTime();
        QTimer::singleShot(int(std::clamp<qint64>(left, 1, RetryPauseMs)), &loop, quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

enum class Kind { Invalid, Activate, Theme, Promote };

struct Request {
    Kind kind = Kind::Invalid;
    QString path;
};

// Accepts exactly three forms of line, and the trailing newline is optional. Embedded NUL bytes,
// unknown words, and theme paths that are empty or not valid UTF-8 all give Kind::Invalid, which
// the caller answers with error. Example: "install theme /tmp/a.kth\n" gives Kind::Theme with the
// path "/tmp/a.kth".
Request parseRequest(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.contains('\0'))
        return {};
    if (line == Activate)
        return {Kind::Activate, {}};
    if (line == Promote)
        return {Kind::Promote, {}};
    if (!line.startsWith(InstallTheme))
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString path = utf8(line.mid(InstallTheme.size()));
    if (utf8.hasError() || path.isEmpty())
        return {};
    return {Kind::Theme, path};
}

} // namespace

// An empty runtimeDir falls back to $XDG_RUNTIME_DIR and then to the Qt runtime location, the same
// order MessengerClient uses.
InstanceControl::InstanceControl(const QString &runtimeDir, const QString &dataDir, QObject *parent)
    : QObject(parent), m_dir(runtimeDir), m_base(baseName(dataDir))
{
    if (m_dir.isEmpty())
        m_dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (m_dir.isEmpty())
        m_dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

InstanceControl::~InstanceControl()
{
    release();
}

QString InstanceControl::filePath(const char *suffix) const
{
    return QDir(m_dir).filePath(m_base + QLatin1String(suffix));
}

QString InstanceControl::primaryName(const QString &runtimeDir, const QString &dataDir)
{
    return QDir(runtimeDir).filePath(baseName(dataDir) + QLatin1String(PrimarySocket));
}

QString InstanceControl::serverName() const
{
    return m_server && m_server->isListening() ? m_server->fullServerName() : QString();
}

// Does nothing when the lock is already held. After release() it refuses, so a released object
// never becomes primary again. On success m_second is cleared.
bool InstanceControl::acquire(QString *error)
{
    if (isPrimary())
        return true;
    if (m_released) {
        if (error)
            *error = QStringLiteral("The instance control was released");
        return false;
    }
    if (takeLock(error)) {
        m_second = false;
        return true;
    }
    return false;
}

// Creates the runtime folder when it is missing, then tries the lock without waiting. Only Busy
// marks this process as a second instance. Failed leaves m_second as it was.
bool InstanceControl::takeLock(QString *error)
{
    if (!QDir(m_dir).exists() && !makePrivateDir(m_dir)) {
        if (error)
            *error = QStringLiteral("Cannot create folder %1").arg(m_dir);
        return false;
    }
    m_lock.setPath(filePath(LockFile));
    switch (m_lock.tryLock(error)) {
    case FileLock::Taken: return true;
    case FileLock::Busy: m_second = true; return false;
    case FileLock::Failed: return false;
    }
    return false;
}

void InstanceControl::dropLock()
{
    m_lock.unlock();
}

// The primary listens on the well-known name. A second instance picks a name made of its pid and a
// serial, e.g. "kestrel2-<digest>-4242-1.sock", listens there, then rewrites the latest file with
// its pid and that name, one per line, so that the primary can promote it later. Before acquire()
// neither role is known, so the call fails.
bool InstanceControl::listen(QString *error)
{
    if (m_released) {
        if (error)
            *error = QStringLiteral("The instance control was released");
        return false;
    }
    if (isPrimary())
        return listenOn(filePath(PrimarySocket), error);
    if (!m_second) {
        if (error)
            *error = QStringLiteral("acquire() must come first");
        return false;
    }
    if (m_ownName.isEmpty())
        m_ownName = QDir(m_dir).filePath(m_base + QStringLiteral("-%1-%2.sock").arg(::getpid()).arg(++serverSerial));
    if (!listenOn(m_ownName, error))
        return false;
    const QByteArray record = QByteArray::number(qint64(::getpid())) + '\n' + m_ownName.toUtf8() + '\n';
    return writeFileAtomic(filePath(LatestFile), record, error);
}

// Creates the server once and reuses it. Listening again on the current name does nothing. A new
// name closes the old listener first, as when takeOver moves from the private name to the
// well-known one. removeServer clears a socket file left behind by a dead process, which would
// otherwise make listen fail.
bool InstanceControl::listenOn(const QString &name, QString *error)
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this,
                guard("instance: new connection", [this] { onNewConnection(); }));
    }
    if (m_server->isListening() && m_server->fullServerName() == name)
        return true;
    m_server->close();
    // Nobody else can own this name: the primary's is covered by the lock,
    // a later instance's carries our process id.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

void InstanceControl::closeServer()
{
    if (m_server)
        m_server->close();
}

// Every accepted socket buffers at most MaxMessage bytes and deletes itself on disconnect. It is
// also aborted after IdleConnectionMs in every case, so a client that never finishes its line
// cannot keep it open. Bytes that arrived before readyRead was connected are handled at once.
void InstanceControl::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setReadBufferSize(MaxMessage);
        connect(socket, &QLocalSocket::readyRead, this,
                guard("instance: message", [this, socket] { onReadyRead(socket); }));
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(IdleConnectionMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

// Only the first line of a connection is answered; the answered property makes any later data be
// discarded. Without a full line the socket waits until the read buffer is full, then answers
// error, since a longer line can never complete. The answer is flushed before the signal is
// emitted, and promote is answered ok only when takeOver succeeded.
void InstanceControl::onReadyRead(QLocalSocket *socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() < MaxMessage)
            return;
        socket->setProperty("answered", true);
        socket->write(Refused + '\n');
        socket->disconnectFromServer();
        return;
    }
    socket->setProperty("answered", true);
    const Request request = parseRequest(socket->readLine(MaxMessage + 1));
    bool ok = request.kind != Kind::Invalid;
    if (request.kind == Kind::Promote)
        ok = takeOver();
    socket->write((ok ? Ok : Refused) + '\n');
    socket->flush();
    if (!ok) {
        socket->disconnectFromServer();
        return;
    }
    switch (request.kind) {
    case Kind::Activate: emit activateRequested(); break;
    case Kind::Theme: emit themeInstallRequested(request.path); break;
    case Kind::Promote: emit becamePrimary(); break;
    case Kind::Invalid: break;
    }
}

// Takes the lock first, then the well-known socket. A failure to listen is only logged, because
// holding the lock already makes this instance the primary. The latest record is then withdrawn if
// it still names this instance, so nobody tries to promote it again.
bool InstanceControl::takeOver()
{
    if (isPrimary())
        return true;
    if (m_released || !takeLock(nullptr))
        return false;
    QString error;
    if (!listenOn(filePath(PrimarySocket), &error))
        qWarning("InstanceControl: cannot listen as the primary: %s", qPrintable(error));
    forgetLatest();
    return true;
}

bool InstanceControl::activate(const QString &serverName, int timeoutMs)
{
    return !serverName.isEmpty() && send(serverName, Activate + '\n', timeoutMs) == Ok;
}

bool InstanceControl::requestActivate(int timeoutMs)
{
    return send(filePath(PrimarySocket), Activate + '\n', timeoutMs) == Ok;
}

// Empty paths and paths containing a newline are rejected here. A newline would split the one-line
// message, and the receiver refuses an empty path.
bool InstanceControl::handOverTheme(const QString &path, int timeoutMs)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\n')))
        return false;
    return send(filePath(PrimarySocket), InstallTheme + path.toUtf8() + '\n', timeoutMs) == Ok;
}

// Reconnects until the socket is connected or the deadline passes, pausing up to RetryPauseMs
// between attempts. It then writes the message and waits under the same deadline for a full line
// or a disconnect. A negative timeout counts as zero and still makes one attempt. With 3000 ms and
// no server, attempts repeat about every 50 ms until an empty answer is returned.
QByteArray InstanceControl::send(const QString &serverName, const QByteArray &message, int timeoutMs)
{
    if (!QCoreApplication::instance()) {
        qWarning("InstanceControl: sending needs a QCoreApplication");
        return {};
    }
    const QDeadlineTimer deadline(qMax(timeoutMs, 0));
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(serverName);
        waitFor(socket, deadline, [&] { return socket.state() != QLocalSocket::ConnectingState; });
        if (socket.state() == QLocalSocket::ConnectedState)
            break;
        socket.abort();
        if (deadline.hasExpired())
            return {};
        // The receiver may still be starting.
        const QDeadlineTimer pause(qMin<qint64>(RetryPauseMs, deadline.remainingTime()));
        waitFor(socket, pause, [] { return false; });
    }
    socket.write(message);
    waitFor(socket, deadline, [&] { return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState; });
    if (!socket.canReadLine())
        return {};
    // readLine caps the answer at MaxMessage bytes, and trimmed drops the line end the receiver
    // adds.
    const QByteArray answer = socket.readLine(MaxMessage).trimmed();
    socket.abort();
    return answer;
}

// The latest file names a successor only when its first line is the pid of a running process. A
// record left by an instance that died yields an empty name.
QString InstanceControl::liveSuccessor() const
{
    const QStringList lines = readLines(filePath(LatestFile));
    if (lines.size() < 2 || !processAlive(lines[0].toLongLong()))
        return {};
    return lines[1];
}

// Removes the record only while it still names this instance. A later instance that has
// overwritten it stays recorded.
void InstanceControl::forgetLatest()
{
    if (m_ownName.isEmpty())
        return;
    const QString path = filePath(LatestFile);
    const QStringList lines = readLines(path);
    if (lines.size() >= 2 && lines[1] == m_ownName)
        QFile::remove(path);
}

// Runs only once. A second instance just stops serving and withdraws its record. The primary reads
// its successor before closing, and drops the lock before sending promote, because the successor's
// takeOver must find the lock free before it can answer ok.
void InstanceControl::release()
{
    if (m_released)
        return;
    m_released = true;
    if (!isPrimary()) {
        closeServer();
        forgetLatest();
        return;
    }
    const QString successor = liveSuccessor();
    closeServer();
    dropLock();
    if (!successor.isEmpty() && send(successor, Promote + '\n', PromoteTimeoutMs) != Ok)
        qWarning("InstanceControl: the later instance did not take over");
}

} // namespace kestrel::platform
