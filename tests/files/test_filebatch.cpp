// The batch window's file work on real folders: renames, tag removals and
// moves, their stop at the first failure, and undo restoring every file;
// and the folder scan that finds each anime's folder.
#include "core/Settings.h"
#include "files/FileBatch.h"
#include "files/FolderMatch.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "playnext/FolderWalk.h"
#include "support/EventWait.h"
#include "support/FileTree.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Maps each file below root to its bytes through test::filesBelow; the keys are paths relative to
// root such as "show/…", and comparing two snapshots shows whether names and contents were all
// restored.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    return test::filesBelow(root);
}

// Creates the parent folders first; an ASSERT inside a void helper returns only from the helper,
// and the test goes on.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The log lines' words, trimmed, so the checks do not depend on surrounding blanks.
QStringList words(const TBatchResult &r)
{
    QStringList out;
    for (const TBatchLogLine &l : r.log)
        out << l.word.trimmed();
    return out;
}

// The anime for every batch call: id 1234 goes into the tag and the title fills %NAME% in the
// pattern rename below.
const TBatchAnime kShow{1234, QStringLiteral("Some Show: Second Season"), 12};

} // namespace

TEST(FileBatch, RenamesStopAtTheFirstFailureAndUndoRestoresEveryFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("show"));
    write(folder + QStringLiteral("/[Grp] Some Show - 01.mkv"), "1");
    write(folder + QStringLiteral("/[Grp] Some Show - 02.mkv"), "2");
    // This name has no episode the batch can identify; it is logged and counted as an error, but
    // the batch goes on to episode 2, so only a failed rename stops it.
    write(folder + QStringLiteral("/[Grp] Some Show - 00.mkv"), "no episode");
    write(folder + QStringLiteral("/[Grp] Some Show - 03.mkv"), "3");
    write(folder + QStringLiteral("/[Grp] Some Show - 04.mkv"), "4");
    // The name episode 3 would get is taken.
    write(folder + QStringLiteral("/[Grp] Some Show - 03[MID#1234#3#].mkv"), "someone else's");
    const auto before = snapshot(dir.path());

    TFileBatch batch;
    // The files are handled in this order, not in name order, as the order of the log lines shows.
    const QStringList files = {QStringLiteral("[Grp] Some Show - 01.mkv"), QStringLiteral("[Grp] Some Show - 00.mkv"),
                               QStringLiteral("[Grp] Some Show - 02.mkv"), QStringLiteral("[Grp] Some Show - 03.mkv"),
                               QStringLiteral("[Grp] Some Show - 04.mkv")};
    // tagOnly is true and no pattern is given, so each file keeps its name and gains the tag.
    TBatchResult r = batch.renameFiles(folder, files, kShow, true, QString());
    EXPECT_TRUE(r.stopped);
    // Two errors: the file without an episode and the failed rename of episode 3.
    EXPECT_EQ(r.errors, 2);
    EXPECT_EQ(words(r).mid(0, 4),
              (QStringList{"# Rename successful:", "!!! Unable to identify episode:", "# Rename successful:",
                           "! Rename FAILED:"}));
    // The last log line reports the one file left untouched, episode 4.
    EXPECT_TRUE(r.log.last().word.startsWith(QStringLiteral("Stopped: 1 more")));
    // Only the two files that were actually renamed are in the undo list, in the order of the
    // renames, each pair holding the old path and then the new one.
    ASSERT_EQ(batch.renameUndo().size(), 2);
    EXPECT_EQ(batch.renameUndo()[0],
              (TUndoPair{folder + QStringLiteral("/[Grp] Some Show - 01.mkv"),
                         folder + QStringLiteral("/[Grp] Some Show - 01[MID#1234#1#].mkv")}));
    // Episode 4 was never touched, the taken name kept its file.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/[Grp] Some Show - 04.mkv")));
    EXPECT_EQ(snapshot(dir.path()).value(QStringLiteral("show/[Grp] Some Show - 03[MID#1234#3#].mkv")),
              "someone else's");

    // Undo logs one line per pair, empties the list, and leaves every file as it was before the
    // batch, the taken name included.
    r = batch.undoRenames();
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(words(r), (QStringList{"# Undo Rename successful:", "# Undo Rename successful:"}));
    EXPECT_TRUE(batch.renameUndo().isEmpty());
    EXPECT_EQ(snapshot(dir.path()), before);

    // The pattern, then tags taken off again, then undone.
    r = batch.renameFiles(folder, {QStringLiteral("[Grp] Some Show - 01.mkv")}, kShow, false,
                          QStringLiteral("[%FANSUB%] %NAME% - %EP% %MALTAG%"));
    ASSERT_EQ(batch.renameUndo().size(), 1);
    const QString renamed = QFileInfo(batch.renameUndo()[0].newPath).fileName();
    EXPECT_EQ(renamed, QStringLiteral("[Grp] Some Show Second Season - 01 [MID#1234#1#].mkv"));
    // Removing the tag drops the blank before it as well, giving "[Grp] Some Show Second Season -
    // 01.mkv"; notes.mkv has no tag and gets its own log line.
    r = batch.removeTags(folder, {renamed, QStringLiteral("notes.mkv")});
    EXPECT_EQ(words(r), (QStringList{"# Remove Tag successful:", "!!! Unable to identify Mal ID Tag:"}));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/[Grp] Some Show Second Season - 01.mkv")));
    // The file comes back under the pattern name rather than its first name, so this undo reverses
    // only the tag removal.
    batch.undoRenames();
    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + renamed));
}

