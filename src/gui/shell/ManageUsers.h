#pragma once
// Profiles: listing, switching at the next start, creating and deleting.
#include "platform/Dialogs.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;

namespace kestrel {

class TProfiles {
public:
    TProfiles(QString appDataFolder, QString currentProfile);

    QStringList list() const; // folder names below Users, sorted
    // Makes name the profile opened at the next start; false when refused.
    bool setDefault(const QString &name, QString *error = nullptr) const;

    enum class DeleteResult { Deleted, IsCurrent, NotFound, Refused, Failed };
    // Deletes a real folder directly below Users, never through a link, never
    // the active profile (letter case ignored).
    DeleteResult remove(const QString &name) const;

    QString current() const { return m_current; }
    QString usersFolder() const;

private:
    QString m_appData;
    QString m_current;
};

class TManageUsersDialog : public QDialog {
    Q_OBJECT
public:
    TManageUsersDialog(TProfiles profiles, platform::IDialogs &dialogs, QWidget *parent = nullptr);

    void switchToSelected();
    void newUser();
    void deleteSelected();
    QListWidget *list() const { return m_list; }

private:
    void refresh();

    TProfiles m_profiles;
    platform::IDialogs &m_dialogs;
    QListWidget *m_list;
    QLabel *m_current;
};

} // namespace kestrel
