// Processes and their open files, with real child processes.
#include "platform/Processes.h"
#include "support/EventWait.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel::platform;
using namespace kestrel::test;

namespace {

// Each test gets a temporary directory holding a symlink to sleep, named "kh" plus this process's
// id. A holder started through that link runs under a command name nothing else uses.
class ProcessesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        ASSERT_TRUE(dir.isValid());
        // A name of our own (at most 15 characters, the kernel's command
        // name limit) so that no other process on the machine matches.
        holderName = QStringLiteral("kh%1").arg(::getpid());
        const QString sleepPath = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        ASSERT_FALSE(sleepPath.isEmpty());
        ASSERT_TRUE(QFile::link(sleepPath, dir.filePath(holderName)));
    }

    // Writes one byte and returns the full path that open-file listings will report.
    QString makeFile(const QString &name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return f.fileName();
    }

    // Starts the holder with the files open on descriptors 3, 4, ... in order.
    void TearDown() override
    {
        // Kills and reaps every holder so none outlives its test.
        for (const auto &p : holders) {
            p->kill();
            p->waitForFinished();
        }
    }

    QProcess *startHolder(const QStringList &files)
    {
        // For files [a, b] the script is: exec 3<"$2"; exec 4<"$3"; exec "$1" 300. Here $0 is
        // "sh", $1 is the link, and the files follow. The final exec swaps the shell for sleep in
        // the same process, so the descriptors stay open under the same pid.
        QString script;
        for (int i = 0; i < files.size(); ++i)
            script += QStringLiteral("exec %1<\"$%2\"; ").arg(i + 3).arg(i + 2);
        script += QStringLiteral("exec \"$1\" 300");
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("sh"),
                 QStringList{QStringLiteral("-c"), script, QStringLiteral("sh"), dir.filePath(holderName)} + files);
        EXPECT_TRUE(p->waitForStarted());
        const quint32 pid = quint32(p->processId());
        // Startup counts as finished only once a snapshot shows the exec'd name and every file
        // open. Before that, the process may still be the shell.
        EXPECT_TRUE(waitUntil([&] {
            TProcessCollection c;
            c.UpdateProcesses();
            const TProcessItem *item = c.FindByID(pid);
            return item && item->CommandName() == holderName && ListOpenFiles(pid).size() == files.size();
        })) << "the holder runs with its files open";
        holders.push_back(std::move(p));
        return holders.back().get();
    }

    QTemporaryDir dir;
    QString holderName;
    std::vector<std::unique_ptr<QProcess>> holders;
};

} // namespace

