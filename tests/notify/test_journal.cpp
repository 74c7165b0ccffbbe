// The journal: its file read back as written (also with titles holding the
// file's own markers), a damaged file kept aside with the entries that read
// going on, writes at a quiet moment and at exit, and the plugin's entries.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "notify/Journal.h"
#include "notify/JournalModel.h"
#include "notify/PlgLogging.h"
#include "platform/FileUtil.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace kestrel {
// Lets gtest print an RLog in failure messages as its id, action, subject, episode and date
// between bars; it sits in namespace kestrel so argument-dependent lookup finds it for EXPECT_EQ
// on RLog and TJournal values.
inline void PrintTo(const RLog &l, std::ostream *os)
{
    *os << '{' << l.Id.toStdString() << " | " << l.Action.toStdString() << " | " << l.AType.toStdString() << " | "
        << l.Ep.toStdString() << " | " << l.Date.toStdString() << '}';
}
} // namespace kestrel

namespace {

// Builds an entry from UTF-8 literals in the order id, action, subject, episode, date; the date
// defaults to one fixed text so entries made here compare equal when a test does not care about
// the date.
RLog L(const char *id, const char *action, const char *subject, const char *ep, const char *date = "1/2/26 3:04:05")
{
    return {QString::fromUtf8(id), QString::fromUtf8(action), QString::fromUtf8(subject), QString::fromUtf8(ep),
            QString::fromUtf8(date)};
}

// Returns the file's bytes without checking readFile's result, so each test judges the content by
// comparing these bytes directly.
QByteArray readAll(const QString &path)
{
    QByteArray b;
    platform::readFile(path, &b);
    return b;
}

// The second entry's subject holds the journal's own element markers, a raw CR LF, an ampersand,
// an already escaped entity and both quote marks; the third holds non-ASCII text and a bare
// newline; all of them must load back unchanged.
TEST(JournalFile, RoundTripKeepsEveryTextAndTheLayout)
{
    QTemporaryDir dir;
    const TJournal logs = {
        L("1", "Episode Updated", "Title", "5"),
        L("~", "Network Error", "</Anime/Manga></LVItem>\r\n<LVItem><ID>99</ID> & &amp; \"q\" 'a'", "~"),
        L("Offline", "Media Played", "Ünïcödé 日本語 # line one\nline two", "12"),
    };
    TJournalFile file(dir.filePath(QStringLiteral("AnimeLog2.log")));
    ASSERT_TRUE(file.save(logs));
    const QByteArray bytes = readAll(file.path());
    // The layout is a UTF-8 byte order mark, then per entry an <LVItem> line, five fields each
    // indented four spaces on its own line, and a closing line: seven CR LF lines per entry, which
    // is where 3 * 7 below comes from.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<LVItem>\r\n    <ID>1</ID>\r\n    <Action>Episode Updated</Action>\r\n"
                                 "    <Anime/Manga>Title</Anime/Manga>\r\n    <Episode>5</Episode>\r\n"));
    // Every line ends with CR LF and the hostile title stays inside its element.
    EXPECT_EQ(bytes.count("\r\n"), 3 * 7);
    // Three entries give exactly three <LVItem> markers, so the literal marker inside the second
    // subject must be written in escaped form; likewise the 21 CR LF count means the subject's own
    // CR LF is not written raw.
    EXPECT_EQ(bytes.count("<LVItem>"), 3);
    QString notice;
    // A second TJournalFile on the same path reads the file fresh, so equality here tests the
    // written bytes and not state kept in the first object.
    TJournalFile again(file.path());
    EXPECT_EQ(again.load(&notice), logs);
    EXPECT_TRUE(notice.isEmpty());
    // A clean file is never set aside, so keptAs stays empty and no notice is given.
    EXPECT_TRUE(again.keptAs().isEmpty());
}