TEST(FileBatch, MovesNeverReplaceAndUndoBringsThemBack)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("downloads"));
    const QString to = dir.filePath(QStringLiteral("anime/Show"));
    for (const char *f : {"a - 01.mkv", "a - 02.mkv", "a - 03.mkv"})
        write(from + QLatin1Char('/') + QLatin1String(f), f);
    // The second file's name is already taken in the target folder.
    write(to + QStringLiteral("/a - 02.mkv"), "already there");
    const auto before = snapshot(dir.path());
    TFileBatch batch;

    // Moving to the folder the files are in, or to a folder that does not exist, gives a single
    // log line and moves nothing.
    EXPECT_EQ(words(batch.moveFiles(from, {QStringLiteral("a - 01.mkv")}, from)),
              QStringList{"!!! Error: Same Folders"});
    EXPECT_EQ(words(batch.moveFiles(from, {QStringLiteral("a - 01.mkv")}, dir.filePath(QStringLiteral("nope")))),
              QStringList{"Error: directory doesn't exist."});

    // The first file moves, the second fails because the target exists, and the batch stops before
    // the third.
    TBatchResult r = batch.moveFiles(
        from, {QStringLiteral("a - 01.mkv"), QStringLiteral("a - 02.mkv"), QStringLiteral("a - 03.mkv")}, to);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(words(r).mid(0, 2), (QStringList{"# Move successful:", "! MOVE FAILED:"}));
    EXPECT_EQ(batch.moveUndo().size(), 1);
    EXPECT_EQ(snapshot(dir.path()).value(QStringLiteral("anime/Show/a - 02.mkv")), "already there");
    // The file that failed keeps its place and its content, which is its own name as written
    // above.
    EXPECT_EQ(snapshot(dir.path()).value(QStringLiteral("downloads/a - 02.mkv")), "a - 02.mkv");

    r = batch.undoMoves();
    EXPECT_EQ(words(r), QStringList{"# Undo Move successful:"});
    EXPECT_EQ(snapshot(dir.path()), before);

    // A file that comes back to a name taken meanwhile stays where it is,
    // and stays in the undo list for another try.
    r = batch.moveFiles(from, {QStringLiteral("a - 01.mkv"), QStringLiteral("a - 03.mkv")}, to);
    ASSERT_EQ(batch.moveUndo().size(), 2);
    // A new file now sits where the first file would return.
    write(from + QStringLiteral("/a - 01.mkv"), "new download");
    r = batch.undoMoves();
    // The failed undo keeps both pairs, and pairs are removed once undone (the list is empty after
    // the retry below), so the failure also kept the second file from moving back.
    EXPECT_EQ(words(r).first(), QStringLiteral("! Undo MOVE FAILED:"));
    EXPECT_EQ(batch.moveUndo().size(), 2);
    EXPECT_EQ(snapshot(dir.path()).value(QStringLiteral("downloads/a - 01.mkv")), "new download");
    // The moved file stays in the target folder with its content.
    EXPECT_EQ(snapshot(dir.path()).value(QStringLiteral("anime/Show/a - 01.mkv")), "a - 01.mkv");
    QFile::remove(from + QStringLiteral("/a - 01.mkv"));
    // With the blocking file removed, the retry undoes both moves and leaves the tree exactly as
    // it was at the start.
    r = batch.undoMoves();
    EXPECT_EQ(r.errors, 0);
    EXPECT_TRUE(batch.moveUndo().isEmpty());
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(FolderMatch, FolderTitlesAndTheScanBelowARoot)
{
    const struct {
        const char *folder;
        const char *title;
    } titles[] = {
        {"[Grp] Some Show (2012)", "Some Show"},
        {"Some_Show_Second_Season", "Some Show Second Season"},
        {"[Grp] Mushishi [BD 1080p]", "Mushishi"},
    };
    // FolderTitle drops bracketed groups and tags and a year in parentheses, and turns underscores
    // into blanks.
    for (const auto &t : titles)
        EXPECT_EQ(FolderTitle(QString::fromUtf8(t.folder)), QString::fromUtf8(t.title)) << t.folder;

    QTemporaryDir dir;
    // The hidden folder must not appear in the result.
    for (const char *f : {"b/b1", "a/a2", "a/a1/deep", ".hidden/x"})
        QDir(dir.path()).mkpath(QString::fromLatin1(f));
    // A symbolic link from a/a1 back to the root; the scan must end, and no path through the link
    // appears in the result.
    QFile::link(dir.path(), dir.filePath(QStringLiteral("a/a1/loop"))); // back to the root
    // The cancel flag is never set, so the scan runs to the end.
    std::atomic_bool cancel{false};
    FindFilesControl control;
    control.cancel = &cancel;
    QStringList found;
    for (const QString &f : CollectFolders(dir.path(), control))
        found << QDir(dir.path()).relativeFilePath(f);
    // The result lists the first level, then the second, then the third, sorted by name within
    // each level.
    EXPECT_EQ(found, (QStringList{"a", "b", "a/a1", "a/a2", "a/a1/deep", "b/b1"}));
}

