// Installing theme files into the themes folder and loading them: names a
// download installs under, asking before replacing, refusing damaged files
// while the current theme stays, the choice at start and deleting.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "themes/ThemeFile.h"
#include "themes/ThemeInstall.h"
#include "themes/ThemeManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

QByteArray themeBytes(const QString &name, QRgb color)
{
    // Builds a valid theme whose MainPicture is a 30x20 PNG filled with one colour and whose
    // custommainpic flag is set, then serializes it. Two calls with different colours give
    // different bytes, which lets a test tell an old file from its replacement by content alone.
    QImage img(30, 20, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray pic;
    QBuffer buffer(&pic);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    TThemeDoc doc = NewThemeDoc(name);
    doc.setFlag(QStringLiteral("custommainpic"), true);
    doc.setFile(QStringLiteral("MainPicture"), pic);
    return WriteThemeBytes(doc);
}

// Parent folders are made first, so a path under Downloads/ or a missing thumbnail folder works.
// An ASSERT inside a void helper ends only this helper; the calling test goes on.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An unreadable or missing file yields an empty array, so comparing it with expected bytes fails
// instead of stopping the test.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each host callback and the engine's event hook append to a list, so a test can check which
// questions were asked, messages shown, folders opened, themes applied and menu lists published,
// and in what order.
class ThemeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both folders live inside the temporary directory and exist before any test runs.
        themes.themesFolder = dir.filePath(QStringLiteral("Themes"));
        themes.thumbsFolder = dir.filePath(QStringLiteral("ThemeThumbs"));
        QDir().mkpath(themes.themesFolder);
        QDir().mkpath(themes.thumbsFolder);
        // The question is recorded and the reply is whatever answer holds at that moment, so a
        // test sets answer before each call it wants refused or accepted.
        themes.host.confirm = [this](const QString &q) {
            asked << q;
            return answer;
        };
        themes.host.showMessage = [this](const QString &text, bool) { shown << text; };
        themes.host.openFolder = [this](const QString &f) { opened << f; };
        themes.host.themesChanged = [this](const QStringList &names) { menus << names; };
        themes.host.apply = [this](const QString &name, const TThemeDoc &) { applied << name; };
        // Only events whose code lies between ThemeLoaded and ThemeInstallFailed are kept, each
        // recorded as its code, a space and its st1 text.
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            if (e.code >= ev::ThemeLoaded && e.code <= ev::ThemeInstallFailed)
                events << QStringLiteral("%1 %2").arg(e.code).arg(e.st1);
        };
    }
    // Files are written under Downloads/, outside the themes folder, so InstallTheme treats them
    // as new files to be copied in.
    QString download(const QString &fileName, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("Downloads/") + fileName);
        put(path, bytes);
        return path;
    }
    QString installed(const QString &name) const { return ThemeFilePath(themes.themesFolder, name); }

    // Members are built in declaration order: dir must exist before settings takes a path inside
    // it, and engine and settings before themes, which holds references to both.
    QTemporaryDir dir;
    TPluginEngine engine;
    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    TThemeManager themes{engine, settings};
    bool answer = true;
    QStringList asked, shown, opened, applied, events;
    QList<QStringList> menus;
};

} // namespace

