#pragma once
// The main window's placement and the stored view filters, kept in the
// profile's Settings.xml under Configuration / Software / Kestrel2.
#include <QMap>
#include <QRect>
#include <QString>

class QWidget;

namespace kestrel {

class TFormStorage {
public:
    explicit TFormStorage(QString fileName = {});

    void setFileName(const QString &fileName) { m_fileName = fileName; }
    QString fileName() const { return m_fileName; }

    bool load();
    bool save(QString *error = nullptr) const;

    // Named properties such as "FiltersAiring.Checked" ("TRUE"/"FALSE" for flags).
    QString value(const QString &key, const QString &fallback = {}) const;
    bool contains(const QString &key) const { return m_values.contains(key); }
    void setValue(const QString &key, const QString &value);
    bool flag(const QString &key, bool fallback) const;
    void setFlag(const QString &key, bool value);

    // The window's placement; restore does nothing without stored values and
    // keeps the window on a visible screen.
    void storePlacement(const QWidget &window);
    bool restorePlacement(QWidget &window) const;

private:
    QString m_fileName;
    QMap<QString, QString> m_values;
};

} // namespace kestrel
