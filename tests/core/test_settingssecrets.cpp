// Tokens and passwords in the desktop's keyring: a real gnome-keyring on the
// test's own session bus (run-keyring-test.sh), and the settings file as the
// fallback when no keyring takes them.
#include "core/Settings.h"
#include "platform/FileUtil.h"
#include "platform/SecretStore.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kestrel::TSettings;
using kestrel::platform::ISecretStore;
using kestrel::platform::KeyringSecretStore;

namespace {

// Returns the whole file as raw bytes so the tests can search the saved XML for a secret's text;
// the result of readFile is not checked here.
QByteArray fileBytes(const QString &path)
{
    QByteArray bytes;
    kestrel::platform::readFile(path, &bytes);
    return bytes;
}

// A keyring that is away, or that stops taking secrets after `writesLeft`.
class FlakyKeyring : public ISecretStore {
public:
    // What available() reports; setting it to false makes the settings treat the store as absent.
    bool up = true;
    // Counts down on every write attempt, whether or not it succeeds; 1000 is more than any test
    // here uses.
    int writesLeft = 1000;
    // The secrets this store took, keyed as TSettings passes them; tests inspect it directly to
    // see what reached the store.
    QHash<QString, QString> held;
    bool available() override { return up; }
    // QHash::value gives an empty QString for a missing key, so this read never returns an empty
    // optional.
    std::optional<QString> read(const QString &key) override { return held.value(key); }
    bool write(const QString &key, const QString &value) override
    {
        // The old value is compared before the decrement, so writesLeft = 1 lets exactly one more
        // write through, and writesLeft = 0 makes the next write fail and leaves the count at -1.
        if (writesLeft-- <= 0)
            return false;
        held.insert(key, value);
        return true;
    }
    // Reports success even for a key it never held.
    bool remove(const QString &key) override
    {
        held.remove(key);
        return true;
    }
};

// Each test gets its own temporary directory, so profiles and saved files never carry over between
// tests.
class SettingsSecrets : public ::testing::Test {
protected:
    void SetUp() override { kestrel::test::ensureCoreApp(); }
    QString settingsDir() const { return dir.filePath(QStringLiteral("Settings")); }
    // The file SaveSettings writes inside settingsDir(); the tests search its bytes for secret
    // values and for emptied tags.
    QString settingsFile() const { return dir.filePath(QStringLiteral("Settings/SettingsExtended.xml")); }

