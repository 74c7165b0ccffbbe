// Detection of a real mpv playing a file.
#include "core/Settings.h"
#include "media/PlayerDetection.h"
#include "platform/Processes.h"
#include "platform/X11Windows.h"
#include "support/EventWait.h"
#include "support/Players.h"
#include "support/ProgramRunner.h"
#include "support/TestXClient.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// DetectMedia on the running system with one enabled player.
struct LiveDetection {
    // The player system is built from the live process list and X11 window reader, and the
    // detection queries it on each DetectMedia call. Members initialise in declaration order, so
    // settings, processes and windows exist before system and detection use them.
    explicit LiveDetection(const QString &player, TDetectionHooks hooks = {})
        : settings(QString()), system(processes, windows), detection(settings, system, std::move(hooks))
    {
        // The enabled player list holds just this one entry.
        settings.PlgRecognitionPlayers = {player};
    }
    // Another test's player may play a file of the same name: names are compared.
    bool waitForFile(const QString &name)
    {
        // Polls DetectMedia for up to 30 seconds until the file name of the detected text matches,
        // keeping the last result in found so a failure can print it. A full path such as
        // /tmp/x/[Group] Title - 05 [720p].mkv matches its bare name.
        return waitUntil(
            [&] {
                found = detection.DetectMedia();
                return QFileInfo(found.Text).fileName() == name;
            },
            30000);
    }
    TSettings settings;
    platform::TProcessInfo processes;
    platform::X11Windows windows;
    TLivePlayerSystem system;
    TPlayerDetection detection;
    // Latest detection, written by waitForFile or the test and read after the wait returns.
    TDetection found;
};

} // namespace

TEST(Detection, MpvPlayingAFileIsFound)
{
    ensureCoreApp();
    QTemporaryDir dir;
    const QString name = QStringLiteral("[Group] Title - 05 [720p].mkv");
    const QString video = dir.filePath(name);
    ASSERT_TRUE(makeTestVideo(video));

    QList<int> events;
    TDetectionHooks hooks;
    // The hooks append the listed values on each busy-on and busy-off call. The checks below want
    // on then off first, and an even total, so each busy-on is paired with a busy-off.
    hooks.busyOn = [&] { events << 15025; };
    hooks.busyOff = [&] { events << 15026; };
    LiveDetection live(QStringLiteral("24# MPV"), hooks);

    QProcess mpv;
    ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));

    EXPECT_TRUE(live.waitForFile(name)) << live.found.Text.toStdString();
    EXPECT_EQ(live.found.Status, DetectStatus::Found);
    EXPECT_EQ(live.detection.CurrentPlayerExe(), QStringLiteral("mpv.exe"));
    EXPECT_EQ(live.detection.CurrentPlayerSuffix(), QStringLiteral(" - mpv"));
    EXPECT_EQ(events.mid(0, 2), (QList<int>{15025, 15026}));
    EXPECT_EQ(events.size() % 2, 0);

    // DetectNow runs a one-shot detection with the same settings and returns a JSON line. Its
    // player and text fields must agree with the live detection above.
    const QJsonObject line = QJsonDocument::fromJson(DetectNow(live.settings).toUtf8()).object();
    EXPECT_EQ(line.value(QStringLiteral("player")).toString(), QStringLiteral("mpv.exe"));
    EXPECT_EQ(QFileInfo(line.value(QStringLiteral("text")).toString()).fileName(), name);

    // The same through the program's command line, with a profile's defaults.
    QTemporaryDir data;
    QProcess detect;
    // The --detect run gets a fresh data directory, so it works from a profile's defaults, not the
    // settings above. It must still find the mpv that is playing; exit code 0 and the printed JSON
    // are checked.
    detect.start(programPath(), {QStringLiteral("--detect"), QStringLiteral("--data-dir"), data.path()});
    ASSERT_TRUE(detect.waitForFinished(30000));
    EXPECT_EQ(detect.exitCode(), 0);
    const QJsonObject printed = QJsonDocument::fromJson(detect.readAllStandardOutput()).object();
    EXPECT_EQ(printed.value(QStringLiteral("player")).toString(), QStringLiteral("mpv.exe"));
    EXPECT_EQ(QFileInfo(printed.value(QStringLiteral("text")).toString()).fileName(), name);

    mpv.kill();
    mpv.waitForFinished();
}

