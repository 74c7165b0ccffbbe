// File processing after watching, over real folders: the rename and move of
// the episode that just ended, the events it sends, and the search for a
// file that is no longer where it was played.
#include "core/Events.h"
#include "core/Settings.h"
#include "files/PlgFileProcessing.h"
#include "lists/PlgAnimeList.h"
#include "playnext/PlgPlayNext.h"
#include "service/NowPlayingRecords.h"
#include "support/EventWait.h"
#include "support/ScriptedDialogs.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// The now-playing plugin's record, set by the test.
class Records : public TPlugin, public TNowPlayingRecords {};

// A copy of each event the engine sends, kept so a test can pick the events of one code.
struct Sent {
    int code, v1, v2;
    QString st1, st2, st3, label;
};

// A list with one anime, 1234 "Some Show: Second Season" with 12 episodes; the episode names and
// the MID tags in this file come from it.
const QString kList =
    QStringLiteral("<myanimelist><anime><series_animedb_id>1234</series_animedb_id><series_title>Some Show: Second "
                   "Season</series_title><series_synonyms></series_synonyms><series_episodes>12</series_episodes>"
                   "<series_status>2</series_status><my_status>1</my_status></anime></myanimelist>");

// Builds the plugins in a fixed order: the anime list is loaded and filled, play-next is loaded
// and waited for until its folder check ends, anime 1234 is given its series folder, and then
// now-playing and file processing are loaded; the events of this setup are cleared, so tests see
// only their own.
struct Rig {
    QTemporaryDir profile;
    QTemporaryDir disk;
    // Members are initialised in declaration order, so profile must come before settings, which
    // takes its file from it.
    TSettings settings{profile.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    test::ScriptedDialogs shell;
    QStringList playerFiles;
    QList<Sent> sent;

    Rig()
    {
        test::ensureCoreApp();
        QDir(disk.path()).mkpath(QStringLiteral("downloads"));
        QDir(disk.path()).mkpath(QStringLiteral("anime/Some Show"));
        // The root folder below which a file that has moved is searched for, as the third test
        // shows.
        settings.PlgPlayNextRootFolders = {disk.filePath(QStringLiteral("anime"))};
        // Web recognition is off by default; the browser test turns it on.
        settings.PlgOpt_Recognition_UseWeb = false;
        // Every event the engine sends is recorded in `sent`.
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            sent.append({e.code, e.v1, e.v2, e.st1, e.st2, e.st3, QString::fromLatin1(e.label)});
        };
        engine.setFactory(PlugAnimeList, [this] {
            return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, profile.path());
        });
        engine.setFactory(PlugPlayNext, [this] {
            TPlayNextHost h;
            h.shell = &shell;
            return std::make_unique<TPlgPlayNext>(engine, settings, h);
        });
        engine.setFactory(PlugNowPlaying, [] { return std::make_unique<Records>(); });
        engine.setFactory(PlugFileProcessing, [this] {
            TFileProcessingHost h;
            h.shell = &shell;
            // The player's open files are whatever the test puts in playerFiles.
            h.playerOpenFiles = [this] { return playerFiles; };
            return std::make_unique<TPlgFileProcessing>(engine, settings, h);
        });
        engine.LoadPlugin(PlugAnimeList);
        engine.pluginAs<TPlgAnimeList>(PlugAnimeList)->ParseListDocument(kList, false);
        engine.LoadPlugin(PlugPlayNext);
        EXPECT_TRUE(
            test::waitUntil([this] { return !engine.pluginAs<TPlgPlayNext>(PlugPlayNext)->checkingFolders(); }));
        // Links anime 1234 to the series folder that moves go to.
        engine.SendEvent(ev::SetAnimeFolder, 1234, 0, 0, seriesFolder(), {}, {}, "test");
        engine.LoadPlugin(PlugNowPlaying);
        engine.LoadPlugin(PlugFileProcessing);
        sent.clear();
    }
    QString seriesFolder() const { return disk.filePath(QStringLiteral("anime/Some Show")); }
    QString downloads() const { return disk.filePath(QStringLiteral("downloads")); }
    TNowPlayingRecords *np() { return engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying); }
    TPlgFileProcessing *fp() { return engine.pluginAs<TPlgFileProcessing>(PlugFileProcessing); }
    // Creates the parent folders first; an ASSERT here returns only from this helper.
    void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as "<missing>".
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Episode 5 of anime 1234 ended; it played from `folder`.
    void ended(const QString &folder, const QString &file)
    {
        // Full data for episode 5 of anime 1234, stored as the last play record; NoMedia then
        // makes file processing act on it.
        AnimeEpSet set;
        set.MyAnimeDB = 1234;
        set.Name = QStringLiteral("Some Show: Second Season");
        set.Ep = 5;
        set.EpTotal = 12;
        set.FullData = true;
        set.PlayingFolder = folder;
        set.PlayingFile = file;
        np()->LastPlaySet = set;
        engine.SendEvent(ev::NoMedia, 0, 0, 0, {}, {}, {}, "test");
        // Waits until file processing has stopped looking for the file, so the checks see the
        // finished work.
        ASSERT_TRUE(test::waitUntil([this] { return !fp()->locating(); }));
    }
    // The recorded events with the given code, in the order they were sent.
    QList<Sent> of(int code) const
    {
        QList<Sent> out;
        for (const Sent &s : sent)
            if (s.code == code)
                out.append(s);
        return out;
    }
};

