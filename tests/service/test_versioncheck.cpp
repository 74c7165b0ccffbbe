// The version check against the local list service and a loopback server
// that serves broken version files: every outcome, the request it sends,
// the 10 s / 30 min / 24 h schedule, and a manual check while one runs.
#include "core/Events.h"
#include "core/Version.h"
#include "platform/MiniHttpServer.h"
#include "service/VersionCheck.h"
#include "support/EventRecorder.h"
#include "support/LocalServiceFixture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kestrel;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::MiniHttpServer;

namespace {

// This is the title of every network-error event in these tests; only the detail in parentheses
// varies.
const QString kFirewall = QStringLiteral("Check that your firewall isn't blocking Kestrel");

// The detail is "(n: reason)". In these tests n is 1 for a status or connection failure, 2 for
// text that cannot be decoded, 3 for no single version element, 4 for an unusable appver and 5 for
// an oversized answer.
TCoreEvent versionError(const QString &detail)
{
    return {ev::NetworkError, 0, 0, 0, kFirewall, QStringLiteral("Error checking for new version ") + detail};
}

// A manual check raises this event when the served build equals this build. Its numeric fields and
// "btInfo" are compared exactly as given.
const TCoreEvent kLatest{ev::TrayNotify,
                         1,
                         1,
                         2000,
                         QStringLiteral("You have the latest version"),
                         QStringLiteral("No update required."),
                         QStringLiteral("btInfo")};
// The update event is compared with only its kind set and every other field left at its default.
const TCoreEvent kUpdate{ev::NewVersionAvailable};

// The fixture builds checkers pointed at one maker address and records each checker's interval
// after every finished check. The growth of intervals also serves as the signal that a check
// ended.
class VersionCheckTest : public test::LocalServiceSettingsTest {
protected:
    std::unique_ptr<TVersionChecker> makeChecker(const QUrl &maker)
    {
        TEndpoints at;
        // All three endpoints point at the same address, so /ver is requested from the server
        // under test.
        at.serviceUrl = at.apiUrl = at.makerUrl = maker.toString();
        auto checker = std::make_unique<TVersionChecker>(recorder.sink(), *settings, at);
        QObject::connect(checker.get(), &TVersionChecker::checkFinished,
                         [this, c = checker.get()] { intervals.append(c->intervalMs()); });
        return checker;
    }

    // One check, waited for.
    void check(TVersionChecker &checker, bool manual)
    {
        // Waiting for the count to grow, rather than reach a fixed number, lets one checker be
        // checked repeatedly.
        const qsizetype before = intervals.size();
        ASSERT_TRUE(checker.Check(manual));
        ASSERT_TRUE(test::waitUntil([&] { return intervals.size() > before; }));
    }

    QList<QJsonObject> verRequests() const { return requestsTo(QStringLiteral("/ver")); }

    test::EventRecorder recorder;
    QList<int> intervals; // the schedule's interval after each check
};

} // namespace

