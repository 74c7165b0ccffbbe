// The play-next plugin over a real folder tree: which file each request
// opens, what it sends, the new-episode scan, the series folders and the
// custom player.
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "playnext/FolderWalk.h"
#include "playnext/MouseGesture.h"
#include "playnext/PlayNextFolders.h"
#include "playnext/PlgPlayNext.h"
#include "service/NowPlayingRecords.h"
#include "support/EventWait.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace kestrel;

namespace {

// One event as the engine reported it: its code, three numbers, two strings and the sender's
// label. It is copied so that checks can run after the event has passed.
struct Sent {
    int code, v1, v2, v3;
    QString st1, st2;
    QString label;
};

// Builds one list entry in the XML the anime list parses. airing fills series_status, which
// defaults to 2 and is 3 only for id 600, the entry the "not aired yet" case asks for.
QString entry(int id, const QString &title, int eps, int airing = 2)
{
    return QStringLiteral("<anime><series_animedb_id>%1</series_animedb_id><series_title>%2</series_title>"
                          "<series_synonyms></series_synonyms><series_episodes>%3</series_episodes>"
                          "<series_status>%4</series_status><my_status>1</my_status></anime>")
        .arg(id)
        .arg(title)
        .arg(eps)
        .arg(airing);
}

// Every title but 600 has files in kFiles. Ids 800 and 810 share the word Mizu, so only the season
// numbers can tell their files apart.
const QString kList = QStringLiteral("<myanimelist>") + entry(100, "Title A", 12) + entry(200, "Other Show", 24)
    + entry(300, "Sora Monogatari", 12) + entry(400, "Mushishi", 26) + entry(500, "Hoshi no Kaze", 13)
    + entry(600, "Future Show", 12, 3) + entry(700, "Title 2nd Season", 12) + entry(800, "Mizu", 12)
    + entry(810, "Mizu 2nd Season", 12) + QStringLiteral("</myanimelist>");

// The disk: two roots and one that does not exist.
const char *const kFiles[] = {
    "anime/Title A/Title A - 01.mkv",
    "anime/Title A/Title A - 02.mkv",
    "anime/Title A/Title A - 03 [Raw].mp4",
    "anime/Title A/Title A - 03.mkv",
    "anime/Title A/Title A - 13.mkv",
    "anime/Title A/notes.txt",
    "anime/Misc/Whatever [MID#200#03#].mkv",
    "anime/Misc/[Grp]_Sora_Monogatari_03_(1280x720_Blu-Ray_FLAC)_[ABCD1234].mkv",
    "anime/Mushishi/Mushishi - 04.mkv",
    "anime/.hidden/Hoshi no Kaze - 02.mkv",
    "more/Hoshi/[SubGroup] Hoshi no Kaze - 05 [720p].mkv",
    "more/Hoshi/[SubGroup] Hoshi no Kaze - 06 [Raw].mkv",
    "more/[Grp] Title.2nd.Season.-.03.[1080p].mkv",
    // Web releases the first reading gets wrong (episode "265" from x265).
    "more/Downloads/Mizu.S01E04.1080p.WEB.x265-GRP.mkv",
    "more/Downloads/Mizu.S02E02.1080p.WEB.x265-GRP.mkv",
};

// A fresh profile, disk and engine for each use, with the anime list already loaded and the
// play-next plugin not yet created, so a test can adjust settings and host before start().
struct Rig {
    QTemporaryDir profile;
    QTemporaryDir disk;
    // Declared after profile, so the temporary directory exists before the settings path is taken
    // from it.
    TSettings settings{profile.filePath(QStringLiteral("Settings"))};
    TPluginEngine engine;
    test::ScriptedDialogs shell;
    QList<Sent> sent;
    // Copied into the plugin when it is created, so a change made after start() reaches the plugin
    // only once it is unloaded and created again.
    TPlayNextHost host;