const QString kFile = QStringLiteral("[GroupA] Some Show S2 - 05 [720p].mkv");
// kFile with the pattern applied: "S2" and "[720p]" give way to the title without its colon and
// the tag for id 1234, episode 5.
const QString kRenamed = QStringLiteral("[GroupA] Some Show Second Season - 05 [MID#1234#5#].mkv");

} // namespace

TEST(FileProcessing, RenamesByPatternThenMovesIntoTheSeriesFolder)
{
    Rig rig;
    rig.settings.PlgOpt_FileProcessing_RenameFileAfterWatch = true;
    rig.settings.PlgOpt_FileProcessing_RenameUsePattern = true;
    // Without the tag-only setting a second rename could follow; the pattern already holds the
    // tag.
    rig.settings.PlgOpt_FileProcessing_RenameUseOnlyTag = true; // the pattern holds the tag: no second rename
    rig.settings.PlgOpt_FileProcessing_MoveFileAfterWatch = true;
    rig.write(rig.downloads() + QLatin1Char('/') + kFile, "ep5");

    rig.ended(rig.downloads(), kFile);

    const QString renamed = rig.downloads() + QLatin1Char('/') + kRenamed;
    const QString moved = rig.seriesFolder() + QLatin1Char('/') + kRenamed;
    // One rename event: st1 the old path, st2 the new path, v1 the anime id and v2 the episode.
    ASSERT_EQ(rig.of(ev::FileRenamed).size(), 1);
    EXPECT_EQ(rig.of(ev::FileRenamed)[0].st1, rig.downloads() + QLatin1Char('/') + kFile);
    EXPECT_EQ(rig.of(ev::FileRenamed)[0].st2, renamed);
    EXPECT_EQ(rig.of(ev::FileRenamed)[0].v1, 1234);
    EXPECT_EQ(rig.of(ev::FileRenamed)[0].v2, 5);
    // The move starts from the renamed path, so the rename comes first; st3 carries the anime's
    // title.
    ASSERT_EQ(rig.of(ev::FileMoved).size(), 1);
    EXPECT_EQ(rig.of(ev::FileMoved)[0].st1, renamed);
    EXPECT_EQ(rig.of(ev::FileMoved)[0].st2, moved);
    EXPECT_EQ(rig.of(ev::FileMoved)[0].st3, QStringLiteral("Some Show: Second Season"));
    EXPECT_EQ(rig.read(moved), "ep5");
    EXPECT_EQ(QDir(rig.downloads()).entryList(QDir::Files), QStringList());
    // The play record now points at the new name and folder.
    EXPECT_EQ(rig.np()->LastPlaySet.PlayingFile, kRenamed);
    EXPECT_EQ(rig.np()->LastPlaySet.PlayingFolder, rig.seriesFolder());
    // Each busy state entered was left again.
    EXPECT_EQ(rig.shell.busyDepth, 0);

    // The same media ending again: already named and in place, nothing sent.
    rig.sent.clear();
    // The record now holds the renamed file in the series folder, so neither a rename nor a move
    // happens.
    rig.ended(rig.seriesFolder(), kRenamed);
    EXPECT_TRUE(rig.of(ev::FileRenamed).isEmpty());
    EXPECT_TRUE(rig.of(ev::FileMoved).isEmpty());
}

TEST(FileProcessing, AnExistingTargetIsNeverReplaced)
{
    Rig rig;
    // Move only, so the file keeps kFile as its name, and that name already exists in the series
    // folder.
    rig.settings.PlgOpt_FileProcessing_MoveFileAfterWatch = true;
    const QString source = rig.downloads() + QLatin1Char('/') + kFile;
    const QString target = rig.seriesFolder() + QLatin1Char('/') + kFile;
    rig.write(source, "new copy");
    rig.write(target, "kept copy");

    rig.ended(rig.downloads(), kFile);

    // The failure event names the source, and both files keep their content.
    ASSERT_EQ(rig.of(ev::FileMoveFailed).size(), 1);
    EXPECT_EQ(rig.of(ev::FileMoveFailed)[0].st1, source);
    EXPECT_EQ(rig.read(source), "new copy");
    EXPECT_EQ(rig.read(target), "kept copy");
    // The play record keeps the folder the file played from.
    EXPECT_EQ(rig.np()->LastPlaySet.PlayingFolder, rig.downloads()); // unchanged
    EXPECT_TRUE(rig.shell.statusLines.join('\n').contains(QStringLiteral("already exists")));
}

