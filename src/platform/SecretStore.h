#pragma once
// Where secrets (tokens, passwords) are kept when the desktop runs a keyring:
// the Secret Service on the session bus, reached through QtKeychain.
#include <QString>
#include <optional>

namespace kestrel::platform {

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // A keyring answers on this desktop.
    virtual bool available() = 0;
    // The secret of key; an empty text when none is stored, nothing when the
    // keyring did not answer.
    virtual std::optional<QString> read(const QString &key) = 0;
    virtual bool write(const QString &key, const QString &value) = 0;
    // True when the key is gone (or was never there).
    virtual bool remove(const QString &key) = 0;
};

// The desktop's keyring. Each call waits for the keyring's answer (user
// input is held back meanwhile), at most timeoutMs.
class KeyringSecretStore : public ISecretStore {
public:
    explicit KeyringSecretStore(QString service = QStringLiteral("Kestrel"), int timeoutMs = 10000);
    bool available() override;
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    // Why the last call failed.
    QString lastError() const { return m_error; }

private:
    QString m_service;
    int m_timeoutMs;
    QString m_error;
    std::optional<bool> m_available; // asked once
};

} // namespace kestrel::platform