    Rig()
    {
        test::ensureCoreApp();
        for (const char *f : kFiles)
            touch(QString::fromUtf8(f));
        // A link back up the tree: the walk must not go round it.
        QFile::link(disk.filePath(QStringLiteral("anime")), disk.filePath(QStringLiteral("anime/Misc/loop")));
        // The missing first root is why a search reports InvalidFolder before anything else, with
        // the gone path as st1.
        settings.PlgPlayNextRootFolders = {disk.filePath(QStringLiteral("gone")),
                                           disk.filePath(QStringLiteral("anime")),
                                           disk.filePath(QStringLiteral("more"))};
        // Records every event in sending order, with the label turned into a QString so it
        // compares with string literals.
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            sent.append({e.code, e.v1, e.v2, e.v3, e.st1, e.st2, QString::fromLatin1(e.label)});
        };
        engine.setFactory(PlugAnimeList, [this] {
            return std::make_unique<TPlgAnimeList>(engine, settings, nullptr, profile.path());
        });
        // The plugin gets its own copy of host with the scripted shell put in, so opened files,
        // messages and the busy depth all land in shell.
        engine.setFactory(PlugPlayNext, [this] {
            TPlayNextHost h = host;
            h.shell = &shell;
            return std::make_unique<TPlgPlayNext>(engine, settings, h);
        });
        engine.LoadPlugin(PlugAnimeList);
        list()->ParseListDocument(kList, false);
    }
    void touch(const QString &rel)
    {
        const QString path = disk.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    TPlgAnimeList *list() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }
    // Loads the plugin and returns it only once the root check is over, so the caller can clear
    // sent without losing later reports.
    TPlgPlayNext *start()
    {
        engine.LoadPlugin(PlugPlayNext);
        // The check of the root folders runs on; its reports come first.
        EXPECT_TRUE(test::waitUntil([this] { return !pn()->checkingFolders(); }));
        return pn();
    }
    TPlgPlayNext *pn() { return engine.pluginAs<TPlgPlayNext>(PlugPlayNext); }
    // True only when no search, new-episode scan or folder walk is running. settle() fails the
    // test if waitUntil gives up before that.
    bool idle() { return !pn()->busySearching() && !pn()->scanning() && !pn()->walking(); }
    void settle()
    {
        ASSERT_TRUE(test::waitUntil([this] { return idle(); }));
    }
    // value(0) on an empty result gives a default Sent, so a missing event fails the checks on its
    // fields instead of crashing.
    QList<Sent> of(int code) const
    {
        QList<Sent> out;
        for (const Sent &s : sent)
            if (s.code == code)
                out.append(s);
        return out;
    }
    // Relative to the disk, so the expectations do not depend on where the temporary directory
    // lies.
    QStringList openedFiles() const
    {
        QStringList out;
        for (const QUrl &u : shell.opened)
            out << QDir(disk.path()).relativeFilePath(u.toLocalFile());
        return out;
    }
};

class PlayNext : public testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApp(); }
};

} // namespace

