/*
 * Maps registry key paths onto groups of a QSettings INI file: iniKey turns "\" paths into "/"
 * groups and iniValue adds a value name, and every read and write goes through them. Each write
 * calls sync, so the file on disk follows at once. Lists are a Count value plus Item0 onwards, a
 * layout that readList and writeList both depend on.
 */
#include "platform/Registry.h"

#include <QSettings>
#include <QStandardPaths>

namespace kestrel::platform {

namespace {

// Example: "\Software\Kestrel" becomes "Software/Kestrel"; every leading "/" is dropped, so the
// group path never starts with an empty name.
QString iniKey(const QString &key)
{
    QString k = key;
    k.replace(u'\\', u'/');
    while (k.startsWith(u'/'))
        k.remove(0, 1);
    return k;
}

QString iniValue(const QString &key, const QString &name)
{
    return iniKey(key) + u'/' + name;
}

} // namespace

QString Registry::registryFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Kestrel 2/registry.ini");
}

Registry::Registry() : Registry(registryFilePath()) {}

Registry::Registry(const QString &iniPath) : m_ini(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

Registry::~Registry() = default;

bool Registry::keyExists(const QString &key) const
{
    m_ini->beginGroup(iniKey(key));
    const bool exists = !m_ini->childKeys().isEmpty() || !m_ini->childGroups().isEmpty();
    m_ini->endGroup();
    return exists;
}

bool Registry::valueExists(const QString &key, const QString &name) const
{
    return m_ini->contains(iniValue(key, name));
}

QVariant Registry::value(const QString &key, const QString &name) const
{
    return m_ini->value(iniValue(key, name));
}

QStringList Registry::readList(const QString &key) const
{
    // A missing Count reads as 0 through toInt, giving an empty list; a missing ItemN gives an
    // empty text in its place.
    const int count = value(key, QStringLiteral("Count")).toInt();
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << value(key, QStringLiteral("Item%1").arg(i)).toString();
    return items;
}

void Registry::setValue(const QString &key, const QString &name, const QVariant &value)
{
    m_ini->setValue(iniValue(key, name), value);
    m_ini->sync();
}

void Registry::writeList(const QString &key, const QStringList &items)
{
    // Removing the whole group first drops items past the new count, along with any other values
    // or sub-keys under the key.
    m_ini->remove(iniKey(key));
    m_ini->setValue(iniValue(key, QStringLiteral("Count")), int(items.size()));
    for (int i = 0; i < items.size(); ++i)
        m_ini->setValue(iniValue(key, QStringLiteral("Item%1").arg(i)), items.at(i));
    m_ini->sync();
}

bool Registry::deleteKey(const QString &key)
{
    if (!keyExists(key))
        return false;
    m_ini->remove(iniKey(key));
    m_ini->sync();
    // After sync, the status tells whether the file could be written.
    return m_ini->status() == QSettings::NoError;
}

} // namespace kestrel::platform
