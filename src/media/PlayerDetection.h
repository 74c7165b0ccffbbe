#pragma once
// Media player detection: which file or page the user is watching now, read
// from the known players and browsers.
#include "platform/Mpris.h"
#include "platform/X11Windows.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kestrel {

class TSettings;
class IShell;
namespace platform {
class TProcessInfo;
}

// What the player rows ask of the system. One tick calls BeginTick first.
class IPlayerSystem {
public:
    virtual ~IPlayerSystem() = default;
    // Takes the tick's process snapshot.
    virtual void BeginTick() {}
    // Running processes with that executable name, lowest id first.
    virtual QList<quint32> Processes(const QString &exeName) = 0;
    // The media file the process holds open; empty when none.
    virtual QString PlayingFile(quint32 pid) = 0;
    // A process's client windows and its taskbar windows, topmost first.
    virtual QList<platform::TWindowEntry> Windows(quint32 pid) = 0;
    virtual QList<platform::TWindowEntry> TaskbarWindows(quint32 pid) = 0;
    // The first top-level window of that class (title at most 256 characters).
    virtual std::optional<platform::TWindowEntry> ClassWindow(const QString &className) = 0;
    virtual bool FileExists(const QString &path) = 0;
    // The players that speak MPRIS on the session bus; none by default.
    virtual QList<platform::TMprisPlayer> MprisPlayers() { return {}; }

    // Windows-only facilities: player control messages and the registry.
    // Here they never answer, and the rows that need them find nothing.
    virtual std::optional<qint64> SendPlayerMessage(quint32 window, int message, qint64 wParam, qint64 lParam);
    virtual std::optional<QString> CopyDataQuery(quint32 window, int dataId);
    virtual std::optional<QString> RegistryValue(const QString &key, const QString &name);
};

// The running system: /proc through one snapshot per tick, and X windows.
class TLivePlayerSystem : public IPlayerSystem {
public:
    // mpris: the program's one watch of the bus; none: a watch of its own.
    TLivePlayerSystem(platform::TProcessInfo &processes, platform::X11Windows &windows,
                      platform::TMprisWatch *mpris = nullptr);
    void BeginTick() override;
    QList<quint32> Processes(const QString &exeName) override;
    QString PlayingFile(quint32 pid) override;
    QList<platform::TWindowEntry> Windows(quint32 pid) override;
    QList<platform::TWindowEntry> TaskbarWindows(quint32 pid) override;
    std::optional<platform::TWindowEntry> ClassWindow(const QString &className) override;
    bool FileExists(const QString &path) override;
    // The players on the bus as they last answered; never waits for them.
    QList<platform::TMprisPlayer> MprisPlayers() override;
    // For a one-shot detection: the players' answers, waiting at most ms.
    void WaitForBusAnswers(int ms);

private:
    std::unique_ptr<platform::TMprisWatch> FOwnMpris;
    platform::TMprisWatch &FMpris;
    platform::TProcessInfo &FProcesses;
    platform::X11Windows &FWindows;
    QHash<QString, QList<quint32>> FByName; // this tick's answers
    // This tick's processes by each name they match under, made at the
    // first question.
    QHash<QString, QList<quint32>> FByMatchName;
};

// A system given as lists, for tests and benchmarks.
struct TListedProcess {
    quint32 Pid = 0;
    QString Exe;         // executable base name, e.g. "mpv"
    QString PlayingFile; // empty when none
};
struct TListedWindow {
    quint32 Handle = 0;
    quint32 Pid = 0;
    QString Class;
    QString Title;
    bool OnTaskbar = true;
};
class TListedPlayerSystem : public IPlayerSystem {
public:
    QList<TListedProcess> processes;
    QList<TListedWindow> windows; // topmost first
    QStringList existingFiles;
    QList<platform::TMprisPlayer> mpris;
    // Answers to player messages by message number; none by default.
    std::function<std::optional<qint64>(quint32 window, int message, qint64 wParam, qint64 lParam)> onMessage;
    std::function<std::optional<QString>(quint32 window, int dataId)> onCopyData;
    std::function<std::optional<QString>(const QString &key, const QString &name)> onRegistry;

