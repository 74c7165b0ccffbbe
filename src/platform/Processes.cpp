/*
 * Lists and inspects processes by reading Linux /proc. TProcessCollection::UpdateProcesses scans
 * the numeric /proc entries in pid order, parses each stat line with readStat, and reuses the
 * items of processes unchanged since the last scan. TProcessInfo wraps a collection, can refresh
 * it every second while active, and lets hooks cancel or follow each refresh. Most TProcessItem
 * getters reread /proc on every call instead of caching. Free functions match executable names
 * through stripExe and an alias table, find a process by name, list its open regular files, pick
 * the first media file among them, and check whether any readable process holds a file open for
 * writing.
 */
#include "platform/Processes.h"
#include "platform/Guard.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProcesses, "kestrel.processes")

namespace kestrel::platform {

namespace {

// Each extension is written with its leading dot; HasMediaExtension looks for a file's extension
// inside this string, ignoring case.
const QLatin1String kMediaExtensions(".avi.mpg.mp4.rmvb.mkv.mov.ogm.divx.vob.wmv.flv.rm.3gp");
// The kernel appends this suffix to the link target of a file unlinked after it was opened.
const QLatin1String kDeleted(" (deleted)");

// Reads in 4096-byte chunks, retrying on EINTR and stopping at EOF or error, until cap is reached.
// left(cap) trims the overshoot: cap 5 reads one chunk and keeps 5 bytes. An unopenable path gives
// an empty result.
QByteArray readProc(const QByteArray &path, qsizetype cap = 65536)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out;
    char buf[4096];
    while (out.size() < cap) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    ::close(fd);
    return out.left(cap);
}

// readlink does not add a terminator, so exactly n bytes are taken; a failed call gives an empty
// result.
QByteArray readLink(const QByteArray &path)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

// Pid 42 with "exe" gives "/proc/42/exe"; an empty leaf gives the process directory itself, which
// UserName stats.
QByteArray procPath(quint32 pid, const char *leaf)
{
    return "/proc/" + QByteArray::number(pid) + '/' + leaf;
}

// Fields of /proc/<pid>/stat after the command name, read in place.
struct StatLine {
    QByteArray text;
    QByteArray comm;
    // Offsets into text of each space-separated field after the closing parenthesis: starts[0] is
    // field 3, the state letter, and 24 slots cover fields 3 to 26.
    std::array<qsizetype, 24> starts{}; // where fields 3.. begin
    int count = 0;
    // 20 fields reach field 22, the start time, the highest field read here.
    bool valid() const { return count >= 20; }
    // Z and X are the zombie and dead states.
    bool gone() const { return text[starts[0]] == 'Z' || text[starts[0]] == 'X'; }
    quint64 field(int number) const
    {
        // Fields are numbered as in the stat line, the pid being 1; a field past count reads as 0.
        const int i = number - 3;
        return i < count ? std::strtoull(text.constData() + starts[size_t(i)], nullptr, 10) : 0;
    }
    qint64 signedField(int number) const
    {
        const int i = number - 3;
        return i < count ? std::strtoll(text.constData() + starts[size_t(i)], nullptr, 10) : 0;
    }
};

StatLine readStat(quint32 pid)
{
    StatLine s;
    // The line is a few hundred bytes: one read takes it whole.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return s;
    char buf[2048];
    ssize_t n;
    do
        n = ::read(fd, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    // An empty read, or one that fills the whole 2048-byte buffer and may be cut, leaves the line
    // invalid.
    if (n <= 0 || n == sizeof buf)
        return s;
    s.text = QByteArray(buf, n);
    // The command name may itself hold spaces and parentheses, so the last ')' marks its end: "7
    // (a) b) S 1" gives comm "a) b".
    const qsizetype open = s.text.indexOf('(');
    const qsizetype close = s.text.lastIndexOf(')');
    if (open < 0 || close < open)
        return s;
    s.comm = s.text.mid(open + 1, close - open - 1);
    const char *data = s.text.constData();
    // A field starts at any character after a space that is neither a space nor a newline; parsing
    // stops after 24 fields.
    for (qsizetype i = close + 1; i < s.text.size() && s.count < int(s.starts.size()); ++i)
        if (data[i - 1] == ' ' && data[i] != ' ' && data[i] != '\n')
            s.starts[size_t(s.count++)] = i;
    return s;
}

// Only the ends lose whitespace and control characters below 32; inner ones stay.
QString trimmedName(QString name)
{
    qsizetype b = 0, e = name.size();
    while (b < e && (name.at(b).isSpace() || name.at(b).unicode() < 32))
        ++b;
    while (e > b && (name.at(e - 1).isSpace() || name.at(e - 1).unicode() < 32))
        --e;
    return name.mid(b, e - b);
}

QString exePath(const QByteArray &link)
{
    QString path = QFile::decodeName(link);
    if (path.endsWith(kDeleted))
        path.chop(kDeleted.size());
    return path;
}

// With no slash, lastIndexOf gives -1 and the whole string is kept.
QString baseName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "/opt/Foo.EXE" gives "foo"; only '/' separates directories here.
QString stripExe(const QString &name)
{
    QString base = baseName(name).toLower();
    if (base.endsWith(QLatin1String(".exe")))
        base.chop(4);
    return base;
}

// Keys are stripped names; each value lists every name accepted for that key. A name that is not a
// key matches only itself.
const QHash<QString, QStringList> &aliases()
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("chrome"),
         {QStringLiteral("chromium"), QStringLiteral("chrome"), QStringLiteral("google-chrome")}},
        {QStringLiteral("firefox"), {QStringLiteral("firefox"), QStringLiteral("firefox-esr")}},
        {QStringLiteral("kodi"), {QStringLiteral("kodi"), QStringLiteral("kodi.bin")}},
    };
    return table;
}

