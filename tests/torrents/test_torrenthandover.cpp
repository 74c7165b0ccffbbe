// Handing releases to the client, checking what was downloaded, and the log.
#include "core/Settings.h"
#include "support/QtPrinters.h"
#include "torrents/TorrentHandOver.h"
#include "torrents/TorrentLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// A shell header and owner execute permission make the file count as an installed program. The
// ASSERT only leaves this helper, not the calling test.
void makeProgram(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

TEST(TorrentHandOver, TheClientsCommandLines)
{
    QTemporaryDir dir;
    TSettings s(dir.filePath(QStringLiteral("Settings")));
    s.SetDefaults();
    // Quotes, $, ; and brackets in the magnet check that it reaches the client as one argument,
    // unchanged.
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:AB&dn=A \"B\" $C; [D]");
    const QString save = dir.filePath(QStringLiteral("My Anime/Show"));

    // No client: the desktop's handler.
    TorrentCommand c = HandOverCommand(s, magnet, true, save, QStringLiteral("/tmp/t"));
    // Without a configured client, the magnet goes to xdg-open as its only argument, and no client
    // counts as found.
    EXPECT_EQ(c.program, QStringLiteral("xdg-open"));
    EXPECT_EQ(c.args, QStringList{magnet});
    EXPECT_FALSE(TorrentClientFound(s));

    // A command: {folder} and {torrent} are whole arguments of their own.
    s.PlgOpt_Torrents_uTorrentSet = true;
    const QString program = dir.filePath(QStringLiteral("my client"));
    makeProgram(program);
    // The quoted path keeps the space in "my client" inside the program name. "--save={folder}" is
    // quoted so it stays a single argument after the folder is put in.
    s.PlgOpt_Torrents_uTorrentPath = QLatin1Char('"') + program + QStringLiteral("\" --add \"--save={folder}\"");
    EXPECT_TRUE(TorrentClientFound(s));
    c = HandOverCommand(s, magnet, true, save, {});
    EXPECT_EQ(c.program, program);
    // With no {torrent} placeholder the magnet is appended last, and the working folder is the
    // program's own folder.
    EXPECT_EQ(c.args, (QStringList{QStringLiteral("--add"), QStringLiteral("--save=") + save, magnet}));
    EXPECT_EQ(c.workDir, dir.path());
    EXPECT_TRUE(c.diagnostic.startsWith(QStringLiteral("Params(1)=")));
    // A .torrent file with no save folder drops "--save=" entirely and ends with the file path.
    c = HandOverCommand(s, QStringLiteral("/t/x.torrent"), false, {}, {});
    EXPECT_EQ(c.args, (QStringList{QStringLiteral("--add"), QStringLiteral("/t/x.torrent")}));
    EXPECT_TRUE(c.diagnostic.startsWith(QStringLiteral("Params(4)=")));

    // uTorrent's folder: its native server, else the Windows build under Wine.
    const QString folder = dir.filePath(QStringLiteral("uTorrent"));
    QDir().mkpath(folder);
    QFile(folder + QStringLiteral("/uTorrent.exe")).open(QIODevice::WriteOnly);
    s.PlgOpt_Torrents_uTorrentPath = folder;
    // A folder holding only uTorrent.exe runs it through wine, with /directory and the save folder
    // before the magnet.
    c = HandOverCommand(s, magnet, true, save, {});
    EXPECT_EQ(c.program, QStringLiteral("wine"));
    EXPECT_EQ(c.args,
              (QStringList{folder + QStringLiteral("/uTorrent.exe"), QStringLiteral("/directory"), save, magnet}));
    EXPECT_EQ(c.workDir, folder);
    makeProgram(folder + QStringLiteral("/utorrent"));
    // Once an executable "utorrent" also exists in the folder it is chosen over wine. With no save
    // folder only the magnet is passed.
    c = HandOverCommand(s, magnet, true, {}, {});
    EXPECT_EQ(c.program, folder + QStringLiteral("/utorrent"));
    EXPECT_EQ(c.args, QStringList{magnet});
    EXPECT_TRUE(c.diagnostic.startsWith(QStringLiteral("Params(3)=")));

    // A program that exists nowhere on disk counts as no client.
    s.PlgOpt_Torrents_uTorrentPath = QStringLiteral("no-such-client-here --add");
    EXPECT_FALSE(TorrentClientFound(s));
}

// A "{folder}" given as an argument of its own takes its option along when
// the release has no folder; the joined form needs nothing more.
TEST(TorrentHandOver, AFolderOptionGoesWithAMissingFolder)
{
    QTemporaryDir dir;
    TSettings s(dir.filePath(QStringLiteral("Settings")));
    s.SetDefaults();
    s.PlgOpt_Torrents_uTorrentSet = true;
    const QString program = dir.filePath(QStringLiteral("client"));
    makeProgram(program);
    const QString t = QStringLiteral("/t/x.torrent");
    const struct {
        const char *args;
        const char *folder;
        QStringList expected;
    } cases[] = {
        {"-w {folder} {torrent}", "", {t}},
        {"-w {folder} {torrent}", "/f", {"-w", "/f", t}},
        {"--add {torrent} --download-dir {folder}", "", {"--add", t}},
        {"--add \"--save={folder}\"", "", {"--add", t}},
        {"--add \"--save={folder}\"", "/f", {"--add", "--save=/f", t}},
        {"-v {torrent} {folder}", "", {"-v", t}},
        {"--add {torrent}", "", {"--add", t}},
    };
    // With an empty folder, a separate {folder} takes the option before it along, so "-w" and
    // "--download-dir" vanish. The joined "--save=" form vanishes alone, and "-v", which only
    // precedes {torrent}, stays. {torrent} is filled in where it stands; without it the path is
    // appended.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        s.PlgOpt_Torrents_uTorrentPath = QLatin1Char('"') + program + QStringLiteral("\" ") + QLatin1String(c.args);
        const TorrentCommand cmd = HandOverCommand(s, t, false, QString::fromUtf8(c.folder), {});
        EXPECT_EQ(cmd.program, program);
        EXPECT_EQ(cmd.args, c.expected);
    }
}