TEST(ExeNames, MatchingRule)
{
    struct Row {
        const char *want;
        const char *candidate;
        bool match;
    };
    // Both sides drop ".exe" and any directory, and compare without case. Aliasing goes one way
    // only: chrome.exe accepts chromium, google-chrome and chrome, but chromium.exe does not
    // accept chrome. An empty name never matches.
    const Row rows[] = {
        {"mpv.exe", "mpv", true},
        {"mpv.exe", "/usr/bin/mpv", true},
        {"MPV.EXE", "mpv", true},
        {"mpv", "mpv.exe", true},
        {"vlc.exe", "/usr/bin/vlc", true},
        {"vlc.exe", "cvlc", false},
        {"mpv.exe", "mpv.exe.bak", false},
        {"chrome.exe", "/usr/lib/chromium/chromium", true},
        {"chrome.exe", "chrome", true},
        {"chrome.exe", "google-chrome", true},
        {"chrome.exe", "chromium-browser", false},
        {"firefox.exe", "/usr/lib/firefox-esr/firefox-esr", true},
        {"firefox.exe", "firefox", true},
        {"Kodi.exe", "kodi.bin", true},
        {"Kodi.exe", "/usr/lib/x86_64-linux-gnu/kodi/kodi.bin", true},
        {"kodi.exe", "kodi", true},
        {"chromium.exe", "chrome", false},
        {"", "", false},
        {".exe", "", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ExeNameMatches(QString::fromUtf8(r.want), QString::fromUtf8(r.candidate)), r.match)
            << r.want << " / " << r.candidate;
}

TEST(ExeNames, MediaExtensions)
{
    // Only the text after the last dot of the last path part counts, compared without case. A
    // ".mkv" folder, a trailing dot or a ".part" suffix does not count.
    EXPECT_TRUE(HasMediaExtension(QStringLiteral("/a/[Group] Title - 05 [720p].mkv")));
    EXPECT_TRUE(HasMediaExtension(QStringLiteral("Title.RMVB")));
    EXPECT_TRUE(HasMediaExtension(QStringLiteral("Title.m"))); // ".m" occurs in the list
    EXPECT_FALSE(HasMediaExtension(QStringLiteral("Title.ass")));
    EXPECT_FALSE(HasMediaExtension(QStringLiteral("/a.mkv/Title")));
    EXPECT_FALSE(HasMediaExtension(QStringLiteral("Title")));
    EXPECT_FALSE(HasMediaExtension(QStringLiteral("Title.")));
    EXPECT_FALSE(HasMediaExtension(QStringLiteral("Title.mkv.part")));
}

TEST(Snapshot, OwnProcessAndItsDetails)
{
    ensureCoreApp();
    TProcessInfo info;
    int before = 0, after = 0;
    info.OnBeforeUpdateList = [&](TProcessInfo *, bool &) { ++before; };
    info.OnAfterUpdateList = [&](TProcessInfo *) { ++after; };
    // A new snapshot is inactive with a 1000 ms interval. Asking for the current process refreshes
    // it exactly once, firing both callbacks.
    EXPECT_FALSE(info.Active());
    EXPECT_EQ(info.UpdateInterval(), 1000);
    const TProcessItem *self = info.CurrentProcess();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(self->ProcessID(), quint32(::getpid()));
    EXPECT_EQ(self->ParentProcessID(), quint32(::getppid()));
    EXPECT_EQ(self->ExeFile(), QStringLiteral("test_platform_processes"));
    EXPECT_TRUE(self->FullPath().endsWith(QStringLiteral("/test_platform_processes")))
        << self->FullPath().toStdString();
    EXPECT_TRUE(self->IsAccessible());
    EXPECT_TRUE(self->Is64Bits());
    EXPECT_GE(self->ThreadsCount(), 1);
    const QDateTime created = self->CreationTime();
    EXPECT_LE(qAbs(created.secsTo(QDateTime::currentDateTime())), 3600);
    const TMemoryInfo m = self->MemoryInfo();
    EXPECT_GT(m.WorkingSetSize, 0u);
    EXPECT_GE(m.PeakWorkingSetSize, m.WorkingSetSize);
    EXPECT_GT(m.PageFaultCount, 0u);
    EXPECT_FALSE(self->UserName().isEmpty());
    EXPECT_GE(self->CpuUsage(), 0);
    ASSERT_NE(info.RunningProcesses().FindByID(1), nullptr);

    // Setting cancel in the before-callback stops the refresh, so the after-callback is not called
    // again.
    info.OnBeforeUpdateList = [&](TProcessInfo *, bool &cancel) { cancel = true; };
    info.UpdateList();
    EXPECT_EQ(after, 1) << "a cancelled refresh calls nothing after";
}

TEST_F(ProcessesTest, OpenFilesAndThePlayingFile)
{
    const QString sub = makeFile(QStringLiteral("[Group] Title - 05 [720p].ass"));
    const QString video = makeFile(QStringLiteral("[Group] Title - 05 [720p].mkv"));
    const auto holder = startHolder({sub, video});
    const quint32 pid = quint32(holder->processId());

    // The ".EXE" suffix and its case are ignored. The third argument is matched against the
    // process's path without case: "/SLEEP" is found, and an absent folder is not.
    const QString exe = holderName + QStringLiteral(".EXE");
    EXPECT_TRUE(IsProcessRunning(exe));
    EXPECT_TRUE(IsProcessRunning(exe, nullptr, QStringLiteral("/SLEEP")));
    EXPECT_FALSE(IsProcessRunning(exe, nullptr, QStringLiteral("/no-such-folder/")));
    EXPECT_EQ(ProcessByName(exe).ProcessID, pid);
    EXPECT_EQ(ListOpenFiles(pid), (QStringList{sub, video})) << "regular files only, in descriptor order";
    EXPECT_EQ(ListOpenFiles(exe), (QStringList{sub, video}));
    EXPECT_EQ(FindPlayingFile(exe), video) << "the subtitle is skipped";
    TProcessInfo info;
    // Passing a snapshot gives the same answer as letting the call take its own.
    EXPECT_EQ(FindPlayingFile(exe, &info), video);
    EXPECT_EQ(FindPlayingFileOf(pid), video);
}

TEST_F(ProcessesTest, AFileRemovedWhileOpenGivesItsBareName)
{
    const QString video = makeFile(QStringLiteral("Title 07.mp4"));
    startHolder({video});
    // The holder keeps its descriptor, so the file stays open after its directory entry is
    // removed.
    ASSERT_TRUE(QFile::remove(video));
    EXPECT_EQ(FindPlayingFile(holderName), QStringLiteral("Title 07.mp4"));
}

TEST_F(ProcessesTest, NoMediaFileGivesNothing)
{
    startHolder({makeFile(QStringLiteral("notes.txt")), makeFile(QStringLiteral("noextension"))});
    EXPECT_TRUE(IsProcessRunning(holderName));
    EXPECT_EQ(FindPlayingFile(holderName), QString());
}

TEST_F(ProcessesTest, OnlyTheFirstOfTwoSameNamedProcessesIsExamined)
{
    const QString a = makeFile(QStringLiteral("a.avi"));
    const QString b = makeFile(QStringLiteral("b.mkv"));
    const auto first = startHolder({a});
    const auto second = startHolder({b});
    // Process ids can come in either order. The holder with the lower id is the one examined, so
    // the expectation depends on the comparison.
    const bool firstIsLower = first->processId() < second->processId();
    EXPECT_EQ(FindPlayingFile(holderName), firstIsLower ? a : b);
    EXPECT_EQ(ListOpenFiles(holderName), QStringList{firstIsLower ? a : b});
}

TEST_F(ProcessesTest, AProcessThatExitsIsGone)
{
    QProcess *holder = startHolder({makeFile(QStringLiteral("c.mkv"))});
    const quint32 pid = quint32(holder->processId());
    TProcessInfo info;
    info.UpdateList();
    ASSERT_NE(info.RunningProcesses().FindByID(pid), nullptr);
    // The handle is looked up in the given snapshot and keeps the holder's pid.
    const TProcessHandle handle = ProcessByName(holderName, &info);
    EXPECT_EQ(handle.ProcessID, pid);
    EXPECT_TRUE(handle.IsStillRunning());

    holder->kill();
    ASSERT_TRUE(holder->waitForFinished());
    EXPECT_FALSE(handle.IsStillRunning());
    EXPECT_FALSE(IsProcessRunning(holderName));
    EXPECT_TRUE(IsProcessRunning(holderName, &info)) << "a given snapshot is used as it is";
    EXPECT_EQ(FindPlayingFile(holderName, &info), QString()) << "the process in the snapshot is gone";
    // Refreshing drops the exited pid, so the same snapshot now reports nothing.
    info.UpdateList();
    EXPECT_EQ(info.RunningProcesses().FindByID(pid), nullptr);
    EXPECT_FALSE(IsProcessRunning(holderName, &info));
    EXPECT_TRUE(ListOpenFiles(pid).isEmpty());
    EXPECT_EQ(FindPlayingFile(holderName), QString());
    EXPECT_TRUE(ProcessByName(holderName).IsEmpty());
    EXPECT_FALSE(TProcessHandle().IsStillRunning());
}

TEST(Snapshot, AProcessThatBecomesAnotherProgramIsReadAgain)
{
    // Same process id and start, new program and first argument: the next
    // snapshot of the same collection names the new one.
    ensureCoreApp();
    QProcess p;
    // The read holds bash until the test writes a newline. The snapshot can see bash first; then
    // exec -a runs sleep in place with "kbnewname" as its first argument.
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("read; exec -a kbnewname sleep 600")});
    ASSERT_TRUE(p.waitForStarted());
    const quint32 pid = quint32(p.processId());
    TProcessCollection c;
    ASSERT_TRUE(waitUntil([&] {
        c.UpdateProcesses();
        const TProcessItem *item = c.FindByID(pid);
        return item && item->ExeFile() == u"bash";
    }));
    EXPECT_TRUE(c.FindByID(pid)->Matches(QStringLiteral("bash.exe")));
    p.write("\n");
    EXPECT_TRUE(waitUntil([&] {
        c.UpdateProcesses();
        const TProcessItem *item = c.FindByID(pid);
        return item && item->ExeFile() == u"sleep";
    }));
    const TProcessItem *item = c.FindByID(pid);
    ASSERT_NE(item, nullptr);
    // The command line is read again for the same pid, and the item matches both the new first
    // argument and the executable. It no longer matches bash.
    EXPECT_EQ(item->CommandLine(), QStringList({QStringLiteral("kbnewname"), QStringLiteral("600")}));
    EXPECT_TRUE(item->Matches(QStringLiteral("kbnewname.exe")));
    EXPECT_TRUE(item->Matches(QStringLiteral("sleep")));
    EXPECT_FALSE(item->Matches(QStringLiteral("bash")));
    p.kill();
    p.waitForFinished();
}