long clockTicks()
{
    // Ticks per second, read once; if sysconf fails, 100 is used.
    static const long hz = ::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100;
    return hz;
}

// The key is searched after a newline so it cannot match inside another key, and callers prepend
// '\n' so the first line is found too. "\nVmRSS:\t 1234 kB" gives 1234 * 1024 = 1263616; a missing
// key gives 0.
quint64 statusValue(const QByteArray &status, const QByteArray &key)
{
    // Lines such as "VmRSS:\t    1234 kB".
    const qsizetype at = status.indexOf('\n' + key + ':');
    if (at < 0)
        return 0;
    const qsizetype start = at + key.size() + 2;
    const qsizetype end = status.indexOf('\n', start);
    const QList<QByteArray> parts = status.mid(start, end < 0 ? -1 : end - start).simplified().split(' ');
    quint64 value = parts.value(0).toULongLong();
    if (parts.value(1) == "kB")
        value *= 1024;
    return value;
}

// Without a given TProcessInfo, one is created and scanned once; the caller's unique_ptr owns it,
// so it is freed when that caller returns.
TProcessInfo *freshInfo(TProcessInfo *given, std::unique_ptr<TProcessInfo> &owned)
{
    if (given)
        return given;
    owned = std::make_unique<TProcessInfo>();
    owned->UpdateList();
    return owned.get();
}

} // namespace

// --- TProcessItem

QString TProcessItem::FullPath() const
{
    // Read anew on each call; empty when the link cannot be read, for example for another user's
    // process.
    return exePath(readLink(procPath(FProcessID, "exe")));
}

bool TProcessItem::IsAccessible() const
{
    return !readLink(procPath(FProcessID, "exe")).isEmpty();
}

bool TProcessItem::Is64Bits() const
{
    // Reads the first bytes of the executable through the exe link. An unreadable or non-ELF file
    // counts as 64-bit; otherwise byte 4, the ELF class, decides.
    const QByteArray head = readProc(procPath(FProcessID, "exe"), 5);
    if (head.size() < 5
        || !head.startsWith("\x7f"
                            "ELF"))
        return true;
    return head.at(4) != 1; // EI_CLASS: 1 is 32-bit
}

QDateTime TProcessItem::CreationTime() const
{
    // btime is the boot time in seconds since the epoch. With btime 1000000 and 250 start ticks at
    // 100 Hz, the result is 1000000000 + 2500 ms. A start of 0 gives an invalid time.
    const QByteArray stat = readProc("/proc/stat");
    const qsizetype at = stat.indexOf("\nbtime ");
    if (at < 0 || FStartTicks == 0)
        return {};
    const qint64 boot = stat.mid(at + 7, stat.indexOf('\n', at + 7) - at - 7).toLongLong();
    return QDateTime::fromMSecsSinceEpoch(boot * 1000 + qint64(FStartTicks) * 1000 / clockTicks());
}

qint64 TProcessItem::KernelTime() const
{
    const StatLine s = readStat(FProcessID);
    // Field 15 is kernel time and field 14 user time, in ticks converted to ms: 250 ticks at 100
    // Hz give 2500 ms. An unreadable process gives 0.
    return s.valid() ? qint64(s.field(15)) * 1000 / clockTicks() : 0;
}

