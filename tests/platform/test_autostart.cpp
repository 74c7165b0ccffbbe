/*
 * Checks the Linux autostart support. desktopExecArgument turns an executable path into the quoted
 * Exec value of a desktop entry. setAutostart(true) writes the program's shipped desktop entry
 * into the autostart folder under XDG_CONFIG_HOME, with its Exec line replaced and the autostart
 * key appended, and removes an entry under the older file name while leaving unrelated entries
 * alone. setAutostart(false) removes both the entry and the older file. XDG_CONFIG_HOME is pointed
 * at a temporary folder for the test and restored at the end.
 */
#include "platform/Autostart.h"
#include "platform/FileUtil.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kestrel::platform::desktopExecArgument;

// The path goes in double quotes. A quote, a dollar sign and a backtick get a backslash, and that
// backslash is doubled again by the entry file's own escaping, so `"` becomes `\\"` and one
// backslash becomes four. A percent sign is doubled, newline and tab are written as \n and \t, and
// non-ASCII text stays as it is.
TEST(Autostart, ExecArgumentIsQuotedAndEscapedTwice)
{
    const struct {
        const char *path;
        const char *exec; // as it stands in the file
    } cases[] = {
        {"/usr/bin/kestrel", R"("/usr/bin/kestrel")"},
        {"/opt/Kestrel 2/kestrel", R"("/opt/Kestrel 2/kestrel")"},
        {R"(/x/"q")", R"("/x/\\"q\\"")"},
        {"/x/$HOME", R"("/x/\\$HOME")"},
        {"/x/`id`", R"("/x/\\`id\\`")"},
        {R"(/x/a\b)", R"("/x/a\\\\b")"},
        {"/x/100%", R"("/x/100%%")"},
        {"/x/a\nb\tc", R"("/x/a\nb\tc")"},
        {"/x/\u00E9", "\"/x/\u00E9\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(desktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

// The autostart entry is the program's desktop entry with its own Exec and the
// autostart key; an entry an older version wrote under another name goes.
TEST(Autostart, EntryCopiesTheDesktopEntryAndReplacesTheOlderOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Kept so the variable can be put back at the end.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    // The older name must be removed by setAutostart; the foreign entry must survive.
    const QString older = dir.filePath(QStringLiteral("autostart/kestrel.desktop"));
    const QString foreign = dir.filePath(QStringLiteral("autostart/other.desktop"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("autostart"))));
    ASSERT_TRUE(
        kestrel::platform::writeFileAtomic(older, "[Desktop Entry]\nType=Application\nName=Kestrel 2\nExec=k\n"));
    ASSERT_TRUE(kestrel::platform::writeFileAtomic(foreign, "[Desktop Entry]\nName=Other\n"));

    // The entry's path is autostart/<application id>.desktop inside XDG_CONFIG_HOME.
    EXPECT_EQ(kestrel::platform::autostartFilePath(),
              dir.filePath(QStringLiteral("autostart/io.github.kestrel.Kestrel.desktop")));
    ASSERT_TRUE(kestrel::platform::setAutostart(true, QStringLiteral("/opt/k 2/kestrel")));
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(foreign));

    // The expected lines are the shipped entry with each Exec= line replaced by the quoted path
    // and the autostart key appended last. Empty lines are skipped on both sides before comparing.
    QFile source(QStringLiteral(KESTREL_TEST_DATA_DIR "/../resources/linux/io.github.kestrel.Kestrel.desktop"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QStringList expected = QString::fromUtf8(source.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : expected)
        if (line.startsWith(QLatin1String("Exec=")))
            line = QStringLiteral("Exec=\"/opt/k 2/kestrel\"");
    expected << QStringLiteral("X-GNOME-Autostart-enabled=true");
    QByteArray written;
    ASSERT_TRUE(kestrel::platform::readFile(kestrel::platform::autostartFilePath(), &written));
    EXPECT_EQ(QString::fromUtf8(written).split(u'\n', Qt::SkipEmptyParts), expected);

    // The older file is written again to check that disabling removes it too.
    ASSERT_TRUE(
        kestrel::platform::writeFileAtomic(older, "[Desktop Entry]\nType=Application\nName=Kestrel 2\nExec=k\n"));
    ASSERT_TRUE(kestrel::platform::setAutostart(false, QStringLiteral("/opt/k 2/kestrel")));
    EXPECT_FALSE(QFileInfo::exists(kestrel::platform::autostartFilePath()));
    EXPECT_FALSE(QFileInfo::exists(older));
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
