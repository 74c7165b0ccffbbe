// The installer download: from the version file's address on the local list
// service into the shared folder, the question, the opened folder and the
// shutdown; refused addresses, the size cap and failed downloads.
#include "service/EventSink.h"
#include "service/UpdateDownload.h"
#include "service/VersionCheck.h"
#include "support/LocalServiceFixture.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrel;

namespace {

// This is the exact body the local list service serves at the installer path. The success test
// compares the saved file with it byte for byte.
const QByteArray kStandIn = "Kestrel installer stand-in of the local list service\n";

// The fixture wraps one TUpdateDownload writing into a Shared folder under the fixture's
// directory. It records the shutdown hook, the finished signal and the dialogs' URL opener into
// fields the tests read.
class UpdateDownloadTest : public test::LocalServiceSettingsTest {
protected:
    void SetUp() override
    {
        LocalServiceSettingsTest::SetUp();
        // Stopping here keeps anything from being built on a base setup that already failed
        // fatally.
        if (HasFatalFailure())
            return;
        shared = dir.filePath(QStringLiteral("Shared"));
        download = std::make_unique<TUpdateDownload>(*settings, dialogs);
        // The shutdown hook only counts calls, so a test can see whether the program would have
        // exited.
        download->shutdown = [this] { ++shutdowns; };
        QObject::connect(download.get(), &TUpdateDownload::finished, [this](bool ok, const QString &error) {
            results.append({ok, error});
        });
        // The opener records each URL and reports success according to openerWorks, which lets a
        // test make opening the folder fail.
        dialogs.urlOpener = [this](const QUrl &url) {
            opened.append(url);
            return openerWorks;
        };
    }

    QString installerUrl() const { return svc.baseUrl().toString() + QStringLiteral("/Kestrel/Installer.exe"); }

    // Starts the download and waits for its end.
    void run(const QString &url)
    {
        // Counting from the current size lets run be called several times in one test without
        // clearing results.
        const qsizetype before = results.size();
        ASSERT_TRUE(download->StartUpdateDownload(url, shared)) << download->lastError();
        // Every run also checks that a second start is refused while the first download is still
        // going.
        EXPECT_FALSE(download->StartUpdateDownload(url, shared)); // one at a time
        ASSERT_TRUE(test::waitUntil([&] { return results.size() > before; }));
    }

    QString shared;
    std::unique_ptr<TUpdateDownload> download;
    test::ScriptedDialogs dialogs;
    QList<QPair<bool, QString>> results;
    QList<QUrl> opened;
    bool openerWorks = true;
    int shutdowns = 0;
};

} // namespace

// InstallerFileName keeps the URL's last path segment only when it is a plain name; a dotted name
// like the tarball passes. An empty segment, a dot-file, an encoded space or encoded slashes all
// fall back to Installer.exe.
TEST(InstallerFileName, PlainNamesOnly)
{
    const struct {
        const char *url;
        const char *name;
    } cases[] = {
        {"https://h/Kestrel/Installer.exe", "Installer.exe"},
        {"https://h/dl/kestrel-2.992.tar.gz", "kestrel-2.992.tar.gz"},
        {"https://h/dl/", "Installer.exe"},
        {"https://h/dl/.profile", "Installer.exe"},
        {"https://h/dl/a%20b.exe", "Installer.exe"},
        {"https://h/a/..%2F..%2F.bashrc", "Installer.exe"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InstallerFileName(QUrl(QString::fromLatin1(c.url))), QString::fromLatin1(c.name)) << c.url;
}

// End to end: bumping the served version makes the checker report the service's installer address,
// which is then downloaded. With a Yes answer, the file lands in Shared as its only file. The one
// message shown names the file's path, the folder is opened, and the shutdown hook runs once.
TEST_F(UpdateDownloadTest, TheVersionFilesAddressIsDownloadedThenTheFolderOpened)
{
    svc.state().appVersion += 1;
    TVersionChecker checker([](const TCoreEvent &) {}, *settings, endpoints);
    int checked = 0;
    QObject::connect(&checker, &TVersionChecker::checkFinished, [&] { ++checked; });
    ASSERT_TRUE(checker.Check(true));
    ASSERT_TRUE(test::waitUntil([&] { return checked == 1; }));
    ASSERT_EQ(checker.DownloadURL, installerUrl());

    dialogs.results = {platform::MsgResult::Yes};
    run(checker.DownloadURL);
    EXPECT_EQ(results, (QList<QPair<bool, QString>>{{true, QString()}}));
    const QString file = QDir(shared).filePath(QStringLiteral("Installer.exe"));
    EXPECT_EQ(download->filePath(), file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kStandIn);
    EXPECT_EQ(QDir(shared).entryList(QDir::Files), QStringList{QStringLiteral("Installer.exe")});

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains(file)) << dialogs.shown[0];
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(shared)});
    EXPECT_EQ(shutdowns, 1);
}

