// The batch window over real folders, under the offscreen platform: its
// rows and filters, finding, assigning and creating folders, and the file
// batches with their coloured log and undo restoring every file.
#include "core/Events.h"
#include "core/Settings.h"
#include "gui/files/BatchToolOwner.h"
#include "lists/PlgAnimeList.h"
#include "playnext/FolderWalk.h"
#include "playnext/PlgPlayNext.h"
#include "support/EventWait.h"
#include "support/FileTree.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Builds one list entry with the given id, title and my_status; series_episodes is always 12 and
// series_status always 2. The title goes into the markup as given, so a title must not hold XML
// markup characters. In the first test, status 1 and 6 rows show by default, status 2 only once
// FilterCompleted is checked, and status 4 never.
QString entry(int id, const char *title, int status)
{
    return QStringLiteral("<anime><series_animedb_id>%1</series_animedb_id><series_title>%2</series_title>"
                          "<series_synonyms></series_synonyms><series_episodes>12</series_episodes>"
                          "<series_status>2</series_status><my_status>%3</my_status></anime>")
        .arg(id)
        .arg(QString::fromUtf8(title))
        .arg(status);
}

// Five entries, ids 1 to 5. Ids 1 and 2 have folders made for them in Rig, and id 3 is the only
// completed-style status 2. Id 5's title holds '/', ':' and '?', so a folder created for it must
// be renamed.
const QString kList = QStringLiteral("<myanimelist>") + entry(1, "Some Show", 1) + entry(2, "Mushishi", 1)
    + entry(3, "Old Show", 2) + entry(4, "Dropped Show", 4) + entry(5, "Fate/Zero: Part?", 6)
    + QStringLiteral("</myanimelist>");

// One test's world: a profile folder for settings and plugin data, and a disk folder for the
// series folders and files. Members are built in declaration order, so settings can use the
// profile path. They are destroyed in reverse, so the owner and its window go before the engine,
// settings and folders they refer to.
struct Rig {
    QTemporaryDir profile;
    QTemporaryDir disk;
    TSettings settings{profile.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    // Records what the code under test asks of the shell, such as the links it opens and how deep
    // the busy state is nested; the tests read these afterwards.
    test::ScriptedDialogs shell;
    std::unique_ptr<TBatchToolOwner> owner;

    Rig()
    {
        // A widget application must exist before any window is built.
        test::ensureWidgetApp();
        // mkpath also creates the parent "anime". Two folders match list titles, "misc" matches
        // none, "downloads" holds the test files and "new" is where missing folders get created.
        for (const char *f : {"anime/[Grp] Some Show (2012)", "anime/Mushishi", "anime/misc", "downloads", "new"})
            QDir(disk.path()).mkpath(QString::fromLatin1(f));
        // Only "anime" is a root, so a folder search can find the two series folders but never
        // looks in "downloads" or "new".
        settings.PlgPlayNextRootFolders = {disk.filePath(QStringLiteral("anime"))};
        // The rename test relies on this setting: its expected names keep each file's text and
        // only gain a tag, as "[Grp] Some Show - 01.mkv" to "[Grp] Some Show - 01[MID#1#1#].mkv".
        settings.PlgOpt_FileProcessing_RenameUseOnlyTag = true;
        // The factories capture this, so the plugins they build use Rig's own engine, settings,
        // profile folder and scripted shell.
        engine.setFactory(PlugAnimeList, [this] {
            return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, profile.path());
        });
        engine.setFactory(PlugPlayNext, [this] {
            TPlayNextHost h;
            h.shell = &shell;
            return std::make_unique<TPlgPlayNext>(engine, settings, h);
        });
        // The list is filled before PlayNext loads. The constructor then waits for PlayNext's
        // folder check to end, so every test starts with no scan running.
        engine.LoadPlugin(PlugAnimeList);
        list()->ParseListDocument(kList, false);
        engine.LoadPlugin(PlugPlayNext);
        EXPECT_TRUE(
            test::waitUntil([this] { return !engine.pluginAs<TPlgPlayNext>(PlugPlayNext)->checkingFolders(); }));
        // Built last, once both plugins are loaded. Its last argument is the base for info links:
        // AnimeInfo on row 3 opens that base followed by "/anime/3".
        owner = std::make_unique<TBatchToolOwner>(engine, settings, shell, QStringLiteral("https://service.example"));
    }
    TPlgAnimeList *list() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }
    QString path(const char *rel) const { return disk.filePath(QString::fromUtf8(rel)); }
    // A failed ASSERT here only returns from this helper, not from the calling test. QFile does
    // not create folders, so the parent folder of rel must already exist.
    void write(const char *rel, const QByteArray &bytes)
    {
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A snapshot of every file below the disk folder, mapping relative path to content. The undo
    // check compares two of these.
    QMap<QString, QByteArray> files() const { return test::filesBelow(disk.path()); }
};

// Sorting makes the comparison independent of the order in which the view holds its rows.
QStringList rowNames(TBatchToolWindow *w)
{
    QStringList out;
    for (int i = 0; i < w->rows()->topLevelItemCount(); ++i)
        out << w->rows()->topLevelItem(i)->text(TBatchToolWindow::ColName);
    out.sort();
    return out;
}

} // namespace

