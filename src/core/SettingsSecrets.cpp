// The secrets of the settings (tokens, passwords) in the desktop's keyring.
// The settings file holds them only while no keyring answers.
#include "core/Settings.h"

#include "platform/SecretStore.h"

#include <QDir>
#include <QLoggingCategory>

// Every key in secretKeys() must have a descriptor whose member is a QString field of TSettings,
// because secretMember reads it through std::get.
Q_LOGGING_CATEGORY(lcSecrets, "kestrel.secrets")

namespace kestrel {

const QStringList &TSettings::secretKeys()
{
    static const QStringList keys = {QStringLiteral("Sys_AccessToken"), QStringLiteral("Sys_RefToken"),
                                     QStringLiteral("PasswordBox_Text"), QStringLiteral("Opt_System_ProxyPass"),
                                     QStringLiteral("PlgOpt_Twitter_Username"), QStringLiteral("PlgOpt_Twitter_Password")};
    return keys;
}

// Builds the keyring entry name from the profile's absolute folder plus the key. For example, a
// profile folder "p" with key "Sys_RefToken" gives "<absolute path>/p/Sys_RefToken".
QString TSettings::secretName(const QString &key) const
{
    // One profile's secrets apart from another's.
    return QDir(m_dir).absolutePath() + QLatin1Char('/') + key;
}

namespace {

// Returns a reference to the live field, so a write through it (as in loadSecrets) changes the
// settings object itself.
QString &secretMember(TSettings &s, const QString &key)
{
    return s.*std::get<QString TSettings::*>(TSettings::descriptor(key)->member);
}

} // namespace

void TSettings::loadSecrets()
{
    // The state is reset first, so an absent or unavailable store leaves the secrets in the
    // settings file.
    m_secretsInKeyring = false;
    m_keyringHolds.clear();
    if (!secrets || !secrets->available())
        return;
    // Holds are collected locally and published only after every key succeeds. The first failure
    // goes to leaveKeyring while m_keyringHolds is still empty.
    QHash<QString, QString> holds;
    bool moved = false;
    for (const QString &key : secretKeys()) {
        QString &value = secretMember(*this, key);
        if (!value.isEmpty()) {
            // Still in the file (an older profile, a keyring that was away):
            // moved over once.
            if (!secrets->write(secretName(key), value))
                return leaveKeyring(QStringLiteral("it did not take them"));
            moved = true;
        } else {
            const std::optional<QString> stored = secrets->read(secretName(key));
            // A missing optional counts as the keyring not answering. An entry that is present but
            // empty is taken as the value.
            if (!stored)
                return leaveKeyring(QStringLiteral("it did not answer"));
            value = *stored;
        }
        holds.insert(key, value);
    }
    // m_keyringHolds records what the keyring holds per key. storeSecrets compares against it to
    // skip unchanged keys.
    m_keyringHolds = holds;
    m_secretsInKeyring = true;
    if (moved) {
        QString error;
        // With m_keepDamagedFile set, the file is not rewritten and the warning is logged with an
        // empty error.
        if (m_keepDamagedFile || !writeSettingsFile(&error))
            qCWarning(lcSecrets).noquote()
                << "secrets moved to the keyring, but the settings file still holds them:" << error;
        else
            qCInfo(lcSecrets) << "secrets moved from the settings file to the keyring";
    }
}

void TSettings::storeSecrets()
{
    if (!m_secretsInKeyring)
        return;
    for (const QString &key : secretKeys()) {
        QString value = secretMember(*this, key);
        // With password saving off, PasswordBox_Text goes out empty, which removes its keyring
        // entry.
        if (key == QLatin1String("PasswordBox_Text") && !Opt_System_SavePassword)
            value.clear();
        if (m_keyringHolds.value(key) == value)
            continue;
        // An empty value removes the entry instead of writing an empty secret.
        const bool ok = value.isEmpty() ? secrets->remove(secretName(key)) : secrets->write(secretName(key), value);
        if (!ok)
            return leaveKeyring(QStringLiteral("it did not take them"));
        m_keyringHolds.insert(key, value);
    }
}

void TSettings::leaveKeyring(const QString &why)
{
    const bool wasIn = m_secretsInKeyring;
    m_secretsInKeyring = false;
    // Never in both places: what the keyring holds goes.
    for (auto it = m_keyringHolds.cbegin(); it != m_keyringHolds.cend(); ++it)
        if (!it.value().isEmpty())
            secrets->remove(secretName(it.key()));
    m_keyringHolds.clear();
    const QString text = QStringLiteral("The keyring could not keep Kestrel's passwords and tokens (%1); they are kept "
                                        "in the settings file, readable only by you.")
                             .arg(why);
    qCWarning(lcSecrets).noquote() << text;
    // From loadSecrets the flag was already false, so that failure is only logged. A failure in
    // storeSecrets is also reported to the user.
    if (wasIn)
        reportError(text);
}

} // namespace kestrel