// By the table, spaces, a "(2)" copy mark and bracketed groups are dropped, and a trailing "-1234"
// is cut while "-v2", "a-b-12" and "Night-12-3" keep their suffix. An empty "[]" is kept.
TEST(ThemeInstall, FileNamesOfDownloads)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"My Theme (2).kestrel2theme", "MyTheme.kestrel2theme"},
        {"Dark-1234.kestrel2theme", "Dark.kestrel2theme"},
        {"Dark-v2.kestrel2theme", "Dark-v2.kestrel2theme"},
        {"[Group] Blue [x] Sky.kestrel2theme", "BlueSky.kestrel2theme"},
        {"Odd [].kestrel2theme", "Odd[].kestrel2theme"},
        {"a-b-12.kestrel2theme", "a-b-12.kestrel2theme"},
        {"Night-12-3.kestrel2theme", "Night-12-3.kestrel2theme"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanThemeFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // The directory is dropped and the extension is matched whatever its letter case, so
    // "Dusk.KESTREL2THEME" gives "Dusk".
    EXPECT_EQ(ThemeNameOfFile(QStringLiteral("/x/y/Dusk.KESTREL2THEME")), QStringLiteral("Dusk"));
    // Empty names, "..", a leading dot, either slash and control characters are refused; non-ASCII
    // letters are accepted.
    for (const char *bad : {"", "..", ".hidden", "a/b", "a\\b", "tab\there"})
        EXPECT_FALSE(IsSafeThemeName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(IsSafeThemeName(QStringLiteral("テーマångström")));
}

TEST_F(ThemeManagerTest, DownloadIsInstalledUnderItsCleanNameAndLoaded)
{
    // The download's name "Dark-1234" is cleaned, so the file must end up as Dark in the themes
    // folder, byte for byte.
    const QString path =
        download(QStringLiteral("Dark-1234.kestrel2theme"), themeBytes(QStringLiteral("Dark"), 0xff102030));
    EXPECT_TRUE(themes.InstallTheme(path));
    EXPECT_EQ(contents(installed(QStringLiteral("Dark"))), contents(path));
    EXPECT_EQ(applied, QStringList{QStringLiteral("Dark")});
    EXPECT_EQ(settings.ThemeStore, QStringLiteral("Dark"));
    // Two events in this order: the first carries the downloaded file's path, the second the
    // theme's name.
    EXPECT_EQ(events, QStringList({QStringLiteral("13027 ") + path, QStringLiteral("13026 Dark")}));
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0], QStringList{QStringLiteral("Dark")});
    // A first install of a new name asks nothing and shows no message.
    EXPECT_TRUE(asked.isEmpty() && shown.isEmpty());

    // A file in the themes folder is only loaded; its full path stores the name alone.
    events.clear();
    // A path already inside the themes folder is not copied again, so only the event carrying the
    // name is sent.
    EXPECT_TRUE(themes.InstallTheme(installed(QStringLiteral("Dark"))));
    EXPECT_EQ(events, QStringList{QStringLiteral("13026 Dark")});
    // LoadTheme also takes a full path; the stored choice is still the bare name.
    EXPECT_TRUE(themes.LoadTheme(installed(QStringLiteral("Dark"))));
    EXPECT_EQ(settings.ThemeStore, QStringLiteral("Dark"));

    // A 16-bit screen is told so, and the theme loads anyway.
    themes.host.screenDepth = [] { return 16; };
    QStringList notices;
    // This hook replaces the fixture's filtered one and records every event, so the notice is seen
    // as well.
    engine.onEventSent = [&](const TPluginEngine::SentEvent &e) {
        notices << QStringLiteral("%1 %2").arg(e.code).arg(e.st1);
    };
    EXPECT_TRUE(themes.LoadTheme(QStringLiteral("Dark")));
    // The colour-depth notice comes before the load event, and the load still succeeds.
    EXPECT_EQ(notices, QStringList({QStringLiteral("17026 16-bit color not supported"), QStringLiteral("13026 Dark")}));
}

