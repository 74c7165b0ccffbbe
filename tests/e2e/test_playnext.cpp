// Play next in the real program: the next episode of each watched show lies
// in a root folder; Play Next in the list's detail panel hands that file to
// the custom player, a script that records its arguments.
#include "LocalListService.h"
#include "core/Settings.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

// The custom player is a script that writes its arguments to a file. The test clicks a row, then
// Play Next, and expects exactly one argument, one of the next-episode files made here.
TEST(PlayNextE2E, PlayNextButtonSendsTheNextEpisodeToTheCustomPlayer)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    // One temporary folder holds the root folder, the script and the file the script writes.
    QTemporaryDir data, runtime, config, disk;
    const QString root = disk.filePath(QStringLiteral("Anime"));
    // The next episode of every show on the list, in a folder of its title.
    QStringList nextFiles;
    // The files follow the service's own list for its user, so every watched show gets its next
    // episode.
    const auto &list = svc.state().list(localservice::Kind::Anime, svc.userName());
    for (auto it = list.begin(); it != list.end(); ++it) {
        const QString title = svc.state().anime.value(it.key()).value("title").toString();
        // A title holding '/' would add folder levels to the path, so it is skipped, as are empty
        // titles.
        if (title.isEmpty() || title.contains(u'/'))
            continue;
        const int next = it->value("num_episodes_watched").toInt() + 1;
        // The first arg fills %1 with the root and both %2 with the title. The second arg pads %3
        // to two digits: with 4 watched this gives root/Title/Title - 05.mkv.
        const QString file = QStringLiteral("%1/%2/%2 - %3.mkv").arg(root, title).arg(next, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        // The file is left empty; only its name matters.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        nextFiles << file;
    }
    ASSERT_FALSE(nextFiles.isEmpty());
    ASSERT_TRUE(svc.start());

    const QString argv = disk.filePath(QStringLiteral("argv.txt"));
    const QString player = disk.filePath(QStringLiteral("record player.sh"));
    {
        QFile f(player);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line to a temporary file, then moves it into
        // place. The test, which waits for the file to exist, therefore never reads it half
        // written.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" '" + argv.toUtf8() + "'\n");
        // Only the owner may run the script; the program starts it by a path that holds a space.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), [&](TSettings &settings) {
        settings.PlgPlayNextRootFolders = {root};
        settings.PlgOpt_PlayNext_CustomPlayNextPlayer = true;
        settings.PlgOpt_PlayNext_CustomPlayNextPlayerPath = player;
    }));
    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("logged in as \"demo\""))) << program.log();
    QStringList windows;
    // Only the first sight of the window is kept.
    ASSERT_TRUE(waitUntil([&] {
        if (windows.isEmpty())
            windows = visibleWindows(program.pid(), QStringLiteral("[User: demo]"));
        return !windows.isEmpty();
    }));
    ASSERT_TRUE(program.waitForLog(QStringLiteral("rendered Alist Parsed Event page 0"))) << program.log();
    waitUntil([] { return false; }, 800);

    const QRect g = windowGeometry(windows.first());
    ASSERT_FALSE(g.isNull());
    // A row of the list, then its detail panel's Play Next button.
    auto click = [&](int dx, int dy, int times) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windows.first(), QString::number(dx),
                 QString::number(dy), QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                 QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("1")});
    };
    click(g.width() / 4, 190, 1);
    waitUntil([] { return false; }, 1500);
    click(826, 203, 1);
    // The screenshot comes before the assert, so a picture exists even when nothing was played.
    const bool played = waitUntil([&] { return QFile::exists(argv); }, 30000);
    ASSERT_TRUE(screenshot(QStringLiteral(KESTREL_BIN_DIR "/../e2e-playnext.png")));
    ASSERT_TRUE(played) << program.log();
    QFile f(argv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Empty lines are dropped, so a single file path yields exactly one entry.
    ASSERT_EQ(args.size(), 1) << args.join(u'|');
    // Which file is opened depends on the row that sits under the click, so any of the next files
    // counts.
    EXPECT_TRUE(nextFiles.contains(args.first())) << args.first() << program.log();
    EXPECT_TRUE(program.waitForLog(QStringLiteral("play next: opening ") + args.first())) << program.log();

    // The main menu's anime folders, kept as a picture for a look.
    click(45, 17, 1);
    waitUntil([] { return false; }, 800);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windows.first(), QStringLiteral("90"),
             QStringLiteral("503")});
    waitUntil([] { return false; }, 800);
    ASSERT_TRUE(screenshot(QStringLiteral(KESTREL_BIN_DIR "/../e2e-playnext-menu.png")));
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit()) << program.log();
    EXPECT_EQ(program.exitCode(), 0) << program.log();
}
