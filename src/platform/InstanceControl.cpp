#include "platform/InstanceControl.h"

#include "platform/FileUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrel::platform {

namespace {

const char LockFile[] = "kestrel2.lock";
const char PrimarySocket[] = "kestrel2.sock";
const char LatestFile[] = "kestrel2.latest";

const QByteArray Activate = "activate";
const QByteArray InstallTheme = "install theme ";
const QByteArray Promote = "promote";
const QByteArray Ok = "ok";
const QByteArray Refused = "error";

constexpr int RetryPauseMs = 50;
constexpr int PromoteTimeoutMs = 2000;
constexpr int IdleConnectionMs = 10000;

std::atomic<int> serverSerial{0};

template <class F>
void guarded(const char *where, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        qWarning("InstanceControl: %s: %s", where, e.what());
    } catch (...) {
        qWarning("InstanceControl: %s: unknown exception", where);
    }
}

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Waits in a local event loop rather than the blocking socket waits, so that
// a receiver on this thread is served as well.
template <class Done>
void waitFor(QLocalSocket &socket, const QDeadlineTimer &deadline, Done done)
{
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

InstanceControl::InstanceControl(const QString &runtimeDir, QObject *parent)
    : QObject(parent), m_dir(runtimeDir)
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

QString InstanceControl::primaryName(const QString &runtimeDir)
{
    return QDir(runtimeDir).filePath(QLatin1String(PrimarySocket));
}

QString InstanceControl::serverName() const
{
    return m_server && m_server->isListening() ? m_server->fullServerName() : QString();
}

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

bool InstanceControl::takeLock(QString *error)
{
    if (!QDir(m_dir).exists() && !makePrivateDir(m_dir)) {
        if (error)
            *error = QStringLiteral("Cannot create folder %1").arg(m_dir);
        return false;
    }
    const QByteArray path = QFile::encodeName(QDir(m_dir).filePath(QLatin1String(LockFile)));
    // Close-on-exec: a player started by us must not inherit the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2")
                         .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_lockFd = fd;
        return true;
    }
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
        m_second = true;
        if (error)
            error->clear();
    } else if (error) {
        *error = QStringLiteral("Cannot lock %1: %2")
                     .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(err)));
    }
    return false;
}

void InstanceControl::dropLock()
{
    if (m_lockFd < 0)
        return;
    ::flock(m_lockFd, LOCK_UN);
    ::close(m_lockFd);
    m_lockFd = -1;
}

bool InstanceControl::listen(QString *error)
{
    if (m_released) {
        if (error)
            *error = QStringLiteral("The instance control was released");
        return false;
    }
    if (isPrimary())
        return listenOn(primaryName(m_dir), error);
    if (!m_second) {
        if (error)
            *error = QStringLiteral("acquire() must come first");
        return false;
    }
    if (m_ownName.isEmpty())
        m_ownName = QDir(m_dir).filePath(QStringLiteral("kestrel2-%1-%2.sock")
                                             .arg(::getpid())
                                             .arg(++serverSerial));
    if (!listenOn(m_ownName, error))
        return false;
    const QByteArray record = QByteArray::number(qint64(::getpid())) + '\n' + m_ownName.toUtf8() + '\n';
    return writeFileAtomic(QDir(m_dir).filePath(QLatin1String(LatestFile)), record, error);
}

bool InstanceControl::listenOn(const QString &name, QString *error)
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            guarded("new connection", [this] { onNewConnection(); });
        });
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

void InstanceControl::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setReadBufferSize(MaxMessage);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            guarded("message", [this, socket] { onReadyRead(socket); });
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(IdleConnectionMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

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
    case Kind::Activate:
        emit activateRequested();
        break;
    case Kind::Theme:
        emit themeInstallRequested(request.path);
        break;
    case Kind::Promote:
        emit becamePrimary();
        break;
    case Kind::Invalid:
        break;
    }
}

bool InstanceControl::takeOver()
{
    if (isPrimary())
        return true;
    if (m_released || !takeLock(nullptr))
        return false;
    QString error;
    if (!listenOn(primaryName(m_dir), &error))
        qWarning("InstanceControl: cannot listen as the primary: %s", qPrintable(error));
    forgetLatest();
    return true;
}

bool InstanceControl::requestActivate(int timeoutMs)
{
    return send(primaryName(m_dir), Activate + '\n', timeoutMs) == Ok;
}

bool InstanceControl::handOverTheme(const QString &path, int timeoutMs)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\n')))
        return false;
    return send(primaryName(m_dir), InstallTheme + path.toUtf8() + '\n', timeoutMs) == Ok;
}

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
    waitFor(socket, deadline, [&] {
        return socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState;
    });
    if (!socket.canReadLine())
        return {};
    const QByteArray answer = socket.readLine(MaxMessage).trimmed();
    socket.abort();
    return answer;
}

QString InstanceControl::liveSuccessor() const
{
    const QStringList lines = readLines(QDir(m_dir).filePath(QLatin1String(LatestFile)));
    if (lines.size() < 2 || !processAlive(lines[0].toLongLong()))
        return {};
    return lines[1];
}

void InstanceControl::forgetLatest()
{
    if (m_ownName.isEmpty())
        return;
    const QString path = QDir(m_dir).filePath(QLatin1String(LatestFile));
    const QStringList lines = readLines(path);
    if (lines.size() >= 2 && lines[1] == m_ownName)
        QFile::remove(path);
}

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