// A cut entry is skipped and reading resumes at the next <LVItem>, as the cut-in-the-middle case
// shows; an entry missing fields is dropped whole; bytes with no entry read as nothing; and an
// empty file is not damage.
TEST(JournalFile, DamagedBlocksAreSkippedAndTheFileKeptAside)
{
    const QByteArray good1 = "<LVItem><ID>1</ID><Action>A</Action><Anime/Manga>One</Anime/Manga>"
                             "<Episode>1</Episode><Date>d</Date></LVItem>\r\n";
    const QByteArray good2 = "<LVItem><ID>2</ID><Action>B</Action><Anime/Manga>Two</Anime/Manga>"
                             "<Episode>~</Episode><Date>d</Date></LVItem>\r\n";
    const QByteArray cut = "<LVItem><ID>3</ID><Action>C</Acti";
    const QByteArray missingValue = "<LVItem><ID>4</ID><Action>D</Action></LVItem>\r\n";
    // Only whether damaged is zero or above zero is compared, not the exact count.
    struct Case {
        const char *name;
        QByteArray bytes;
        TJournal expected;
        int damaged;
    } cases[] = {
        {"clean", good1 + good2, {L("1", "A", "One", "1", "d"), L("2", "B", "Two", "~", "d")}, 0},
        {"cut in the middle", good1 + cut + good2, {L("1", "A", "One", "1", "d"), L("2", "B", "Two", "~", "d")}, 1},
        {"cut at the end", good1 + good2 + cut, {L("1", "A", "One", "1", "d"), L("2", "B", "Two", "~", "d")}, 1},
        {"a value missing", missingValue + good2, {L("2", "B", "Two", "~", "d")}, 1},
        {"not a journal", QByteArray("\x00\x01\xff garbage", 12), {}, 1},
        {"empty", QByteArray(), {}, 0},
    };
    // Each case is checked twice: once by parsing the bytes in memory, then through a file on disk
    // loaded by TJournalFile.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int damaged = -1;
        EXPECT_EQ(JournalFromBytes(c.bytes, &damaged), c.expected);
        EXPECT_EQ(damaged > 0, c.damaged > 0);

        // A fresh directory per case keeps earlier kept copies out of the way, so the first kept
        // copy is always named .bak.1.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("AnimeLog2.log"));
        ASSERT_TRUE(platform::writeFileAtomic(path, c.bytes));
        TJournalFile file(path);
        QString notice;
        const TJournal logs = file.load(&notice);
        EXPECT_EQ(logs, c.expected);
        // Clean and empty input gives no notice; the set-aside checks below apply only to damaged
        // input.
        if (c.damaged == 0) {
            EXPECT_TRUE(notice.isEmpty());
            continue;
        }
        // The damaged file is kept as it was; a new one starts with what read.
        EXPECT_EQ(file.keptAs(), path + QStringLiteral(".bak.1"));
        // The kept copy holds the damaged bytes exactly, not a cleaned version.
        EXPECT_EQ(readAll(file.keptAs()), c.bytes);
        EXPECT_TRUE(notice.contains(file.keptAs())) << notice.toStdString();
        // Saving after a damaged load writes the entries that were read to the original path;
        // parsing it again must give the same entries with zero damage, so the damaged bytes are
        // not carried into the new file.
        ASSERT_TRUE(file.save(logs));
        int after = -1;
        EXPECT_EQ(JournalFromBytes(readAll(path), &after), c.expected);
        EXPECT_EQ(after, 0);
    }
}

TEST(JournalFile, ADamagedFileThatCannotBeSetAsideIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("AnimeLog2.log"));
    // A cut entry makes this file damaged on load.
    ASSERT_TRUE(platform::writeFileAtomic(path, "<LVItem>cut"));
    // Every name for a kept copy is taken.
    for (int n = 1; n <= platform::kMaxSetAside; ++n)
        ASSERT_TRUE(platform::writeFileAtomic(path + QStringLiteral(".bak.%1").arg(n), "old"));
    // With every .bak.N name up to kMaxSetAside taken, the damaged file cannot be set aside: load
    // returns no entries and its notice says so.
    TJournalFile file(path);
    QString notice;
    EXPECT_TRUE(file.load(&notice).empty());
    EXPECT_TRUE(notice.contains(QStringLiteral("could not be set aside"))) << notice.toStdString();
    QString error;
    // Save then refuses with an error, and the damaged bytes are still on disk untouched.
    EXPECT_FALSE(file.save({L("1", "A", "S", "1")}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("<LVItem>cut"));
}

