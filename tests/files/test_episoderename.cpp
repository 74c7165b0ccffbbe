// Renaming episode files on disk: the pattern and tag names, and the cases
// where the rename must not happen (an existing target, a file still being
// written, a missing file), with long names and names in other scripts.
#include "files/EpisodeRename.h"
#include "platform/FileOps.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

using namespace kestrel;

namespace {

// The default pattern, used when a row gives none; the expected names show how it is filled:
// "[GroupA] Some Show S2 - 05 [720p].mkv" with title "Some Show: Second Season", episode 5, id
// 1234 and total 12 becomes "[GroupA] Some Show Second Season - 05 [MID#1234#5#].mkv", so the
// group comes from the old name's bracketed prefix, the colon is dropped from the title and the
// tag holds id and episode.
const QString kPattern = QStringLiteral("[%FANSUB%] %NAME% - %EP% %MALTAG%");

// Creates or truncates the file and returns the bytes it was given, so the caller keeps exactly
// what it wrote for the comparison after the rename; a failed open counts as a test failure naming
// the path, but the bytes are still returned.
QByteArray writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return bytes;
}

// A file that cannot be opened reads as "<missing>", so a comparison with expected content fails
// visibly instead of matching an empty array.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One row of the table: the file made in a fresh folder, the values handed to TEpisodeName, and
// the file name expected afterwards.
struct RenameCase {
    const char *file;
    const char *title;
    int episode, id, total;
    // True keeps the old name and only inserts the tag before the extension, as the second row
    // shows; false builds the whole name from the pattern.
    bool tagOnly;
    const char *pattern;  // null: the default
    const char *expected; // null: nothing to do
};

} // namespace

TEST(EpisodeRename, PatternAndTagNamesOnRealFiles)
{
    // The padding of %EP% follows the total, as the first and fourth rows show: with a total of
    // 12, episode 5 is written 05; with 150 it is written 005. In the row with title
    // "../Evil/\tName\x01" and pattern "%NAME% %EP%", the result is "Evil Name 03.mkv".
    const RenameCase cases[] = {
        {"[GroupA] Some Show S2 - 05 [720p].mkv", "Some Show: Second Season", 5, 1234, 12, false, nullptr,
         "[GroupA] Some Show Second Season - 05 [MID#1234#5#].mkv"},
        {"[GroupA] Some Show S2 - 05 [720p].mkv", "Some Show: Second Season", 5, 1234, 12, true, nullptr,
         "[GroupA] Some Show S2 - 05 [720p][MID#1234#5#].mkv"},
        // No group: the empty brackets go, and so does the blank before them.
        {"Some Show S2 - 05.mkv", "Some Show: Second Season", 5, 1234, 12, false, nullptr,
         "Some Show Second Season - 05 [MID#1234#5#].mkv"},
        {"[GroupA] Some Show S2 - 05 [720p].mkv", "Some Show: Second Season", 5, 1234, 150, false, nullptr,
         "[GroupA] Some Show Second Season - 005 [MID#1234#5#].mkv"},
        // Only the last extension is the extension.
        {"Show.mkv.2.mkv", "Show", 2, 1, 12, true, nullptr, "Show.mkv.2[MID#1#2#].mkv"},
        // The tag is there already (any letter case): nothing to do.
        {"Show - 02 [mid#1#2#].mkv", "Show", 2, 1, 12, true, nullptr, nullptr},
        // The pattern gives the name the file has.
        {"Show - 02.mkv", "Show", 2, 1, 12, false, "%NAME% - %EP%", nullptr},
        // Slashes, control characters and a leading dot never reach the disk.
        {"x.mkv", "../Evil/\tName\x01", 3, 7, 12, false, "%NAME% %EP%", "Evil Name 03.mkv"},
        {"x.mkv", ".hidden", 3, 7, 12, false, "%NAME%", "hidden.mkv"},
        // Another script, kept as written.
        {"[Sub] Shingeki 05.mkv", "進撃の巨人 第2期", 5, 25777, 12, false, nullptr,
         "[Sub] 進撃の巨人 第2期 - 05 [MID#25777#5#].mkv"},
    };
    // Each row gets its own QTemporaryDir, so the check that exactly one file is left applies to
    // that row alone.
    for (const RenameCase &c : cases) {
        // Several rows share a file name, so the trace adds the title to tell their failures
        // apart.
        SCOPED_TRACE(c.file + std::string(" / ") + c.title);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString original = dir.filePath(QString::fromUtf8(c.file));
        // The content includes the file name, so every row writes different bytes and the check
        // after the rename proves that this file was moved, not some other.
        const QByteArray bytes = writeFile(original, QByteArray("episode ") + c.file);
        // The fields are given in the order title, episode, id, total, tagOnly, pattern; a row
        // without a pattern uses kPattern.
        TEpisodeName name{QString::fromUtf8(c.title),
                          c.episode,
                          c.id,
                          c.total,
                          c.tagOnly,
                          c.pattern ? QString::fromUtf8(c.pattern) : kPattern};
        // path goes in by reference: on Renamed it comes back as the new path, on NothingToDo it
        // must come back unchanged.
        QString path = original;
        QString error;
        const RenameResult r = RenameEpisodeFile(path, name, &error);
        if (!c.expected) {
            EXPECT_EQ(r, RenameResult::NothingToDo);
            EXPECT_EQ(path, original);
            EXPECT_EQ(readFile(original), bytes);
            continue;
        }
        // ASSERT rather than EXPECT, so the path and content checks below are skipped once the
        // rename has failed; the error text is printed with the failure.
        ASSERT_EQ(r, RenameResult::Renamed) << error.toStdString();
        EXPECT_EQ(path, dir.filePath(QString::fromUtf8(c.expected)));
        EXPECT_EQ(readFile(path), bytes);
        // The original is gone and the folder holds one file, so the rename moved the file rather
        // than copying it.
        EXPECT_FALSE(QFileInfo::exists(original));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }
}

