// Detection of a real mpv playing a file.
#include "core/Settings.h"
#include "media/PlayerDetection.h"
#include "platform/Processes.h"
#include "platform/X11Windows.h"
#include "support/EventWait.h"
#include "support/Players.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

TEST(Detection, MpvPlayingAFileIsFound)
{
    ensureCoreApp();
    QTemporaryDir dir;
    const QString name = QStringLiteral("[Group] Title - 05 [720p].mkv");
    const QString video = dir.filePath(name);
    ASSERT_TRUE(makeTestVideo(video));

    TSettings settings{dir.filePath(QStringLiteral("Settings"))};
    settings.PlgRecognitionPlayers = {QStringLiteral("11# VLC (all versions)"), QStringLiteral("24# MPV")};
    platform::TProcessInfo processes;
    platform::X11Windows windows;
    TLivePlayerSystem system(processes, windows);
    QList<int> events;
    TDetectionHooks hooks;
    hooks.busyOn = [&] { events << 15025; };
    hooks.busyOff = [&] { events << 15026; };
    TPlayerDetection detection(settings, system, hooks);

    QProcess mpv;
    ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));

    // Another test's mpv may play a file of the same name: compare names.
    TDetection found;
    EXPECT_TRUE(waitUntil([&] {
        found = detection.DetectMedia();
        return QFileInfo(found.Text).fileName() == name;
    }, 30000)) << found.Text.toStdString();
    EXPECT_EQ(found.Status, DetectStatus::Found);
    EXPECT_EQ(detection.CurrentPlayerExe(), QStringLiteral("mpv.exe"));
    EXPECT_EQ(detection.CurrentPlayerSuffix(), QStringLiteral(" - mpv"));
    EXPECT_EQ(events.mid(0, 2), (QList<int>{15025, 15026}));
    EXPECT_EQ(events.size() % 2, 0);

    const QJsonObject line = QJsonDocument::fromJson(DetectNow(settings).toUtf8()).object();
    EXPECT_EQ(line.value(QStringLiteral("player")).toString(), QStringLiteral("mpv.exe"));
    EXPECT_EQ(QFileInfo(line.value(QStringLiteral("text")).toString()).fileName(), name);

    mpv.kill();
    mpv.waitForFinished();
}