TEST_F(PlayNext, RequestsOpenTheRightFileOrNone)
{
    struct Case {
        const char *what;
        int id, ep;
        const char *opened; // relative to the disk; "" none
        QList<int> codes;   // of 12025..12029, in order
    };
    const Case cases[] = {
        {"next episode, raw of the same number dropped",
         100,
         3,
         "anime/Title A/Title A - 03.mkv",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::FolderFound, ev::EpisodeLaunched}},
        {"tag names series and episode, whatever the title",
         200,
         3,
         "anime/Misc/Whatever [MID#200#03#].mkv",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::FolderFound, ev::EpisodeLaunched}},
        {"underscored release name",
         300,
         3,
         "anime/Misc/[Grp]_Sora_Monogatari_03_(1280x720_Blu-Ray_FLAC)_[ABCD1234].mkv",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::FolderFound, ev::EpisodeLaunched}},
        {"dotted release name",
         700,
         3,
         "more/[Grp] Title.2nd.Season.-.03.[1080p].mkv",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::FolderFound, ev::EpisodeLaunched}},
        {"one-word title in its own folder",
         400,
         4,
         "anime/Mushishi/Mushishi - 04.mkv",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::FolderFound, ev::EpisodeLaunched}},
        {"web release of a one-word title",
         800,
         4,
         "more/Downloads/Mizu.S01E04.1080p.WEB.x265-GRP.mkv",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::FolderFound, ev::EpisodeLaunched}},
        {"web release of its second season",
         810,
         2,
         "more/Downloads/Mizu.S02E02.1080p.WEB.x265-GRP.mkv",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::FolderFound, ev::EpisodeLaunched}},
        {"the first season's file is not the second's",
         800,
         2,
         "",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::PlayNextSearchFailed}},
        {"second root after the first had nothing",
         500,
         5,
         "more/Hoshi/[SubGroup] Hoshi no Kaze - 05 [720p].mkv",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::FolderFound, ev::EpisodeLaunched}},
        {"only a raw on disk", 500, 6, "", {ev::PlayNextSearch, ev::InvalidFolder, ev::PlayNextSearchFailed}},
        {"hidden folders are not searched",
         500,
         2,
         "",
         {ev::PlayNextSearch, ev::InvalidFolder, ev::PlayNextSearchFailed}},
        {"episode not on disk", 100, 5, "", {ev::PlayNextSearch, ev::InvalidFolder, ev::PlayNextSearchFailed}},
        {"past the series' end: nothing at all", 100, 13, "", {}},
        {"not aired yet", 600, 1, "", {ev::PlayNextSearchFailed}},
        {"not on the list", 999, 1, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.start();
        rig.sent.clear();
        rig.engine.SendEvent(ev::PlayEpisodeRequest, c.id, c.ep, 0, {}, {}, {}, "test");
        rig.settle();
        QList<int> codes;
        // Keeps only the codes of the search sequence, which relies on PlayNextSearch through
        // PlayNextSearchFailed being one unbroken range.
        for (const Sent &s : rig.sent)
            if (s.code >= ev::PlayNextSearch && s.code <= ev::PlayNextSearchFailed)
                codes << s.code;
        EXPECT_EQ(codes, c.codes);
        // An empty opened string means that no file may be opened at all.
        EXPECT_EQ(rig.openedFiles(), *c.opened ? QStringList{QString::fromUtf8(c.opened)} : QStringList());
        // The busy indicator must be balanced whether the file was found or not.
        EXPECT_EQ(rig.shell.busyDepth, 0);
        if (*c.opened) {
            const Sent launch = rig.of(ev::EpisodeLaunched).value(0);
            EXPECT_EQ(launch.v1, c.id);
            EXPECT_EQ(launch.v2, c.ep);
            EXPECT_EQ(launch.st1, QFileInfo(QString::fromUtf8(c.opened)).fileName());
            EXPECT_EQ(launch.label, "Plug PN Lanch Ep");
            // In every case that launches, the first InvalidFolder names the missing root, which
            // is listed first.
            EXPECT_EQ(rig.of(ev::InvalidFolder).value(0).st1, rig.disk.filePath("gone"));
            EXPECT_EQ(rig.of(ev::InvalidFolder).value(0).label, "Plug PN Invalid Folder 3");
        }
    }
}

TEST_F(PlayNext, StrayEpisodePastTheEndIsNeverPicked)
{
    // Asked for directly, past PlayEpisode's check, 13 of 12 still fails.
    Rig rig;
    rig.start();
    rig.engine.SendEvent(ev::PlayNextSearch, 100, 13, 2, {}, {}, {}, "test");
    rig.settle();
    EXPECT_TRUE(rig.shell.opened.isEmpty());
    ASSERT_EQ(rig.of(ev::PlayNextSearchFailed).size(), 1);
    EXPECT_EQ(rig.of(ev::PlayNextSearchFailed)[0].label, "Plug PN Search Failed 3");
}

TEST_F(PlayNext, StartsInTheSeriesFolderAndFollowsPlayNext)
{
    Rig rig;
    // Stored folders use the line form [|id|][|path|]. ApplyPlayNextFolders then makes this path
    // the list's folder for id 100.
    rig.settings.PlgPlayNextFolders = {"[|100|][|" + rig.disk.filePath("anime/Title A") + "|]"};
    rig.start();
    rig.list()->ApplyPlayNextFolders();
    rig.sent.clear();
    // Recognition saw episode 2: play next wants 3, from the series folder.
    rig.engine.SendEvent(ev::MatchFound, 2, 100, 0, "Title A", {}, {}, "test");
    rig.engine.SendSimpleEvent(ev::PlayNextRequest, "test");
    rig.settle();
    const Sent search = rig.of(ev::PlayNextSearch).value(0);
    EXPECT_EQ(search.v1, 100);
    EXPECT_EQ(search.v2, 3);
    // Here v3 is 1. The playing-file case below expects 0.
    EXPECT_EQ(search.v3, 1);
    EXPECT_EQ(search.label, "Plug PN PlayNext");
    EXPECT_TRUE(rig.of(ev::InvalidFolder).isEmpty()); // found without walking the roots
    EXPECT_EQ(rig.openedFiles(), QStringList{"anime/Title A/Title A - 03.mkv"});
}

