/*
 * Checks the file helpers. writeFileAtomic creates missing folders, replaces the whole file and
 * leaves it with no group or other access, even over a file that had them. setAside renames a file
 * to the first free numbered backup name. decodeText picks the encoding from a byte order mark or
 * the bytes themselves. readLines and writeLines round-trip a list of lines.
 */
#include "platform/FileUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel::platform;

TEST(FileUtil, AtomicWriteCreatesPrivateFileAndReplacesWhole)
{
    QTemporaryDir dir;
    // The "sub" folder does not exist yet; the write must create it.
    const QString path = dir.filePath(QStringLiteral("sub/a.txt"));
    ASSERT_TRUE(writeFileAtomic(path, "first"));
    const auto perms = QFile::permissions(path);
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_EQ(perms & 0x00FF, 0) << "group and others must have no access";
    ASSERT_TRUE(writeFileAtomic(path, "second"));
    QByteArray data;
    ASSERT_TRUE(readFile(path, &data));
    EXPECT_EQ(data, "second");

    // A file that others could read before is private after the next write.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(writeFileAtomic(path, "third"));
    EXPECT_EQ(QFile::permissions(path) & 0x00FF, 0) << "rewritten files must stay private";
}

// Each call moves the file to path + suffix + ".N" with the lowest free N, starting at 1, and
// returns the new path, so a second damaged file goes to ".bak.2" and ".bak.1" is kept.
TEST(FileUtil, SetAsideNumbersTheCopiesAndNeverReplacesOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xml"));
    ASSERT_TRUE(writeFileAtomic(path, "first damage"));
    EXPECT_EQ(setAside(path, QStringLiteral(".bak")), path + QStringLiteral(".bak.1"));
    ASSERT_TRUE(writeFileAtomic(path, "second damage"));
    EXPECT_EQ(setAside(path, QStringLiteral(".bak")), path + QStringLiteral(".bak.2"));
    QByteArray first, second;
    ASSERT_TRUE(readFile(path + QStringLiteral(".bak.1"), &first));
    ASSERT_TRUE(readFile(path + QStringLiteral(".bak.2"), &second));
    EXPECT_EQ(first, "first damage");
    EXPECT_EQ(second, "second damage");
    EXPECT_FALSE(QFile::exists(path));

    // With every name taken the file stays where it is.
    ASSERT_TRUE(writeFileAtomic(path, "third damage"));
    // Takes every number from 3 to kMaxSetAside, so no free name is left. setAside then returns an
    // empty path with an error and the file stays in place.
    for (int n = 3; n <= kMaxSetAside; ++n)
        ASSERT_TRUE(writeFileAtomic(path + QStringLiteral(".bak.%1").arg(n), "taken"));
    QString error;
    EXPECT_TRUE(setAside(path, QStringLiteral(".bak"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
}

TEST(FileUtil, DecodeTextHonoursByteOrderMarksAndFallsBackToLatin1)
{
    // A UTF-8 byte order mark is dropped. Valid UTF-8 without a mark is read as UTF-8, a lone byte
    // that is not valid UTF-8 falls back to Latin-1, and the UTF-16 little-endian mark selects
    // that encoding.
    EXPECT_EQ(decodeText("\xEF\xBB\xBF"
                         "caf\xC3\xA9"),
              QStringLiteral("café"));
    EXPECT_EQ(decodeText("caf\xC3\xA9"), QStringLiteral("café"));
    EXPECT_EQ(decodeText("caf\xE9"), QStringLiteral("café"));
    EXPECT_EQ(decodeText(QByteArray("\xFF\xFE"
                                    "a\0b\0",
                                    6)),
              QStringLiteral("ab"));
}

TEST(FileUtil, LinesRoundTripAndMissingFileIsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list"));
    // Starts true so the test shows that readLines sets it to false for a missing file.
    bool ok = true;
    EXPECT_TRUE(readLines(path, &ok).isEmpty());
    EXPECT_FALSE(ok);
    // An empty line in the middle must survive the round trip.
    const QStringList lines{QStringLiteral("[|1|][|/a b|]"), QString(), QStringLiteral("x")};
    ASSERT_TRUE(writeLines(path, lines));
    EXPECT_EQ(readLines(path, &ok), lines);
    EXPECT_TRUE(ok);
}