qint64 TProcessItem::UserTime() const
{
    const StatLine s = readStat(FProcessID);
    return s.valid() ? qint64(s.field(14)) * 1000 / clockTicks() : 0;
}

// Blocks the caller for 50 ms between two samples of user plus kernel ticks. The result is a share
// of the whole machine: 5 ticks at 100 Hz is 50 ms busy in 50 ms, which on 4 CPUs gives 25. A
// failed sample gives 0.
int TProcessItem::CpuUsage() const
{
    const auto sample = [this]() -> qint64 {
        const StatLine s = readStat(FProcessID);
        return s.valid() ? qint64(s.field(14) + s.field(15)) : -1;
    };
    const qint64 before = sample();
    if (before < 0)
        return 0;
    QThread::msleep(50);
    const qint64 after = sample();
    if (after < 0)
        return 0;
    const double busyMs = double(after - before) * 1000.0 / double(clockTicks());
    const int cpus = std::max(1, QThread::idealThreadCount());
    return int(std::lround(busyMs / 50.0 * 100.0 / cpus));
}

TMemoryInfo TProcessItem::MemoryInfo() const
{
    TMemoryInfo m;
    const StatLine s = readStat(FProcessID);
    const QByteArray status = '\n' + readProc(procPath(FProcessID, "status"));
    if (!s.valid() || status.size() < 2)
        return m;
    // Fields 10 and 12 are minor and major faults; the sizes come from status lines in bytes, and
    // a missing line counts as 0.
    m.PageFaultCount = s.field(10) + s.field(12);
    m.PeakWorkingSetSize = statusValue(status, "VmHWM");
    m.WorkingSetSize = statusValue(status, "VmRSS");
    m.PagefileUsage = statusValue(status, "VmData");
    m.PeakPagefileUsage = statusValue(status, "VmPeak");
    m.PrivateUsage = statusValue(status, "RssAnon") + statusValue(status, "VmSwap");
    return m;
}