TEST(TorrentHandOver, DownloadedFilesAndTheirNames)
{
    // Any well-formed bencoded dictionary is accepted, with or without announce or info. Extra
    // bytes after it, depth 100, and empty input are refused.
    const std::pair<QByteArray, bool> bodies[] = {
        {"d8:announce3:url4:infod4:name1:aee", true},
        {"d3:numi42e4:listl1:a1:bee", true},
        {"<html>not found</html>", false},
        {"d8:announce3:url", false},           // cut short
        {"d8:announce99:url4:infodee", false}, // a string longer than the body
        {"di1e1:ae", false},                   // a key that is not a string
        {"d1:ai1ee trailing", false},
        {QByteArray(100, 'd') + QByteArray(100, 'e'), false}, // nested too deep
        {"", false},
    };
    for (const auto &[body, ok] : bodies)
        EXPECT_EQ(IsBencodedTorrent(body), ok) << body.left(40).toStdString();

    // Slashes, backslashes and newlines become underscores, and the leading dots of "../" do not
    // survive. A name left empty becomes "release", and an existing ".torrent" ending is not
    // doubled.
    const std::pair<const char *, const char *> names[] = {
        {"[Grp] Show - 01.mkv", "[Grp] Show - 01.mkv.torrent"},
        {"../../etc/passwd", "_.._etc_passwd.torrent"},
        {"a\\b\nc.torrent", "a_b_c.torrent"},
        {"...", "release.torrent"},
    };
    for (const auto &[in, out] : names)
        EXPECT_EQ(SafeTorrentFileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // 300 é characters take 600 bytes in UTF-8; the name is cut to at most 200 bytes.
    EXPECT_LE(SafeTorrentFileName(QString(300, QChar(0x00E9))).toUtf8().size(), 200);

    // Files of one name never overwrite each other; files older than a
    // month go, other files stay.
    QTemporaryDir dir;
    const QString name = QStringLiteral("[Grp] Show - 01.mkv");
    EXPECT_EQ(FreeTorrentFilePath(dir.path(), name), dir.filePath(QStringLiteral("[Grp] Show - 01.mkv.torrent")));
    const struct {
        const char *file;
        int ageDays;
        bool stays;
    } files[] = {
        {"[Grp] Show - 01.mkv.torrent", 40, false},
        {"[Grp] Show - 01.mkv (2).torrent", 1, true},
        {"old notes.txt", 40, true},
        {"recent.torrent", 29, true},
    };
    for (const auto &f : files) {
        QFile file(dir.filePath(QLatin1String(f.file)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("d1:ai1ee");
        file.flush();
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addDays(-f.ageDays), QFileDevice::FileModificationTime));
    }
    // With the plain name and "(2)" taken, the next free name is "(3)".
    EXPECT_EQ(FreeTorrentFilePath(dir.path(), name), dir.filePath(QStringLiteral("[Grp] Show - 01.mkv (3).torrent")));
    // The cutoff is 30 days back. Only the 40-day-old .torrent goes: the old .txt is not a torrent
    // file, and the 29-day one is newer.
    EXPECT_EQ(RemoveOldTorrentFiles(dir.path(), QDateTime::currentDateTime().addDays(-30)), 1);
    for (const auto &f : files)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QLatin1String(f.file))), f.stays) << f.file;
    // The plain name is free again, so it is returned even though "(2)" still exists.
    EXPECT_EQ(FreeTorrentFilePath(dir.path(), name), dir.filePath(QStringLiteral("[Grp] Show - 01.mkv.torrent")));
}

TEST(TorrentLog, RoundTripAndDamagedBlocks)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("TorrentsLog2.log"));
    const QList<TorrentLogRow> rows = {
        {QStringLiteral("2026-12-13 10:00:00"), QStringLiteral("Iron Meadow"), QStringLiteral("12"),
         QStringLiteral("https://x/?a=1&b=2")},
        {QStringLiteral("2026-12-13 10:01:00"), QStringLiteral("A </Anime> <b>"), QStringLiteral("3"),
         QStringLiteral("line\nbreak")},
    };
    // The rows hold an &, a markup-like "</Anime> <b>" and a newline, all stored in the log's
    // tagged text.
    ASSERT_TRUE(SaveTorrentLog(file, rows));
    QList<TorrentLogRow> back = LoadTorrentLog(file);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], rows[0]);
    EXPECT_EQ(back[1].Anime, rows[1].Anime);
    // The newline inside the torrent field comes back as a space.
    EXPECT_EQ(back[1].Torrent, QStringLiteral("line break"));
    // Group and others get no permission bits on the saved log.
    EXPECT_EQ(QFile(file).permissions() & 0x0077, 0);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("<LVItem>\r\n  <Date>x</Date>\r\n  <Anime>cut short");
    f.close();
    // A cut-off item appended at the end is skipped, and the two whole rows still load.
    EXPECT_EQ(LoadTorrentLog(file).size(), 2);
    // A missing log loads as an empty list rather than an error.
    EXPECT_TRUE(LoadTorrentLog(dir.filePath(QStringLiteral("none"))).isEmpty());
}
