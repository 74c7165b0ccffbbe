#pragma once
// The settings store of one profile: every option as a public member named
// as its key, defaults, loading from and saving to the settings folder, the
// per-plugin list files and the autorun entry.
#include "core/SettingsKeys.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <variant>
#include <vector>

namespace kestrel {

class TLibXML2;
class TSettings;
namespace platform {
class ISecretStore;
}

enum class SettingKind { Flag, Int, IntNonZero, Int64, Text, Scrambled, Password };

namespace setting_type {
using Flag = bool;
using Int = int;
using IntNonZero = int;
using Int64 = qint64;
using Text = QString;
using Scrambled = QString;
using Password = QString;
} // namespace setting_type

// One key of the settings file.
struct SettingDesc {
    QString section;
    QString key;
    SettingKind kind;
    std::variant<bool TSettings::*, int TSettings::*, qint64 TSettings::*, QString TSettings::*> member;
    QVariant defaultValue;
};

// One list file of the settings folder and the partial-save group writing it.
struct SettingsListDesc {
    QString file;
    QStringList TSettings::*member;
    int group;
};

class TSettings {
public:
    static constexpr const char *FileName = "SettingsExtended.xml";

    // settingsDir: the profile folder + "Settings". Starts with the defaults.
    explicit TSettings(const QString &settingsDir);

#define KESTREL_SETTINGS_MEMBER(section, key, kind, def) setting_type::kind key{};
    KESTREL_SETTINGS_KEYS(KESTREL_SETTINGS_MEMBER)
#undef KESTREL_SETTINGS_MEMBER
#define KESTREL_SETTINGS_LIST_MEMBER(name, group) QStringList name;
    KESTREL_SETTINGS_LISTS(KESTREL_SETTINGS_LIST_MEMBER)
#undef KESTREL_SETTINGS_LIST_MEMBER

    // Called first by every SaveSettings, even when nothing is written.
    std::function<void(bool forced)> onSaveRequested;
    // Called at the end of every LoadSettings.
    std::function<void()> onLoaded;
    // Tells the user that the settings could not be saved or applied.
    std::function<void(const QString &text)> onError;
    // Tells the user once that a damaged file was set aside (its new path).
    std::function<void(const QString &file, const QString &keptAs)> onSetAside;
    // The keyring that keeps the secrets (tokens, passwords) instead of the
    // settings file; without one that answers they stay in the file (0600).
    platform::ISecretStore *secrets = nullptr;

    // Every key to its default; the list files empty except the players to
    // watch, which start as DefaultRecognitionPlayers().
    void SetDefaults();
    // mpv and VLC first, then MPC.
    static QStringList DefaultRecognitionPlayers();
    // A missing file keeps the defaults. An unreadable or truncated file, or
    // one with none of the sections, is kept aside as SettingsExtended.xml.bak.1
    // (.2, ... for later ones); the complete sections of a truncated one load.
    void LoadSettings();
    // Full save: all list files and the settings file. Partial save: the list
    // files of `group` only (4, 7, 8, 16). With Opt_System_SSDSafe on only
    // forced saves write. On failure shows "Failed to save settings: ..." and
    // returns false.
    bool SaveSettings(bool partial = false, int group = 0, bool forced = false);
    void FreeSettingsLists();
    // Writes or removes the session autostart entry for exePath.
    bool UpdateAutorun(const QString &exePath);

    // Access by key name; setValue is false for an unknown key or a value of
    // the wrong type.
    QVariant value(const QString &key) const;
    bool setValue(const QString &key, const QVariant &value);
    static const std::vector<SettingDesc> &descriptors();
    static const SettingDesc *descriptor(const QString &key);
    static const std::vector<SettingsListDesc> &listFiles();

    QString settingsDir() const
    {
        return m_dir;
    }
    QString settingsFilePath() const;
    bool isLoaded() const
    {
        return m_loaded;
    }
    // Full saves that wrote the settings file.
    int fullSavesWritten() const
    {
        return m_fullSavesWritten;
    }
    // The keys whose values are secrets.
    static const QStringList &secretKeys();
    // The secrets are kept in the keyring, not in the settings file.
    bool secretsInKeyring() const
    {
        return m_secretsInKeyring;
    }

private:
    void reportError(const QString &text) const;
    void readSection(const TLibXML2 &xml, size_t begin, size_t end);
    QString settingsText() const;
    void keepAside(const QString &path);
    bool writeSettingsFile(QString *error);
    // Reads the secrets from the keyring, or moves those of the file there.
    void loadSecrets();
    // Writes the secrets that changed to the keyring; false sends them
    // back to the file.
    void storeSecrets();
    void leaveKeyring(const QString &why);
    QString secretName(const QString &key) const;

    QString m_dir;
    bool m_loaded = false;
    int m_fullSavesWritten = 0;
    // A damaged settings file could not be set aside: never overwrite it.
    bool m_keepDamagedFile = false;
    bool m_secretsInKeyring = false;
    QHash<QString, QString> m_keyringHolds; // what the keyring holds, as far as we know
};

} // namespace kestrel
