// A new user's first start: the setup wizard opens alone, logs in through
// the browser against the local list service, and the list shows.
#include "LocalListService.h"
#include "core/Settings.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// The wizard's window title. Listed titles may carry more after it, so the check below matches it
// only as a prefix.
const QString kWizard = QStringLiteral("Setup Wizard ^ Kestrel");

// The named windows the program shows, its tray icon aside.
QStringList shownWindows(qint64 pid)
{
    // Each visible window of pid except the tray icon is named through xdotool getwindowname. Its
    // output lines are joined with spaces into one string per window.
    QStringList names;
    const QString icon = trayIconWindow(pid);
    for (const QString &w : visibleWindows(pid, QString()))
        if (w != icon)
            names << xdotool({QStringLiteral("getwindowname"), w}).join(QLatin1Char(' '));
    return names;
}

} // namespace

TEST(FirstStartWizard, OpensAloneLogsInThroughTheBrowserAndTheListShows)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    QTemporaryDir data, runtime, config;
    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.setEnvironment(QStringLiteral("KESTREL_BROWSER"), QStringLiteral("loopback"));
    const QString url = svc.baseUrl().toString();
    // Every service URL points at the local service, and the profile is new, so the program starts
    // as a first-time user of that service.
    program.start({QStringLiteral("--profile"), QStringLiteral("newcomer"), QStringLiteral("--service-url"), url,
                   QStringLiteral("--api-url"), url, QStringLiteral("--maker-url"), url});
    ASSERT_TRUE(waitUntil([&] { return !visibleWindows(program.pid(), kWizard).isEmpty(); }, 30000)) << program.log();
    waitUntil([] { return false; }, 500); // anything else would show by now
    const QStringList shown = shownWindows(program.pid());
    // Exactly two named windows are expected, and the next check requires one of them to be the
    // wizard.
    EXPECT_EQ(shown.size(), 2) << shown.join(QLatin1String(" | ")).toStdString();
    // Qt adds the program's name after the wizard's own title.
    EXPECT_EQ(shown.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(kWizard))).size(), 1)
        << shown.join(QLatin1String(" | ")).toStdString();
    screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-firststart-wizard.png"));

    const QString wizard = visibleWindows(program.pid(), kWizard).first();
    // --sync waits until the wizard is active, so the keys below reach it and no other window; the
    // call is bounded at 3000 ms.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), wizard}, 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")}); // to the login page
    waitUntil([] { return false; }, 300);
    xdotool({QStringLiteral("key"), QStringLiteral("alt+l")}); // "Log in through the browser"
    // Waiting for the login log line also ensures the browser round trip ended before the
    // remaining pages are walked.
    ASSERT_TRUE(program.waitForLog(QStringLiteral("logged in as \"demo\""))) << program.log();
    waitUntil([] { return false; }, 500);
    screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-firststart-login.png"));

    // Through the remaining pages to SAVE.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), wizard}, 3000);
    // Nine Returns go in one xdotool call with 150 ms between keys, giving each page time to show
    // before the next key arrives.
    QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")};
    for (int i = 0; i < 9; ++i)
        keys << QStringLiteral("Return");
    xdotool(keys);
    // The wizard window disappearing is taken as the save being done.
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(program.pid(), kWizard).isEmpty(); }, 10000)) << program.log();
    waitUntil([] { return false; }, 500);
    screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-firststart-list.png"));

    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit()) << program.log();
    EXPECT_EQ(program.exitCode(), 0) << program.log();
    EXPECT_EQ(ProgramRunner::animeListDownloads(svc), 1);
    EXPECT_EQ(ProgramRunner::cachedAnime(data.path(), QStringLiteral("newcomer")), 32)
        << "the sample user's list holds 32 anime";
    // The settings are read back from disk: defaults first, then the saved values over them, so
    // anything the wizard did not save would read as its default.
    TSettings saved(data.filePath(QStringLiteral("Users/newcomer/Settings")));
    saved.SetDefaults();
    saved.LoadSettings();
    EXPECT_TRUE(saved.Opt_System_AutoLogin) << "the next start logs in by itself";
    EXPECT_EQ(saved.Opt_System_UserBox, QStringLiteral("demo"));
    // The wizard must also have left a PreInit file in the profile's Settings directory.
    EXPECT_TRUE(QFileInfo::exists(data.filePath(QStringLiteral("Users/newcomer/Settings/PreInit"))));
}
