#pragma once
// Keeps a second copy of the program from running on its own, and lets a
// later copy talk to the running one.
//
// The primary instance holds a flock on "kestrel2-<scope>.lock" in the
// runtime folder (the kernel drops it when the process dies) and listens on
// the well-known local socket "kestrel2-<scope>.sock". A later instance that
// is allowed to run listens on a socket of its own and records itself in
// "kestrel2-<scope>.latest", so that it can take over when the primary ends.
// The scope is a digest of the data folder: programs with other data folders
// never meet.
//
// Messages: one line of UTF-8 per connection, "activate", "install theme "
// followed by the path, or "promote"; the receiver answers "ok" or "error".
#include "platform/FileLock.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace kestrel::platform {

class InstanceControl : public QObject {
    Q_OBJECT
public:
    // Longest message a receiver reads; anything longer is refused.
    static constexpr qsizetype MaxMessage = 64 * 1024;

    // runtimeDir: where the lock and sockets live; empty = $XDG_RUNTIME_DIR,
    // else QStandardPaths::RuntimeLocation. dataDir: the data folder the
    // instances share; the identity is per user and data folder, not per
    // profile.
    explicit InstanceControl(const QString &runtimeDir = {}, const QString &dataDir = {}, QObject *parent = nullptr);
    ~InstanceControl() override; // releases

    // Takes the instance lock when it is free. Returns false when another live
    // instance holds it (isSecondInstance() is then true) or when the lock
    // file cannot be opened (*error says why).
    bool acquire(QString *error = nullptr);
    // Started while another instance held the lock; stays true after a
    // promotion.
    bool isSecondInstance() const { return m_second; }
    // Holds the lock now.
    bool isPrimary() const { return m_lock.held(); }

    // Starts this instance's server: the primary on the well-known name, a
    // later instance on a name of its own, recording itself as the most
    // recently started instance. Call after acquire().
    bool listen(QString *error = nullptr);

    // Second instance: ask the primary to restore and raise its window.
    bool requestActivate(int timeoutMs = 3000);
    // Second instance: hand a theme file path to the primary. True only when
    // the primary acknowledged it.
    bool handOverTheme(const QString &path, int timeoutMs = 3000);

    // When this is the primary and a later instance still runs, that one
    // becomes the primary; then the lock and the server are released. Safe to
    // call twice.
    void release();

    QString runtimeDir() const { return m_dir; }
    // The name this instance listens on; empty when it does not listen.
    QString serverName() const;
    // The primary's socket in a runtime folder for a data folder.
    static QString primaryName(const QString &runtimeDir, const QString &dataDir = {});
    // Asks the instance listening on serverName to restore and raise its window.
    static bool activate(const QString &serverName, int timeoutMs = 3000);

    // Sends message as it is to the server and waits for its one-line answer,
    // retrying the connection while the server is not there yet. Returns the
    // answer without its line end; empty when none came within timeoutMs.
    // Runs a local event loop (user input excluded) while it waits, so a
    // QCoreApplication must exist.
    static QByteArray send(const QString &serverName, const QByteArray &message, int timeoutMs);

signals:
    void activateRequested();
    void themeInstallRequested(const QString &path);
    void becamePrimary();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    bool takeLock(QString *error);
    void dropLock();
    bool listenOn(const QString &name, QString *error);
    void closeServer();
    bool takeOver();
    QString liveSuccessor() const;
    void forgetLatest();

    QString filePath(const char *suffix) const;

    QString m_dir;
    QString m_base;    // "kestrel2" and the data folder's digest
    QString m_ownName; // per-process server name of a later instance
    FileLock m_lock;
    bool m_second = false;
    bool m_released = false;
    QLocalServer *m_server = nullptr;
};

} // namespace kestrel::platform
