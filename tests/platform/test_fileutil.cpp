#include "platform/FileUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel::platform;

TEST(FileUtil, AtomicWriteCreatesPrivateFileAndReplacesWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/a.txt"));
    ASSERT_TRUE(writeFileAtomic(path, "first"));
    const auto perms = QFile::permissions(path);
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_EQ(perms & 0x00FF, 0) << "group and others must have no access";
    ASSERT_TRUE(writeFileAtomic(path, "second"));
    QByteArray data;
    ASSERT_TRUE(readFile(path, &data));
    EXPECT_EQ(data, "second");
}

TEST(FileUtil, DecodeTextHonoursByteOrderMarksAndFallsBackToLatin1)
{
    EXPECT_EQ(decodeText("\xEF\xBB\xBF" "caf\xC3\xA9"), QStringLiteral("café"));
    EXPECT_EQ(decodeText("caf\xC3\xA9"), QStringLiteral("café"));
    EXPECT_EQ(decodeText("caf\xE9"), QStringLiteral("café"));
    EXPECT_EQ(decodeText(QByteArray("\xFF\xFE" "a\0b\0", 6)), QStringLiteral("ab"));
}

TEST(FileUtil, LinesRoundTripAndMissingFileIsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list"));
    bool ok = true;
    EXPECT_TRUE(readLines(path, &ok).isEmpty());
    EXPECT_FALSE(ok);
    const QStringList lines{QStringLiteral("[|1|][|/a b|]"), QString(), QStringLiteral("x")};
    ASSERT_TRUE(writeLines(path, lines));
    EXPECT_EQ(readLines(path, &ok), lines);
    EXPECT_TRUE(ok);
}
