// The demo as a user runs it: the program against the local list service
// logs in through the real OAuth2 flow by itself and shows the user's name.
#include "LocalListService.h"
#include "core/Settings.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

TEST(Demo, AutoLoginThroughTheBrowserShowsTheUser)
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
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(program.pid(), QStringLiteral("[User: demo]")).isEmpty(); }));
    waitUntil([] { return false; }, 500); // let the window paint
    screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-demo-login.png"));

    int tokenRequests = 0;
    for (const QJsonObject &r : svc.requests())
        tokenRequests += r.value(QLatin1String("path")).toString() == QLatin1String("/v1/oauth2/token");
    EXPECT_EQ(tokenRequests, 1) << program.log();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit()) << program.log();
    EXPECT_EQ(program.exitCode(), 0) << program.log();
    // The login downloaded the list; the program kept it in the profile's cache.
    EXPECT_EQ(ProgramRunner::animeListDownloads(svc), 1);
    EXPECT_EQ(ProgramRunner::cachedAnime(data.path(), QStringLiteral("demo")), 32)
        << "the sample user's list holds 32 anime";
}