// The answer only decides whether the folder is opened; shutdown runs once either way. When the
// opener fails, a second message starting "ShellExecute failed: " follows the question.
TEST_F(UpdateDownloadTest, TheAnswerDecidesTheFolderTheShutdownFollowsAlways)
{
    const struct {
        const char *what;
        platform::MsgResult answer;
        bool openerWorks;
        int opened;
        int messages;
    } cases[] = {
        {"no", platform::MsgResult::No, true, 0, 1},
        {"yes, opener fails", platform::MsgResult::Yes, false, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture and its download object are shared by both rows, so each row resets the
        // recorded state by hand.
        dialogs.shown.clear();
        dialogs.results = {c.answer};
        opened.clear();
        openerWorks = c.openerWorks;
        shutdowns = 0;
        run(installerUrl());
        EXPECT_EQ(opened.size(), c.opened);
        ASSERT_EQ(dialogs.shown.size(), c.messages);
        if (c.messages == 2) {
            EXPECT_TRUE(dialogs.shown[1].startsWith(QStringLiteral("ShellExecute failed: "))) << dialogs.shown[1];
        }
        EXPECT_EQ(shutdowns, 1);
    }
}

// Each failure reports finished with false and an error text starting as the row expects; a
// dropped connection only needs some non-empty text. Shared must end with no entries at all. No
// message, opened folder or shutdown may follow any failure.
TEST_F(UpdateDownloadTest, FailuresLeaveNoFileAndKeepTheProgramRunning)
{
    const struct {
        const char *what;
        QString url;
        qint64 maxBytes;
        int fault; // status the service answers with, -1 drops the connection
        const char *error;
    } cases[] = {
        {"over the size cap", installerUrl(), 10, 0, "The download is larger than 10 bytes"},
        {"not found", svc.baseUrl().toString() + QStringLiteral("/Kestrel/Nothing.exe"), 1 << 20, 0,
         "The server answered 404 Not Found"},
        {"server error", installerUrl(), 1 << 20, 500, "The server answered 500"},
        {"dropped", installerUrl(), 1 << 20, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Faults are cleared for every row so that one row's fault cannot reach the next.
        svc.faults().clear();
        if (c.fault > 0)
            svc.faults().failNext(-1, c.fault, QStringLiteral("/Kestrel/"));
        else if (c.fault < 0)
            svc.faults().dropNext(-1, QStringLiteral("/Kestrel/"));
        results.clear();
        download->maxBytes = c.maxBytes;
        run(c.url);
        ASSERT_EQ(results.size(), 1);
        EXPECT_FALSE(results[0].first);
        EXPECT_TRUE(results[0].second.startsWith(QString::fromLatin1(c.error))) << results[0].second;
        EXPECT_FALSE(results[0].second.isEmpty());
        // Hidden entries are listed too, so a dot-named leftover would also fail the check.
        EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(shutdowns, 0);
}

// Plain http to another host, ftp even to loopback, file URLs and unparsable text are all refused
// at start. Each time the error starts with "Refused" and nothing is running. Afterwards the
// Shared folder has not been created, no result was emitted, and the service saw no request.
TEST_F(UpdateDownloadTest, OnlyVerifiedHttpsOrThisComputer)
{
    for (const char *url : {"http://example.com/Installer.exe", "ftp://127.0.0.1/Installer.exe",
                            "file:///tmp/Installer.exe", "not an address"}) {
        EXPECT_FALSE(download->StartUpdateDownload(QString::fromLatin1(url), shared)) << url;
        EXPECT_TRUE(download->lastError().startsWith(QStringLiteral("Refused"))) << url;
        EXPECT_FALSE(download->running());
    }
    EXPECT_FALSE(QFileInfo::exists(shared));
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(svc.requests().isEmpty());
}