QString TProcessItem::UserName() const
{
    // The user is the owner of the /proc/<pid> directory; a failed stat or lookup, or an unknown
    // uid, gives an empty name.
    struct stat st {};
    if (::stat(procPath(FProcessID, "").constData(), &st) != 0)
        return {};
    passwd pw{};
    passwd *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(st.st_uid, &pw, buf, sizeof buf, &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

bool TProcessItem::SetPriorityClassBase(qint32 nice)
{
    // The stored value changes only when setpriority succeeds.
    if (::setpriority(PRIO_PROCESS, FProcessID, nice) != 0)
        return false;
    FPriorityClassBase = nice;
    return true;
}

bool TProcessItem::Matches(const QString &exeName) const
{
    // ExeMatchNames never yields an empty name, so the empty entries FMatchNames may hold never
    // match.
    for (const QString &want : ExeMatchNames(exeName))
        for (const QString &have : FMatchNames)
            if (have == want)
                return true;
    return false;
}

// --- TProcessCollection

void TProcessCollection::UpdateProcesses()
{
    // A process seen before, with the same start, command name and
    // executable, keeps what was read of it: its arguments and names.
    std::vector<TProcessItem> before = std::move(FItems);
    // Cursor into the previous list; since both lists are built in ascending pid order, it only
    // moves forward.
    size_t seen = 0;
    FItems.clear();
    // The time is set even when /proc cannot be opened, and the list then stays empty.
    FLastUpdate = QDateTime::currentDateTime();
    DIR *dir = ::opendir("/proc");
    if (!dir) {
        qCWarning(lcProcesses) << "cannot read /proc:" << strerror(errno);
        return;
    }
    std::vector<quint32> pids;
    while (const dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        const unsigned long pid = std::strtoul(e->d_name, &end, 10);
        // Only all-digit entries name processes; entries such as "self" are skipped.
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9' && *end == 0 && pid > 0)
            pids.push_back(quint32(pid));
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    FItems.reserve(pids.size());
    for (quint32 pid : pids) {
        const StatLine s = readStat(pid);
        // Gone meanwhile, or dead but not yet reaped: not running.
        if (!s.valid() || s.gone())
            continue;
        QByteArray exeLink = readLink(procPath(pid, "exe"));
        const quint64 start = s.field(22);
        while (seen < before.size() && before[seen].FProcessID < pid)
            ++seen;
        // A reused pid has another start time, and a process that replaced its program changes
        // comm or exe link, so either case is read afresh.
        const bool known = seen < before.size() && before[seen].FProcessID == pid
            && before[seen].FStartTicks == start && before[seen].FCommRaw == s.comm && before[seen].FExeRaw == exeLink;
        TProcessItem item = known ? std::move(before[seen]) : TProcessItem();
        // Parent, nice value (field 19, signed) and thread count can change in a known process, so
        // they are refreshed every scan.
        item.FParentProcessID = quint32(s.field(4));
        item.FPriorityClassBase = qint32(s.signedField(19));
        item.FThreadsCount = qint32(s.field(20));
        if (known) {
            FItems.push_back(std::move(item));
            continue;
        }
        item.FProcessID = pid;
        item.FStartTicks = start;
        item.FCommRaw = s.comm;
        item.FExeRaw = exeLink;
        item.FComm = QString::fromUtf8(s.comm);
        // Arguments are NUL-separated; the trailing NUL would add an empty last entry, which is
        // removed.
        const QByteArray cmdline = readProc(procPath(pid, "cmdline"));
        for (const QByteArray &arg : cmdline.split('\0'))
            item.FCommandLine.append(QFile::decodeName(arg));
        if (cmdline.endsWith('\0'))
            item.FCommandLine.removeLast();
        item.FExeBase = baseName(exePath(exeLink));
        // Fallbacks: the exe link's base name, then the first argument's, then comm; a process
        // whose exe link and arguments are both unreadable ends up with its comm.
        QString exe = item.FExeBase;
        if (exe.isEmpty() && !item.FCommandLine.isEmpty())
            exe = baseName(item.FCommandLine.first());
        if (exe.isEmpty())
            exe = item.FComm;
        item.FExeFile = trimmedName(exe);
        // Three lower-cased names without ".exe"; any of them may be empty.
        item.FMatchNames = {stripExe(item.FExeBase), stripExe(item.FComm),
                            item.FCommandLine.isEmpty() ? QString() : stripExe(item.FCommandLine.first())};
        FItems.push_back(std::move(item));
    }
}

const TProcessItem *TProcessCollection::FindByID(quint32 pid) const
{
    for (const TProcessItem &item : FItems)
        if (item.ProcessID() == pid)
            return &item;
    return nullptr;
}

// --- TProcessInfo

TProcessInfo::TProcessInfo(QObject *owner) : QObject(owner)
{
    // The timer runs only after SetActive(true).
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, guard("process list refresh", [this] { UpdateList(); }));
}

void TProcessInfo::UpdateList()
{
    // The before-hook may set cancel, which skips both the scan and the after-hook.
    bool cancel = false;
    if (OnBeforeUpdateList)
        OnBeforeUpdateList(this, cancel);
    if (cancel)
        return;
    FRunningProcesses.UpdateProcesses();
    if (OnAfterUpdateList)
        OnAfterUpdateList(this);
}

const TProcessCollection &TProcessInfo::RunningProcesses()
{
    // The scan is lazy: an empty list, including one from an unreadable /proc, makes every call
    // rescan.
    if (FRunningProcesses.Count() == 0)
        UpdateList();
    return FRunningProcesses;
}

const TProcessItem *TProcessInfo::CurrentProcess()
{
    return RunningProcesses().FindByID(quint32(::getpid()));
}

void TProcessInfo::SetActive(bool on)
{
    // Turning on scans at once, then every second; turning off only stops the timer.
    if (!on) {
        FTimer.stop();
        return;
    }
    FTimer.start();
    UpdateList();
}

// --- free functions

bool ExeNameMatches(const QString &exeName, const QString &candidate)
{
    return ExeMatchNames(exeName).contains(stripExe(candidate));
}

// "Chrome.exe" gives chromium, chrome and google-chrome; "mpv" gives just mpv; an empty name gives
// nothing.
QStringList ExeMatchNames(const QString &exeName)
{
    const QString want = stripExe(exeName);
    if (want.isEmpty())
        return {};
    return aliases().value(want, QStringList{want});
}

// The first matching process wins. With a fragment, its executable path must also contain the
// fragment, ignoring case; an unreadable path does not match, and the search goes on.
bool IsProcessRunning(const QString &exeName, TProcessInfo *info, const QString &pathFragment)
{
    std::unique_ptr<TProcessInfo> owned;
    info = freshInfo(info, owned);
    for (const TProcessItem &item : info->RunningProcesses().Items()) {
        if (!item.Matches(exeName))
            continue;
        if (pathFragment.isEmpty())
            return true;
        const QString path = item.FullPath();
        if (!path.isEmpty() && path.contains(pathFragment, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList ListOpenFiles(quint32 pid)
{
    QStringList files;
    const QByteArray fdDir = procPath(pid, "fd");
    DIR *dir = ::opendir(fdDir.constData());
    if (!dir)
        return files; // gone, or not ours to read
    std::vector<int> fds;
    while (const dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9' && *end == 0)
            fds.push_back(int(fd));
    }
    ::closedir(dir);
    // Results follow ascending fd order.
    std::sort(fds.begin(), fds.end());
    for (int fd : fds) {
        const QByteArray link = fdDir + '/' + QByteArray::number(fd);
        // Pipes, sockets and the like read as "pipe:[123]": no path.
        const QByteArray target = readLink(link);
        // Only absolute targets that stat, through the link, as regular files are listed; an
        // unlinked file still stats and keeps its " (deleted)" suffix.
        if (!target.startsWith('/'))
            continue;
        struct stat st {};
        if (::stat(link.constData(), &st) == 0 && S_ISREG(st.st_mode))
            files.append(QFile::decodeName(target));
    }
    return files;
}

QStringList ListOpenFiles(const QString &exeName, TProcessInfo *info)
{
    const TProcessHandle process = ProcessByName(exeName, info);
    return process.IsEmpty() ? QStringList() : ListOpenFiles(process.ProcessID);
}

// Compares device and inode, so other paths or hard links to the same file count too. Processes
// whose fd directory cannot be read are skipped, so false covers only the visible processes.
bool IsOpenForWriting(const QString &path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (!found) {
        const dirent *p = ::readdir(proc);
        if (!p)
            break;
        char *end = nullptr;
        const unsigned long pid = std::strtoul(p->d_name, &end, 10);
        if (p->d_name[0] < '0' || p->d_name[0] > '9' || *end != 0)
            continue;
        const QByteArray fdDir = procPath(quint32(pid), "fd");
        DIR *fds = ::opendir(fdDir.constData());
        if (!fds)
            continue; // not ours to read
        while (const dirent *e = ::readdir(fds)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            struct stat st {};
            if (::stat((fdDir + '/' + e->d_name).constData(), &st) != 0 || st.st_dev != target.st_dev
                || st.st_ino != target.st_ino)
                continue;
            // "flags:\t0100002": the access mode is the low two bits.
            const QByteArray info = readProc(procPath(quint32(pid), "fdinfo") + '/' + e->d_name, 4096);
            const qsizetype at = info.indexOf("flags:");
            if (at < 0)
                continue;
            // The flags are octal: "0100002" masks to 2, O_RDWR, so the file counts as open for
            // writing.
            const long flags = std::strtol(info.constData() + at + 6, nullptr, 8);
            if ((flags & O_ACCMODE) != O_RDONLY) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

// "/v/Movie.MKV" matches on ".MKV"; "film." and "README" have no extension.
bool HasMediaExtension(const QString &fileName)
{
    const QString name = baseName(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A lone trailing dot is no extension.
    if (dot < 0 || dot == name.size() - 1)
        return false;
    return QString(kMediaExtensions).contains(name.mid(dot), Qt::CaseInsensitive);
}

QString FindPlayingFileOf(quint32 pid)
{
    // Takes the first open file with a media extension, in fd order.
    for (const QString &listed : ListOpenFiles(pid)) {
        QString name = listed;
        // The kernel marks a file removed after it was opened.
        if (name.endsWith(kDeleted) && !QFileInfo::exists(name))
            name.chop(kDeleted.size());
        if (!HasMediaExtension(name))
            continue;
        // "/tmp/a.mkv (deleted)" is no file, so "a.mkv" is returned; a listed path that exists is
        // returned whole.
        return QFileInfo(listed).isFile() ? listed : baseName(name);
    }
    return {};
}

QString FindPlayingFile(const QString &exeName, TProcessInfo *info)
{
    const TProcessHandle process = ProcessByName(exeName, info);
    return process.IsEmpty() ? QString() : FindPlayingFileOf(process.ProcessID);
}

bool TProcessHandle::IsStillRunning() const
{
    if (IsEmpty())
        return false;
    const StatLine s = readStat(ProcessID);
    // Matching start ticks tell apart a pid reused by a newer process.
    return s.valid() && !s.gone() && s.field(22) == StartTicks;
}

TProcessHandle ProcessByName(const QString &exeName, TProcessInfo *info)
{
    std::unique_ptr<TProcessInfo> owned;
    info = freshInfo(info, owned);
    // Takes the first match in ascending pid order; no match gives an empty handle.
    for (const TProcessItem &item : info->RunningProcesses().Items())
        if (item.Matches(exeName))
            return {item.ProcessID(), item.StartTicks()};
    return {};
}

} // namespace kestrel::platform
