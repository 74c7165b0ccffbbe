// A theme's translucent background on a real X server: without a compositor
// the window is cut to the picture's shape; with one (xcompmgr) the overlay
// behind the window shows the translucent rim over the desktop.
#include "app/ProgramParts.h"
#include "core/Settings.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "gui/themes/ThemeAlphaWindow.h"
#include "gui/themes/ThemeApplier.h"
#include "platform/Compositor.h"
#include "platform/FileUtil.h"
#include "support/ProgramRunner.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"
#include "support/gui/WiredProgram.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// The sample theme from the build tree, copied into the profile's data folder in SetUp so it can
// be installed from there.
const QString kSample = QStringLiteral(KESTREL_BIN_DIR "/themes/Dusk.kestrel2theme");

class ThemeOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureWidgetApp();
        // Skipping inside SetUp also skips the test body, so offscreen and other non-X platforms
        // never reach the screen grabs.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        ASSERT_TRUE(data.isValid() && runtime.isValid());
        // The profile name "skinner" must match the one later passed to runWiredProgram.
        test::ProgramRunner::prepareProfile(data.path(), QStringLiteral("skinner"));
        QByteArray bytes;
        // The theme is read from the build tree and written atomically into the data folder, where
        // showThemed installs it.
        ASSERT_TRUE(platform::readFile(kSample, &bytes));
        ASSERT_TRUE(platform::writeFileAtomic(data.filePath(QStringLiteral("Dusk.kestrel2theme")), bytes));
    }
    void TearDown() override
    {
        // Only the compositor test starts xcompmgr. It is terminated and given up to 5000 ms to
        // exit, so it does not outlast the test.
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(5000);
        }
    }
    // The theme on the window, shown at a known place; what the screen shows there.
    void showThemed(TKestrelMain &p, const std::function<void(TMalMain &, const QImage &)> &look)
    {
        TMalMain &w = *p.mainWindow();
        ASSERT_TRUE(p.core()->InstallTheme(data.filePath(QStringLiteral("Dusk.kestrel2theme"))));
        // A fixed position keeps the window away from the screen's top-left corner, which the
        // compositor test samples as bare desktop.
        w.move(100, 100);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(500); // the compositor paints
        // Window id 0 grabs the whole screen. The crop uses the window's client geometry, so point
        // (0,0) of the image passed to look is the window's top-left pixel.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        look(w, screen.copy(QRect(w.geometry().topLeft(), w.size())));
    }

    // The data folder holds the profile and the copied theme, and the runtime folder is passed as
    // the program's runtime path. Both must stay valid for the whole test.
    QTemporaryDir data, runtime;
    test::ScriptedDialogs dialogs;
    QProcess compositor;
};

// Rough grey level of a pixel; the sample's rim is black with little alpha.
int grey(QColor c)
{
    // Integer average of the three channels from 0 to 255; for example (30, 60, 90) gives 60.
    return (c.red() + c.green() + c.blue()) / 3;
}

} // namespace

TEST_F(ThemeOnTheDesktop, WithoutACompositorTheWindowIsCutToThePicture)
{
    // Both expectations below need a desktop without compositing, so a compositor already running
    // fails the test at once.
    ASSERT_FALSE(platform::compositorRunning()) << "the test desktop runs no compositor of its own";
    EXPECT_EQ(test::runWiredProgram(data.path(), QStringLiteral("skinner"), runtime.path(), dialogs,
                                    [&](TKestrelMain &p, TProgramParts &parts) {
                                        // With no compositor the applier reports no compositing
                                        // and makes no overlay. The mask leaves out the corner
                                        // pixel (1,1) but keeps the top middle at y = 8.
                                        EXPECT_FALSE(parts.themeApplier->compositing);
                                        showThemed(p, [&](TMalMain &w, const QImage &) {
                                            EXPECT_FALSE(parts.themeApplier->overlay());
                                            EXPECT_FALSE(w.mask().contains(QPoint(1, 1)));
                                            EXPECT_TRUE(w.mask().contains(QPoint(w.width() / 2, 8)));
                                        });
                                    }),
              TKestrelMain::kExitOk);
}

TEST_F(ThemeOnTheDesktop, WithACompositorTheOverlayShowsTheTranslucentRim)
{
    const QString xcompmgr = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
    ASSERT_FALSE(xcompmgr.isEmpty()) << "xcompmgr is a test package";
    // The compositor is started before the program runs, because the applier's compositing flag is
    // checked as found at start.
    compositor.start(xcompmgr, {});
    ASSERT_TRUE(compositor.waitForStarted());
    // Polls for up to 10 s until the compositing check reports true, since xcompmgr needs time
    // after its start.
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::compositorRunning(); }, 10000))
        << "xcompmgr did not take the compositing selection";

    EXPECT_EQ(test::runWiredProgram(data.path(), QStringLiteral("skinner"), runtime.path(), dialogs,
                                    [&](TKestrelMain &p, TProgramParts &parts) {
                                        ASSERT_TRUE(parts.themeApplier->compositing) << "found at start";
                                        showThemed(p, [&](TMalMain &w, const QImage &shown) {
                                            gui::TThemeAlphaWindow *overlay = parts.themeApplier->overlay();
                                            ASSERT_TRUE(overlay);
                                            EXPECT_EQ(overlay->objectName(), QStringLiteral("MainWindowfLayer"));
                                            EXPECT_TRUE(overlay->isVisible());
                                            EXPECT_EQ(overlay->geometry(), w.geometry()) << "right behind the window";
                                            // The window keeps only the opaque pixels; the rim is the overlay's.
                                            EXPECT_FALSE(w.mask().contains(QPoint(2, w.height() / 2)));
                                            EXPECT_TRUE(w.mask().contains(QPoint(w.width() / 2, 8)));
                                            // The rim darkens the desktop behind it a little: neither the
                                            // picture's black nor left out.
                                            const QImage desktop = QGuiApplication::primaryScreen()
                                                                       ->grabWindow(0, 0, 0, 8, 8)
                                                                       .toImage(); // nothing of ours up there
                                            // The rim must darken the desktop without reaching
                                            // black. For example, a desktop grey of 150 needs a
                                            // rim grey above 50 and below 150.
                                            const int behind = grey(desktop.pixelColor(4, 4));
                                            const int rim = grey(shown.pixelColor(1, w.height() / 2));
                                            EXPECT_LT(rim, behind) << "rim " << rim << ", desktop " << behind;
                                            EXPECT_GT(rim, behind / 3) << "rim " << rim << ", desktop " << behind;
                                            // The body is opaque: the theme's orange border.
                                            const QColor border = shown.pixelColor(w.width() / 2, 6);
                                            EXPECT_GT(border.red(), 200);
                                            EXPECT_LT(border.blue(), 80);

                                            // The overlay follows the window and fades with the settings' alpha.
                                            w.move(160, 140);
                                            // The overlay moves after the window, so its position
                                            // is polled for up to 5 s.
                                            ASSERT_TRUE(
                                                QTest::qWaitFor([&] { return overlay->pos() == w.pos(); }, 5000));
                                            // The new alpha reaches the overlay only once
                                            // ReapplyMainAlpha runs.
                                            p.settings()->Opt_Visual_TrackBarMainAlpha2 = 128;
                                            parts.themeApplier->ReapplyMainAlpha();
                                            EXPECT_EQ(overlay->alpha(), 128);
                                        });
                                    }),
              TKestrelMain::kExitOk);
}
