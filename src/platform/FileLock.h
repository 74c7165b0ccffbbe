#pragma once
// An exclusive lock on a file (flock): one holder at a time, and the kernel
// drops it when the holder dies. The file may say who holds it.
#include <QByteArray>
#include <QString>

namespace kestrel::platform {

class FileLock {
public:
    enum Result { Taken, Busy, Failed };

    explicit FileLock(QString path = {});
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    void setPath(const QString &path);
    QString path() const { return m_path; }
    // Creates the file (0600) when missing and takes the lock without
    // waiting. Busy: another holder has it; Failed: *error says why.
    Result tryLock(QString *error = nullptr);
    bool held() const { return m_fd >= 0; }
    void unlock();

    // The holder's note in the lock file (e.g. where to reach it).
    bool writeNote(const QByteArray &note);
    static QByteArray readNote(const QString &path);

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace kestrel::platform