TEST(BatchTool, OpensOnceAndFiltersTheRows)
{
    Rig rig;
    TBatchToolWindow *w = rig.owner->show();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Batch tool: Rename/Set Folder/Add ID tags"));
    // A second show returns the same window instead of opening another.
    EXPECT_EQ(rig.owner->show(), w);
    // The engine's view state for the tool is 1 while the window is open and 0 once it has gone.
    EXPECT_EQ(rig.engine.ViewState(NPlugFileFolderTools), 1);
    // Completed is off by default; dropped never shows.
    EXPECT_EQ(rowNames(w), (QStringList{"Fate/Zero: Part?", "Mushishi", "Some Show"}));
    w->findChild<QCheckBox *>(QStringLiteral("FilterCompleted"))->setChecked(true);
    EXPECT_EQ(rowNames(w), (QStringList{"Fate/Zero: Part?", "Mushishi", "Old Show", "Some Show"}));
    // The text filter applies on top of the status filter and ignores case: "SHOW" keeps the two
    // visible titles containing "Show", and "Dropped Show" still stays hidden.
    w->findChild<QLineEdit *>(QStringLiteral("Anime1Filter"))->setText(QStringLiteral("SHOW"));
    EXPECT_EQ(rowNames(w), (QStringList{"Old Show", "Some Show"}));
    w->rows()->setCurrentItem(w->rowOf(3));
    w->button("AnimeInfo")->click();
    ASSERT_EQ(rig.shell.opened.size(), 1);
    EXPECT_EQ(rig.shell.opened[0], QUrl(QStringLiteral("https://service.example/anime/3")));

    rig.owner->close();
    // Closing deletes the window only later. Running the deferred deletes here lets the owner see
    // the window gone and drop its pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rig.owner->window(), nullptr);
    EXPECT_EQ(rig.engine.ViewState(NPlugFileFolderTools), 0);
}

TEST(BatchTool, FindsAssignsAndCreatesFolders)
{
    Rig rig;
    TBatchToolWindow *w = rig.owner->show();
    w->selectMissingFolders();
    w->findFolders(false, true);
    // The scan may still be running or may already have filled row 1; either outcome is accepted.
    EXPECT_TRUE(w->scanning() || w->rowOf(1)->text(TBatchToolWindow::ColFolder).size() > 0);
    ASSERT_TRUE(test::waitUntil([&] { return !w->scanning(); }));
    // The folder is matched to "Some Show" even though its name adds a group tag and a year.
    EXPECT_EQ(w->rowOf(1)->text(TBatchToolWindow::ColFolder), rig.path("anime/[Grp] Some Show (2012)"));
    EXPECT_EQ(w->rowOf(2)->text(TBatchToolWindow::ColFolder), rig.path("anime/Mushishi"));
    // No folder under the root fits id 5, so its cell stays empty.
    EXPECT_EQ(w->rowOf(5)->text(TBatchToolWindow::ColFolder), QString());
    // Once the scan has ended, every busy state it took has been given back.
    EXPECT_EQ(rig.shell.busyDepth, 0);

    // A search stopped at once finds nothing and gives the busy state back.
    w->findFolders(true, true);
    w->stopScan();
    EXPECT_EQ(rig.shell.busyDepth, 0);
    EXPECT_EQ(w->rowOf(1)->text(TBatchToolWindow::ColFolder), QString());
    // The stopped scan must be waited out before a new one starts.
    ASSERT_TRUE(test::waitUntil([&] { return !w->scanning(); }));
    w->selectMissingFolders();
    // Searches again so the found folders are back in the rows before they are accepted.
    w->findFolders(false, true);
    ASSERT_TRUE(test::waitUntil([&] { return !w->scanning(); }));

    // Writes the found folders into the list and logs each assignment.
    w->acceptUpdates();
    EXPECT_EQ(rig.list()->AnimeInfobyID_AnimeFolder(1), rig.path("anime/[Grp] Some Show (2012)"));
    EXPECT_EQ(rig.list()->AnimeInfobyID_AnimeFolder(2), rig.path("anime/Mushishi"));
    EXPECT_TRUE(w->log()->toPlainText().contains(QStringLiteral("* Assigning Folder ")));

    // A folder for the one left, named safely below the base folder.
    w->openFolder(rig.path("new"));
    w->selectMissingFolders();
    w->createFolders();
    // createFolders only proposes a name, it creates nothing yet. "Fate/Zero: Part?" becomes "Fate
    // Zero Part": the characters not allowed in a folder name are gone and no double space is
    // left.
    EXPECT_EQ(w->rowOf(5)->text(TBatchToolWindow::ColFolder), rig.path("new/Fate Zero Part"));
    // Only now is the folder made on disk and assigned to id 5.
    w->acceptFolders();
    EXPECT_TRUE(QFileInfo(rig.path("new/Fate Zero Part")).isDir());
    EXPECT_EQ(rig.list()->AnimeInfobyID_AnimeFolder(5), rig.path("new/Fate Zero Part"));

    // The Delete key on a row clears its folder.
    w->rows()->setCurrentItem(w->rowOf(5));
    w->assignFolder(w->rowOf(5), QString());
    EXPECT_EQ(rig.list()->AnimeInfobyID_AnimeFolder(5), QString());
}