// Fixture for TPlgLogging: the engine records every event the plugin sends, and the host callbacks
// record log lines and count open windows.
class LoggingPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureCoreApp();
        // The trailing slash matters because journalPath appends the file name directly to
        // profile.
        profile = dir.path() + QLatin1Char('/');
        // Sent events are kept so trayNotices can count tray notices by title.
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) { sent.append(e); };
    }
    // Each call builds a plugin on the current profile; the host lambdas capture this, so the
    // fixture must outlive every plugin it makes. A quiet time of 30 ms keeps quiet-moment writes
    // quick in tests.
    std::unique_ptr<TPlgLogging> make()
    {
        TLoggingHost host;
        host.logLine = [this](const QString &line) { logLines << line; };
        host.createWindow = [this](TPlgLogging &) { ++windows; };
        host.destroyWindow = [this] { --windows; };
        auto p = std::make_unique<TPlgLogging>(engine, profile, host);
        p->quietMs = 30;
        return p;
    }
    QString journalPath() const { return profile + QStringLiteral("AnimeLog2.log"); }
    // Counts the TrayNotify events whose first text equals title.
    int trayNotices(const char *title) const
    {
        int n = 0;
        for (const auto &e : sent)
            n += e.code == ev::TrayNotify && e.st1 == QLatin1String(title);
        return n;
    }

    QTemporaryDir dir;
    QString profile;
    TPluginEngine engine;
    QList<TPluginEngine::SentEvent> sent;
    QStringList logLines;
    // Goes up on createWindow and down on destroyWindow, so zero after Destroy means the window
    // was closed.
    int windows = 0;
};

// An empty Action in a case means the event must leave no entry; NewTorrents is such an event.
TEST_F(LoggingPlugin, EventsBecomeEntries)
{
    struct Case {
        int ev, v1, v2;
        const char *st1, *st2, *st3;
        // The table shows MatchFound taking the id from v2 and the episode from v1, while the
        // update events take the id from v1 and the value from v2; a NewMedia episode of "07" is
        // stored as "7", a missing episode as "~", StatusUpdated 2 becomes "Completed" while 9
        // leaves the status name empty, and date parts are joined with " - ".
        RLog entry; // Date not compared
    } cases[] = {
        {ev::NetworkError, 0, 0, "Network Error", "Error loading Picture (1)", "",
         L("~", "Network Error", "Network Error | Error loading Picture (1)", "~")},
        {ev::TorrentsRssError, 0, 0, "", "", "", L("~", "Torrents Error", "Failed to contact RSS source", "~")},
        {ev::NewMedia, 0, 0, "Show", "07", "/v/Show 07.mkv",
         L("Offline", "Media Played", "Show # /v/Show 07.mkv", "7")},
        {ev::NewMedia, 0, 0, "Movie", "", "/v/Movie.mkv", L("Offline", "Media Played", "Movie # /v/Movie.mkv", "~")},
        {ev::MediaNotRecognized, 0, 0, "/v/x.mkv", "", "", L("~", "Media Not Recognized", "/v/x.mkv", "~")},
        {ev::MatchFound, 7, 1234, "Show", "", "/v/Show 07.mkv",
         L("1234", "Anime Played", "Show | /v/Show 07.mkv", "7")},
        {ev::EpisodeUpdated, 1234, 8, "Show", "", "", L("1234", "Episode Updated", "Show", "8")},
        {ev::ScoreUpdated, 1234, 9, "Show", "", "", L("1234", "Score Updated", "Show", "9")},
        {ev::StatusUpdated, 1234, 2, "Show", "", "", L("1234", "Status: Completed", "Show", "~")},
        {ev::StatusUpdated, 1234, 9, "Show", "", "", L("1234", "Status: ", "Show", "~")},
        {ev::StartDateUpdated, 1234, 0, "2026", "12", "14", L("1234", "Start Date Updated", "2026 - 12 - 14", "~")},
        {ev::FinishDateUpdated, 1234, 0, "2026", "12", "15", L("1234", "End Date Updated", "2026 - 12 - 15", "~")},
        {ev::UpdateFailed, 1234, 0, "Show", "", "", L("1234", "Update Failed", "Show", "~")},
        {ev::TorrentDownloaderLog, 0, 0, "Started x.torrent", "", "",
         L("~", "uTorrent Invoked", "Started x.torrent", "~")},
        {ev::NewTorrents, 0, 0, "", "", "", {}},
    };
    // A fresh plugin per case keeps entries apart and keeps repeat-dropping from affecting the
    // next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ev);
        auto p = make();
        p->PluginEvent(c.ev, c.v1, c.v2, 0, QString::fromUtf8(c.st1), QString::fromUtf8(c.st2),
                       QString::fromUtf8(c.st3));
        if (c.entry.Action.isEmpty()) {
            EXPECT_TRUE(p->logs().empty());
            continue;
        }
        ASSERT_EQ(p->logs().size(), 1u);
        RLog got = p->logs().front();
        // The date must be filled in but changes from run to run, so the expected date is copied
        // in before the whole entry is compared.
        EXPECT_FALSE(got.Date.isEmpty());
        got.Date = c.entry.Date;
        EXPECT_EQ(got, c.entry);
    }
}

