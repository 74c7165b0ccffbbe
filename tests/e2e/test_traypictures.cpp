// The tray icon on a real tray (trayer): its picture follows the login
// (checking the service, then idle once the list is there) and the list
// update's countdown. Screenshots of each state are kept beside the build.
#include "LocalListService.h"
#include "core/Settings.h"
#include "support/Desktop.h"
#include "support/EventWait.h"
#include "support/Players.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

TEST(TrayPictures, FollowTheLoginAndTheCountdown)
{
    ensureCoreApp();
    QTemporaryDir data, runtime, config, videoDir;
    const QString video = videoDir.filePath(QStringLiteral("[Group] The Quiet Cartographer - 05 [720p].mkv"));
    ASSERT_TRUE(makeTestVideo(video));
    localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    // Checking the user takes a while, long enough to look at the tray.
    svc.faults().delayMs = 5000;
    svc.faults().delayPrefix = QStringLiteral("/v2/users");
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), [](TSettings &settings) {
        settings.PlgOpt_MALUpdates_NeverUpdate = false;
        settings.PlgOpt_MALUpdates_DirectUpdate = false;
        settings.PlgOpt_MALUpdates_ScheduledUpdate = true;
        settings.PlgOpt_MALUpdates_SmartUpdate = false;
        settings.PlgOpt_MALUpdates_TrackBarUpdateDelay = 1;
        settings.PlgRecognitionPlayers = {QStringLiteral("24# MPV")};
    }));
    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.startDemo(svc.baseUrl().toString());
    QProcess mpv;

    QString icon;
    ASSERT_TRUE(waitUntil([&] { return !(icon = trayIconWindow(program.pid())).isEmpty(); }, 30000))
        << program.log().toStdString();
    QList<QPair<QString, QImage>> seen;
    // The tray's state as the program last logged it.
    auto trayState = [&] {
        const QString log = program.log();
        const qsizetype at = log.lastIndexOf(QStringLiteral("tray picture "));
        return at < 0 ? QString() : log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at).trimmed();
    };
    // Waits until the program is in the state and the tray shows a new picture.
    auto expectPicture = [&](const QString &line, const QString &name) {
        ASSERT_TRUE(waitUntil([&] { return trayState() == line; }, 60000)) << program.log().toStdString();
        QImage shown;
        ASSERT_TRUE(waitUntil(
            [&] {
                shown = windowPicture(icon);
                return !shown.isNull() && (seen.isEmpty() || shown != seen.last().second);
            },
            10000))
            << name.toStdString();
        screenshot(QStringLiteral(KESTREL_BIN_DIR "/../e2e-tray-") + name + QStringLiteral(".png"));
        shown.save(QStringLiteral(KESTREL_BIN_DIR "/../e2e-tray-icon-") + name + QStringLiteral(".png"));
        for (const auto &[other, picture] : seen)
            EXPECT_NE(picture, shown) << name.toStdString() << " looks like " << other.toStdString();
        seen.append({name, shown});
    };
    expectPicture(QStringLiteral("tray picture 1 Checking Service"), QStringLiteral("checking"));
    ASSERT_TRUE(program.waitForLog(QStringLiteral("anime list ready"), 60000)) << program.log().toStdString();
    expectPicture(QStringLiteral("tray picture 2 Idle"), QStringLiteral("idle"));

    ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));
    expectPicture(QStringLiteral("tray picture 4 Update Scheduled"), QStringLiteral("scheduled"));
    mpv.kill();
    mpv.waitForFinished();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(60000)) << program.log().toStdString();
}