TEST(FileProcessing, AFileThatMovedIsFoundThroughThePlayerThenTheRootFolders)
{
    Rig rig;
    rig.settings.PlgOpt_FileProcessing_RenameFileAfterWatch = true;
    // Tag only: the new name is the old one with the tag before ".mkv".
    rig.settings.PlgOpt_FileProcessing_RenameUseOnlyTag = true;
    const QString tagged = QStringLiteral("[GroupA] Some Show S2 - 05 [720p][MID#1234#5#].mkv");

    // The player holds it open in another folder.
    const QString elsewhere = rig.disk.filePath(QStringLiteral("elsewhere/") + kFile);
    rig.write(elsewhere, "ep5");
    // The file is gone from downloads but held open by the player; the subtitle listed first is
    // not the episode, the second entry is.
    rig.playerFiles = {rig.disk.filePath(QStringLiteral("elsewhere/other.srt")), elsewhere};
    rig.ended(rig.downloads(), kFile);
    ASSERT_EQ(rig.of(ev::FileRenamed).size(), 1);
    EXPECT_EQ(rig.of(ev::FileRenamed)[0].label, QStringLiteral("Plug FileProcessing File Renamed 2"));
    EXPECT_EQ(rig.read(rig.disk.filePath(QStringLiteral("elsewhere/") + tagged)), "ep5");

    // Not open any more: found below a root folder (past a link that loops).
    rig.sent.clear();
    rig.playerFiles.clear();
    // The file now lies two levels below the root folder, and a link from anime/sub back to anime
    // makes a loop the search must not get lost in.
    const QString deep = rig.disk.filePath(QStringLiteral("anime/sub/deeper/") + kFile);
    rig.write(deep, "again");
    QFile::link(rig.disk.filePath(QStringLiteral("anime")), rig.disk.filePath(QStringLiteral("anime/sub/loop")));
    rig.ended(rig.downloads(), kFile);
    ASSERT_EQ(rig.of(ev::FileRenamed).size(), 1);
    EXPECT_EQ(rig.read(rig.disk.filePath(QStringLiteral("anime/sub/deeper/") + tagged)), "again");
    // The search shows "Searching..." in the status and ends with the busy state left.
    EXPECT_TRUE(rig.shell.statusLines.contains(QStringLiteral("Searching...")));
    EXPECT_EQ(rig.shell.busyDepth, 0);

    // Nowhere: nothing happens, nothing is said.
    rig.sent.clear();
    // A file that is in no folder gives no rename event and no failure event.
    rig.ended(rig.downloads(), QStringLiteral("Gone - 01.mkv"));
    EXPECT_TRUE(rig.of(ev::FileRenamed).isEmpty());
    EXPECT_TRUE(rig.of(ev::FileRenameFailed).isEmpty());
}

TEST(FileProcessing, ABareNameNeverMeansTheWorkingFolder)
{
    Rig rig;
    rig.settings.PlgOpt_FileProcessing_RenameFileAfterWatch = true;
    rig.settings.PlgOpt_FileProcessing_MoveFileAfterWatch = true;
    // The search is off, so only the given folder counts, and it is empty here.
    rig.settings.PlgOpt_FileProcessing_LookForTheFile = false;
    // The network player gives a name without a folder.
    const QString before = QDir::currentPath();
    // The working folder is set to the one that holds a file of the same name, the file that must
    // be left alone.
    ASSERT_TRUE(QDir::setCurrent(rig.downloads()));
    rig.write(rig.downloads() + QLatin1Char('/') + kFile, "not this one");
    rig.ended(QString(), kFile);
    // The working folder is restored before the checks, so a failing check does not leave it
    // changed.
    QDir::setCurrent(before);
    // The file keeps its name and content, and no file event of any kind was sent.
    EXPECT_EQ(rig.read(rig.downloads() + QLatin1Char('/') + kFile), "not this one");
    EXPECT_EQ(QDir(rig.downloads()).entryList(QDir::Files), QStringList{kFile});
    for (int code : {ev::FileRenamed, ev::FileRenameFailed, ev::FileMoved, ev::FileMoveFailed})
        EXPECT_TRUE(rig.of(code).isEmpty()) << code;
}

TEST(FileProcessing, BrowserDetectionNeverTouchesFiles)
{
    Rig rig;
    // With web recognition on, neither the rename nor the move takes place, though both are
    // enabled.
    rig.settings.PlgOpt_Recognition_UseWeb = true;
    rig.settings.PlgOpt_FileProcessing_RenameFileAfterWatch = true;
    rig.settings.PlgOpt_FileProcessing_MoveFileAfterWatch = true;
    rig.write(rig.downloads() + QLatin1Char('/') + kFile, "ep5");
    rig.ended(rig.downloads(), kFile);
    EXPECT_TRUE(QFileInfo::exists(rig.downloads() + QLatin1Char('/') + kFile));
    EXPECT_TRUE(rig.of(ev::FileRenamed).isEmpty());
    EXPECT_TRUE(rig.of(ev::FileMoved).isEmpty());
}