// A now-playing plugin pointing at episode 2 of id 100 makes the search start from that file. It
// sends v3 0 with the file name in st2 and reports only the missing root, labelled with a trailing
// 2. The folder found is then given with a trailing slash.
TEST_F(PlayNext, LocatesThePlayingFileFirst)
{
    // Joins the plugin base with the now-playing records, so the engine can host it under
    // PlugNowPlaying.
    struct NowPlaying : TPlugin, TNowPlayingRecords {};
    Rig rig;
    rig.engine.setFactory(PlugNowPlaying, [] { return std::make_unique<NowPlaying>(); });
    rig.engine.LoadPlugin(PlugNowPlaying);
    auto *np = rig.engine.pluginAs<NowPlaying>(PlugNowPlaying);
    np->NowPlaySet.MyAnimeDB = 100;
    np->NowPlaySet.PlayingFile = QStringLiteral("Title A - 02.mkv");
    np->NowLivePlayStat = lpsMediaFull;
    rig.start();
    rig.sent.clear();
    rig.engine.SendEvent(ev::PlayEpisodeRequest, 100, 3, 0, {}, {}, {}, "test");
    rig.settle();
    const Sent search = rig.of(ev::PlayNextSearch).value(0);
    EXPECT_EQ(search.v3, 0);
    EXPECT_EQ(search.st2, "Title A - 02.mkv");
    ASSERT_EQ(rig.of(ev::InvalidFolder).size(), 1);
    EXPECT_EQ(rig.of(ev::InvalidFolder)[0].label, "Plug PN Invalid Folder 2");
    EXPECT_EQ(rig.openedFiles(), QStringList{"anime/Title A/Title A - 03.mkv"});
    EXPECT_EQ(rig.of(ev::FolderFound).value(0).st1, rig.disk.filePath("anime/Title A") + "/");
}

// The episode 0 report arrives during SendEvent itself, before any settle. The second half
// recreates the plugin so that it copies the host with openPluginSettings set and sees the cleared
// roots.
TEST_F(PlayNext, EpisodeZeroAndNoRootsAreReported)
{
    Rig rig;
    rig.start();
    rig.engine.SendEvent(ev::PlayEpisodeRequest, 100, 0, 0, {}, {}, {}, "test");
    ASSERT_EQ(rig.of(ev::TrayNotify).size(), 1);
    EXPECT_EQ(rig.of(ev::TrayNotify)[0].st1, "Search Failed");
    EXPECT_EQ(rig.of(ev::TrayNotify)[0].st2, "Invalid Episode (0)");

    bool settingsOpened = false;
    rig.host.openPluginSettings = [&] { settingsOpened = true; };
    rig.engine.UnloadPlugin(PlugPlayNext);
    rig.settings.PlgPlayNextRootFolders.clear();
    rig.start();
    rig.engine.SendEvent(ev::PlayEpisodeRequest, 100, 3, 0, {}, {}, {}, "test");
    rig.settle();
    EXPECT_EQ(rig.shell.shown, QStringList{"Please add anime root folders in the PlayNext Plugin Settings"});
    EXPECT_TRUE(settingsOpened);
    EXPECT_EQ(rig.shell.busyDepth, 0);
}

// Episode 5 is on no disk, so the first search has to walk every root and is still running when
// SendEvent returns.
TEST_F(PlayNext, SecondSearchWhileBusyIsRefused)
{
    Rig rig;
    rig.start();
    rig.engine.SendEvent(ev::PlayEpisodeRequest, 100, 5, 0, {}, {}, {}, "test");
    ASSERT_TRUE(rig.pn()->busySearching());
    // Refused at once with a tray message rather than queued: after the settle below nothing has
    // been opened, though episode 3 exists.
    rig.engine.SendEvent(ev::PlayEpisodeRequest, 100, 3, 0, {}, {}, {}, "test");
    const Sent busy = rig.of(ev::TrayNotify).value(0);
    EXPECT_EQ(busy.st1, "Search Plugin is Busy");
    EXPECT_EQ(busy.st2, "Search Cancelled");
    rig.settle();
    EXPECT_TRUE(rig.shell.opened.isEmpty());
    // Unloading during a search ends it cleanly.
    rig.engine.SendEvent(ev::PlayEpisodeRequest, 100, 5, 0, {}, {}, {}, "test");
    rig.engine.UnloadPlugin(PlugPlayNext);
    EXPECT_EQ(rig.shell.busyDepth, 0);
}

