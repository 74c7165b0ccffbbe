#include "platform/SecretStore.h"

#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace kestrel::platform {

namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// Runs job and waits for it. A job that finishes in time is handed to done
// and freed; one that does not is left to free itself when it ends.
template <class Job, class Done> bool runJob(Job *job, int timeoutMs, Done done)
{
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        job->setAutoDelete(true);
        return false;
    }
    done(*job);
    delete job;
    return true;
}

} // namespace

KeyringSecretStore::KeyringSecretStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{}

bool KeyringSecretStore::available()
{
    if (m_available)
        return *m_available;
    // Asked of the bus first: without a Secret Service the keyring library
    // would wait for one or try other wallets.
    bool yes = false;
    if (SessionBusNamed()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface()) {
            QDBusConnectionInterface *i = bus.interface();
            yes = i->isServiceRegistered(kSecretService).value()
                || i->activatableServiceNames().value().contains(kSecretService);
        }
    }
    // A keyring that is there but does not answer (locked and the prompt
    // refused, broken) counts as none.
    if (yes)
        yes = read(QStringLiteral("probe")).has_value();
    m_available = yes;
    return yes;
}

std::optional<QString> KeyringSecretStore::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    std::optional<QString> value;
    const bool answered = runJob(job, m_timeoutMs, [&](QKeychain::ReadPasswordJob &j) {
        if (j.error() == QKeychain::EntryNotFound)
            value = QString();
        else if (j.error() == QKeychain::NoError)
            value = j.textData();
        else
            m_error = j.errorString();
    });
    if (!answered)
        m_error = QStringLiteral("the keyring did not answer");
    return value;
}

bool KeyringSecretStore::write(const QString &key, const QString &value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    bool ok = false;
    if (!runJob(job, m_timeoutMs, [&](QKeychain::WritePasswordJob &j) {
            ok = j.error() == QKeychain::NoError;
            if (!ok)
                m_error = j.errorString();
        }))
        m_error = QStringLiteral("the keyring did not answer");
    return ok;
}

bool KeyringSecretStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    bool ok = false;
    if (!runJob(job, m_timeoutMs, [&](QKeychain::DeletePasswordJob &j) {
            ok = j.error() == QKeychain::NoError || j.error() == QKeychain::EntryNotFound;
            if (!ok)
                m_error = j.errorString();
        }))
        m_error = QStringLiteral("the keyring did not answer");
    return ok;
}

} // namespace kestrel::platform