// The served build decides the event: equal to this build reports "latest" only for a manual check
// and is silent on the timer, while newer or older both raise the update event. Success sets the
// daily interval and stores the served version and the installer address. Every failure sets the
// retry interval and leaves lastAppVer at 0.
TEST_F(VersionCheckTest, OutcomesAgainstTheLocalService)
{
    const struct {
        const char *what;
        int appver; // served by the service
        int fault;  // 0: none, -1: drop the connection, else the status
        bool manual;
        QList<TCoreEvent> events;
        int interval;
    } cases[] = {
        {"same build, manual", kBuildNumber, 0, true, {kLatest}, TVersionChecker::DailyIntervalMs},
        {"same build, timer", kBuildNumber, 0, false, {}, TVersionChecker::DailyIntervalMs},
        {"newer build", kBuildNumber + 1, 0, false, {kUpdate}, TVersionChecker::DailyIntervalMs},
        {"older build", kBuildNumber - 17, 0, true, {kUpdate}, TVersionChecker::DailyIntervalMs},
        {"server error", kBuildNumber, 500, true, {versionError("(1: 500)")}, TVersionChecker::RetryIntervalMs},
        {"not found", kBuildNumber, 404, false, {versionError("(1: 404)")}, TVersionChecker::RetryIntervalMs},
        {"dropped", kBuildNumber, -1, true, {versionError("(1: No response)")}, TVersionChecker::RetryIntervalMs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        recorder.events.clear();
        svc.clearRequests();
        svc.faults().clear();
        svc.state().appVersion = c.appver;
        if (c.fault > 0)
            svc.faults().failNext(1, c.fault, QStringLiteral("/ver"));
        else if (c.fault < 0)
            svc.faults().dropNext(-1, QStringLiteral("/ver"));
        auto checker = makeChecker(svc.baseUrl());
        check(*checker, c.manual);
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(checker->intervalMs(), c.interval);
        EXPECT_FALSE(checker->requestRunning());

        // Network access sends a GET once more when the connection closes unanswered.
        const auto requests = verRequests();
        ASSERT_FALSE(requests.isEmpty());
        // The count is pinned only for rows where the service answered, since a drop may bring a
        // resend.
        if (c.fault >= 0) {
            EXPECT_EQ(requests.size(), 1);
        }
        EXPECT_EQ(requests[0].value("method").toString(), QStringLiteral("GET"));
        EXPECT_EQ(requests[0].value("user_agent").toString(), QStringLiteral("Kestrel"));
        // The referer sent is the service's base URL, the same address the checker was built with.
        EXPECT_EQ(requests[0].value("referer").toString(), svc.baseUrl().toString());
        if (c.fault == 0) {
            EXPECT_EQ(checker->lastAppVer, c.appver);
            EXPECT_EQ(checker->DownloadURL, svc.baseUrl().toString() + QStringLiteral("/Kestrel/Installer.exe"));
        } else {
            EXPECT_EQ(checker->lastAppVer, 0);
        }
    }
}

// Every malformed, oversized, undecodable or unavailable answer ends in one network-error event
// with the retry interval. A single request to /ver carries the accept, user-agent and referer
// headers shown.
TEST_F(VersionCheckTest, BrokenVersionFiles)
{
    const QByteArray xmlType = "text/xml; charset=utf-8";
    const struct {
        const char *what;
        int status;
        QByteArray contentType;
        QByteArray body;
        QString detail;
    } cases[] = {
        {"two version elements", 200, xmlType,
         "<version><appver>29017</appver></version>\n<version><appver>29018</appver></version>", "(3: 200)"},
        {"no version element", 200, "text/html", "<html><body>Maintenance</body></html>", "(3: 200)"},
        {"empty body", 200, xmlType, "", "(3: 200)"},
        {"not a number", 200, xmlType, "<version><appver>29017b</appver></version>", "(4: 200)"},
        {"fraction", 200, xmlType, "<version><appver>29017.5</appver></version>", "(4: 200)"},
        {"no appver", 200, xmlType, "<version><DownloadURL>x</DownloadURL></version>", "(4: 200)"},
        {"too large for an int", 200, xmlType, "<version><appver>99999999999</appver></version>", "(4: 200)"},
        {"not UTF-8", 200, xmlType, "<version><appver>\xff\xfe</appver></version>", "(2: 200)"},
        {"unknown charset", 200, "text/xml; charset=x-nonesuch", "<version><appver>1</appver></version>", "(2: 200)"},
        {"answer over the cap", 200, xmlType, "<version><appver>1</appver>" + QByteArray(70000, ' ') + "</version>",
         "(5: The answer is larger than 65536 bytes)"},
        {"service unavailable", 503, xmlType, "", "(1: 503)"},
    };
    MiniHttpServer server;
    QList<HttpRequest> seen;
    // The handler is installed once, before the loop, and reads the row through this pointer, so
    // it always serves the row the loop is on.
    std::remove_reference_t<decltype(cases[0])> *current = nullptr;
    server.setHandler([&](const HttpRequest &r, MiniHttpServer::Responder respond) {
        seen.append(r);
        HttpResponse answer = HttpResponse::text(current->status, current->body);
        answer.contentType = current->contentType;
        respond(answer);
    });
    ASSERT_TRUE(server.listen(0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        current = &c;
        seen.clear();
        recorder.events.clear();
        auto checker = makeChecker(server.baseUrl());
        checker->DownloadURL = QStringLiteral("kept");
        check(*checker, true);
        EXPECT_EQ(recorder.events, QList<TCoreEvent>{versionError(c.detail)});
        EXPECT_EQ(checker->intervalMs(), TVersionChecker::RetryIntervalMs);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].path, QStringLiteral("/ver"));
        EXPECT_EQ(seen[0].header("accept"), QByteArray("application/xml, text/xml, */*"));
        EXPECT_EQ(seen[0].header("user-agent"), QByteArray("Kestrel"));
        EXPECT_EQ(seen[0].header("referer"), server.baseUrl().toString().toUtf8());
    }
}

// A server that takes the request and never answers, and a port with nothing listening, both end
// as "(1: No response)" with the retry interval.
TEST_F(VersionCheckTest, NoAnswerIsNoResponse)
{
    MiniHttpServer silent; // takes the request and never answers
    silent.setHandler([](const HttpRequest &, MiniHttpServer::Responder) {});
    ASSERT_TRUE(silent.listen(0));
    MiniHttpServer closed; // nothing listens on its port any more
    ASSERT_TRUE(closed.listen(0));
    const QUrl closedUrl = closed.baseUrl();
    // Closing right after listening leaves an address that was just valid but now refuses
    // connections.
    closed.close();

    for (const QUrl &url : {silent.baseUrl(), closedUrl}) {
        SCOPED_TRACE(url.toString().toStdString());
        recorder.events.clear();
        auto checker = makeChecker(url);
        // The short timeout keeps the silent server's case brief; the check must give up on its
        // own.
        checker->timeoutMs = 200;
        check(*checker, false);
        EXPECT_EQ(recorder.events, QList<TCoreEvent>{versionError("(1: No response)")});
        EXPECT_EQ(checker->intervalMs(), TVersionChecker::RetryIntervalMs);
    }
}

