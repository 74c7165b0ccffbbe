// The queue file on its own: what it keeps, and what it does with a file it
// cannot trust.
#include "platform/FileUtil.h"
#include "updates/UpdateQueue.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Returns true only when the file opens and every byte is written; a short write counts as
// failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as an empty array.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds an update in which only Episode is set.
AnimeUpdateType episode(const char *ep)
{
    AnimeUpdateType u;
    u.Episode = QString::fromLatin1(ep);
    return u;
}

// Each test gets its own empty temporary directory, so no queue file or set-aside file is shared
// between tests.
class UpdateQueueFile : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QLatin1String(TUpdateQueue::FileName)); }
    // Set-aside names are the queue file's path plus ".bad." and a number, for example
    // "<queue>.bad.2".
    QString aside(int n) const { return path() + QStringLiteral(".bad.%1").arg(n); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(UpdateQueueFile, FilesOfTheWrongShapeOrVersionAreSetAsideNeverOverwritten)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", "{broken"},
        {"an array", "[]"},
        {"no list of updates", R"({"version": 1})"},
        {"updates that are no list", R"({"version": 1, "updates": {"id": 5}})"},
        {"no version", R"({"updates": []})"},
        {"a later version", R"({"version": 99, "updates": []})"},
        {"a version that is text", R"({"version": "1", "updates": []})"},
        {"empty", ""},
    };
    // One earlier bad file stays where it is: the next ones are numbered on.
    ASSERT_TRUE(writeBytes(aside(1), "earlier"));
    // aside(1) is already taken, so the first bad file is expected at .bad.2 and the eight cases
    // fill .bad.2 through .bad.9 in order.
    int n = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(path(), c.bytes));
        TUpdateQueue q(path());
        QString error;
        EXPECT_FALSE(q.load(&error));
        EXPECT_TRUE(q.isEmpty());
        ++n;
        // The load error must name the exact path the bad file was moved to.
        EXPECT_TRUE(error.contains(aside(n))) << error.toStdString();
        EXPECT_EQ(readBytes(aside(n)), c.bytes);
        // The file was moved, not copied: nothing is left at the queue path.
        EXPECT_FALSE(QFile::exists(path()));
        // The next save starts a new file beside the one set aside.
        q.merge(7, QStringLiteral("T"), episode("3"));
        // Saving after a failed load writes a fresh file that loads back with the merged entry.
        ASSERT_TRUE(q.save());
        TUpdateQueue again(path());
        ASSERT_TRUE(again.load());
        ASSERT_EQ(again.entries().size(), 1);
        EXPECT_EQ(again.entries().first().fields.Episode, QStringLiteral("3"));
        // Writing the new queue file leaves the set-aside copy byte for byte as it was.
        EXPECT_EQ(readBytes(aside(n)), c.bytes);
    }
    EXPECT_EQ(readBytes(aside(1)), "earlier");
}

TEST_F(UpdateQueueFile, AFolderInItsPlaceIsSetAsideToo)
{
    // mkpath puts a directory where the queue file should be.
    ASSERT_TRUE(QDir().mkpath(path()));
    TUpdateQueue q(path());
    EXPECT_FALSE(q.load());
    // The directory is moved to the first free set-aside name, just as a bad file would be.
    EXPECT_TRUE(QFileInfo(aside(1)).isDir());
    q.merge(7, QStringLiteral("T"), episode("3"));
    EXPECT_TRUE(q.save());
    EXPECT_TRUE(QFileInfo(path()).isFile());
}

TEST_F(UpdateQueueFile, AFileThatCannotBeSetAsideIsNeverSavedOver)
{
    // Every name to set it aside under is taken.
    for (int i = 1; i <= platform::kMaxSetAside; ++i)
        ASSERT_TRUE(writeBytes(aside(i), "earlier"));
    // Valid JSON, but an array, so the load rejects it; with every set-aside name taken it cannot
    // be moved.
    ASSERT_TRUE(writeBytes(path(), "[1, 2]"));
    TUpdateQueue q(path());
    QString error;
    EXPECT_FALSE(q.load(&error));
    EXPECT_FALSE(error.isEmpty());
    q.merge(7, QStringLiteral("T"), episode("3"));
    // The save must fail rather than replace a file that was never set aside.
    EXPECT_FALSE(q.save(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(path()), "[1, 2]");
}

TEST_F(UpdateQueueFile, SavedPrivateAndReadAgain)
{
    // A file of today's earlier format, readable by others.
    ASSERT_TRUE(writeBytes(path(), R"({"version": 1, "updates": [
        {"id": 7, "title": "T", "fields": {"Episode": "3"}, "attempts": 2, "error": "x", "stuck": false}]})"));
    // 0644-style permissions: readable by group and others.
    ASSERT_TRUE(QFile::setPermissions(
        path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    TUpdateQueue q(path());
    ASSERT_TRUE(q.load());
    ASSERT_EQ(q.entries().size(), 1);
    EXPECT_EQ(q.entries().first().fields.Episode, QStringLiteral("3"));
    EXPECT_EQ(q.entries().first().attempts, 2);
    ASSERT_TRUE(q.save());
    const auto perms = QFile::permissions(path());
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // In QFileDevice::Permissions the low byte holds the group bits (0x00F0) and the other bits
    // (0x000F), so this checks that all of them are cleared.
    EXPECT_EQ(perms & 0x00FF, 0) << "group and others must have no access";
    // A file that loads correctly is rewritten in place and never set aside.
    EXPECT_FALSE(QFile::exists(aside(1)));
}