    QList<quint32> Processes(const QString &exeName) override;
    QString PlayingFile(quint32 pid) override;
    QList<platform::TWindowEntry> Windows(quint32 pid) override;
    QList<platform::TWindowEntry> TaskbarWindows(quint32 pid) override;
    std::optional<platform::TWindowEntry> ClassWindow(const QString &className) override;
    bool FileExists(const QString &path) override;
    std::optional<qint64> SendPlayerMessage(quint32 window, int message, qint64 wParam, qint64 lParam) override;
    std::optional<QString> CopyDataQuery(quint32 window, int dataId) override;
    std::optional<QString> RegistryValue(const QString &key, const QString &name) override;
    QList<platform::TMprisPlayer> MprisPlayers() override { return mpris; }
};

// One row's answer: the raw title (empty when nothing), its suffix, and the
// executable that gave it.
struct TRowResult {
    QString Title;
    QString Suffix;
    QString Exe;
};

inline const QString kNoMedia = QStringLiteral("No players/media found");

// Player rows by code ("24#"); unknown codes find nothing.
TRowResult DetectPlayer(const QString &code, IPlayerSystem &sys);
// Browser rows by name ("Firefox") and site marker ("Crunchyroll - ").
TRowResult DetectBrowser(const QString &browser, const QString &siteMarker, IPlayerSystem &sys);

// Browser titles as this platform writes them, turned into the endings the
// browser rows expect (" - Mozilla Firefox"; Chrome's ending removed).
QString NormaliseBrowserTitle(const QString &browser, const QString &title);
// The title cut right after the first media extension it holds; empty when none.
QString CutAfterMediaExtension(const QString &title);
// The found text with the player's or browser's suffix and the site marker removed.
QString ShapeDetectedText(const QString &text, const QString &suffix, const QString &siteMarker, bool usePlayer,
                          bool useWeb);

QString BrowserName(int index);
QString StreamingSiteMarker(int index);
// The enabled player lines as the settings hold them; none watches no player.
QStringList EnabledPlayers(const TSettings &settings);
QStringList DefaultEnabledPlayers();
// Every player line the settings window offers.
QStringList AllPlayers();

enum class DetectStatus { Found, Nothing, Skipped };

struct TDetection {
    DetectStatus Status = DetectStatus::Nothing;
    QString Text; // kNoMedia when nothing, empty when skipped
    QString Exe;  // the player or browser that gave it; empty for the network player
};

// What the detection needs from the rest of the program.
struct TDetectionHooks {
    std::function<bool()> isBusy;
    std::function<void()> busyOn;  // event 15025
    std::function<void()> busyOff; // event 15026
    // The network player's last received name when it runs and receives.
    std::function<QString()> networkPlayerText;
};

// The busy state and its events (15025, 15026) through the program's shell.
TDetectionHooks ShellHooks(IShell &shell);

// The detection state the program keeps: the current player's suffix and
// executable. The recognition timer calls DetectMedia once a tick.
class TPlayerDetection {
public:
    TPlayerDetection(const TSettings &settings, IPlayerSystem &system, TDetectionHooks hooks = {});

    TDetection DetectMedia();
    QString CurrentPlayerSuffix() const { return FSuffix; }
    QString CurrentPlayerExe() const { return FExe; }
    // The current player's window for a live thumbnail; 0 when unknown.
    quint32 PlayerWindowHandle();
    // The window to take the picture from: PlayerWindowHandle's, else the
    // first taskbar window of the player that plays (mpv, and VLC with its
    // one window on Linux, have no second one); 0 when none.
    quint32 PlayerPictureWindow();

private:
    const TSettings &FSettings;
    IPlayerSystem &FSystem;
    TDetectionHooks FHooks;
    QString FSuffix;
    QString FExe;
};

// One detection with the given settings on the running system, as one JSON
// line: {"player": executable, "suffix": ..., "text": ...}.
QString DetectNow(const TSettings &settings);

} // namespace kestrel