TEST_F(ThemeManagerTest, InstalledThemeIsReplacedOnlyAfterYes)
{
    // Both files carry the name Dark but differ in colour, so their bytes differ.
    const QByteArray old = themeBytes(QStringLiteral("Dark"), 0xff000000);
    put(installed(QStringLiteral("Dark")), old);
    // A thumbnail of the installed theme exists, so the test can see whether replacing it removes
    // the thumbnail.
    put(ThemeThumbPath(themes.thumbsFolder, QStringLiteral("Dark")), "thumb");
    const QByteArray fresh = themeBytes(QStringLiteral("Dark"), 0xffffffff);
    const QString path = download(QStringLiteral("Dark.kestrel2theme"), fresh);

    // On "no", the question is asked once and nothing changes: old file, thumbnail and no events
    // or applied theme.
    answer = false;
    EXPECT_FALSE(themes.InstallTheme(path));
    EXPECT_EQ(asked, QStringList{QLatin1String(kThemeOverwriteQuestion)});
    EXPECT_EQ(contents(installed(QStringLiteral("Dark"))), old);
    EXPECT_TRUE(QFile::exists(ThemeThumbPath(themes.thumbsFolder, QStringLiteral("Dark"))));
    EXPECT_TRUE(events.isEmpty() && applied.isEmpty());

    answer = true;
    // On "yes", the new bytes take the file's place and the thumbnail of the old theme is removed.
    EXPECT_TRUE(themes.InstallTheme(path));
    EXPECT_EQ(contents(installed(QStringLiteral("Dark"))), fresh);
    EXPECT_FALSE(QFile::exists(ThemeThumbPath(themes.thumbsFolder, QStringLiteral("Dark"))));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(themes.themesFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"Dark.kestrel2theme"});
}

TEST_F(ThemeManagerTest, DamagedThemeIsRefusedAndTheCurrentOneStays)
{
    put(installed(QStringLiteral("Good")), themeBytes(QStringLiteral("Good"), 0xff00ff00));
    // Good becomes the current theme; the recorders are cleared so only what the damaged file
    // causes is checked.
    ASSERT_TRUE(themes.LoadTheme(QStringLiteral("Good")));
    applied.clear();
    events.clear();

    QByteArray damaged = themeBytes(QStringLiteral("Bad"), 0xffff0000);
    damaged[0] = char(0xff); // a negative description length
    damaged[3] = char(0xff);
    const QString path = download(QStringLiteral("Bad.kestrel2theme"), damaged);
    // The refusal names the theme and the reason; nothing is copied in and only the failure event
    // with the download path is sent.
    EXPECT_FALSE(themes.InstallTheme(path));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Theme Loading Failed: Bad (the description length is negative)")});
    EXPECT_FALSE(QFile::exists(installed(QStringLiteral("Bad"))));
    EXPECT_EQ(events, QStringList{QStringLiteral("13028 ") + path});

    // Already in the folder, damaged: refused on loading.
    shown.clear();
    put(installed(QStringLiteral("Bad")), damaged);
    // Loading a damaged file already in the folder fails the same way; the stored choice and the
    // current theme stay Good.
    EXPECT_FALSE(themes.LoadTheme(QStringLiteral("Bad")));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Theme Loading Failed: Bad (the description length is negative)")});
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(settings.ThemeStore, QStringLiteral("Good"));
    EXPECT_EQ(themes.currentName(), QStringLiteral("Good"));

    // A missing theme resets the stored choice.
    shown.clear();
    // A name with no file behind it shows this message and resets the stored choice to "No Theme".
    EXPECT_FALSE(themes.LoadTheme(QStringLiteral("Gone")));
    EXPECT_EQ(shown,
              QStringList{QStringLiteral("Error, theme file not found:Gone. Resetting to no-theme, please restart")});
    EXPECT_EQ(settings.ThemeStore, QStringLiteral("No Theme"));

    // Names never leave the themes folder.
    put(dir.filePath(QStringLiteral("Outside.kestrel2theme")), themeBytes(QStringLiteral("Outside"), 0xff000000));
    shown.clear();
    // Outside.kestrel2theme exists one folder up, yet "../Outside" is not loaded; only the
    // message's start is checked, not its reason.
    EXPECT_FALSE(themes.LoadTheme(QStringLiteral("../Outside")));
    EXPECT_TRUE(applied.isEmpty());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Theme Loading Failed: ../Outside"))) << shown[0].toStdString();
}

