// The real program as a user starts it: command line, second instances,
// crashes and the end of the session.
#include "LocalListService.h"
#include "core/Settings.h"
#include "platform/FileUtil.h"
#include "support/EventWait.h"
#include "support/ProgramRunner.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel::test;

namespace {

// Makes two profiles in data folder A and one in folder B, whose profile has the same name as the
// second one in A. Every runner of a test shares the runtime and config folders; only the data
// folder varies.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApp();
        // The temporary folders have to exist before any profile is prepared.
        ASSERT_TRUE(dataA.isValid() && dataB.isValid() && runtime.isValid() && config.isValid());
        ProgramRunner::prepareProfile(dataA.path(), QStringLiteral("alice"));
        ProgramRunner::prepareProfile(dataA.path(), QStringLiteral("bob"));
        ProgramRunner::prepareProfile(dataB.path(), QStringLiteral("bob"));
    }
    std::unique_ptr<ProgramRunner> runner(const QTemporaryDir &data)
    {
        return std::make_unique<ProgramRunner>(data.path(), runtime.path(), config.path());
    }

    QTemporaryDir dataA, dataB, runtime, config;
};

// The log line of a fully started instance; its absence shows that a start handed over and left.
const QString kRunning = QStringLiteral("kestrel.startup: running");

} // namespace

// Each case runs the program once. Merged channels let the expected text appear on either stream;
// usage errors exit with 2.
TEST(ProgramCommandLine, HelpVersionAndUnknownOptions)
{
    ensureCoreApp();
    struct Case {
        QStringList args;
        int code;
        const char *text;
    } cases[] = {
        {{QStringLiteral("--version")}, 0, "Kestrel v2.992"},
        {{QStringLiteral("--help")}, 0, "--data-dir DIR"},
        {{QStringLiteral("--frobnicate")}, 2, "unknown option: --frobnicate"},
        {{QStringLiteral("--profile"), QStringLiteral("../x")}, 2, "invalid profile name"},
        {{QStringLiteral("--parse"), QStringLiteral("[Group] Title - 05 [720p].mkv")},
         0,
         "{\"Name\":\"Title\",\"Ep\":\"05\",\"IsRaw\":false,\"UnNumbered\":false,\"MaxEps\":-1,\"Release\":{"},
        {{QStringLiteral("--parse"), QStringLiteral("Title.S02E05.1080p.WEB.mkv")},
         0,
         "\"Release\":{\"Episode\":5,\"EpisodeFraction\":-1,\"EpisodeLast\":-1,\"EpisodeTitle\":\"\",\"Extra\":\"\","
         "\"Group\":\"\",\"Season\":2,\"SeasonLast\":-1,\"Title\":\"Title\",\"Version\":0,\"Year\":0}}"},
        {{QStringLiteral("--parse")}, 2, "--parse needs at least one name"},
        {{QStringLiteral("--match")}, 2, "--match needs at least one name"},
    };
    for (const Case &c : cases) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programPath(), c.args);
        // A start that hangs fails after 30 s instead of blocking the suite.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(p.readAll()).contains(QLatin1String(c.text))) << c.text;
    }
}

