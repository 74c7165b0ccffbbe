/*
 * Checks single-instance control on a per-user runtime folder. acquire takes an exclusive lock
 * file, which makes one instance primary and any later one with the same data folder a second
 * instance. The primary then listens on a local server, and a second instance sends it activation
 * and theme install requests, which arrive as signals and are answered. When the primary releases,
 * a later instance that listens takes the lock and is promoted. A lock held by a process that is
 * killed does not block a new start.
 */
#include "platform/InstanceControl.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel::platform;
using kestrel::test::waitUntil;

namespace {

// The non-ASCII path checks that a theme path survives the message round trip unchanged.
const QString ThemePath = QStringLiteral("/tmp/テーマ/ångström.kestrel2theme");

// Counts the signals one control emits; it must be built before the requests are sent.
struct Received {
    int activations = 0;
    QStringList themes;
    int promotions = 0;

    explicit Received(InstanceControl &control)
    {
        QObject::connect(&control, &InstanceControl::activateRequested, [this] { ++activations; });
        QObject::connect(&control, &InstanceControl::themeInstallRequested,
                         [this](const QString &path) { themes << path; });
        QObject::connect(&control, &InstanceControl::becamePrimary, [this] { ++promotions; });
    }
};

class InstanceControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kestrel::test::ensureCoreApp();
        ASSERT_TRUE(tmp.isValid());
    }
    // The runtime folder does not exist beforehand; acquire creates it with mode 0700.
    QString runtime() const { return tmp.filePath(QStringLiteral("run")); }

    // A primary that listens, and a second instance beside it.
    void startTwo(InstanceControl &first, InstanceControl &second)
    {
        ASSERT_TRUE(first.acquire());
        QString error;
        ASSERT_TRUE(first.listen(&error)) << qPrintable(error);
        ASSERT_FALSE(second.acquire());
        ASSERT_TRUE(second.isSecondInstance());
    }

    QTemporaryDir tmp;
};

