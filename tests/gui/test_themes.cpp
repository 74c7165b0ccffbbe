// Themes on the wired program: the sample theme installed and put on the main
// window (pictures, layout, fonts, the tray menu's picture), a damaged theme
// refused while the current one stays, "< No Theme >", the Theme Center and the editor.
#include "app/ProgramParts.h"
#include "core/Settings.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/NoticeCenter.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/shell/Startup.h"
#include "gui/themes/ThemeApplier.h"
#include "gui/themes/ThemeButtonSkin.h"
#include "gui/themes/ThemeCenter.h"
#include "gui/themes/ThemeEditor.h"
#include "platform/FileUtil.h"
#include "support/ProgramRunner.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"
#include "support/gui/WiredProgram.h"
#include "themes/ThemeBuild.h"
#include "themes/ThemeFile.h"
#include "themes/ThemeInstall.h"
#include "themes/ThemeValues.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QTimer>
#include <QMouseEvent>
#include <QTest>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// The sample theme is read from the build's binary folder on every call to sample(). Each test
// that installs or copies Dusk therefore needs that file to exist, and a missing file is reported
// with its path.
const QString kSample = QStringLiteral(KESTREL_BIN_DIR "/themes/Dusk.kestrel2theme");

// Each test gets a fresh profile named skinner in data, plus empty runtime and downloads folders,
// all removed with the fixture. dialogs records the texts of the messages the program shows, so
// tests clear it before the step whose messages they count.
class ThemesOnTheWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureWidgetApp();
        // Stops the test before the profile is prepared if any temporary folder could not be made.
        // prepareProfile must run before run(), which opens the same profile by the same name.
        ASSERT_TRUE(data.isValid() && runtime.isValid() && downloads.isValid());
        test::ProgramRunner::prepareProfile(data.path(), QStringLiteral("skinner"));
    }
    // Starts the whole wired program on the prepared profile and runs inLoop inside it. Because
    // the exit code must be kExitOk, a test body that leaves the program unable to close cleanly
    // fails here as well.
    void run(const std::function<void(TKestrelMain &, TProgramParts &)> &inLoop)
    {
        EXPECT_EQ(test::runWiredProgram(data.path(), QStringLiteral("skinner"), runtime.path(), dialogs, inLoop),
                  TKestrelMain::kExitOk);
    }
    // Places a file in the downloads folder the way a browser would, and returns its path for
    // InstallTheme to read.
    QString download(const QString &name, const QByteArray &bytes)
    {
        const QString path = downloads.filePath(name);
        EXPECT_TRUE(platform::writeFileAtomic(path, bytes));
        return path;
    }
    // Returns a fresh copy of the sample's bytes on each call, so a test that truncates its copy
    // leaves the next call untouched.
    QByteArray sample()
    {
        QByteArray bytes;
        EXPECT_TRUE(platform::readFile(kSample, &bytes)) << "kestrel-mktheme draws " << kSample.toStdString();
        return bytes;
    }
    // Searches the menu named ThemesMenu, which must exist, by visible text. Returns nullptr when
    // no item matches, which tests use to show that a theme is gone from the menu.
    static QAction *themeItem(TMalMain &w, const QString &text)
    {
        for (QAction *a : w.findChild<QMenu *>(QStringLiteral("ThemesMenu"))->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Finds a descendant by object name; T defaults to QWidget. The result is null when the name
    // is missing or the widget is not a T.
    template <class T = QWidget> static T *child(TMalMain &w, const char *name)
    {
        return w.findChild<T *>(QLatin1String(name));
    }

    // data holds the profile; tests write theme files into its Themes subfolder and look for
    // thumbnails in its ThemeThumbs subfolder.
    QTemporaryDir data, runtime, downloads;
    test::ScriptedDialogs dialogs;
};

// Near enough for antialiased edges and PNG rounding.
bool near(QColor a, QColor b)
{
    // Each colour channel may differ by up to 23 and alpha is ignored. For example, ff8000 against
    // f09010 differs by 15, 16 and 16, so it counts as near.
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

} // namespace

TEST_F(ThemesOnTheWindow, SampleThemeGivesTheWindowItsPicturesAndLayout)
{
    run([&](TKestrelMain &p, TProgramParts &parts) {
        TMalMain &w = *p.mainWindow();
        // Taken before the install, so the later inequality shows that the theme really moved the
        // tab area.
        const QRect designedTabs = child(w, "MainTabs")->geometry();
        // The file carries a browser's copy number, yet the stored theme name checked next is
        // plain Dusk.
        ASSERT_TRUE(p.core()->InstallTheme(download(QStringLiteral("Dusk (1).kestrel2theme"), sample())));
        EXPECT_EQ(p.settings()->ThemeStore, QStringLiteral("Dusk"));
        EXPECT_TRUE(themeItem(w, QStringLiteral("Dusk"))) << "the theme menu lists the installed theme";

        // Type 1: borderless, the size of its picture, its own close and minimize buttons.
        EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
        // 880 by 520 is the size of the sample's main picture; a borderless type 1 window takes
        // exactly that size.
        EXPECT_EQ(w.size(), QSize(880, 520));
        EXPECT_TRUE(child(w, "CloseButton")->isVisibleTo(&w));
        EXPECT_TRUE(child(w, "MinimizeButton")->isVisibleTo(&w));
        EXPECT_FALSE(child(w, "BookmarksButton")->isVisibleTo(&w));
        // Set after the theme is applied, to show that a later login does not bring back a label
        // the theme leaves out.
        w.setUserName(QStringLiteral("skinner")); // a login after the theme loaded
        EXPECT_FALSE(child(w, "UserNameLabel")->isVisibleTo(&w)) << "the theme has no place for it";
        // Expected bounds are in the main window's coordinates, and each failing entry is reported
        // under its object name.
        const struct {
            const char *name;
            QRect bounds;
        } placed[] = {
            {"MainMenuButton", {14, 12, 48, 48}}, {"LoginButton", {68, 12, 48, 48}},
            {"TabButtonAP", {130, 18, 96, 36}},   {"TabButtonMP", {232, 18, 96, 36}},
            {"TabButtonNP", {334, 18, 96, 36}},   {"TabButtonSR", {436, 18, 96, 36}},
            {"CloseButton", {848, 14, 24, 24}},   {"MinimizeButton", {820, 14, 24, 24}},
            {"MainTabs", {16, 74, 848, 366}},     {"FiltersIncludeText", {676, 470, 188, 24}},
        };
        for (const auto &e : placed)
            EXPECT_EQ(child(w, e.name)->geometry(), e.bounds) << e.name;
        EXPECT_NE(child(w, "MainTabs")->geometry(), designedTabs);
        // Labels move and keep their size.
        EXPECT_EQ(child(w, "StatusLab")->pos(), QPoint(20, 490));
        EXPECT_EQ(child(w, "StatusLabel")->pos(), QPoint(20, 470));
        // The list page's filters fit the theme's main area: nothing squeezed below its size.
        for (QWidget *filter : child(w, "MainTabs")->findChildren<QWidget *>()) {
            if ((qobject_cast<QAbstractButton *>(filter) || qobject_cast<QComboBox *>(filter)
                 || qobject_cast<QAbstractSpinBox *>(filter))
                && filter->isVisibleTo(&w)) {
                EXPECT_GE(filter->width(), filter->minimumSizeHint().width())
                    << filter->objectName().toStdString() << " " << filter->metaObject()->className();
            }
        }
        // The theme's font for this label is bold at 9 points and its text colour is ff8000.
        const QFont loginFont = child(w, "StatusLabel")->font();
        EXPECT_TRUE(loginFont.bold());
        EXPECT_EQ(loginFont.pointSize(), 9);
        EXPECT_EQ(child(w, "StatusLabel")->palette().color(QPalette::WindowText), QColor(0xff, 0x80, 0x00));

        // The buttons draw the theme's pictures; the tray menu has its side picture.
        const TThemeReadResult read = ReadThemeBytes(sample());
        ASSERT_TRUE(read.doc);
        auto *skin = gui::TThemeButtonSkin::of(child<QPushButton>(w, "TabButtonAP"));
        // Both sides are converted to ARGB32 so that pixel data, not the storage format, decides
        // equality.
        EXPECT_EQ(skin->picture(gui::TThemeButtonSkin::Normal).toImage().convertToFormat(QImage::Format_ARGB32),
                  QImage::fromData(*read.doc->file(QStringLiteral("Button_AList_Normal")))
                      .convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(skin->state(), gui::TThemeButtonSkin::Selected) << "the anime list is the page shown";
        // A left margin of 24 leaves room in the tray menu for the theme's side picture.
        EXPECT_EQ(w.trayMenu()->contentsMargins().left(), 24);
        // The schedule status window takes the theme's card.
        EXPECT_EQ(p.core()->noticeCenter().schedulePicture().size(), QSize(300, 110));

        // Without a compositor the window is cut to the picture's visible pixels.
        EXPECT_FALSE(parts.themeApplier->overlay());
        EXPECT_FALSE(w.mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(w.mask().contains(QPoint(320, 200)));

        // What the user sees: the window's own rendering, kept for the README.
        const QImage shot = w.grab().toImage();
        shot.save(QStringLiteral(KESTREL_BIN_DIR "/../theme-dusk.png"));
        EXPECT_TRUE(near(shot.pixelColor(178, 36), QColor(0xff, 0x80, 0x00))) << "selected anime tab";
        EXPECT_TRUE(near(shot.pixelColor(280, 24), QColor(0x2e, 0x46, 0x6e))) << "manga tab, normal";
        EXPECT_TRUE(near(shot.pixelColor(38, 16), QColor(0x2e, 0x46, 0x6e))) << "main button";
    });
}

TEST_F(ThemesOnTheWindow, DamagedThemeIsRefusedAndNoThemeWaitsForRestart)
{
    run([&](TKestrelMain &p, TProgramParts &parts) {
        TMalMain &w = *p.mainWindow();
        // The settings window, open before any theme, has the program's own background,
        // takes the theme's when one loads, and keeps it when a damaged one is refused.
        parts.settingsWindow->show();
        TSettingsWindow *settings = parts.settingsWindow->window();
        ASSERT_TRUE(settings);
        // Converting to RGB32 drops alpha and format differences, so only the colours are
        // compared.
        auto pixels = [](const QPixmap &pm) { return pm.toImage().convertToFormat(QImage::Format_RGB32); };
        // The program's own settings background, from its resources, is in place before any theme
        // loads.
        EXPECT_EQ(pixels(settings->backgroundPicture()), pixels(QPixmap(QStringLiteral(":/SETTINGS"))));
        ASSERT_TRUE(p.core()->InstallTheme(download(QStringLiteral("Dusk.kestrel2theme"), sample())));
        const QRect tabs = child(w, "MainTabs")->geometry();
        // The settings picture stored in the sample is what the window should take once Dusk is
        // installed.
        const QImage themed = QImage::fromData(*ReadThemeBytes(sample()).doc->file(QStringLiteral("SettingsPicture")))
                                  .convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(pixels(settings->backgroundPicture()), themed);
        // Stretched over the whole window, behind the pages.
        settings->resize(1000, 600);
        const QImage shown = settings->grab().toImage();
        shown.save(QStringLiteral(KESTREL_BIN_DIR "/../theme-dusk-settings.png"));
        EXPECT_TRUE(near(shown.pixelColor(4, 590), themed.pixelColor(2, 495))) << "the band at the left";
        EXPECT_TRUE(near(shown.pixelColor(995, 5), themed.pixelColor(797, 3))) << "the body at the right";

        QByteArray broken = sample();
        // Keeping only the first half of the bytes leaves the embedded pictures' data cut off.
        broken.truncate(broken.size() / 2); // the pictures run past the end
        // The file is written straight into the profile's Themes folder, bypassing InstallTheme,
        // so the menu is rebuilt by hand on the next line.
        ASSERT_TRUE(platform::writeFileAtomic(
            ThemeFilePath(data.filePath(QStringLiteral("Themes")), QStringLiteral("Broken")), broken));
        w.setThemeNames(p.core()->themes().installedThemes());
        // Cleared so that exactly one message, the loading failure, is counted.
        dialogs.shown.clear();
        QAction *item = themeItem(w, QStringLiteral("Broken"));
        ASSERT_TRUE(item);
        item->trigger();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("Theme Loading Failed: Broken (the item ")))
            << dialogs.shown[0].toStdString();
        // A refused theme leaves everything as Dusk set it: the stored name, the tab area, the
        // window size and the settings background.
        EXPECT_EQ(p.settings()->ThemeStore, QStringLiteral("Dusk"));
        EXPECT_EQ(child(w, "MainTabs")->geometry(), tabs);
        EXPECT_EQ(w.size(), QSize(880, 520));
        EXPECT_EQ(pixels(settings->backgroundPicture()), themed);
        // A settings window made after the theme loaded starts with its picture.
        delete settings;
        parts.settingsWindow->show();
        ASSERT_TRUE(parts.settingsWindow->window());
        EXPECT_EQ(pixels(parts.settingsWindow->window()->backgroundPicture()), themed);

        dialogs.shown.clear();
        // Choosing no theme only records "No Theme" and asks for a restart; the layout checks
        // above are not repeated.
        themeItem(w, QStringLiteral("< No Theme >"))->trigger();
        EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("Restart required to apply default theme")});
        EXPECT_EQ(p.settings()->ThemeStore, QStringLiteral("No Theme"));
    });
}