// The found file must reach a custom player as one argument, with its brackets, quotes, $HOME,
// semicolon and apostrophe intact. The player must also run in its own folder.
TEST_F(PlayNext, CustomPlayerGetsTheNameUnchanged)
{
    Rig rig;
    const QString name = QStringLiteral("Title A - 03 [x] \"q\" $HOME; 'y'.mkv");
    rig.touch("odd/Title A/" + name);
    rig.settings.PlgPlayNextRootFolders = {rig.disk.filePath("odd")};
    const QString out = rig.disk.filePath("argv.txt");
    const QString script = rig.disk.filePath("player dir/player.sh");
    QDir().mkpath(QFileInfo(script).absolutePath());
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Prints each argument on its own line, then the working directory, into a temporary file
        // that is then renamed. argv.txt therefore appears only when complete.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\npwd >> \"$0.tmp\"\n"
                "mv \"$0.tmp\" '"
                + out.toUtf8() + "'\n");
        // Owner execute permission lets the script be started directly.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    rig.settings.PlgOpt_PlayNext_CustomPlayNextPlayer = true;
    rig.settings.PlgOpt_PlayNext_CustomPlayNextPlayerPath = script;
    rig.start();
    rig.engine.SendEvent(ev::PlayEpisodeRequest, 100, 3, 0, {}, {}, {}, "test");
    rig.settle();
    // The player runs apart from the search, so its output is waited for even after settle.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(out); }));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Two lines: the full path as a single argument, then the folder of the script, whose name has
    // a space.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{rig.disk.filePath("odd/Title A/" + name), QFileInfo(script).absolutePath()}));
    // With the custom player on, the shell's own open is not used.
    EXPECT_TRUE(rig.shell.opened.isEmpty());
}

// The count is the highest usable episode number, not a file count. Id 500 keeps only 05 once the
// hidden 02 and the raw 06 are left out, and gets 5. Id 400 has one file, 04, and gets 4.
TEST_F(PlayNext, NewEpisodeScanCountsWhatIsOnDisk)
{
    Rig rig;
    rig.start();
    rig.list()->CurrentAnimes[0]->pd_DiskEpisodes = 9; // reset by the scan
    rig.engine.SendEvent(ev::ScanModeChanged, 2, 0, 0, {}, {}, {}, "test");
    rig.settle();
    QList<int> order;
    for (const Sent &s : rig.sent)
        if (s.code >= ev::NewEpisodesPre && s.code <= ev::NewEpisodesProcessed)
            order << s.code;
    // At least Pre, something in between, and Processed. Only the first and the last are pinned.
    ASSERT_GE(order.size(), 3);
    EXPECT_EQ(order.front(), ev::NewEpisodesPre);
    EXPECT_EQ(order.back(), ev::NewEpisodesProcessed);
    EXPECT_EQ(rig.of(ev::NewEpisodesPre)[0].label, "Plug PN New Eps Pre");
    EXPECT_EQ(rig.of(ev::NewEpisodesProcessed)[0].label, "Plug PN New Eps Processed");
    TPlgAnimeList *l = rig.list();
    auto disk = [l](int id) { return l->CurrentAnimes[size_t(l->GetIndexByAnimeID(id))]->pd_DiskEpisodes; };
    EXPECT_EQ(disk(100), 3); // 13 of 12 does not count; the raw is dropped
    EXPECT_EQ(disk(200), 3); // by its tag
    EXPECT_EQ(disk(300), 3);
    EXPECT_EQ(disk(400), 4);
    EXPECT_EQ(disk(500), 5); // the raw 06 and the hidden 02 do not count
    EXPECT_EQ(disk(700), 3);
    EXPECT_EQ(disk(800), 4); // web releases, read the second way
    EXPECT_EQ(disk(810), 2);
    EXPECT_EQ(rig.shell.busyDepth, 0);
    // The status line is emptied once the scan is over.
    EXPECT_EQ(rig.shell.statusLines.last(), QString());
}

// A scan asked for during a search is deferred. Pre is absent right after the request, yet
// Processed arrives once the search for the absent episode 5 has failed.
TEST_F(PlayNext, ScanWaitsForASearchUnderWay)
{
    Rig rig;
    rig.start();
    rig.engine.SendEvent(ev::PlayEpisodeRequest, 100, 5, 0, {}, {}, {}, "test");
    rig.engine.SendEvent(ev::ScanModeChanged, 1, 0, 0, {}, {}, {}, "test");
    EXPECT_TRUE(rig.of(ev::NewEpisodesPre).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !rig.of(ev::NewEpisodesProcessed).isEmpty(); }));
    rig.settle();
    EXPECT_EQ(rig.of(ev::PlayNextSearchFailed).size(), 1);
}

