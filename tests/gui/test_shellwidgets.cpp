// The shell's own widgets as the user meets them every day: the main
// window's status line beside the filter box, and where the folder picker
// opens.
#include "gui/shell/MainWindow.h"
#include "gui/shell/QtDialogs.h"
#include "support/gui/WidgetApp.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class ShellWidgets : public testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureWidgetApp(); }
};

// A long status text is cut at the end with its whole text in the tooltip;
// the filter box keeps its width and the window its size.
TEST_F(ShellWidgets, ALongStatusNeverSqueezesTheFilterBox)
{
    TMalMain w;
    w.resize(887, 581);
    w.show();
    QCoreApplication::processEvents();
    auto *filter = w.findChild<QLineEdit *>(QStringLiteral("FiltersIncludeText"));
    auto *status = w.findChild<QLabel *>(QStringLiteral("StatusLab"));
    ASSERT_TRUE(filter && status);
    const int width = filter->width();
    EXPECT_GE(width, 150);

    const QString text = QStringLiteral("Detected: ") + QStringLiteral("A Rather Long Series Title ").repeated(12)
        + QStringLiteral("# 12");
    w.setStatusLine(text);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.statusLine(), text);
    EXPECT_EQ(w.width(), 887);
    EXPECT_EQ(filter->width(), width);
    EXPECT_LE(status->geometry().right(), filter->geometry().left());
    EXPECT_NE(status->text(), text);
    EXPECT_TRUE(text.startsWith(status->text().chopped(1))) << status->text().toStdString();
    EXPECT_TRUE(status->toolTip().contains(QStringLiteral("# 12")));
    const QString shots = qEnvironmentVariable("KESTREL_SCREENSHOTS");
    if (!shots.isEmpty())
        w.grab().save(shots + QStringLiteral("/status-long.png"));

    w.setStatusLine(QStringLiteral("Status: Idle"));
    EXPECT_EQ(status->text(), QStringLiteral("Status: Idle"));
    EXPECT_TRUE(status->toolTip().isEmpty());

    // Narrower still: the text gives way, the filter box does not.
    w.setStatusLine(text);
    w.resize(600, 581);
    QCoreApplication::processEvents();
    EXPECT_EQ(filter->width(), width);
    EXPECT_EQ(w.statusLine(), text);
}

// The folder picker opens in the folder given when it exists, else in the
// user's videos folder, else at home; never in the working folder.
TEST_F(ShellWidgets, TheFolderPickerStartsInTheVideosFolder)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    const QString videos = home.filePath(QStringLiteral("Videos"));
    QTemporaryDir anime;

    // What the dialog shows, read while it is open; then it is closed.
    auto opened = [](const QString &given) {
        QString shown;
        QTimer::singleShot(0, [&shown] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                shown = d->directory().absolutePath();
                d->reject();
            }
        });
        gui::QtDialogs dialogs;
        QString folder = given;
        EXPECT_FALSE(dialogs.chooseFolder(QStringLiteral("Pick a folder"), &folder));
        return shown;
    };
    EXPECT_EQ(opened(QString()), QDir(home.path()).absolutePath()) << "no videos folder: home";
    ASSERT_TRUE(QDir().mkpath(videos));
    EXPECT_EQ(opened(QString()), videos);
    EXPECT_EQ(opened(QStringLiteral("/no/such/folder")), videos);
    EXPECT_EQ(opened(anime.path()), QDir(anime.path()).absolutePath());

    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