TEST_F(ThemesOnTheWindow, ThemeCenterListsLoadsAndDeletes)
{
    const QString folder = data.filePath(QStringLiteral("Themes"));
    // Five themes are prepared: Dusk plus Amber, Birch and Cedar as copies of the sample, and
    // Plain as a new document with no pictures. The copies let the tiles be ordered by name.
    ASSERT_TRUE(platform::writeFileAtomic(ThemeFilePath(folder, QStringLiteral("Dusk")), sample()));
    for (const char *name : {"Amber", "Birch", "Cedar"})
        ASSERT_TRUE(platform::writeFileAtomic(ThemeFilePath(folder, QString::fromLatin1(name)), sample()));
    ASSERT_TRUE(platform::writeFileAtomic(ThemeFilePath(folder, QStringLiteral("Plain")),
                                          WriteThemeBytes(NewThemeDoc(QStringLiteral("Plain")))));
    const QString thumbs = data.filePath(QStringLiteral("ThemeThumbs"));
    run([&](TKestrelMain &p, TProgramParts &) {
        TMalMain &w = *p.mainWindow();
        ASSERT_TRUE(p.commands().enabled(QStringLiteral("ThemeCenter")));
        ASSERT_TRUE(p.commands().run(QStringLiteral("ThemeCenter")));
        auto *center = w.findChild<gui::TThemesCenter *>();
        ASSERT_TRUE(center);
        // The tiles are filled while the event loop runs, so the test waits for all five tiles and
        // for filling to end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return center->tiles().size() == 5 && !center->filling(); }));
        EXPECT_EQ(center->windowTitle(), QStringLiteral("Theme Resource Center - 5 themes found"));
        // Four tiles a row, in name order.
        QStringList names;
        for (gui::TKestrelImage *tile : center->tiles())
            names << tile->ThemeName;
        EXPECT_EQ(names, QStringList({"Amber", "Birch", "Cedar", "Dusk", "Plain"}));
        // With four tiles a row, the fourth tile sits at x 600, implying steps of 200 across. The
        // fifth wraps to the start of the next row at y 150.
        EXPECT_EQ(center->tiles()[3]->pos(), QPoint(600, 0));
        EXPECT_EQ(center->tiles()[4]->pos(), QPoint(0, 150));
        // Thumbnails are made once from the main picture; without one the tile says so.
        const QImage thumb(ThemeThumbPath(thumbs, QStringLiteral("Dusk")));
        // 880 by 520 scaled into the thumbnail box keeps its aspect: 190 / 880 times 520 gives
        // about 112.3, so 112.
        EXPECT_EQ(thumb.size(), QSize(190, 112)); // 880 x 520 scaled to fit
        // Plain has no main picture, so no thumbnail file is written and its tile shows the
        // program's "not available" picture instead.
        EXPECT_FALSE(QFile::exists(ThemeThumbPath(thumbs, QStringLiteral("Plain"))));
        EXPECT_EQ(center->tiles()[4]->NPic->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                  QImage(QStringLiteral(":/THUMBNOTAVAIL")).convertToFormat(QImage::Format_ARGB32));
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('|').toStdString();

        // Only a release is sent, to the tile's picture label, so the tiles act on the release of
        // a click.
        auto click = [](gui::TKestrelImage *tile, Qt::MouseButton button) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), tile->mapToGlobal(QPointF(10, 10)), button,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(tile->NPic, &release);
        };
        click(center->tiles()[1], Qt::LeftButton);
        // The theme change may arrive after the click returns, so the stored name is polled rather
        // than read at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.settings()->ThemeStore == QLatin1String("Birch"); }));
        // Birch is a copy of Dusk, so it places the anime tab button exactly where Dusk does.
        EXPECT_EQ(child(w, "TabButtonAP")->geometry(), QRect(130, 18, 96, 36));

        // The scripted dialogs answer Yes, so the right click on Plain deletes its file and the
        // center refills with four tiles.
        click(center->tiles()[4], Qt::RightButton); // "Yes" to the question
        ASSERT_TRUE(QTest::qWaitFor([&] { return center->tiles().size() == 4 && !center->filling(); }));
        EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("Delete Theme: Plain?")});
        EXPECT_FALSE(QFile::exists(ThemeFilePath(folder, QStringLiteral("Plain"))));
        // The theme menu is rebuilt without Plain while keeping the other themes.
        EXPECT_FALSE(themeItem(w, QStringLiteral("Plain")));
        EXPECT_TRUE(themeItem(w, QStringLiteral("Amber")));
    });
}