// Each case sends a FolderFound for id 100 and checks the stored series folder afterwards. With
// autoFix on, the existing Mushishi folder stays. With it off, Title A replaces it.
TEST_F(PlayNext, SeriesFolderUpkeep)
{
    struct Case {
        const char *what;
        const char *stored;   // "" none
        const char *reported; // folder recognition saw
        bool skipRoots, autoFix;
        const char *result; // the stored folder afterwards
    };
    const Case cases[] = {
        {"first folder is stored", "", "anime/Title A", true, true, "anime/Title A"},
        {"root folder is not a series folder", "", "anime", true, true, ""},
        {"root folder when allowed", "", "anime", false, true, "anime"},
        {"existing folder kept while auto-fix is on", "anime/Mushishi", "anime/Title A", true, true, "anime/Mushishi"},
        {"existing folder replaced with auto-fix off", "anime/Mushishi", "anime/Title A", true, false, "anime/Title A"},
        {"vanished folder replaced", "gone/x", "anime/Title A", true, true, "anime/Title A"},
        {"missing folder reported: nothing changes", "", "gone/y", true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        if (*c.stored)
            rig.settings.PlgPlayNextFolders = {"[|100|][|" + rig.disk.filePath(c.stored) + "|]"};
        rig.settings.PlgOpt_PlayNext_SkipRootFolders = c.skipRoots;
        rig.settings.PlgOpt_PlayNext_AutoFixFolder = c.autoFix;
        rig.start();
        rig.list()->ApplyPlayNextFolders();
        // The reported folder ends in a slash, as FolderFound's st1 does when the plugin sends it.
        rig.engine.SendEvent(ev::FolderFound, 100, 0, 0, rig.disk.filePath(c.reported) + "/", {}, {}, "test");
        // An empty want covers both nothing stored and a stored folder dropped.
        const QString want = *c.result ? rig.disk.filePath(c.result) : QString();
        EXPECT_TRUE(SameFolder(rig.list()->AnimeInfobyID_AnimeFolder(100), want))
            << rig.list()->AnimeInfobyID_AnimeFolder(100).toStdString();
    }
}

// SetAnimeFolder refuses a path that would break the line form [|id|][|path|]. A newline would
// split the line, and [| or |] would be taken as field delimiters.
TEST_F(PlayNext, SetAnimeFolderRefusesLinesThatCannotBeStored)
{
    Rig rig;
    rig.start();
    const QString good = rig.disk.filePath("anime/Title A");
    for (const QString &bad : {good + "/a\nb", good + "/[|x", good + "/x|]"}) {
        // Each bad folder is created, so the refusal comes from its name and not from its absence.
        QDir().mkpath(bad);
        EXPECT_FALSE(rig.pn()->SetAnimeFolder(100, bad)) << bad.toStdString();
    }
    EXPECT_TRUE(rig.settings.PlgPlayNextFolders.isEmpty());
    EXPECT_FALSE(rig.pn()->SetAnimeFolder(999, good)); // not on the list
    // Setting the same folder twice succeeds both times yet leaves a single line.
    EXPECT_TRUE(rig.pn()->SetAnimeFolder(100, good));
    EXPECT_TRUE(rig.pn()->SetAnimeFolder(100, good));
    EXPECT_EQ(rig.settings.PlgPlayNextFolders, QStringList{"[|100|][|" + good + "|]"});
    EXPECT_EQ(rig.list()->AnimeInfobyID_AnimeFolder(100), good);
    // A folder that no longer exists removes the line.
    EXPECT_TRUE(rig.pn()->SetAnimeFolder(100, rig.disk.filePath("gone")));
    EXPECT_TRUE(rig.settings.PlgPlayNextFolders.isEmpty());
    EXPECT_EQ(rig.list()->AnimeInfobyID_AnimeFolder(100), QString());
    EXPECT_EQ(rig.of(ev::FolderUpdated).last().label, "Plug PN Folder Updated");
}

TEST_F(PlayNext, FolderWalk)
{
    Rig rig;
    QStringList files;
    ASSERT_TRUE(FindFiles(files, rig.disk.filePath("anime"), {}));
    // Each file once despite the link back up; no text file, nothing hidden.
    QStringList rel;
    for (const QString &f : files)
        rel << QDir(rig.disk.path()).relativeFilePath(f);
    EXPECT_EQ(rel,
              (QStringList{"anime/Misc/Whatever [MID#200#03#].mkv",
                           "anime/Misc/[Grp]_Sora_Monogatari_03_(1280x720_Blu-Ray_FLAC)_[ABCD1234].mkv",
                           "anime/Mushishi/Mushishi - 04.mkv", "anime/Title A/Title A - 01.mkv",
                           "anime/Title A/Title A - 02.mkv", "anime/Title A/Title A - 03 [Raw].mp4",
                           "anime/Title A/Title A - 03.mkv", "anime/Title A/Title A - 13.mkv"}));
    // Only Title A - 03 [Raw].mp4 goes, taking eight files to seven.
    DropRaws(files);
    EXPECT_EQ(files.size(), 7);
    files.clear();
    // With a mask and stopAtFirst the walk ends at the one matching file.
    FindFilesOptions first;
    first.mask = QStringLiteral("Mushishi - 04.mkv");
    first.stopAtFirst = true;
    ASSERT_TRUE(FindFiles(files, rig.disk.filePath("anime"), first));
    EXPECT_EQ(files, QStringList{rig.disk.filePath("anime/Mushishi/Mushishi - 04.mkv")});
    // A root that does not exist makes FindFiles return false.
    EXPECT_FALSE(FindFiles(files, rig.disk.filePath("gone"), {}));
    // The count the status line shows, and a cancel that ends the walk.
    std::atomic_int seen{0};
    std::atomic_bool cancel{false};
    files.clear();
    FindFiles(files, rig.disk.filePath("anime"), {}, {&cancel, &seen});
    // Nine is the eight videos plus notes.txt. The hidden folder's file is not counted, nor is any
    // file again through loop.
    EXPECT_EQ(seen.load(), 9); // the text file too
    // Cancel is set before the walk begins, so it returns with nothing collected.
    cancel = true;
    files.clear();
    FindFiles(files, rig.disk.filePath("anime"), {}, {&cancel, &seen});
    EXPECT_TRUE(files.isEmpty());
    // The extension match ignores case. A bare mkv, or .part after .mkv, does not count.
    for (const char *video : {"a.MKV", "b.rm", "c.3gp", "d.avi"})
        EXPECT_TRUE(IsVideoFile(QString::fromLatin1(video))) << video;
    for (const char *other : {"a.m", "b.txt", "mkv", "c.mkv.part"})
        EXPECT_FALSE(IsVideoFile(QString::fromLatin1(other))) << other;
}

TEST_F(PlayNext, MiddleButtonGesture)
{
    // IsPlayNextGesture(prev, now) accepts a gap of up to 500: 400 and 500 pass, while 600 and a
    // negative gap fail.
    EXPECT_TRUE(IsPlayNextGesture(1000, 1400));
    EXPECT_TRUE(IsPlayNextGesture(1000, 1500));
    EXPECT_FALSE(IsPlayNextGesture(1000, 1600));
    EXPECT_FALSE(IsPlayNextGesture(1400, 1000)); // clock went back
    Rig rig;
    rig.start();
    rig.pn()->MiddleButtonReleased(5000); // the first release alone does nothing
    rig.pn()->MiddleButtonReleased(5600);
    EXPECT_TRUE(rig.of(ev::PlayNextRequest).isEmpty());
    // 6000 is 400 after 5600, so this pair counts: the gap is measured from the latest release,
    // not from the first.
    rig.pn()->MiddleButtonReleased(6000);
    EXPECT_EQ(rig.of(ev::PlayNextRequest).size(), 1);
}

// The auto-check interval is in minutes, so 5 gives 300000 ms. The timer follows login and saved
// settings, the root menu follows the roots, and the start-up scan runs once.
TEST_F(PlayNext, TimerAndRootMenu)
{
    Rig rig;
    QStringList menu;
    bool loggedIn = true;
    rig.host.rootFoldersChanged = [&](const QStringList &roots) { menu = roots; };
    rig.host.loggedIn = [&] { return loggedIn; };
    rig.settings.PlgOpt_PlayNext_FindFilesAutoCheck = true;
    rig.settings.PlgOpt_PlayNext_FindFilesAutoCheckTime = 5;
    rig.start();
    EXPECT_EQ(menu, rig.settings.PlgPlayNextRootFolders);
    ASSERT_EQ(rig.of(ev::InvalidFolder).size(), 1);
    // At creation the missing root is reported with this label, without the number that search
    // reports carry.
    EXPECT_EQ(rig.of(ev::InvalidFolder)[0].label, "Plug PN Invalid Folder");
    QTimer *timer = rig.pn()->findNewEpsTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5 * 60000);
    rig.engine.SendSimpleEvent(ev::LoggingOff, "test");
    EXPECT_FALSE(timer->isActive());
    rig.engine.SendSimpleEvent(ev::LoginComplete, "test");
    EXPECT_TRUE(timer->isActive());
    rig.settings.PlgOpt_PlayNext_FindFilesAutoCheck = false;
    // Dropping the missing root shows the menu gets the list from the saved settings, not the one
    // from creation.
    rig.settings.PlgPlayNextRootFolders.removeFirst();
    rig.engine.SendEvent(ev::SettingsSaved, 0, 0, 0, {}, {}, {}, "test");
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(menu, rig.settings.PlgPlayNextRootFolders);
    // The start-up scan runs once per login.
    rig.settings.PlgOpt_PlayNext_FindFilesCheckStartUp = true;
    // Sent twice with no new login between; only the first starts a scan.
    rig.engine.SendEvent(ev::AnimeListParsed, 0, 0, 0, {}, {}, {}, "test");
    rig.settle();
    rig.engine.SendEvent(ev::AnimeListParsed, 0, 0, 0, {}, {}, {}, "test");
    rig.settle();
    EXPECT_EQ(rig.of(ev::NewEpisodesProcessed).size(), 1);
}