TEST(Snapshot, ActiveRefreshesOnItsTimer)
{
    ensureCoreApp();
    TProcessInfo info;
    int refreshes = 0;
    info.OnAfterUpdateList = [&](TProcessInfo *) { ++refreshes; };
    info.SetUpdateInterval(50);
    // Activating refreshes once at once. After that the 50 ms timer keeps refreshing until
    // deactivated.
    info.SetActive(true);
    EXPECT_EQ(refreshes, 1) << "activating refreshes at once";
    EXPECT_TRUE(waitUntil([&] { return refreshes >= 3; }));
    info.SetActive(false);
    EXPECT_FALSE(info.Active());
}

// A refresh that throws, whatever it throws, is logged and dropped: the
// timer goes on.
TEST(Snapshot, ARefreshThatThrowsLeavesTheTimerRunning)
{
    ensureCoreApp();
    TProcessInfo info;
    int calls = 0;
    // cancel is set, so only the before-callback runs. The first call comes from SetActive itself
    // and returns normally. Later calls alternate between throwing a std::runtime_error and
    // throwing an int, and the count must still reach 6.
    info.OnBeforeUpdateList = [&](TProcessInfo *, bool &cancel) {
        cancel = true;
        if (++calls == 1)
            return; // activating refreshes at once, in the caller
        if (calls % 2)
            throw std::runtime_error("refresh failed");
        throw 42;
    };
    info.SetUpdateInterval(20);
    info.SetActive(true);
    EXPECT_TRUE(waitUntil([&] { return calls >= 6; }));
    EXPECT_TRUE(info.Active());
    info.SetActive(false);
}

TEST_F(ProcessesTest, DescriptorsWeMayNotReadAreNothing)
{
    const QString video = makeFile(QStringLiteral("d.mkv"));
    const quint32 pid = quint32(startHolder({video})->processId());
    // Without root, the test only checks that pid 1's descriptors read as an empty list.
    if (::geteuid() != 0) {
        EXPECT_TRUE(ListOpenFiles(1).isEmpty());
        return;
    }
    // A child that gives up root asks about the holder, which root owns.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped first, because after setuid the child could no longer change it.
        // _exit keeps the child from running the parent's exit handlers.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const bool readable = !ListOpenFiles(pid).isEmpty() || !FindPlayingFileOf(pid).isEmpty()
            || !FindPlayingFile(holderName).isEmpty();
        // Any full path contains "/", so a false result there shows the holder's path could not be
        // read, while its name still could.
        const bool running =
            IsProcessRunning(holderName) && !IsProcessRunning(holderName, nullptr, QStringLiteral("/"));
        ::_exit(readable ? 3 : running ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: cannot drop root, 3: descriptors read, 4: the holder was not seen running";
    // Back in the root parent, the same descriptors do read.
    EXPECT_EQ(FindPlayingFileOf(pid), video) << "root reads them";
}
