// The season browser in the real program: opened from the main menu, it
// lists the seasons of the local service, loads one with its pictures, and
// its menu item stays off while it is open.
#include "LocalListService.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Counts requests whose path starts with prefix and that got status 200. For example,
// "/Kestrel/Seasons/" matches both "index.txt" and a season file, giving 2 after one load.
int requestsTo(const localservice::LocalListService &svc, const QString &prefix)
{
    int n = 0;
    for (const QJsonObject &r : svc.requests())
        if (r.value(QLatin1String("path")).toString().startsWith(prefix)
            && r.value(QLatin1String("status")).toInt() == 200)
            ++n;
    return n;
}

} // namespace

TEST(SeasonBrowserE2E, OpensFromTheMainMenuAndLoadsASeason)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    QTemporaryDir data, runtime, config;
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path()));
    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("running"))) << program.log();
    QString main;
    // The id of the window whose title holds "Kestrel v" is kept in main for the clicks below.
    ASSERT_TRUE(waitUntil(
        [&] {
            main = visibleWindows(program.pid(), QStringLiteral("Kestrel v")).value(0);
            return !main.isEmpty();
        },
        30000))
        << program.log();

    // Menu, then "Season Browser": Themes, Theme Center, plugins, Season Browser.
    const QString title = QStringLiteral("Kestrel - Season Browser");
    // With --sync, xdotool waits until the window is really active, so the click and keys reach
    // it.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    // The coordinates are relative to the main window, not the screen.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("45"), QStringLiteral("16"),
             QStringLiteral("click"), QStringLiteral("1")});
    // A fixed pause lets the menu open before the keys are sent.
    waitUntil([] { return false; }, 800);
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
             QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(program.pid(), title).isEmpty(); }, 20000)) << program.log();
    // Exactly one index request is expected, because opening the browser fetches the index once.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(svc, QStringLiteral("/Kestrel/Seasons/index.txt")) == 1; }))
        << program.log();

    // "Load" takes the first season of the index.
    const QString browser = visibleWindows(program.pid(), title).value(0);
    // Each attempt raises and activates the browser, clicks Load, and waits up to 5 s for a
    // picture request. The attempts repeat for up to 40 s, in case a click does not reach the
    // button.
    const bool loaded = waitUntil(
        [&] {
            xdotool({QStringLiteral("windowraise"), browser});
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), browser}, 3000);
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), browser, QStringLiteral("167"),
                     QStringLiteral("12"), QStringLiteral("click"), QStringLiteral("1")});
            // Season pictures are fetched under /images/anime/, so one such request means a season
            // was loaded.
            return waitUntil([&] { return requestsTo(svc, QStringLiteral("/images/anime/")) >= 1; }, 5000);
        },
        40000);
    EXPECT_TRUE(loaded) << program.log();
    EXPECT_EQ(requestsTo(svc, QStringLiteral("/Kestrel/Seasons/")), 2); // the index and one season
    // The loaded season is also written as a file in the profile's SeasonData folder.
    EXPECT_TRUE(waitUntil([&] {
        return !QDir(data.filePath(QStringLiteral("SeasonData"))).entryList(QDir::Files).isEmpty();
    })) << program.log();
    waitUntil([] { return false; }, 800); // let it paint
    screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-seasons.png"));
    // Here only the program's exit is checked after SIGTERM, not its exit code.
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForExit()) << program.log();
}