TEST_F(LoggingPlugin, OnlyAnEntryRepeatingTheLastIsDropped)
{
    auto p = make();
    const auto episode = [&](int id, int ep, const char *title) {
        p->PluginEvent(ev::EpisodeUpdated, id, ep, 0, QString::fromUtf8(title), {}, {});
    };
    episode(1, 5, "Show");
    episode(1, 5, "Show"); // repeat: dropped
    // The identical second call was dropped: 1 entry.
    EXPECT_EQ(p->logs().size(), 1u);
    episode(1, 6, "Show");
    episode(1, 5, "Show"); // not the last one: kept
    // Episode 6, then episode 5 again, which no longer repeats the last entry: 1 + 2 = 3.
    EXPECT_EQ(p->logs().size(), 3u);
    // Entries without an episode are never repeats.
    p->PluginEvent(ev::NetworkError, 0, 0, 0, QStringLiteral("Network Error"), QStringLiteral("x"), {});
    p->PluginEvent(ev::NetworkError, 0, 0, 0, QStringLiteral("Network Error"), QStringLiteral("x"), {});
    // Both network errors are kept although identical: 3 + 2 = 5.
    EXPECT_EQ(p->logs().size(), 5u);
}

TEST_F(LoggingPlugin, WritesAtAQuietMomentAndAtExit)
{
    {
        auto p = make();
        // Create opens the window once and announces the plugin with one tray notice.
        p->Create();
        EXPECT_EQ(windows, 1);
        EXPECT_EQ(trayNotices("Logging Plugin is Active"), 1);
        p->AddLog(1, QStringLiteral("Episode Updated"), 1, QStringLiteral("Show"));
        p->AddLog(1, QStringLiteral("Episode Updated"), 2, QStringLiteral("Show"));
        EXPECT_FALSE(QFile::exists(journalPath())); // not in the middle of a burst
        // The two entries are written once 30 ms pass with no new entry.
        ASSERT_TRUE(test::waitUntil([&] { return !p->unsaved(); }));
        EXPECT_EQ(JournalFromBytes(readAll(journalPath())).size(), 2u);

        // A burst that never pauses is still written after maxWaitMs.
        p->quietMs = 100000;
        // The quiet time is now too long to ever pass in this test, so only the maximum wait can
        // bring the next write.
        p->maxWaitMs = 50;
        p->AddLog(1, QStringLiteral("Episode Updated"), 3, QStringLiteral("Show"));
        // A pause of 80 ms, longer than maxWaitMs, made by waiting on a condition that never
        // holds.
        test::waitUntil([] { return false; }, 80);
        // With no later entry the journal is still unsaved after that pause; the test expects the
        // write only after another entry arrives in the burst.
        EXPECT_TRUE(p->unsaved());
        p->AddLog(1, QStringLiteral("Episode Updated"), 4, QStringLiteral("Show"));
        ASSERT_TRUE(test::waitUntil([&] { return !p->unsaved(); }, 2000));
        // Restored so the next entry waits and can only be written by Destroy.
        p->maxWaitMs = 100000;

        p->AddLog(2, QStringLiteral("Score Updated"), 8, QStringLiteral("Other"));
        // Destroy writes the pending entry without waiting for a quiet moment, and closes the
        // window.
        p->Destroy(); // at exit, without waiting
        EXPECT_EQ(windows, 0);
    }
    const TJournal logs = JournalFromBytes(readAll(journalPath()));
    ASSERT_GE(logs.size(), 4u);
    // The last entry on disk is the one added just before Destroy, which only the exit write could
    // have saved.
    EXPECT_EQ(logs.back().AType, QStringLiteral("Other"));

    // A new plugin on the same profile loads the journal at Create, and its model shows one row
    // per entry.
    auto again = make();
    again->Create();
    EXPECT_EQ(again->logs(), logs);
    EXPECT_EQ(again->model()->rowCount(), int(logs.size()));
    again->Destroy();
}