// With the first two /ver requests failing with 500, the timer starts at its first interval,
// retries twice at the retry interval, then settles on daily after the success.
TEST_F(VersionCheckTest, ScheduleRetriesEveryHalfHourThenDaily)
{
    svc.faults().failNext(2, 500, QStringLiteral("/ver"));
    auto checker = makeChecker(svc.baseUrl());
    checker->timeScale = 1e-4; // 10 s -> 1 ms, 30 min -> 180 ms, 24 h -> 8.6 s
    EXPECT_FALSE(checker->timerActive());
    checker->start();
    EXPECT_TRUE(checker->timerActive());
    EXPECT_EQ(checker->intervalMs(), TVersionChecker::FirstIntervalMs);

    // Three finished checks are needed: two failures and the first success.
    ASSERT_TRUE(test::waitUntil([&] { return intervals.size() >= 3; }));
    checker->stop();
    EXPECT_EQ(intervals.mid(0, 3),
              (QList<int>{TVersionChecker::RetryIntervalMs, TVersionChecker::RetryIntervalMs,
                          TVersionChecker::DailyIntervalMs}));
    EXPECT_EQ(recorder.events.mid(0, 2), (QList<TCoreEvent>{versionError("(1: 500)"), versionError("(1: 500)")}));
    EXPECT_EQ(recorder.events.size(), 2); // the timer's check of the same build says nothing
    // Each recorded interval matches one request, so the timer sends exactly one request per
    // check.
    EXPECT_EQ(verRequests().size(), intervals.size());
    EXPECT_FALSE(checker->timerActive());
}

// The server holds the timer's request open by storing its responder, and a manual Check meanwhile
// returns false.
TEST_F(VersionCheckTest, ManualCheckWhileOneRunsDoesNothing)
{
    MiniHttpServer server;
    QList<MiniHttpServer::Responder> waiting;
    server.setHandler([&](const HttpRequest &, MiniHttpServer::Responder respond) { waiting.append(respond); });
    ASSERT_TRUE(server.listen(0));
    auto checker = makeChecker(server.baseUrl());

    ASSERT_TRUE(checker->Check(false));
    ASSERT_TRUE(test::waitUntil([&] { return waiting.size() == 1; }));
    EXPECT_TRUE(checker->requestRunning());
    EXPECT_FALSE(checker->Check(true));

    HttpResponse answer =
        HttpResponse::text(200, QStringLiteral("<version><appver>%1</appver></version>").arg(kBuildNumber).toUtf8());
    // Answering the held request with this build finishes the timer's check quietly and sets the
    // daily interval. waiting still holds one entry, so the refused manual check sent nothing.
    waiting[0](answer);
    ASSERT_TRUE(test::waitUntil([&] { return intervals.size() == 1; }));
    EXPECT_EQ(waiting.size(), 1);
    EXPECT_TRUE(recorder.events.isEmpty()); // the running check was the timer's, not the user's
    EXPECT_EQ(checker->intervalMs(), TVersionChecker::DailyIntervalMs);
}

// An ftp maker address cannot be sent, so Check returns false at once. One message starting
// "Network Error: " goes through showError, no request is left running, and no event is raised.
TEST_F(VersionCheckTest, AddressThatCannotBeSentShowsNetworkError)
{
    auto checker = makeChecker(QUrl(QStringLiteral("ftp://127.0.0.1/")));
    QStringList shown;
    checker->showError = [&](const QString &text) { shown << text; };
    EXPECT_FALSE(checker->Check(true));
    EXPECT_FALSE(checker->requestRunning());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Network Error: "))) << shown[0];
    EXPECT_TRUE(recorder.events.isEmpty());
}

// Without a maker service the check says so once and never reports a
// network error; a manual check says it again.
TEST_F(VersionCheckTest, NotConfiguredSaysSoOnceAndSendsNothing)
{
    // Only the maker address is missing; the service and api addresses still point at the local
    // service.
    TEndpoints at;
    at.serviceUrl = at.apiUrl = svc.baseUrl().toString();
    at.makerUrl.clear();
    ASSERT_FALSE(at.makerConfigured());
    TVersionChecker checker(recorder.sink(), *settings, at);
    QStringList said;
    checker.notConfigured = [&said](const QString &text) { said << text; };
    checker.timeScale = 1e-5; // the whole schedule in well under a second
    // Starting without a maker says so once and leaves the timer stopped, even with the schedule
    // compressed.
    checker.start();
    EXPECT_FALSE(checker.timerActive());
    // With an always-false predicate, waitUntil just runs the event loop for 300 ms.
    test::waitUntil([] { return false; }, 300); // long enough for many retries
    EXPECT_EQ(said,
              QStringList{QStringLiteral(
                  "Version check: Kestrel's web service is not configured (start with --maker-url URL).")});
    // A timer-style check stays silent and returns false, while a manual one repeats the message.
    // Neither sends a request nor raises an event.
    EXPECT_FALSE(checker.Check(false));
    EXPECT_EQ(said.size(), 1);
    EXPECT_FALSE(checker.Check(true));
    EXPECT_EQ(said.size(), 2);
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(verRequests().isEmpty());
}
