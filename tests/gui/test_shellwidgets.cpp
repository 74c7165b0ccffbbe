// The shell's own widgets as the user meets them every day: the main
// window's status line beside the filter box.
#include "gui/shell/MainWindow.h"
#include "support/gui/WidgetApp.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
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

} // namespace