// VLC will not run as root: there it runs as nobody, without a window.
TEST(Detection, VlcPlayingAFileIsFound)
{
    ensureCoreApp();
    QTemporaryDir dir;
    // Others get read and search rights on the directory, so a VLC running as nobody can open the
    // video inside it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther));
    const QString name = QStringLiteral("[Group] Title - 06 [480p].mkv");
    const QString video = dir.filePath(name);
    ASSERT_TRUE(makeTestVideo(video));

    const QStringList vlcArgs{QStandardPaths::findExecutable(QStringLiteral("vlc")),
                              QStringLiteral("-I"),
                              QStringLiteral("dummy"),
                              QStringLiteral("--vout=dummy"),
                              QStringLiteral("--no-audio"),
                              QStringLiteral("--play-and-exit"),
                              video};
    QProcess vlc;
    vlc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // As root, VLC is started through runuser as nobody, with -- keeping VLC's options from being
    // read as runuser's. Otherwise it runs directly with the same arguments.
    if (::getuid() == 0)
        vlc.start(QStringLiteral("runuser"),
                  QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} + vlcArgs);
    else
        vlc.start(vlcArgs.first(), vlcArgs.mid(1));
    ASSERT_TRUE(vlc.waitForStarted());

    // The detection is built only after VLC has started, and waitForFile gives it up to 30 seconds
    // to show the file.
    LiveDetection live(QStringLiteral("11# VLC (all versions)"));
    EXPECT_TRUE(live.waitForFile(name)) << live.found.Text.toStdString();
    EXPECT_EQ(live.detection.CurrentPlayerExe(), QStringLiteral("vlc.exe"));
    EXPECT_EQ(live.detection.CurrentPlayerSuffix(), QStringLiteral(" - VLC media player"));

    vlc.terminate(); // runuser hands the signal on
    vlc.waitForFinished();
}

// Rows that read window titles: a stand-in process under the player's name
// owns a window made here.
TEST(Detection, WindowTitleRowsReadRealWindows)
{
    ensureCoreApp();
    const struct {
        const char *program;
        QByteArray wmClass;
        const char *title;
        const char *line;
        const char *text;
    } cases[] = {
        {"smplayer", QByteArrayLiteral("smplayer\0smplayer\0"), "Title 07.mkv - SMPlayer", "15# SMPlayer",
         "Title 07.mkv"},
        {"gom", QByteArrayLiteral("gom\0GomPlayer1.x\0"), "Title 05.avi - GOM Player", "06# GOM Player",
         "Title 05.avi"},
        {"KMPlayer", QByteArrayLiteral("kmplayer\0KMPlayer\0"), "[3/12] Title - 05.avi - The KMPlayer", "13# KMPlayer",
         "Title - 05.avi"},
    };
    TestClient client;
    ASSERT_TRUE(client.ok());
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString program = dir.filePath(QString::fromLatin1(c.program));
        ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(QStringLiteral("sleep")), program));
        QProcess standIn;
        standIn.start(program, {QStringLiteral("600")});
        ASSERT_TRUE(standIn.waitForStarted());

        const xcb_window_t w = client.create();
        client.describe(w, c.wmClass, QString::fromUtf8(c.title), false);
        client.setLong(w, client.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, uint32_t(standIn.processId()));
        client.map(w);

        LiveDetection live(QString::fromLatin1(c.line));
        EXPECT_TRUE(live.waitForFile(QString::fromUtf8(c.text))) << c.line << ": " << live.found.Text.toStdString();
        // Beyond the file-name match, the whole text must equal the expected string, so any
        // leftover path or suffix fails.
        EXPECT_EQ(live.found.Text, QString::fromUtf8(c.text)) << c.line;

        xcb_destroy_window(client.conn, w);
        client.sync();
        standIn.kill();
        standIn.waitForFinished();
    }
}

// A real Chromium window on a local page is found by its title.
TEST(Detection, ChromiumWindowIsFoundByItsTitle)
{
    ensureCoreApp();
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is not installed";
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("episode.html"));
    {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<!doctype html><html><head><meta charset=\"utf-8\">"
                "<title>YouTube - Starlight Courier Episode 5</title></head><body>Episode 5</body></html>");
    }
    QProcess browser;
    // Chromium's output is merged and sent to the null device, keeping it out of the test output.
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.setStandardOutputFile(QProcess::nullDevice());
    // A throwaway profile inside the temporary directory, plus flags that skip first-run and
    // default-browser prompts, keep the browser from stopping to ask anything.
    browser.start(chromium,
                  {QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"),
                   QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-gpu"),
                   QStringLiteral("--disable-dev-shm-usage"), QStringLiteral("--password-store=basic"),
                   QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                   QUrl::fromLocalFile(page).toString()});
    ASSERT_TRUE(browser.waitForStarted());

    LiveDetection live(QStringLiteral("24# MPV"));
    // Clearing the player list leaves web recognition as the only enabled source. The expected
    // text is the page title with its "YouTube - " prefix removed.
    live.settings.PlgRecognitionPlayers.clear();
    live.settings.PlgOpt_Recognition_UseWeb = true;
    live.settings.PlgOpt_Recognition_WebBrowser = 1;       // Chrome
    live.settings.PlgOpt_Recognition_WebStreamingSite = 2; // "YouTube - "
    // Unlike waitForFile, this waits up to 60 seconds for any Found status, because the result is
    // a page title rather than a file name.
    EXPECT_TRUE(waitUntil(
        [&] {
            live.found = live.detection.DetectMedia();
            return live.found.Status == DetectStatus::Found;
        },
        60000))
        << live.found.Text.toStdString();
    EXPECT_EQ(live.found.Text.toStdString(), "Starlight Courier Episode 5");
    EXPECT_EQ(live.detection.CurrentPlayerSuffix(), QStringLiteral(" - Google Chrome"));

    // If Chromium ignores terminate for 10 seconds it is killed, so it is never left running.
    browser.terminate();
    if (!browser.waitForFinished(10000)) {
        browser.kill();
        browser.waitForFinished();
    }
}