TEST_F(ThemesOnTheWindow, EditorComposesBuildsAndReloadsATheme)
{
    const QString folder = data.filePath(QStringLiteral("Themes"));
    ASSERT_TRUE(platform::writeFileAtomic(ThemeFilePath(folder, QStringLiteral("Dusk")), sample()));
    run([&](TKestrelMain &p, TProgramParts &) {
        TMalMain &w = *p.mainWindow();
        QAction *editorItem = themeItem(w, QStringLiteral("Theme Editor"));
        ASSERT_TRUE(editorItem);
        EXPECT_TRUE(editorItem->isEnabled());
        editorItem->trigger();
        auto *editor = w.findChild<gui::TMalThemes *>();
        ASSERT_TRUE(editor);

        // The name "My Forge" is refused: the build fails and shows exactly the forbidden-name
        // message.
        editor->nameBox()->setText(QStringLiteral("My Forge"));
        EXPECT_FALSE(editor->BuildThemeFile());
        EXPECT_EQ(dialogs.shown, QStringList{QLatin1String(kForbiddenThemeName)});

        // Drag the main button by (20, 10); Shift-drag the main area 40 pixels taller.
        auto drag = [](QWidget *e, QPoint by, Qt::KeyboardModifiers mods) {
            const QPointF from(5, 5), to = from + QPointF(by);
            QMouseEvent press(QEvent::MouseButtonPress, from, e->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                              mods);
            QApplication::sendEvent(e, &press);
            QMouseEvent move(QEvent::MouseMove, to, e->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, mods);
            QApplication::sendEvent(e, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, to, e->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, mods);
            QApplication::sendEvent(e, &release);
        };
        gui::TDesignElement *button = editor->element(QStringLiteral("MainButtonLoc"));
        const QRect before = button->geometry();
        drag(button, {20, 10}, Qt::NoModifier);
        // A plain drag moves the element by (20, 10), while a Shift-drag keeps the top-left corner
        // and grows the element by 40 pixels in height.
        EXPECT_EQ(button->geometry(), before.translated(20, 10));
        gui::TDesignElement *area = editor->element(QStringLiteral("MainAreaBounds"));
        const QRect areaBefore = area->geometry();
        drag(area, {0, 40}, Qt::ShiftModifier);
        EXPECT_EQ(area->geometry(), QRect(areaBefore.topLeft(), areaBefore.size() + QSize(0, 40)));

        // A right click on a label chooses its font, a middle click its colour; a
        // cancelled dialog changes nothing.
        auto answer = [](auto *type, std::function<void(QDialog *)> act) {
            auto *poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
                QWidget *modal = QApplication::activeModalWidget();
                if (!modal || !qobject_cast<std::remove_pointer_t<decltype(type)> *>(modal))
                    return;
                poll->deleteLater();
                act(static_cast<QDialog *>(modal));
            });
            poll->start(10);
        };
        // Only a press is sent; the design elements open their dialogs on the press.
        auto click = [](QWidget *e, Qt::MouseButton b) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), e->mapToGlobal(QPointF(3, 3)), b, b,
                              Qt::NoModifier);
            QApplication::sendEvent(e, &press);
        };
        gui::TDesignElement *login = editor->element(QStringLiteral("LoginLabelLoc"));
        // The designed font is kept only to be printed if the comparison fails.
        const TThemeFont designed = login->themeFont;
        answer(static_cast<QFontDialog *>(nullptr), [](QDialog *d) {
            QFont f(QStringLiteral("DejaVu Serif"), 14);
            f.setBold(true);
            static_cast<QFontDialog *>(d)->setCurrentFont(f);
            d->accept();
        });
        click(login, Qt::RightButton);
        answer(static_cast<QColorDialog *>(nullptr), [](QDialog *d) {
            static_cast<QColorDialog *>(d)->setCurrentColor(QColor(0x12, 0x34, 0x56));
            d->accept();
        });
        click(login, Qt::MiddleButton);
        // The colour is stored with red in the low byte: red 12, green 34 and blue 56 become
        // 0x563412.
        const TThemeFont chosen{QStringLiteral("DejaVu Serif"), 14, 0x563412, true, false, false, false};
        EXPECT_EQ(FormatThemeFont(login->themeFont), FormatThemeFont(chosen))
            << "designed " << FormatThemeFont(designed).toStdString();
        EXPECT_EQ(login->font().family(), QStringLiteral("DejaVu Serif")) << "the preview shows the font";
        // Cancelling either dialog leaves the chosen font and colour exactly as they were.
        answer(static_cast<QFontDialog *>(nullptr), [](QDialog *d) { d->reject(); });
        click(login, Qt::RightButton);
        answer(static_cast<QColorDialog *>(nullptr), [](QDialog *d) { d->reject(); });
        click(login, Qt::MiddleButton);
        EXPECT_EQ(login->themeFont, chosen);

        const TThemeReadResult dusk = ReadThemeBytes(sample());
        ASSERT_TRUE(dusk.doc);
        // The editor starts with no pictures, so after this call the built file holds just this
        // one, as the file count checked below shows.
        editor->setPicture(QStringLiteral("Button_Main_Normal"), *dusk.doc->file(QStringLiteral("Button_Main_Normal")));
        editor->nameBox()->setText(QStringLiteral("Forge"));
        dialogs.shown.clear();
        ASSERT_TRUE(editor->BuildThemeFile()) << dialogs.shown.join('|').toStdString();
        EXPECT_TRUE(themeItem(w, QStringLiteral("Forge"))) << "the theme menu is rebuilt";
        // Rebuilding the menu for the new theme reuses the same Theme Editor action, still
        // enabled.
        ASSERT_EQ(themeItem(w, QStringLiteral("Theme Editor")), editorItem) << "and keeps its editor item";
        EXPECT_TRUE(editorItem->isEnabled());

        const TThemeReadResult built = ReadThemeFile(ThemeFilePath(folder, QStringLiteral("Forge")));
        ASSERT_TRUE(built.doc) << built.error.toStdString();
        // The location is written as x,y,width,height, with the drag's (20, 10) added to the
        // original position and the 48 by 48 size kept.
        EXPECT_EQ(built.doc->value(QStringLiteral("MainButtonLoc")),
                  QStringLiteral("%1,%2,48,48").arg(before.left() + 20).arg(before.top() + 10));
        EXPECT_EQ(built.doc->value(QStringLiteral("makerversion")), QStringLiteral("29017"));
        EXPECT_EQ(built.doc->value(QStringLiteral("LoginLabelFont")), FormatThemeFont(chosen));
        EXPECT_EQ(built.doc->files.size(), 1);
        EXPECT_EQ(*built.doc->file(QStringLiteral("Button_Main_Normal")),
                  *dusk.doc->file(QStringLiteral("Button_Main_Normal")));

        // The program loads what the editor wrote.
        ASSERT_TRUE(p.core()->themes().LoadTheme(QStringLiteral("Forge")));
        EXPECT_EQ(child(w, "MainMenuButton")->geometry(), QRect(before.left() + 20, before.top() + 10, 48, 48));
        EXPECT_EQ(child(w, "MainTabs")->geometry(), QRect(areaBefore.topLeft(), areaBefore.size() + QSize(0, 40)));

        // Loaded into the editor and built again, Dusk keeps its layout, pictures and sounds.
        ASSERT_TRUE(editor->LoadDesignTheme(QStringLiteral("Dusk")));
        ASSERT_TRUE(editor->BuildThemeFile());
        const TThemeReadResult again = ReadThemeFile(ThemeFilePath(folder, QStringLiteral("Dusk")));
        ASSERT_TRUE(again.doc);
        for (auto it = dusk.doc->values.cbegin(); it != dusk.doc->values.cend(); ++it) {
            if (it.key() != QLatin1String("themeauthor")) {
                EXPECT_EQ(again.doc->value(it.key()), it.value()) << it.key().toStdString();
            }
        }
        ASSERT_EQ(again.doc->files.size(), dusk.doc->files.size());
        for (int i = 0; i < dusk.doc->files.size(); ++i) {
            EXPECT_EQ(again.doc->files[i].name, dusk.doc->files[i].name);
            EXPECT_EQ(again.doc->files[i].data, dusk.doc->files[i].data) << dusk.doc->files[i].name.toStdString();
        }
    });
}