namespace {

// A folder that stalls whoever looks at it, as one on a dead network mount
// does, until released (or 30 s passed, so that a failing test ends).
struct StallingFolder {
    // The one folder that stalls; every other path passes straight through.
    QString folder;
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    // How many threads are waiting now; the test reads it to see that a look is stuck.
    std::atomic_int stalled{0};

    void enter(const QString &path)
    {
        // Cleaned paths compare equal with or without a trailing slash.
        if (QDir::cleanPath(path) != QDir::cleanPath(folder))
            return;
        // Counted before waiting, so the test sees the stall begin.
        ++stalled;
        std::unique_lock lock(m);
        // The predicate returns at once if release came first and ignores spurious wake-ups. After
        // 30 s the wait returns anyway.
        cv.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
        --stalled;
    }
    // Sets the flag under the lock, so a waiter cannot test it and go to sleep between the set and
    // the notify.
    void release()
    {
        {
            std::lock_guard lock(m);
            released = true;
        }
        cv.notify_all();
    }
};

} // namespace

// The plugin's looks at its folders never hold the program: the check of the
// root folders at creation runs off the main thread, and the plugin goes (as
// at quit) after a bounded wait, leaving a stuck walk behind.
TEST_F(PlayNext, AStuckFolderHoldsNeitherTheStartNorTheQuit)
{
    const struct {
        const char *what;
        bool search; // stuck in a search's walk, else in the check at creation
    } cases[] = {{"the root check at creation", false}, {"a search's walk", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // Shared and captured by value, so it lives as long as any copy of the callback, even
        // after this iteration's locals are gone.
        auto stall = std::make_shared<StallingFolder>();
        stall->folder = rig.disk.filePath("anime");
        rig.host.enteringFolder = [stall](const QString &folder) { stall->enter(folder); };
        if (c.search) {
            // Set directly before the plugin exists, so the creation's check of anime passes
            // straight through.
            stall->released = true; // the creation's check passes
            rig.start();
            // From here on, the search's walk into anime stalls.
            stall->released = false;
            rig.engine.SendEvent(ev::PlayEpisodeRequest, 100, 5, 0, {}, {}, {}, "test");
        } else {
            // Not start(), which would wait for the very check that is stuck.
            rig.engine.LoadPlugin(PlugPlayNext);
        }
        // Up to 10 s for a look to stall. Had it run on the main thread, LoadPlugin would have
        // blocked through the 30 s wait and stalled would be back to 0.
        const bool looked = test::waitUntil([&] { return stall->stalled.load() > 0; }, 10000);
        EXPECT_TRUE(looked) << "the folder was looked at off the main thread";
        // Without a stuck look the unload below would prove nothing.
        if (!looked)
            continue;
        // Must return after a bounded wait while the look is still stuck.
        rig.engine.UnloadPlugin(PlugPlayNext);
        EXPECT_GT(stall->stalled.load(), 0) << "the plugin went while its look was still stuck";
        EXPECT_EQ(rig.shell.busyDepth, 0);
        stall->release();
        // Released before the Rig goes, so the stuck thread leaves enter and stops looking at the
        // folder.
        ASSERT_TRUE(test::waitUntil([&] { return stall->stalled.load() == 0; }, 10000));
        test::waitUntil([] { return false; }, 100); // the walk's thread ends and goes
    }
}