// Uses a copied cached list and relations file. The first name matches directly, the second only
// through a relation, which maps its episode number to one of another entry, and the third is not
// on the list and gives Id 0, Episode -1 and an empty Matcher.
TEST(ProgramCommandLine, MatchPrintsTheEntryAndEpisodeOfEachNameFromTheCachedList)
{
    ensureCoreApp();
    QTemporaryDir data;
    ProgramRunner::prepareProfile(data.path(), QStringLiteral("viewer"));
    const QString fixtures = QStringLiteral(KESTREL_TEST_DATA_DIR "/app/fixtures/match/");
    const QString list = data.filePath(QStringLiteral("Users/viewer/alist4.xml"));
    ASSERT_TRUE(QFile::copy(fixtures + QStringLiteral("alist4.xml"), list));
    ASSERT_TRUE(QFile::copy(fixtures + QStringLiteral("anime-relations.txt"),
                            data.filePath(QStringLiteral("anime-relations.txt"))));
    // stdout and stderr are read apart, so the JSON lines are checked on stdout alone.
    const auto run = [&](const QStringList &args, QByteArray *out, QByteArray *err) {
        QProcess p;
        p.start(programPath(),
                QStringList{QStringLiteral("--data-dir"), data.path(), QStringLiteral("--profile"),
                            QStringLiteral("viewer"), QStringLiteral("--match")}
                    + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        *out = p.readAllStandardOutput();
        *err = p.readAllStandardError();
        return p.exitCode();
    };
    QByteArray out, err;
    ASSERT_EQ(run({QStringLiteral("[Fubuki] 11eyes - 01 [1280x720][384630F3]"),
                   QStringLiteral("[Grp] Starlight Courier - 27 [720p].mkv"),
                   QStringLiteral("[SubsPlease] Sousou no Frieren - 05 (1080p) [F2E3A1B4].mkv")},
                  &out, &err),
              0)
        << err.constData();
    // One JSON line per name, in the order given.
    EXPECT_EQ(
        out,
        "{\"Name\":\"[Fubuki] 11eyes - 01 [1280x720][384630F3]\",\"Id\":6682,\"Title\":\"11eyes\",\"Episode\":1,"
        "\"Reading\":\"first\",\"Matcher\":\"Match1\"}\n"
        "{\"Name\":\"[Grp] Starlight Courier - 27 [720p].mkv\",\"Id\":54004,"
        "\"Title\":\"Starlight Courier: Return Route\",\"Episode\":1,\"Reading\":\"first\",\"Matcher\":\"relation\"}\n"
        "{\"Name\":\"[SubsPlease] Sousou no Frieren - 05 (1080p) "
        "[F2E3A1B4].mkv\",\"Id\":0,\"Title\":\"\",\"Episode\":-1,"
        "\"Reading\":\"first\",\"Matcher\":\"\"}\n");
    // Nothing of the profile is written.
    EXPECT_EQ(QDir(data.filePath(QStringLiteral("Users/viewer"))).entryList(QDir::Files), QStringList{"alist4.xml"});
    // Without the cached list, the run exits with 1, reports on stderr and prints nothing on
    // stdout.
    ASSERT_TRUE(QFile::remove(list));
    EXPECT_EQ(run({QStringLiteral("Title - 01")}, &out, &err), 1);
    EXPECT_TRUE(err.contains("no anime list in")) << err.constData();
    EXPECT_TRUE(out.isEmpty());
}

// A second start with a theme path hands the path to the running instance, even from another
// profile, and exits with 0 without ever reaching the running state.
TEST_F(ProgramTest, SecondInstanceHandsOverAThemeEvenFromAnotherProfile)
{
    auto first = runner(dataA);
    first->start({QStringLiteral("--profile"), QStringLiteral("alice")});
    ASSERT_TRUE(first->waitForLog(kRunning)) << first->log();

    QTemporaryDir themes;
    // A name with blanks and non-ASCII letters checks both the handover of the path and the
    // renaming on install.
    const QString theme = themes.filePath(QStringLiteral("テーマ ångström.kestrel2theme"));
    QByteArray sample;
    ASSERT_TRUE(kestrel::platform::readFile(QStringLiteral(KESTREL_BIN_DIR "/themes/Dusk.kestrel2theme"), &sample));
    ASSERT_TRUE(kestrel::platform::writeFileAtomic(theme, sample));
    auto second = runner(dataA);
    second->start({QStringLiteral("--profile"), QStringLiteral("bob"), theme});
    ASSERT_TRUE(second->waitForExit()) << second->log();
    EXPECT_EQ(second->exitCode(), 0) << second->log();
    EXPECT_FALSE(second->log().contains(kRunning));

    ASSERT_TRUE(first->waitForLog(QStringLiteral("install theme"))) << first->log();
    EXPECT_TRUE(first->log().contains(theme)) << first->log();
    // Installed under its name without blanks, and loaded.
    ASSERT_TRUE(first->waitForLog(QStringLiteral("theme loaded: テーマångström"))) << first->log();
    EXPECT_TRUE(QFileInfo::exists(dataA.filePath(QStringLiteral("Themes/テーマångström.kestrel2theme"))));

    // Without a theme and without multiple instances allowed, a second start only activates the first.
    auto third = runner(dataA);
    third->start({QStringLiteral("--profile"), QStringLiteral("bob")});
    ASSERT_TRUE(third->waitForExit()) << third->log();
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_FALSE(third->log().contains(kRunning));
}

// A killed instance must not keep the next start from running; that start is checked for leaks,
// and SIGTERM must end its session and save the settings.
TEST_F(ProgramTest, KilledInstanceDoesNotBlockTheNextStartAndSigtermSavesOnce)
{
    auto first = runner(dataA);
    first->start({QStringLiteral("--profile"), QStringLiteral("alice")});
    ASSERT_TRUE(first->waitForLog(kRunning)) << first->log();
    first->signal(SIGKILL);
    ASSERT_TRUE(first->waitForExit());

    auto next = runner(dataA);
    // Asked for before the start, so the log can be checked for LeakSanitizer reports afterwards.
    next->checkLeaks();
    next->start({QStringLiteral("--profile"), QStringLiteral("alice")});
    ASSERT_TRUE(next->waitForLog(kRunning)) << next->log();
    next->signal(SIGTERM);
    ASSERT_TRUE(next->waitForExit()) << next->log();
    EXPECT_EQ(next->exitCode(), 0) << next->log();
    EXPECT_FALSE(next->log().contains(QStringLiteral("LeakSanitizer"))) << next->log();
    EXPECT_TRUE(next->log().contains(QStringLiteral("kestrel.core: session ending")));
    EXPECT_TRUE(next->log().contains(QStringLiteral("kestrel.startup: settings saved: 1"))) << next->log();
    EXPECT_TRUE(QFileInfo::exists(dataA.filePath(QStringLiteral("Users/alice/Settings/SettingsExtended.xml"))));
}

// A second instance runs only when the stored line matches exactly: "true" or two spaces of indent
// keep it from running, and the three-space line with "1" lets it run.
TEST_F(ProgramTest, MultipleInstancesOnlyWithTheExactStoredLine)
{
    auto first = runner(dataA);
    first->start({QStringLiteral("--profile"), QStringLiteral("alice")});
    ASSERT_TRUE(first->waitForLog(kRunning)) << first->log();

    const QString ext = dataA.filePath(QStringLiteral("Users/bob/Settings/SettingsExtended.xml"));
    const struct {
        const char *line;
        bool runs;
    } cases[] = {
        {"   <Opt_System_MultipleInstances>true</Opt_System_MultipleInstances>", false},
        {"  <Opt_System_MultipleInstances>1</Opt_System_MultipleInstances>", false},
        {"   <Opt_System_MultipleInstances>1</Opt_System_MultipleInstances>", true},
    };
    for (const auto &c : cases) {
        // Rewritten before each case, with CRLF line ends, as the only setting in the file.
        kestrel::platform::writeFileAtomic(ext, QByteArray(" <Main>\r\n") + c.line + "\r\n </Main>\r\n");
        auto second = runner(dataA);
        second->start({QStringLiteral("--profile"), QStringLiteral("bob")});
        if (c.runs) {
            ASSERT_TRUE(second->waitForLog(kRunning)) << second->log();
            // An instance that does run has to be stopped, or waitForExit would fail.
            second->signal(SIGTERM);
        }
        ASSERT_TRUE(second->waitForExit()) << second->log();
        EXPECT_EQ(second->log().contains(kRunning), c.runs) << c.line;
    }
}

TEST_F(ProgramTest, AnotherDataFolderRunsOnItsOwn)
{
    auto first = runner(dataA);
    first->start({QStringLiteral("--profile"), QStringLiteral("alice")});
    ASSERT_TRUE(first->waitForLog(kRunning)) << first->log();

    auto other = runner(dataB);
    other->start({QStringLiteral("--profile"), QStringLiteral("bob")});
    ASSERT_TRUE(other->waitForLog(kRunning)) << other->log();
    other->signal(SIGTERM);
    ASSERT_TRUE(other->waitForExit()) << other->log();
    // A start in another data folder must not activate the first instance.
    EXPECT_FALSE(first->log().contains(QStringLiteral("activated by another start"))) << first->log();
}

TEST_F(ProgramTest, TheSameProfileNeverHasTwoWriters)
{
    // Even where several instances are allowed, a second start of the same
    // profile only brings the first to the front.
    const QString ext = dataA.filePath(QStringLiteral("Users/alice/Settings/SettingsExtended.xml"));
    // Several instances are allowed here, yet the same profile still may not run twice.
    kestrel::platform::writeFileAtomic(
        ext, " <Main>\r\n   <Opt_System_MultipleInstances>1</Opt_System_MultipleInstances>\r\n </Main>\r\n");
    auto first = runner(dataA);
    first->start({QStringLiteral("--profile"), QStringLiteral("alice")});
    ASSERT_TRUE(first->waitForLog(kRunning)) << first->log();

    auto second = runner(dataA);
    second->start({QStringLiteral("--profile"), QStringLiteral("alice")});
    ASSERT_TRUE(second->waitForExit()) << second->log();
    EXPECT_EQ(second->exitCode(), 0) << second->log();
    EXPECT_FALSE(second->log().contains(kRunning)) << second->log();
    EXPECT_TRUE(second->log().contains(QStringLiteral("profile in use by another instance"))) << second->log();
    ASSERT_TRUE(first->waitForLog(QStringLiteral("activated by another start"))) << first->log();
}

// A local service stands in for the remote one. The profile keeps only tokens that are valid for
// 3000 s more, and the login must not once call the authorize endpoint.
TEST(ProgramLogin, StoredTokensLogInAtStartWithoutUserNameOrPassword)
{
    ensureCoreApp();
    kestrel::localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    const auto tokens = svc.grantTokens();
    QTemporaryDir data, runtime, config;
    // A user who logged in once through the browser: only the tokens are kept.
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), [&](kestrel::TSettings &s) {
        s.Opt_System_UserBox.clear();
        s.PasswordBox_Text.clear();
        s.Sys_AccessToken = tokens.access;
        s.Sys_RefToken = tokens.refresh;
        s.Sys_AccTokenExpires = QDateTime::currentSecsSinceEpoch() + 3000;
        s.Sys_AccTokenLastRef = QDateTime::currentSecsSinceEpoch();
    }));
    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("logged in as \"demo\""))) << program.log().toStdString();
    int authorizations = 0;
    for (const QJsonObject &r : svc.requests())
        authorizations += r.value(QLatin1String("path")).toString() == QLatin1String("/v1/oauth2/authorize");
    EXPECT_EQ(authorizations, 0) << "no trip through the browser";
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit()) << program.log().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.log().toStdString();
}

