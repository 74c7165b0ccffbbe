#pragma once
// Running processes and the files they hold open, read from /proc.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

namespace kestrel::platform {

// Memory counters of one process in bytes. Linux has no paged or non-paged
// pool quotas: those stay 0, as does PrivateWorkingSetSize.
struct TMemoryInfo {
    quint64 PageFaultCount = 0;
    quint64 PeakWorkingSetSize = 0; // VmHWM
    quint64 WorkingSetSize = 0;     // VmRSS
    quint64 QuotaPeakPagedPoolUsage = 0;
    quint64 QuotaPagedPoolUsage = 0;
    quint64 QuotaPeakNonPagedPoolUsage = 0;
    quint64 QuotaNonPagedPoolUsage = 0;
    quint64 PagefileUsage = 0;     // VmData
    quint64 PeakPagefileUsage = 0; // VmPeak
    quint64 PrivateUsage = 0;      // RssAnon + VmSwap
    quint64 PrivateWorkingSetSize = 0;
};

// One process as a snapshot saw it. The queries below read /proc afresh.
class TProcessItem {
public:
    QString ExeFile() const { return FExeFile; }
    quint32 ProcessID() const { return FProcessID; }
    quint32 ParentProcessID() const { return FParentProcessID; }
    qint32 PriorityClassBase() const { return FPriorityClassBase; } // nice value
    qint32 ThreadsCount() const { return FThreadsCount; }
    QString CommandName() const { return FComm; }
    QStringList CommandLine() const { return FCommandLine; }
    quint64 StartTicks() const { return FStartTicks; }

    // The executable's path; empty when it cannot be read.
    QString FullPath() const;
    bool IsAccessible() const;
    // True unless the executable is a 32-bit ELF file; true when unreadable.
    bool Is64Bits() const;
    QDateTime CreationTime() const;
    qint64 KernelTime() const; // milliseconds
    qint64 UserTime() const;   // milliseconds
    // Percent of all processors over 50 ms; blocks that long.
    int CpuUsage() const;
    TMemoryInfo MemoryInfo() const;
    QString UserName() const;
    // Sets the nice value; the stored value changes only on success.
    bool SetPriorityClassBase(qint32 nice);

    // True when the executable name matches this process's executable,
    // command name or first argument (see ExeNameMatches).
    bool Matches(const QString &exeName) const;
    // Those three names as the matching compares them (see ExeMatchNames),
    // made once per snapshot.
    const std::array<QString, 3> &MatchNames() const { return FMatchNames; }

private:
    friend class TProcessCollection;
    QString FExeFile;
    QString FComm;
    QString FExeBase;
    QStringList FCommandLine;
    std::array<QString, 3> FMatchNames;
    QByteArray FCommRaw, FExeRaw; // as /proc gave them
    quint32 FProcessID = 0;
    quint32 FParentProcessID = 0;
    qint32 FPriorityClassBase = 0;
    qint32 FThreadsCount = 0;
    quint64 FStartTicks = 0;
};

class TProcessCollection {
public:
    // Refills the collection from /proc, lowest process id first.
    void UpdateProcesses();
    const TProcessItem *FindByID(quint32 pid) const;
    const TProcessItem &GetItems(int index) const { return FItems.at(size_t(index)); }
    int Count() const { return int(FItems.size()); }
    const std::vector<TProcessItem> &Items() const { return FItems; }
    QDateTime LastUpdate() const { return FLastUpdate; }

private:
    std::vector<TProcessItem> FItems;
    QDateTime FLastUpdate;
};

class TProcessInfo : public QObject {
    Q_OBJECT
public:
    explicit TProcessInfo(QObject *owner = nullptr);

    // Asks OnBeforeUpdateList (which may cancel), refreshes, calls OnAfterUpdateList.
    void UpdateList();
    // The last snapshot, taken first when empty.
    const TProcessCollection &RunningProcesses();
    const TProcessItem *CurrentProcess();

    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool on);
    int UpdateInterval() const { return FTimer.interval(); }
    void SetUpdateInterval(int ms) { FTimer.setInterval(ms); }

    std::function<void(TProcessInfo *sender, bool &cancel)> OnBeforeUpdateList;
    std::function<void(TProcessInfo *sender)> OnAfterUpdateList;

private:
    TProcessCollection FRunningProcesses;
    QTimer FTimer;
};

// The same matching rule for one process's names: letter case ignored, with
// or without ".exe", against a path's base name; a few Windows names stand
// for their Linux programs (chrome.exe: chromium, chrome, google-chrome;
// firefox.exe: firefox, firefox-esr; Kodi.exe: kodi, kodi.bin).
bool ExeNameMatches(const QString &exeName, const QString &candidate);
// The compared names (base name in lower case, without ".exe") an executable name stands for (itself, or its Linux
// programs); none for an empty name.
QStringList ExeMatchNames(const QString &exeName);

// True when a running process matches the executable name and, when a path
// fragment is given, its executable path contains it (letter case ignored;
// an unreadable path does not match). Without a snapshot a fresh one is taken.
bool IsProcessRunning(const QString &exeName, TProcessInfo *info = nullptr, const QString &pathFragment = {});

// Regular files the process holds open, in descriptor order. Nothing when
// the process is gone or its descriptors cannot be read.
QStringList ListOpenFiles(quint32 pid);
// The same for the first process (lowest id) with that executable name.
QStringList ListOpenFiles(const QString &exeName, TProcessInfo *info = nullptr);

// True when a process this user can see holds the file open for writing
// (the file is still being downloaded or written).
bool IsOpenForWriting(const QString &path);

// The first open file of the player whose extension is a media extension;
// only the bare file name when the file is no longer on disk. Empty when
// nothing qualifies. Without a snapshot a fresh one is taken.
QString FindPlayingFile(const QString &exeName, TProcessInfo *info = nullptr);
QString FindPlayingFileOf(quint32 pid);
// Whether a file name has one of the media extensions.
bool HasMediaExtension(const QString &fileName);

// A running process found by name, and whether it still runs.
struct TProcessHandle {
    quint32 ProcessID = 0;
    quint64 StartTicks = 0;
    bool IsEmpty() const { return ProcessID == 0; }
    bool IsStillRunning() const;
};
TProcessHandle ProcessByName(const QString &exeName, TProcessInfo *info = nullptr);

} // namespace kestrel::platform