TEST_F(LoggingPlugin, ADamagedJournalIsToldOnceAndReplacedSoon)
{
    // One whole entry followed by a second one cut short.
    const QByteArray bytes = "<LVItem><ID>1</ID><Action>A</Action><Anime/Manga>One</Anime/Manga>"
                             "<Episode>1</Episode><Date>d</Date></LVItem>\r\n<LVItem><ID>2</ID><Act";
    ASSERT_TRUE(platform::writeFileAtomic(journalPath(), bytes));
    auto p = make();
    p->Create();
    // The whole entry is kept, the damage is told once as a tray notice and once as a log line,
    // and the original bytes are kept as .bak.1.
    EXPECT_EQ(p->logs(), (TJournal{L("1", "A", "One", "1", "d")}));
    EXPECT_EQ(trayNotices("Journal could not be read"), 1);
    EXPECT_EQ(logLines.size(), 1);
    EXPECT_EQ(readAll(journalPath() + QStringLiteral(".bak.1")), bytes);
    // The new journal is written without waiting for the exit.
    ASSERT_TRUE(test::waitUntil([&] { return !p->unsaved(); }));
    int damaged = -1;
    // The rewritten journal parses with no damage and holds the one entry that was read.
    EXPECT_EQ(JournalFromBytes(readAll(journalPath()), &damaged).size(), 1u);
    EXPECT_EQ(damaged, 0);
    p->Destroy();
    // Destroy does not tell about the damaged journal a second time.
    EXPECT_EQ(trayNotices("Journal could not be read"), 1);
}

TEST_F(LoggingPlugin, AFailedWriteIsSaidOnceAndTheEntriesKept)
{
    // The profile path is a file: no journal can be written there.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // A plain file where the profile directory should be, so the journal path under it cannot be
    // created.
    ASSERT_TRUE(platform::writeFileAtomic(blocked, "x"));
    profile = blocked + QLatin1Char('/');
    auto p = make();
    p->Create();
    // Each entry is followed by a manual save, which must fail every time.
    for (int i = 1; i <= 3; ++i) {
        p->AddLog(1, QStringLiteral("Episode Updated"), i, QStringLiteral("Show"));
        EXPECT_FALSE(p->SaveLogs());
    }
    // Three failed saves give only one log line.
    EXPECT_EQ(logLines.size(), 1) << logLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(p->logs().size(), 3u);
    // Failed saves leave the entries in memory and still marked unsaved.
    EXPECT_TRUE(p->unsaved());
    p->Destroy();
}

// clearView empties only the view; the plugin keeps its entries, and the next entry brings all of
// them back.
TEST_F(LoggingPlugin, ClearLogsEmptiesTheViewUntilTheNextEntry)
{
    auto p = make();
    p->AddLog(1, QStringLiteral("Episode Updated"), 1, QStringLiteral("Show"));
    p->AddLog(1, QStringLiteral("Episode Updated"), 2, QStringLiteral("Show"));
    TJournalModel *m = p->model();
    EXPECT_EQ(m->rowCount(), 2);
    // Rows follow the order entries were added, so row 1 shows the second entry's episode.
    EXPECT_EQ(m->data(m->index(1, TJournalModel::ColEpisode)).toString(), QStringLiteral("2"));
    m->clearView();
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(p->logs().size(), 2u);
    p->AddLog(1, QStringLiteral("Episode Updated"), 3, QStringLiteral("Show"));
    // All three entries show again, not just the newest.
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(TJournalModel::ColSubject, Qt::Horizontal).toString(), QStringLiteral("Anime/Manga"));
}

} // namespace