TEST(FolderMatch, StrictAndFullScans)
{
    // The Qt core application has to exist before the plugins are created.
    test::ensureCoreApp();
    QTemporaryDir profile;
    TSettings settings{profile.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    engine.setFactory(PlugAnimeList,
                      [&] { return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, profile.path()); });
    engine.LoadPlugin(PlugAnimeList);
    // Builds one list entry; every entry has 12 episodes and the same series status, and only id,
    // title and the user's status vary.
    auto entry = [](int id, const char *title, int status) {
        return QStringLiteral("<anime><series_animedb_id>%1</series_animedb_id><series_title>%2</series_title>"
                              "<series_synonyms></series_synonyms><series_episodes>12</series_episodes>"
                              "<series_status>2</series_status><my_status>%3</my_status></anime>")
            .arg(id)
            .arg(QString::fromUtf8(title))
            .arg(status);
    };
    // Loads two anime, id 1 "Some Show" and id 2 "The Melancholy of Haruhi Suzumiya", into the
    // list plugin.
    engine.pluginAs<TPlgAnimeList>(PlugAnimeList)
        ->ParseListDocument(QStringLiteral("<myanimelist>") + entry(1, "Some Show", 2)
                                + entry(2, "The Melancholy of Haruhi Suzumiya", 1) + QStringLiteral("</myanimelist>"),
                            false);
    // The detection callback always reports nothing, so matches can come only from the folder
    // titles.
    TPlgRecognition matcher(engine, settings, [] { return TDetection{DetectStatus::Nothing, kNoMedia, {}}; });
    // The ids of the rows shown, as strings; a match outside this list does not count.
    const QStringList shown = {QStringLiteral("1"), QStringLiteral("2")};

    // A folder title equal to the anime's title matches without the full search.
    EXPECT_EQ(MatchFolderTitle(matcher, FolderTitle(QStringLiteral("[Grp] Some Show (2012)")), false, shown), 1);
    const QString loose = FolderTitle(QStringLiteral("Haruhi Suzumiya Melancholy"));
    // The same words in another order match only when the last argument is true.
    EXPECT_EQ(MatchFolderTitle(matcher, loose, false, shown), -1);
    EXPECT_EQ(MatchFolderTitle(matcher, loose, true, shown), 2);
    // Id 2 is not among the rows shown, so the same search gives -1.
    EXPECT_EQ(MatchFolderTitle(matcher, loose, true, {QStringLiteral("1")}), -1); // not a row
}
