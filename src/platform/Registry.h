#pragma once
// The current user's registry, for the older settings that earlier versions
// kept there. Linux has none, so it lives in an INI file (QSettings); key
// paths use "\" as on Windows. A list is a key holding the values "Count"
// and "Item0" .. "Item<Count-1>".
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QSettings;

namespace kestrel::platform {

class Registry {
public:
    Registry(); // the file of registryFilePath()
    explicit Registry(const QString &iniPath);
    ~Registry();

    // The file used by default; tests open their own.
    static QString registryFilePath();

    bool keyExists(const QString &key) const;
    bool valueExists(const QString &key, const QString &name) const;
    QVariant value(const QString &key, const QString &name) const;
    QStringList readList(const QString &key) const;

    void setValue(const QString &key, const QString &name, const QVariant &value);
    void writeList(const QString &key, const QStringList &items);
    // Removes the key with its values and sub-keys; false when it is missing
    // or the file cannot be written.
    bool deleteKey(const QString &key);

private:
    std::unique_ptr<QSettings> m_ini;
};

} // namespace kestrel::platform
