/*
 * Checks profile handling over a Users folder. The listing shows only real subfolders. Removal
 * reports distinct results for the active profile matched without regard to case, a symbolic link,
 * names that climb out of the folder, an unknown name and a real profile. The dialog refuses to
 * delete the active profile, and on a switch it writes the chosen name to the defuser file.
 */
#include "gui/shell/ManageUsers.h"
#include "platform/FileUtil.h"
#include "support/QtPrinters.h"
#include "support/gui/WidgetApp.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {} // namespace

TEST(ManageUsers, DeletesOnlyRealProfilesThatAreNotActive)
{
    QTemporaryDir dir, outside;
    for (const char *p : {"Alice", "bob", "carol"})
        QDir().mkpath(dir.filePath(QStringLiteral("Users/") + QString::fromLatin1(p)));
    platform::writeFileAtomic(outside.filePath(QStringLiteral("keep.txt")), "precious");
    // The link points at a folder outside Users that holds a file, so a removal that followed the
    // link would delete that file.
    QFile::link(outside.path(), dir.filePath(QStringLiteral("Users/linked")));
    // The active profile is given as "alice" while its folder is "Alice"; the link is expected to
    // be left out of the listing.
    TProfiles profiles(dir.path(), QStringLiteral("alice"));
    EXPECT_EQ(profiles.list(), QStringList({QStringLiteral("Alice"), QStringLiteral("bob"), QStringLiteral("carol")}));

    using R = TProfiles::DeleteResult;
    const struct {
        const char *name;
        R result;
    } cases[] = {
        {"ALICE", R::IsCurrent},  {"linked", R::Refused},  {"..", R::Refused},
        {"../Users", R::Refused}, {"nobody", R::NotFound}, {"bob", R::Deleted},
    };
    for (const auto &c : cases)
        EXPECT_EQ(profiles.remove(QString::fromLatin1(c.name)), c.result) << c.name;
    // The file behind the link must survive the refused removal, and only bob's folder is gone.
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("keep.txt"))));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("Users/bob"))).exists());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Users/Alice"))).exists());
}

TEST(ManageUsers, DialogSwitchesAndRefusesTheActiveProfile)
{
    test::ensureWidgetApp();
    QTemporaryDir dir;
    for (const char *p : {"alice", "bob"})
        QDir().mkpath(dir.filePath(QStringLiteral("Users/") + QString::fromLatin1(p)));
    test::ScriptedDialogs d;
    TManageUsersDialog dlg(TProfiles(dir.path(), QStringLiteral("alice")), d);
    // Rows follow the listing order, so row 0 is the active profile.
    dlg.list()->setCurrentRow(0); // alice
    dlg.deleteSelected();
    EXPECT_EQ(d.shown.last(), QStringLiteral("You cant delete the active profile."));
    dlg.list()->setCurrentRow(1); // bob
    dlg.switchToSelected();
    EXPECT_EQ(d.shown.last(), QStringLiteral("Restart Kestrel to login with the new profile"));
    // The defuser file is expected to hold just the chosen profile's name.
    EXPECT_EQ(platform::readLines(dir.filePath(QStringLiteral("defuser"))), QStringList{QStringLiteral("bob")});
}