    // A profile of a version that kept its secrets in the file.
    void writeOldProfile()
    {
        // No secret store is set on this instance, and the check below confirms that the secrets
        // land in the file as plain text.
        TSettings old(settingsDir());
        old.SetDefaults();
        old.Sys_RefToken = QStringLiteral("refresh-one");
        old.Sys_AccessToken = QStringLiteral("access-one");
        old.Opt_System_ProxyPass = QStringLiteral("proxy-secret");
        old.PasswordBox_Text = QStringLiteral("legacy-pass");
        old.PlgOpt_Twitter_Username = QStringLiteral("twitter-token");
        old.PlgOpt_Twitter_Password = QStringLiteral("twitter-secret");
        ASSERT_TRUE(old.SaveSettings(false, 0, true));
        // The starting state that every test relies on: the refresh token is readable in the file.
        ASSERT_TRUE(fileBytes(settingsFile()).contains("refresh-one"));
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SettingsSecrets, MovedToTheRealKeyringOnceAndNeverKeptTwice)
{
    KeyringSecretStore keyring;
    if (!keyring.available()) {
        // When KESTREL_TEST_KEYRING is set, the run promised a keyring, so a missing one is a
        // failure rather than a skip.
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("KESTREL_TEST_KEYRING")) << "the test's keyring did not start";
        GTEST_SKIP() << "needs a keyring: run it through ctest (run-keyring-test.sh)";
    }
    writeOldProfile();
    QStringList errors;
    {
        TSettings s(settingsDir());
        // secrets and onError must be set before LoadSettings, because the move out of the file
        // happens during the load.
        s.secrets = &keyring;
        s.onError = [&](const QString &t) { errors << t; };
        s.SetDefaults();
        s.LoadSettings();
        EXPECT_TRUE(s.secretsInKeyring());
        EXPECT_EQ(s.Sys_RefToken, QStringLiteral("refresh-one"));
        EXPECT_EQ(s.PasswordBox_Text, QStringLiteral("legacy-pass"));
        // Moved at once: the file no longer holds them.
        const QByteArray text = fileBytes(settingsFile());
        EXPECT_FALSE(text.contains("refresh-one"));
        EXPECT_FALSE(text.contains("access-one"));
        // The moved fields stay in the file as empty elements rather than being dropped.
        EXPECT_TRUE(text.contains("<Sys_RefToken></Sys_RefToken>"));
        EXPECT_TRUE(text.contains("<Opt_System_ProxyPass></Opt_System_ProxyPass>"));
        EXPECT_TRUE(text.contains("<PasswordBox_Text></PasswordBox_Text>"));
        EXPECT_TRUE(text.contains("<PlgOpt_Twitter_Username></PlgOpt_Twitter_Username>"));
        EXPECT_TRUE(text.contains("<PlgOpt_Twitter_Password></PlgOpt_Twitter_Password>"));
        EXPECT_TRUE(text.contains("<Opt_System_UserBox>")); // the rest stays
        EXPECT_EQ(QFile::permissions(settingsFile()) & 0077, 0);

        // A refreshed token goes to the keyring only.
        s.Sys_RefToken = QStringLiteral("refresh-two");
        ASSERT_TRUE(s.SaveSettings());
        EXPECT_FALSE(fileBytes(settingsFile()).contains("refresh-two"));
    }
    {
        // A new start reads them back; nothing is left in the file to move.
        KeyringSecretStore fresh;
        TSettings s(settingsDir());
        // A second store object proves that the secrets persisted in the keyring itself and were
        // not just held by the first object.
        s.secrets = &fresh;
        s.SetDefaults();
        s.LoadSettings();
        EXPECT_EQ(s.Sys_RefToken, QStringLiteral("refresh-two"));
        EXPECT_EQ(s.Sys_AccessToken, QStringLiteral("access-one"));
        EXPECT_EQ(s.Opt_System_ProxyPass, QStringLiteral("proxy-secret"));
        EXPECT_EQ(s.PasswordBox_Text, QStringLiteral("legacy-pass"));
        EXPECT_EQ(s.PlgOpt_Twitter_Username, QStringLiteral("twitter-token"));
        EXPECT_EQ(s.PlgOpt_Twitter_Password, QStringLiteral("twitter-secret"));

        // Not to be saved, and logging off: gone from the keyring too.
        s.Opt_System_SavePassword = false;
        s.Sys_RefToken.clear();
        ASSERT_TRUE(s.SaveSettings());
        // Keyring keys are the settings directory's absolute path, a slash and the field name, so
        // each settings directory has its own entries.
        const QString prefix = QDir(settingsDir()).absolutePath() + QLatin1Char('/');
        // With saving turned off, the password is emptied in the keyring (an empty string, not an
        // absent key). The cleared refresh token is emptied the same way.
        EXPECT_EQ(fresh.read(prefix + QStringLiteral("PasswordBox_Text")), std::optional<QString>(QString()));
        EXPECT_EQ(fresh.read(prefix + QStringLiteral("Sys_RefToken")), std::optional<QString>(QString()));
        // Fields that were neither cleared nor barred from saving keep their keyring value.
        EXPECT_EQ(fresh.read(prefix + QStringLiteral("Sys_AccessToken")),
                  std::optional<QString>(QStringLiteral("access-one")));
    }
    // Only the first instance set onError, so this check covers the load, the move and the first
    // save.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SettingsSecrets, WithoutAKeyringTheFileKeepsThem)
{
    writeOldProfile();
    FlakyKeyring away;
    // An unavailable store: LoadSettings must leave the secrets in the file.
    away.up = false;
    TSettings s(settingsDir());
    s.secrets = &away;
    s.SetDefaults();
    s.LoadSettings();
    EXPECT_FALSE(s.secretsInKeyring());
    EXPECT_EQ(s.Sys_RefToken, QStringLiteral("refresh-one"));
    s.Sys_RefToken = QStringLiteral("refresh-two");
    ASSERT_TRUE(s.SaveSettings());
    EXPECT_TRUE(fileBytes(settingsFile()).contains("refresh-two"));
    // The store is never written to while it reports itself unavailable.
    EXPECT_TRUE(away.held.isEmpty());
    EXPECT_EQ(QFile::permissions(settingsFile()) & 0077, 0);
}

TEST_F(SettingsSecrets, AKeyringThatStopsTakingThemHandsThemBackToTheFileOnce)
{
    writeOldProfile();
    FlakyKeyring keyring;
    QStringList errors;
    TSettings s(settingsDir());
    s.secrets = &keyring;
    s.onError = [&](const QString &t) { errors << t; };
    s.SetDefaults();
    s.LoadSettings();
    ASSERT_TRUE(s.secretsInKeyring());
    ASSERT_FALSE(fileBytes(settingsFile()).contains("refresh-one"));

    // The next write to the store fails, and every later one fails too.
    keyring.writesLeft = 0;
    s.Sys_RefToken = QStringLiteral("refresh-two");
    ASSERT_TRUE(s.SaveSettings());
    // A failed keyring write switches this instance back to keeping its secrets in the file.
    EXPECT_FALSE(s.secretsInKeyring());
    const QByteArray text = fileBytes(settingsFile());
    EXPECT_TRUE(text.contains("refresh-two"));
    // All the secrets return to the file, not just the one that changed.
    EXPECT_TRUE(text.contains("proxy-secret"));
    // The copies already in the keyring are removed once the file holds them.
    EXPECT_TRUE(keyring.held.isEmpty()) << "never in both places";
    ASSERT_TRUE(s.SaveSettings());
    // The second save writes to the file without reporting the keyring failure again, so only one
    // error is recorded.
    EXPECT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
}
