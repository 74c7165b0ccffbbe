// The torrents plugin in the real program: after the login, a check of the
// local service's feeds finds the next episode of a watched series, its
// filter lets it through, and the client gets it once, whatever the later
// checks and a restart.
#include "LocalListService.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

const QString kCaption = QStringLiteral("Kestrel - Torrents Plugin");

QStringList calls(const QString &client)
{
    QFile f(client + QStringLiteral(".calls"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                       : QStringList();
}

int feedRequests(const localservice::LocalListService &svc)
{
    int n = 0;
    for (const QJsonObject &r : svc.requests())
        n += r.value(QLatin1String("path")).toString() == QLatin1String("/rss.php");
    return n;
}

// The torrents window. xdotool's name search also returns the program's
// other windows: this is the one whose own name holds the caption.
QString torrentsWindow(const ProgramRunner &program)
{
    for (const QString &w : xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(program.pid()),
                                     QStringLiteral("--name"), kCaption}))
        if (xdotool({QStringLiteral("getwindowname"), w}).join(QLatin1Char(' ')).contains(kCaption))
            return w;
    return {};
}

// Brings the torrents window up and presses its "Manual Check" button.
bool manualCheck(const ProgramRunner &program)
{
    const QString window = torrentsWindow(program);
    if (window.isEmpty())
        return false;
    // Started minimised: brought back, then clicked once it shows.
    const bool shown = waitUntil([&] {
        xdotool({QStringLiteral("windowmap"), window});
        xdotool({QStringLiteral("windowactivate"), window});
        waitUntil([] { return false; }, 200);
        return visibleWindows(program.pid(), kCaption).contains(window);
    });
    if (!shown)
        return false;
    xdotool({QStringLiteral("windowraise"), window});
    waitUntil([] { return false; }, 300);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("45"),
             QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")});
    return true;
}

} // namespace

TEST(TorrentsE2E, ANewEpisodeReachesTheClientOnceAcrossChecksAndARestart)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    QTemporaryDir data, runtime, config, work;
    const QString client = work.filePath(QStringLiteral("client.sh"));
    {
        QFile script(client);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n{ echo call; for a in \"$@\"; do echo \"$a\"; done; } >> \"$0.calls\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), [&](TSettings &s) {
        s.PlugPanelTorrents = 1;
        s.PlgOpt_Torrents_RSSHentai = false;
        s.PlgOpt_Torrents_EnableFilters = true;
        s.PlgOpt_Torrents_TorrentEnableDownloads = true;
        s.PlgOpt_Torrents_uTorrentSet = true;
        s.PlgOpt_Torrents_uTorrentPath = client;
        s.PlgTorrentsSubs = {QStringLiteral("[|#|3032|#|][|Kestrel-Subs|][|720p|][||]")};
    }));
    const auto run = [&](int checks) {
        ProgramRunner program(data.path(), runtime.path(), config.path());
        program.setEnvironment(QStringLiteral("KESTREL_TORRENTS_URL"), svc.baseUrl().toString());
        program.startDemo(svc.baseUrl().toString());
        ASSERT_TRUE(program.waitForLog(QStringLiteral("logged in as \"demo\""))) << program.log();
        // The list is there once the panels show it.
        ASSERT_TRUE(program.waitForLog(QStringLiteral("rendered Alist Parsed Event"))) << program.log();
        ASSERT_TRUE(waitUntil([&] { return !torrentsWindow(program).isEmpty(); })) << program.log();
        for (int i = 0; i < checks; ++i) {
            // The program logs the end of every check.
            const qsizetype before = program.log().count(QStringLiteral("check done:"));
            ASSERT_TRUE(manualCheck(program));
            ASSERT_TRUE(waitUntil([&] { return program.log().count(QStringLiteral("check done:")) > before; }, 20000))
                << program.log();
            waitUntil([&] { return !calls(client).isEmpty(); }, 3000);
        }
        waitUntil([] { return false; }, 500);
        screenshot(QStringLiteral(KESTREL_BIN_DIR) + QStringLiteral("/../e2e-torrents.png"));
        program.signal(SIGTERM);
        ASSERT_TRUE(program.waitForExit()) << program.log();
    };
    run(2);
    ASSERT_FALSE(HasFatalFailure());
    run(1);
    ASSERT_FALSE(HasFatalFailure());
    // One call: Iron Meadow's next episode as the feed's magnet link.
    const QStringList got = calls(client);
    ASSERT_EQ(got.size(), 2) << got.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(got[1].startsWith(QStringLiteral("magnet:?xt=urn:btih:"))) << got[1].toStdString();
    EXPECT_TRUE(got[1].contains(QStringLiteral("Iron%20Meadow%20-%2012%20%5B720p%5D.mkv"))) << got[1].toStdString();
    EXPECT_EQ(feedRequests(svc), 3);
}
