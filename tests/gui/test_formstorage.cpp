/*
 * Round-trips a form store through its XML file: a flag, a value holding XML-special characters, a
 * key containing a closing tag, and a widget's geometry are saved, then read back by a fresh
 * store. The badly named key is expected to come back empty. A store over a missing file is
 * expected to fail to load and to leave a widget's size unchanged.
 */
#include "gui/shell/FormStorage.h"
#include "support/QtPrinters.h"
#include "support/gui/WidgetApp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kestrel;

TEST(FormStorage, ValuesAndPlacementSurviveARestart)
{
    test::ensureWidgetApp();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Settings/Settings.xml"));
    {
        TFormStorage s(file);
        s.setFlag(QStringLiteral("FiltersAiring.Checked"), true);
        s.setValue(QStringLiteral("AnimeListView2.ColumnsOrder"), QStringLiteral("0,2,1 <x> & \"q\""));
        s.setValue(QStringLiteral("bad key</x>"), QStringLiteral("refused"));
        QWidget w;
        w.setGeometry(40, 50, 700, 400);
        s.storePlacement(w);
        ASSERT_TRUE(s.save());
    }
    // The inner scope has already destroyed the first store, so this store sees only what was
    // written to disk.
    TFormStorage s(file);
    ASSERT_TRUE(s.load());
    EXPECT_TRUE(s.flag(QStringLiteral("FiltersAiring.Checked"), false));
    EXPECT_FALSE(s.flag(QStringLiteral("FiltersFinished.Checked"), false));
    EXPECT_EQ(s.value(QStringLiteral("AnimeListView2.ColumnsOrder")), QStringLiteral("0,2,1 <x> & \"q\""));
    EXPECT_EQ(s.value(QStringLiteral("bad key</x>")), QString());
    QWidget w;
    ASSERT_TRUE(s.restorePlacement(w));
    // Only the size is compared; the position is left to the window system.
    EXPECT_EQ(w.geometry().size(), QSize(700, 400));

    TFormStorage missing(dir.filePath(QStringLiteral("none.xml")));
    EXPECT_FALSE(missing.load());
    QWidget untouched;
    untouched.resize(300, 200);
    EXPECT_FALSE(missing.restorePlacement(untouched));
    EXPECT_EQ(untouched.size(), QSize(300, 200));
}