TEST(ProgramLogin, TheLoginDownloadsTheMangaListAndTheCacheKeepsIt)
{
    ensureCoreApp();
    kestrel::localservice::LocalListService svc;
    svc.loadSample();
    ASSERT_TRUE(svc.start());
    QTemporaryDir data, runtime, config;
    // Logged in through the real OAuth2 flow (the loopback browser).
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path()));
    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("logged in as \"demo\""))) << program.log().toStdString();
    auto mangaListRequests = [&] {
        int n = 0;
        for (const QJsonObject &r : svc.requests())
            n += r.value(QLatin1String("path")).toString() == QLatin1String("/v2/users/@me/mangalist");
        return n;
    };
    // Waits for exactly one request for the manga list.
    ASSERT_TRUE(waitUntil([&] { return mangaListRequests() == 1; })) << program.log().toStdString();
    // The download is put in place on the program's own time; closing
    // before that keeps the older list.
    ASSERT_TRUE(program.waitForLog(QStringLiteral("manga list ready: 16 items shown"))) << program.log().toStdString();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForExit()) << program.log().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.log().toStdString();
    // No second download happened during shutdown.
    EXPECT_EQ(mangaListRequests(), 1);
    QFile cache(data.filePath(QStringLiteral("Users/demo/mlist4.xml")));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    // The cache on disk holds the sample user's 16 manga.
    EXPECT_EQ(cache.readAll().count("<manga>"), 16) << "the sample user's list holds 16 manga";
}
