// Detection of a real mpv playing a file.
#include "core/Settings.h"
#include "media/PlayerDetection.h"
#include "platform/Processes.h"
#include "platform/X11Windows.h"
#include "support/EventWait.h"
#include "support/Players.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// DetectMedia on the running system with one enabled player.
struct LiveDetection {
    explicit LiveDetection(const QString &player, TDetectionHooks hooks = {})
        : settings(QString()), system(processes, windows), detection(settings, system, std::move(hooks))
    {
        settings.PlgRecognitionPlayers = {player};
    }
    // Another test's player may play a file of the same name: names are compared.
    bool waitForFile(const QString &name)
    {
        return waitUntil([&] {
            found = detection.DetectMedia();
            return QFileInfo(found.Text).fileName() == name;
        }, 30000);
    }
    TSettings settings;
    platform::TProcessInfo processes;
    platform::X11Windows windows;
    TLivePlayerSystem system;
    TPlayerDetection detection;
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

    const QJsonObject line = QJsonDocument::fromJson(DetectNow(live.settings).toUtf8()).object();
    EXPECT_EQ(line.value(QStringLiteral("player")).toString(), QStringLiteral("mpv.exe"));
    EXPECT_EQ(QFileInfo(line.value(QStringLiteral("text")).toString()).fileName(), name);

    mpv.kill();
    mpv.waitForFinished();
}

// VLC will not run as root: there it runs as nobody, without a window.
TEST(Detection, VlcPlayingAFileIsFound)
{
    ensureCoreApp();
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther));
    const QString name = QStringLiteral("[Group] Title - 06 [480p].mkv");
    const QString video = dir.filePath(name);
    ASSERT_TRUE(makeTestVideo(video));

    const QStringList vlcArgs{QStandardPaths::findExecutable(QStringLiteral("vlc")), QStringLiteral("-I"), QStringLiteral("dummy"),
                              QStringLiteral("--vout=dummy"), QStringLiteral("--no-audio"), QStringLiteral("--play-and-exit"), video};
    QProcess vlc;
    vlc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (::getuid() == 0)
        vlc.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} + vlcArgs);
    else
        vlc.start(vlcArgs.first(), vlcArgs.mid(1));
    ASSERT_TRUE(vlc.waitForStarted());

    LiveDetection live(QStringLiteral("11# VLC (all versions)"));
    EXPECT_TRUE(live.waitForFile(name)) << live.found.Text.toStdString();
    EXPECT_EQ(live.detection.CurrentPlayerExe(), QStringLiteral("vlc.exe"));
    EXPECT_EQ(live.detection.CurrentPlayerSuffix(), QStringLiteral(" - VLC media player"));

    vlc.terminate(); // runuser hands the signal on
    vlc.waitForFinished();
}