TEST_F(ThemeManagerTest, StartThemeNoThemeExtractAndDelete)
{
    for (const char *name : {"A", "B", "C"})
        put(installed(QString::fromLatin1(name)), themeBytes(QString::fromLatin1(name), 0xff445566));
    // With random choice off, the stored name decides the start theme.
    settings.ThemeStore = QStringLiteral("B");
    themes.LoadStartTheme();
    EXPECT_EQ(applied, QStringList{QStringLiteral("B")});

    applied.clear();
    // The picker gets the bound and returns an index. With three themes installed, bound - 1 gives
    // C and 0 gives A, so both ends of the list can be drawn.
    settings.Opt_Visual_RandomTheme = true;
    themes.LoadStartTheme([](int bound) { return bound - 1; });
    EXPECT_EQ(applied, QStringList{QStringLiteral("C")});
    applied.clear();
    themes.LoadStartTheme([](int) { return 0; });
    EXPECT_EQ(applied, QStringList{QStringLiteral("A")}) << "every installed theme can be drawn";

    // Choosing no theme stores "No Theme" and asks for a restart; a later start without random
    // choice applies nothing.
    themes.SelectNoTheme();
    EXPECT_EQ(settings.ThemeStore, QStringLiteral("No Theme"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Restart required to apply default theme")});
    applied.clear();
    settings.Opt_Visual_RandomTheme = false;
    themes.LoadStartTheme();
    EXPECT_TRUE(applied.isEmpty());

    // The item comes back as the stored PNG, here 30x20; an item the theme lacks yields an empty
    // result.
    const auto pic = themes.ExtractThemeItem(QStringLiteral("A"), QStringLiteral("MainPicture"));
    ASSERT_TRUE(pic);
    EXPECT_EQ(QImage::fromData(*pic).size(), QSize(30, 20));
    EXPECT_FALSE(themes.ExtractThemeItem(QStringLiteral("A"), QStringLiteral("TrayPicture")));

    put(ThemeThumbPath(themes.thumbsFolder, QStringLiteral("A")), "thumb");
    // A refused delete keeps the file. An accepted one asks by name, removes the file and its
    // thumbnail, and republishes the remaining names.
    answer = false;
    EXPECT_FALSE(themes.DeleteTheme(QStringLiteral("A")));
    EXPECT_TRUE(QFile::exists(installed(QStringLiteral("A"))));
    answer = true;
    EXPECT_TRUE(themes.DeleteTheme(QStringLiteral("A")));
    EXPECT_EQ(asked.last(), QStringLiteral("Delete Theme: A?"));
    EXPECT_FALSE(QFile::exists(installed(QStringLiteral("A"))));
    EXPECT_FALSE(QFile::exists(ThemeThumbPath(themes.thumbsFolder, QStringLiteral("A"))));
    EXPECT_EQ(menus.last(), QStringList({QStringLiteral("B"), QStringLiteral("C")}));
}

TEST_F(ThemeManagerTest, RebuildingTheSampleThemeGivesTheSameBytes)
{
    // The sample theme must already exist in the build's bin folder; the message names the tool
    // that draws it.
    QFile sample(QStringLiteral(KESTREL_BIN_DIR "/themes/Dusk.kestrel2theme"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly)) << "kestrel-mktheme draws the sample theme";
    const QByteArray bytes = sample.readAll();
    put(installed(QStringLiteral("Dusk")), bytes);
    QString error;
    // A rebuild reads the installed file and writes it again; equal bytes show that reading and
    // writing lose nothing.
    ASSERT_TRUE(themes.RebuildTheme(QStringLiteral("Dusk"), &error)) << error.toStdString();
    EXPECT_EQ(contents(installed(QStringLiteral("Dusk"))), bytes);

    QByteArray damaged = bytes;
    // Cutting the file to 100 bytes makes it unreadable; the rebuild fails with an error naming
    // the theme and leaves the file untouched.
    damaged.truncate(100);
    put(installed(QStringLiteral("Torn")), damaged);
    EXPECT_FALSE(themes.RebuildTheme(QStringLiteral("Torn"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Theme Loading Failed: Torn ("))) << error.toStdString();
    EXPECT_EQ(contents(installed(QStringLiteral("Torn"))), damaged) << "a refused theme is left as it was";
}