TEST_F(InstanceControlTest, FirstHoldsTheLockAndLaterOnesAreSecond)
{
    InstanceControl first(runtime());
    QString error;
    ASSERT_TRUE(first.acquire(&error)) << qPrintable(error);
    EXPECT_TRUE(first.isPrimary());
    EXPECT_FALSE(first.isSecondInstance());
    EXPECT_TRUE(QFile::exists(runtime() + QStringLiteral("/kestrel2.lock")));
    struct stat folder = {};
    ASSERT_EQ(::stat(QFile::encodeName(runtime()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);

    InstanceControl second(runtime());
    EXPECT_FALSE(second.acquire(&error));
    // Finding the lock busy is not an error, so no message is set.
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_TRUE(second.isSecondInstance());
    EXPECT_FALSE(second.isPrimary());

    // A second release does nothing, and after release the next instance acquires.
    first.release();
    first.release();
    EXPECT_FALSE(first.isPrimary());
    InstanceControl third(runtime());
    EXPECT_TRUE(third.acquire());
}

TEST_F(InstanceControlTest, EachDataFolderHasItsOwnInstances)
{
    QTemporaryDir a, b;
    InstanceControl first(runtime(), a.path()), other(runtime(), b.path());
    // "a/./" names the same folder as a, so it counts as the same data folder and is refused the
    // lock.
    InstanceControl sameFolder(runtime(), a.path() + QStringLiteral("/./"));
    ASSERT_TRUE(first.acquire());
    EXPECT_TRUE(other.acquire()) << "another data folder is a primary of its own";
    EXPECT_FALSE(sameFolder.acquire());
    EXPECT_TRUE(sameFolder.isSecondInstance());
    // The primary's server name depends on the data folder and differs from the name without one.
    EXPECT_NE(InstanceControl::primaryName(runtime(), a.path()), InstanceControl::primaryName(runtime(), b.path()));
    EXPECT_NE(InstanceControl::primaryName(runtime(), a.path()), InstanceControl::primaryName(runtime()));
}

TEST(FileLock, OneHolderAndItsNote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kestrel.lock"));
    FileLock first(path), second(path);
    ASSERT_EQ(first.tryLock(), FileLock::Taken);
    // The lock file has no group or other access.
    EXPECT_EQ(QFile::permissions(path) & 0x00FF, 0);
    EXPECT_TRUE(first.writeNote("/run/user/1/kestrel2-abc.sock"));
    // A shorter note replaces the whole longer one, and another FileLock can read it without
    // holding the lock.
    EXPECT_TRUE(first.writeNote("short"));
    EXPECT_EQ(second.tryLock(), FileLock::Busy);
    EXPECT_EQ(FileLock::readNote(path), QByteArray("short"));
    first.unlock();
    EXPECT_EQ(second.tryLock(), FileLock::Taken);
    // A lock in a missing folder fails with an error rather than creating the folder.
    FileLock nowhere(dir.filePath(QStringLiteral("missing/folder/kestrel.lock")));
    QString error;
    EXPECT_EQ(nowhere.tryLock(&error), FileLock::Failed);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(InstanceControlTest, RequestsReachThePrimaryAndAreAcknowledged)
{
    InstanceControl first(runtime()), second(runtime());
    startTwo(first, second);
    Received got(first);

    EXPECT_TRUE(second.requestActivate());
    EXPECT_TRUE(waitUntil([&] { return got.activations == 1; }));
    EXPECT_TRUE(second.handOverTheme(ThemePath));
    EXPECT_TRUE(waitUntil([&] { return !got.themes.isEmpty(); }));
    EXPECT_EQ(got.themes, QStringList{ThemePath});
}

TEST_F(InstanceControlTest, ASenderWaitsForAPrimaryThatIsStillStarting)
{
    InstanceControl first(runtime()), second(runtime());
    ASSERT_TRUE(first.acquire());
    ASSERT_FALSE(second.acquire());
    Received got(first);
    // The primary starts listening 200 ms late. With a 10000 timeout the sender keeps trying until
    // then.
    QTimer::singleShot(200, &first, [&] { first.listen(); });
    EXPECT_TRUE(second.requestActivate(10000));
    EXPECT_TRUE(waitUntil([&] { return got.activations == 1; }));
}

TEST_F(InstanceControlTest, HandOverFailsWhenNobodyListens)
{
    InstanceControl lone(runtime());
    ASSERT_TRUE(lone.acquire());
    InstanceControl second(runtime());
    ASSERT_FALSE(second.acquire());
    // Nobody listens, so both requests fail within the 300 timeout.
    EXPECT_FALSE(second.handOverTheme(ThemePath, 300));
    EXPECT_FALSE(second.requestActivate(300));
}

TEST_F(InstanceControlTest, MalformedMessagesAreRefused)
{
    InstanceControl first(runtime()), second(runtime());
    startTwo(first, second);
    Received got(first);

    // Refused in turn: an unknown command, a word after activate, an empty theme path, bytes that
    // are not UTF-8, an embedded NUL, an overlong line with no newline, and a theme line longer
    // than MaxMessage. Each is answered "error" and emits nothing.
    const QByteArray messages[] = {
        "hello\n",
        "activate now\n",
        "install theme \n",
        "install theme /a\xff\xfe.kestrel2theme\n",
        QByteArray("install theme /a\0b\n", 19),
        QByteArray(InstanceControl::MaxMessage + 10, 'a'),
        "install theme /" + QByteArray(InstanceControl::MaxMessage, 'x') + "\n",
    };
    for (const QByteArray &message : messages) {
        SCOPED_TRACE(message.left(40).toStdString());
        EXPECT_EQ(InstanceControl::send(first.serverName(), message, 5000), "error");
    }
    EXPECT_EQ(got.activations, 0);
    EXPECT_TRUE(got.themes.isEmpty());

    // The server still takes a valid request after the refused ones.
    EXPECT_TRUE(second.requestActivate());
    EXPECT_TRUE(waitUntil([&] { return got.activations == 1; }));
}

TEST_F(InstanceControlTest, ALaterInstanceTakesOverWhenThePrimaryEnds)
{
    InstanceControl first(runtime()), later(runtime());
    startTwo(first, later);
    QString error;
    // The later instance listens too, on its own name, so it can be promoted.
    ASSERT_TRUE(later.listen(&error)) << qPrintable(error);
    Received got(later);

    // Once the lock is free, the later instance takes it and emits becamePrimary, and its server
    // name becomes the primary name.
    first.release();
    EXPECT_TRUE(waitUntil([&] { return got.promotions == 1; }));
    EXPECT_TRUE(later.isPrimary());
    EXPECT_EQ(later.serverName(), InstanceControl::primaryName(runtime()));
    first.release();

    InstanceControl next(runtime());
    EXPECT_FALSE(next.acquire());
    // A new instance's theme hand-over reaches the promoted instance.
    EXPECT_TRUE(next.handOverTheme(ThemePath));
    EXPECT_TRUE(waitUntil([&] { return !got.themes.isEmpty(); }));
    EXPECT_EQ(got.themes, QStringList{ThemePath});
    EXPECT_EQ(got.promotions, 1);
}

TEST_F(InstanceControlTest, ALaterInstanceThatEndedIsNotPromoted)
{
    InstanceControl first(runtime()), later(runtime());
    startTwo(first, later);
    ASSERT_TRUE(later.listen());
    Received got(later);
    // Released before the primary ends, the later instance is not promoted, and the lock is left
    // free for the next one.
    later.release();

    first.release();
    EXPECT_EQ(got.promotions, 0);
    EXPECT_FALSE(later.isPrimary());
    InstanceControl next(runtime());
    EXPECT_TRUE(next.acquire());
}

TEST_F(InstanceControlTest, AKilledHolderDoesNotBlockANewStart)
{
    ASSERT_TRUE(QDir().mkpath(runtime()));
    const QByteArray lockPath = QFile::encodeName(runtime() + QStringLiteral("/kestrel2.lock"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child takes the lock with flock and reports 'L', or 'E' on failure, through the
        // pipe.
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
        const char state = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &state, 1);
        // The child waits until it is killed, so it never returns into the test.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char state = 0;
    const ssize_t n = ::read(ready[0], &state, 1);
    ::close(ready[0]);

    InstanceControl control(runtime());
    // Computed before the kill so the child is always killed and reaped, even when the lock was
    // not held. The ASSERT comes only after waitpid.
    const bool blocked = n == 1 && state == 'L' && !control.acquire();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(blocked) << "the child did not hold the lock";
    EXPECT_TRUE(WIFSIGNALED(status));

    QString error;
    // The lock dies with the killed process, so the same control now acquires.
    EXPECT_TRUE(control.acquire(&error)) << qPrintable(error);
    EXPECT_TRUE(control.isPrimary());
}

} // namespace
