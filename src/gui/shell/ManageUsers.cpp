/*
 * Manages the profile folders below the app data folder's Users folder and the dialog that works
 * on them. TProfiles lists those folders, records which one opens at the next start by writing its
 * name to "defuser", and deletes a folder after several checks. TManageUsersDialog shows the
 * current profile and the list, and each button runs through TProfiles and reports through
 * IDialogs. Switch and New User only record the name and close the dialog, so the change takes
 * effect at restart and no folder is made here. Delete stays open and refills the list.
 */
#include "gui/shell/ManageUsers.h"
#include "platform/Guard.h"

#include "core/CommandLine.h"
#include "platform/Dialogs.h"
#include "platform/FileUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

TProfiles::TProfiles(QString appDataFolder, QString currentProfile)
    : m_appData(std::move(appDataFolder)), m_current(std::move(currentProfile))
{}

QString TProfiles::usersFolder() const
{
    return QDir(m_appData).filePath(QStringLiteral("Users"));
}

QStringList TProfiles::list() const
{
    // Links are left out and names are sorted. A missing Users folder gives an empty list.
    return QDir(usersFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

bool TProfiles::setDefault(const QString &name, QString *error) const
{
    if (!isValidProfileName(name)) {
        if (error)
            *error = QStringLiteral("Invalid profile name");
        return false;
    }
    // The file holds a single line with the name. On a write failure, writeLines fills error.
    return platform::writeLines(QDir(m_appData).filePath(QStringLiteral("defuser")), {name}, error);
}

TProfiles::DeleteResult TProfiles::remove(const QString &name) const
{
    if (!isValidProfileName(name))
        return DeleteResult::Refused;
    // Letter case is ignored, so "Alice" is refused while "alice" is active.
    if (name.compare(m_current, Qt::CaseInsensitive) == 0)
        return DeleteResult::IsCurrent;
    const QString path = QDir(usersFolder()).filePath(name);
    const QFileInfo fi(path);
    // A dangling link has exists() false but isSymLink() true, so it goes on to be Refused rather
    // than NotFound.
    if (!fi.exists() && !fi.isSymLink())
        return DeleteResult::NotFound;
    // Only a real folder whose parent really is the users folder.
    if (fi.isSymLink() || !fi.isDir()
        || QFileInfo(fi.canonicalFilePath()).absolutePath() != QFileInfo(usersFolder()).canonicalFilePath())
        return DeleteResult::Refused;
    // removeRecursively can return false after removing part of the tree, so Failed may follow a
    // partial delete.
    return QDir(path).removeRecursively() ? DeleteResult::Deleted : DeleteResult::Failed;
}

TManageUsersDialog::TManageUsersDialog(TProfiles profiles, platform::IDialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_profiles(std::move(profiles)), m_dialogs(dialogs)
{
    setWindowTitle(tr("Manage Users"));
    setObjectName(QStringLiteral("ManageUsers"));
    auto *layout = new QVBoxLayout(this);
    m_current = new QLabel(this);
    m_current->setTextFormat(Qt::PlainText);
    layout->addWidget(m_current);
    m_list = new QListWidget(this);
    layout->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
    // Each caption goes with the member function its button runs; guard wraps every click under a
    // label.
    const std::pair<QString, void (TManageUsersDialog::*)()> actions[] = {
        {tr("Switch"), &TManageUsersDialog::switchToSelected},
        {tr("New User"), &TManageUsersDialog::newUser},
        {tr("Delete User"), &TManageUsersDialog::deleteSelected},
    };
    for (const auto &[caption, slot] : actions) {
        auto *b = new QPushButton(caption, this);
        connect(b, &QPushButton::clicked, this, guard("ManageUsers clicked", [this, slot] { (this->*slot)(); }));
        buttons->addWidget(b);
    }
    auto *close = new QPushButton(tr("Close"), this);
    // Close rejects the dialog, while a successful switch or new profile accepts it.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    refresh();
}

void TManageUsersDialog::refresh()
{
    m_current->setText(QStringLiteral("Current User: ") + m_profiles.current());
    // Clearing first drops any selection, so the user picks again after a delete.
    m_list->clear();
    m_list->addItems(m_profiles.list());
}

void TManageUsersDialog::switchToSelected()
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    QString error;
    // A refusal shows the error text from setDefault and leaves the dialog open.
    if (!m_profiles.setDefault(item->text(), &error)) {
        m_dialogs.message(error, platform::MsgKind::Error);
        return;
    }
    m_dialogs.message(QStringLiteral("Restart Kestrel to login with the new profile"));
    accept();
}

void TManageUsersDialog::newUser()
{
    QString name;
    if (!m_dialogs.inputText(QStringLiteral("New Kestrel user profile"),
                             QStringLiteral("Type a name for the new profile"), &name))
        return;
    QString error;
    // Any false result shows this fixed warning, and setDefault's error text is not shown.
    if (!m_profiles.setDefault(name, &error)) {
        m_dialogs.message(QStringLiteral("A profile name must not be empty, \".\" or \"..\", nor contain / or \\."),
                          platform::MsgKind::Warning);
        return;
    }
    m_dialogs.message(QStringLiteral("Restart Kestrel to login with the new profile"));
    accept();
}

void TManageUsersDialog::deleteSelected()
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    // NotFound and Deleted show no message and fall through to refresh, which drops a stale entry.
    // IsCurrent returns without a refresh.
    switch (m_profiles.remove(item->text())) {
    case TProfiles::DeleteResult::IsCurrent:
        m_dialogs.message(QStringLiteral("You cant delete the active profile."), platform::MsgKind::Warning);
        return;
    case TProfiles::DeleteResult::Refused:
    case TProfiles::DeleteResult::Failed:
        m_dialogs.message(QStringLiteral("Could not delete the profile ") + item->text(), platform::MsgKind::Error);
        break;
    default: break;
    }
    refresh();
}

} // namespace kestrel