TEST(BatchTool, FileBatchesLogInColourAndUndoRestoresEveryFile)
{
    Rig rig;
    rig.write("downloads/[Grp] Some Show - 01.mkv", "1");
    rig.write("downloads/[Grp] Some Show - 02.mkv", "2");
    rig.write("downloads/[Grp] Some Show - 03.mkv", "3");
    rig.write("downloads/readme.txt", "not a video");
    // Taken before any window exists, so it holds every original name and content.
    const auto before = rig.files();
    TBatchToolWindow *w = rig.owner->show();
    // Assigns the folder through the engine, not through the window, so refillRows is needed
    // before the row shows it.
    rig.engine.SendEvent(ev::SetAnimeFolder, 1, 0, 0, rig.path("anime/[Grp] Some Show (2012)"), {}, {}, "test");
    w->refillRows();
    EXPECT_EQ(w->rowOf(1)->text(TBatchToolWindow::ColFolder), rig.path("anime/[Grp] Some Show (2012)"));

    w->openFolder(rig.path("downloads"));
    ASSERT_EQ(w->files()->count(), 3); // videos only
    w->rows()->setCurrentItem(w->rowOf(1));
    // The label shows the selected row's title in brackets.
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("Label3"))->text(), QStringLiteral("[Some Show]"));
    w->selectFiles({QStringLiteral("[Grp] Some Show - 01.mkv"), QStringLiteral("[Grp] Some Show - 02.mkv")});
    w->renameSelected();
    // The tag holds the row id 1 and each file's episode number: 01 gives 1 and 02 gives 2.
    EXPECT_TRUE(QFileInfo::exists(rig.path("downloads/[Grp] Some Show - 01[MID#1#1#].mkv")));
    EXPECT_TRUE(QFileInfo::exists(rig.path("downloads/[Grp] Some Show - 02[MID#1#2#].mkv")));
    EXPECT_TRUE(w->button("UndoRename")->isEnabled());
    const QString html = w->log()->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("#ff0000"))) << html.toStdString(); // the result word
    EXPECT_TRUE(html.contains(QStringLiteral("#0000ff")));                       // the source
    EXPECT_TRUE(html.contains(QStringLiteral("#008000")));                       // the target

    // Move all three into the series folder; the second clashes there.
    rig.write("anime/[Grp] Some Show (2012)/[Grp] Some Show - 02[MID#1#2#].mkv", "kept");
    // Reopening reloads the file list so it shows the renamed files.
    w->openFolder(rig.path("downloads"));
    // Selected in the order 01, 03, 02, yet 02 is tried before 03: the clash on 02 stops the
    // batch, so 03 is never moved and "Stopped: 1 more" is logged.
    w->selectFiles({QStringLiteral("[Grp] Some Show - 01[MID#1#1#].mkv"), QStringLiteral("[Grp] Some Show - 03.mkv"),
                    QStringLiteral("[Grp] Some Show - 02[MID#1#2#].mkv")});
    w->moveSelectedTo(w->rowOf(1));
    EXPECT_TRUE(QFileInfo::exists(rig.path("anime/[Grp] Some Show (2012)/[Grp] Some Show - 01[MID#1#1#].mkv")));
    // The clash leaves the target's own file in place, and the source keeps its content "2".
    EXPECT_EQ(rig.files().value(QStringLiteral("anime/[Grp] Some Show (2012)/[Grp] Some Show - 02[MID#1#2#].mkv")),
              "kept");
    EXPECT_EQ(rig.files().value(QStringLiteral("downloads/[Grp] Some Show - 02[MID#1#2#].mkv")), "2");
    EXPECT_TRUE(QFileInfo::exists(rig.path("downloads/[Grp] Some Show - 03.mkv"))); // never tried
    EXPECT_EQ(w->pages()->currentWidget(), w->log());                               // a failure shows the log
    // The failure adds a further colour to the log.
    EXPECT_TRUE(w->log()->toHtml().contains(QStringLiteral("#800080")));
    EXPECT_TRUE(w->log()->toPlainText().contains(QStringLiteral("Stopped: 1 more")));

    // The move is undone before the rename, the reverse of the order they ran in, so the files are
    // back in "downloads" before their names are restored.
    w->undoMove();
    w->undoRename();
    // This file was written by the test itself, so it is removed before comparing with the
    // snapshot.
    QFile::remove(rig.path("anime/[Grp] Some Show (2012)/[Grp] Some Show - 02[MID#1#2#].mkv"));
    EXPECT_EQ(rig.files(), before);
    EXPECT_FALSE(w->button("UndoRename")->isEnabled());
    EXPECT_FALSE(w->button("UndoMove")->isEnabled());
}