TEST(EpisodeRename, NeverReplacesAFileNorRenamesOneBeingWritten)
{
    QTemporaryDir dir;
    // tagOnly is true, so the name aimed at is the old name with "[MID#1#2#]" before ".mkv", which
    // is exactly `taken`.
    const TEpisodeName name{QStringLiteral("Show"), 2, 1, 12, true, kPattern};
    const QString source = dir.filePath(QStringLiteral("Show - 02.mkv"));
    const QString taken = dir.filePath(QStringLiteral("Show - 02[MID#1#2#].mkv"));
    writeFile(source, "the episode");
    writeFile(taken, "another file");

    QString path = source;
    QString error;
    // With the target present the call fails and neither file's content changes.
    EXPECT_EQ(RenameEpisodeFile(path, name, &error), RenameResult::Failed);
    EXPECT_EQ(path, taken); // the path aimed at
    EXPECT_TRUE(error.contains(QStringLiteral("already exists"))) << error.toStdString();
    EXPECT_EQ(readFile(source), "the episode");
    EXPECT_EQ(readFile(taken), "another file");

    // Still being downloaded: left where it is.
    QFile::remove(taken);
    // A raw POSIX descriptor opened for appending keeps the file open for writing while
    // RenameEpisodeFile runs; encodeName turns the path into the file system's encoding.
    const int fd = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    path = source;
    // The rename is refused while the writer holds the file, and the error says so.
    EXPECT_EQ(RenameEpisodeFile(path, name, &error), RenameResult::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("still being written"))) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(source));
    ::close(fd);
    // Open for reading (a player) is fine.
    const int rd = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    path = source;
    EXPECT_EQ(RenameEpisodeFile(path, name, &error), RenameResult::Renamed) << error.toStdString();
    ::close(rd);
    // After the rename the tagged name holds the episode's bytes.
    EXPECT_EQ(readFile(taken), "the episode");

    // Gone: a failure, nothing created.
    path = dir.filePath(QStringLiteral("missing.mkv"));
    // A path to no file fails, and the folder still holds only the one file renamed above, so
    // nothing was created.
    EXPECT_EQ(RenameEpisodeFile(path, name, &error), RenameResult::Failed);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(EpisodeRename, LongNamesAreShortenedOnCharacterBoundariesKeepingTagAndExtension)
{
    // The units take 1, 3 and 4 bytes in UTF-8, so a cut in the wrong place would split a
    // multi-byte character or, for the emoji, a surrogate pair.
    for (const QString &unit : {QStringLiteral("a"), QStringLiteral("進"), QStringLiteral("\U0001F600")}) {
        SCOPED_TRACE(unit.toStdString());
        QTemporaryDir dir;
        QString stem;
        // Grows the stem until it is at least 230 bytes: 230 units of "a", 77 of "進" (231 bytes)
        // or 58 of the emoji (232 bytes).
        while (stem.toUtf8().size() < 230)
            stem += unit;
        const QString original = dir.filePath(stem + QStringLiteral(".mkv"));
        writeFile(original, "long");

        QString path = original;
        QString error;
        ASSERT_EQ(RenameEpisodeFile(path, {QStringLiteral("T"), 4, 99, 12, true, kPattern}, &error),
                  RenameResult::Renamed)
            << error.toStdString();
        const QString name = QFileInfo(path).fileName();
        // The shortened name fits platform::kMaxFileNameBytes, and the tag and extension at its
        // end survive the cut.
        EXPECT_LE(name.toUtf8().size(), platform::kMaxFileNameBytes);
        EXPECT_TRUE(name.endsWith(QStringLiteral("[MID#99#4#].mkv"))) << name.toStdString();
        // A QString cut between the halves of a surrogate pair does not come back unchanged from a
        // round trip through UTF-8, so equality shows that the cut fell on a character boundary.
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name); // no half characters
        EXPECT_EQ(readFile(path), "long");

        // A title longer than a name may be.
        QString again = path;
        QString title;
        while (title.toUtf8().size() < 400)
            title += unit;
        // With tagOnly false the whole name is built from the title, so the title itself has to be
        // cut to fit.
        ASSERT_EQ(RenameEpisodeFile(again, {title, 4, 99, 12, false, QStringLiteral("%NAME% %MALTAG%")}, &error),
                  RenameResult::Renamed)
            << error.toStdString();
        EXPECT_LE(QFileInfo(again).fileName().toUtf8().size(), platform::kMaxFileNameBytes);
        EXPECT_TRUE(again.endsWith(QStringLiteral(".mkv")));
        EXPECT_EQ(readFile(again), "long");
    }
}

TEST(FileOps, MoveAcrossFoldersNeverReplaces)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("a"));
    QDir(dir.path()).mkpath(QStringLiteral("b"));
    const QString from = dir.filePath(QStringLiteral("a/x.mkv"));
    const QString to = dir.filePath(QStringLiteral("b/x.mkv"));
    writeFile(from, "one");
    writeFile(to, "two");
    QString error;
    // The move fails while the target exists, and both files keep their content.
    EXPECT_FALSE(platform::moveFileNoReplace(from, to, &error));
    EXPECT_EQ(readFile(from), "one");
    EXPECT_EQ(readFile(to), "two");
    QFile::remove(to);
    // Once the target is gone the same move succeeds and the source no longer exists.
    EXPECT_TRUE(platform::moveFileNoReplace(from, to, &error)) << error.toStdString();
    EXPECT_EQ(readFile(to), "one");
    EXPECT_FALSE(QFileInfo::exists(from));
}
