// The anime list panels in the real program against the local list service:
// the sample list per status after the login, and the detail panel with its
// cover after a click on a row. Screenshots of both are kept for a look.
#include "LocalListService.h"
#include "core/Settings.h"
#include "service/Pictures.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

TEST(PanelsE2E, SampleListPerStatusAndDetailPanelWithCover)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    QTemporaryDir data, runtime, config;
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path()));
    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("logged in as \"demo\""))) << program.log();
    QStringList windows;
    // The first sight of the window counts: its title changes while it works.
    ASSERT_TRUE(waitUntil([&] {
        if (windows.isEmpty())
            windows = visibleWindows(program.pid(), QStringLiteral("[User: demo]"));
        return !windows.isEmpty();
    }));
    // The downloaded list on the first page.
    ASSERT_TRUE(program.waitForLog(QStringLiteral("rendered Alist Parsed Event page 0 rows 11"))) << program.log();
    waitUntil([] { return false; }, 800); // let it paint
    const QString shots = QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../");
    ASSERT_TRUE(screenshot(shots + QStringLiteral("e2e-panels-list.png")));

    // A click on a row of the list opens its detail panel, whose cover comes
    // from the service into the picture cache.
    const QRect g = windowGeometry(windows.first());
    ASSERT_FALSE(g.isNull());
    xdotool({QStringLiteral("mousemove"), QString::number(g.x() + g.width() / 4), QString::number(g.y() + 190),
             QStringLiteral("click"), QStringLiteral("1")});
    const QDir pictures(data.filePath(QStringLiteral("AnimePics")));
    ASSERT_TRUE(waitUntil([&] { return !pictures.entryList({QStringLiteral("*_AP3.jpg")}, QDir::Files).isEmpty(); }))
        << program.log();
    waitUntil([] { return false; }, 800);
    ASSERT_TRUE(screenshot(shots + QStringLiteral("e2e-panels-detail.png")));

    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit()) << program.log();
    EXPECT_EQ(program.exitCode(), 0) << program.log();
}

TEST(PanelsE2E, MangaTabShowsTheSampleListAndAChapterEditReachesTheService)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    QTemporaryDir data, runtime, config;
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path()));
    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("logged in as \"demo\""))) << program.log();
    // The sample user reads five manga.
    ASSERT_TRUE(program.waitForLog(QStringLiteral("rendered manga Mlist Parsed Event page 0 rows 5"))) << program.log();
    QStringList windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = visibleWindows(program.pid(), QStringLiteral("[User: demo]"));
        return !windows.isEmpty();
    }));
    // Positions inside the window, whatever its frame.
    auto click = [&](int dx, int dy) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windows.first(), QString::number(dx),
                 QString::number(dy), QStringLiteral("click"), QStringLiteral("1")});
        waitUntil([] { return false; }, 600);
    };
    // The "Manga List" button, then the first row for its detail panel; again
    // while a busy machine has not shown it yet.
    bool shown = false;
    for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
        click(477, 16);
        click(100, 188);
        shown = program.waitForLog(QStringLiteral("manga detail 7016"), 2000);
    }
    ASSERT_TRUE(shown) << program.log();
    waitUntil([] { return false; }, 800);
    const QString shots = QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../");
    ASSERT_TRUE(screenshot(shots + QStringLiteral("e2e-panels-manga.png")));

    // The chapter edit: a new number and Enter, one PATCH.
    click(710, 304);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("48")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    auto patches = [&] {
        QList<QJsonObject> out;
        for (const QJsonObject &r : svc.requests())
            if (r.value(QLatin1String("method")).toString() == QLatin1String("PATCH"))
                out.append(r);
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return !patches().isEmpty(); })) << program.log();
    EXPECT_EQ(patches().size(), 1);
    EXPECT_TRUE(patches().first().value(QLatin1String("path")).toString().startsWith(QLatin1String("/v2/manga/")));
    EXPECT_EQ(
        patches().first().value(QLatin1String("form")).toObject().value(QLatin1String("num_chapters_read")).toString(),
        QStringLiteral("48"));

    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit()) << program.log();
    EXPECT_EQ(program.exitCode(), 0) << program.log();
}
