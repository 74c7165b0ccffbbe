/*
 * Wraps flock on a descriptor that this object keeps open in m_fd while it holds the lock. tryLock
 * opens or creates the file and takes the lock without blocking, and unlock, setPath and the
 * destructor release it. writeNote rewrites the file's contents through the held descriptor, and
 * readNote lets any process read the note by path.
 */
#include "platform/FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrel::platform {

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

FileLock::~FileLock()
{
    unlock();
}

void FileLock::setPath(const QString &path)
{
    unlock();
    m_path = path;
}

FileLock::Result FileLock::tryLock(QString *error)
{
    // A second tryLock on the same object reports Taken without opening the file again.
    if (held())
        return Taken;
    const QByteArray name = QFile::encodeName(m_path);
    // Close-on-exec: a player started by us must not inherit the lock.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return Failed;
    }
    int rc;
    // flock is retried when a signal interrupts it.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd;
        return Taken;
    }
    // errno is saved before close can change it.
    const int err = errno;
    ::close(fd);
    // EWOULDBLOCK means another descriptor holds the lock; *error is cleared because Busy is not a
    // failure.
    if (err == EWOULDBLOCK) {
        if (error)
            error->clear();
        return Busy;
    }
    if (error)
        *error = QStringLiteral("Cannot lock %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(err)));
    return Failed;
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

bool FileLock::writeNote(const QByteArray &note)
{
    // Truncating first means a shorter note leaves no tail of the previous one.
    if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0)
        return false;
    qsizetype done = 0;
    while (done < note.size()) {
        // pwrite at offset done writes from the file's start whatever its position, looping over
        // partial writes; a zero return counts as failure so the loop cannot spin.
        const ssize_t n = ::pwrite(m_fd, note.constData() + done, size_t(note.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray FileLock::readNote(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Only the first 4096 bytes are read; a missing or unreadable file gives an empty array.
    return f.read(4096);
}

} // namespace kestrel::platform
