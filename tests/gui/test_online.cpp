// The login as the application core runs it: through the browser, tokens
// kept in the settings, and a restart that needs no new login.
#include "LocalListService.h"
#include "gui/shell/AppCore.h"
#include "app/OnlineWiring.h"
#include "core/Events.h"
#include "gui/shell/MainWindow.h"
#include "core/Settings.h"
#include "service/ListRequests.h"
#include "service/OnlineModule.h"
#include "support/EventWait.h"
#include "support/ScriptedDialogs.h"
#include "support/QtPrinters.h"
#include "support/TestBrowser.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class EventLog : public TPlugin {
public:
    explicit EventLog(QList<int> &codes) : codes(codes) {}
    void PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &) override { codes << ev; }
    QList<int> &codes;
};

// One run of the program's core against the local service.
struct Session {
    Session(const QString &settingsDir, const TEndpoints &endpoints, QList<int> &codes,
            std::function<bool(const QUrl &)> browser = {})
    {
        // Defaults first, then the file, so stored values such as tokens override the defaults.
        settings = std::make_unique<TSettings>(settingsDir);
        settings->SetDefaults();
        settings->LoadSettings();
        engine.readSetting = [this](const QString &key) { return settings->value(key).toInt(); };
        window = std::make_unique<TMalMain>();
        core = std::make_unique<TAppCore>(state, engine, *settings, *window, commands, endpoints, &dialogs);
        // The browser hook is replaced only when the test passes one.
        if (browser)
            core->urlOpener = std::move(browser);
        // The anime-list slot loads EventLog, so the test sees the events that reach plugins.
        engine.setFactory(PlugAnimeList, [&codes] { return std::make_unique<EventLog>(codes); });
        online = std::make_unique<TOnlineModule>(*core, engine, *settings, state, endpoints);
        AttachOnlineModule(*core, *online);
        online->api().mAuth.ServerPort = QStringLiteral("0");
        // A 20 ms retry delay keeps the retry tests short.
        online->retryDelayMs = 20;
        QObject::connect(online.get(), &TOnlineModule::userNameChanged, window.get(),
                         [this](const QString &n) { window->setUserName(n); });
        // The online module starts before the core, and the destructor shuts the core down before
        // the module goes.
        online->Start();
        core->StartCore();
    }
    ~Session()
    {
        core->CoreShutdown();
        online.reset();
    }
    test::ScriptedDialogs dialogs;
    TAppState state;
    TPluginEngine engine;
    TCommands commands;
    std::unique_ptr<TSettings> settings;
    std::unique_ptr<TMalMain> window;
    std::unique_ptr<TAppCore> core;
    std::unique_ptr<TOnlineModule> online;
};

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static because QApplication keeps argc and argv for its whole life; it is created once
        // and reused by later tests.
        static int argc = 1;
        static char name[] = "test_online";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        svc.loadSample();
        ASSERT_TRUE(svc.start());
        // Every endpoint points at the local service, so no request leaves the machine.
        endpoints.serviceUrl = endpoints.apiUrl = endpoints.makerUrl = svc.baseUrl().toString();
    }
    // Tokens as an earlier login left them, in the settings file.
    void storeTokensOfAnEarlierLogin()
    {
        TSettings settings(dir.path());
        settings.SetDefaults();
        const auto t = svc.grantTokens();
        settings.Sys_AccessToken = t.access;
        settings.Sys_RefToken = t.refresh;
        settings.Sys_AccTokenExpires = QDateTime::currentSecsSinceEpoch() + 3000;
        settings.Sys_AccTokenLastRef = QDateTime::currentSecsSinceEpoch();
        ASSERT_TRUE(settings.SaveSettings(false, 0, true));
    }
    // Counts logged requests whose path equals the given one exactly.
    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const QJsonObject &r : svc.requests())
            n += r.value(QLatin1String("path")).toString() == path;
        return n;
    }

    QTemporaryDir dir;
    localservice::LocalListService svc;
    TEndpoints endpoints;
    QList<int> codes;
};

} // namespace

TEST_F(OnlineTest, LoginThenRestartNeedsNoNewLogin)
{
    test::TestBrowser browser;
    {
        Session s(dir.path(), endpoints, codes, browser.opener());
        s.core->CoreLogin();
        ASSERT_TRUE(test::waitUntil([&] { return s.online->loginComplete(); })) << "login did not complete";
        EXPECT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(s.state.loginState, lsLoggedIn);
        EXPECT_EQ(s.window->userName(), QStringLiteral("Logged in as demo"));
        EXPECT_TRUE(codes.contains(ev::LoginComplete));
        EXPECT_FALSE(s.settings->Sys_AccessToken.isEmpty());
        // The new tokens are on disk before the program ends.
        QFile f(dir.filePath(QStringLiteral("SettingsExtended.xml")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains(s.settings->Sys_RefToken.toUtf8()));
    }
    // The authorize count from the first run; the second run must not add to it.
    const int authorizations = requestsTo(QStringLiteral("/v1/oauth2/authorize"));
    codes.clear();
    Session again(dir.path(), endpoints, codes, browser.opener());
    again.core->CoreLogin();
    ASSERT_TRUE(test::waitUntil([&] { return again.online->loginComplete(); }));
    EXPECT_EQ(browser.opened.size(), 1) << "no second trip through the browser";
    EXPECT_EQ(requestsTo(QStringLiteral("/v1/oauth2/authorize")), authorizations);
    EXPECT_TRUE(codes.contains(ev::LoginComplete));
}

TEST_F(OnlineTest, FailedUserInformationIsAskedAgainAFewTimesThenLeftAlone)
{
    storeTokensOfAnEarlierLogin();
    Session s(dir.path(), endpoints, codes);
    // Requests for the user's information answer 500 until the faults are cleared below.
    svc.faults().failNext(-1, 500, QStringLiteral("/v2/users/@me"));
    s.core->CoreLogin();
    // One request and three retries, each after a longer pause; then no more.
    ASSERT_TRUE(test::waitUntil([&] { return requestsTo(QStringLiteral("/v2/users/@me")) == 4; }));
    // A predicate that is never true makes this a 400 ms pause with the event loop running, time
    // for any further retry to show.
    test::waitUntil([] { return false; }, 400);
    EXPECT_EQ(requestsTo(QStringLiteral("/v2/users/@me")), 4);
    // The network error is reported once for the whole series of retries.
    EXPECT_EQ(codes.count(ev::NetworkError), 1) << "told once, not at every retry";
    EXPECT_FALSE(s.online->loginComplete());
    EXPECT_EQ(s.state.loginState, lsOffline);

    svc.faults().clear();
    s.core->CoreLogin();
    ASSERT_TRUE(test::waitUntil([&] { return s.online->loginComplete(); }));
    EXPECT_EQ(s.state.loginState, lsLoggedIn);
}

TEST_F(OnlineTest, OfflineAtStartTheLoginCompletesOnceTheServiceAnswers)
{
    storeTokensOfAnEarlierLogin();
    Session s(dir.path(), endpoints, codes);
    // With the service stopped, the login is retried every 50 ms until it answers.
    s.online->loginRetryMs = 50;
    const quint16 port = svc.port();
    // The port is kept so the service can start again at the same address the endpoints point to.
    svc.stop();
    s.core->CoreLogin();
    // Tried again every 50 ms, told once.
    ASSERT_TRUE(test::waitUntil([&] { return codes.contains(ev::NetworkError); }));
    test::waitUntil([] { return false; }, 400);
    EXPECT_EQ(codes.count(ev::NetworkError), 1);
    EXPECT_EQ(s.state.loginState, lsOffline);
    EXPECT_FALSE(s.online->loginComplete());
    // The stored tokens are loaded, so only the network is missing, not the login.
    EXPECT_TRUE(s.online->api().AuthReady);
    ASSERT_TRUE(svc.start(port));
    ASSERT_TRUE(test::waitUntil([&] { return s.online->loginComplete(); }));
    EXPECT_EQ(s.state.loginState, lsLoggedIn);
    EXPECT_TRUE(codes.contains(ev::LoginComplete));
}

TEST_F(OnlineTest, AnUnfinishedLoginKeepsTheStoredTokens)
{
    storeTokensOfAnEarlierLogin();
    // The user starts a login in the browser and never finishes it.
    int opened = 0;
    // The opener counts its calls and reports the URL as opened.
    Session s(dir.path(), endpoints, codes, [&](const QUrl &) { return ++opened, true; });
    const QString refresh = s.settings->Sys_RefToken;
    ASSERT_FALSE(refresh.isEmpty());
    // A 100 ms timeout ends the unfinished browser login quickly; AuthReady false makes CoreLogin
    // go through the browser.
    s.online->api().mAuth.AuthTimeoutMs = 100;
    s.online->api().AuthReady = false;
    s.core->CoreLogin();
    ASSERT_EQ(opened, 1);
    ASSERT_TRUE(test::waitUntil([&] { return codes.contains(ev::NetworkError); }));
    EXPECT_FALSE(s.online->loginComplete());
    // The failed login left the stored refresh token alone, in memory and, as the reload below
    // shows, on disk.
    EXPECT_EQ(s.settings->Sys_RefToken, refresh);
    TSettings onDisk(dir.path());
    onDisk.SetDefaults();
    onDisk.LoadSettings();
    EXPECT_EQ(onDisk.Sys_RefToken, refresh);
}

TEST_F(OnlineTest, UserInformationAnsweredAfterANestedRequestCompletesTheLogin)
{
    storeTokensOfAnEarlierLogin();
    Session s(dir.path(), endpoints, codes);
    // The user information answers late; while the client waits for it, a
    // list update is sent and answered.
    svc.faults().delayMs = 300;
    svc.faults().delayPrefix = QStringLiteral("/v2/users/@me");
    TApiResult update;
    QObject::connect(&svc, &localservice::LocalListService::requestLogged, &svc, [&](const QJsonObject &r) {
        if (r.value("path").toString() != QLatin1String("/v2/users/@me"))
            return;
        QTimer::singleShot(0, &svc, [&] {
            AnimeUpdateType change;
            change.MalID = QStringLiteral("2123");
            change.Status = QStringLiteral("1");
            change.Episode = QStringLiteral("7");
            update = s.online->api().Api_UpdateAnimeEntry(change);
        });
    });
    s.core->CoreLogin();
    ASSERT_TRUE(test::waitUntil([&] { return s.online->loginComplete(); })) << "login did not complete";
    EXPECT_TRUE(update) << update.Response.ErrorMsg;
    EXPECT_EQ(update.Command, 11);
    EXPECT_EQ(requestsTo(QStringLiteral("/v2/anime/2123/my_list_status")), 1);
    // The user information is asked for only once: the nested update did not cause a repeat.
    EXPECT_EQ(requestsTo(QStringLiteral("/v2/users/@me")), 1);
    EXPECT_EQ(s.online->userName(), QStringLiteral("demo"));
    EXPECT_EQ(s.state.loginState, lsLoggedIn);
    EXPECT_TRUE(codes.contains(ev::LoginComplete));
    EXPECT_FALSE(codes.contains(ev::NetworkError));
}

TEST_F(OnlineTest, LogOffKeepsTheStoredLoginUnlessAskedToForgetIt)
{
    storeTokensOfAnEarlierLogin();
    int browserTrips = 0;
    Session s(dir.path(), endpoints, codes, [&](const QUrl &) { return ++browserTrips, true; });
    const QString refresh = s.settings->Sys_RefToken;
    s.core->CoreLogin();
    ASSERT_TRUE(test::waitUntil([&] { return s.online->loginComplete(); }));
    codes.clear();

    // From the main menu, as the user does it.
    QAction *logOff = s.window->action(QStringLiteral("LogOff"));
    ASSERT_NE(logOff, nullptr);
    logOff->trigger();
    // Logging off sends exactly these two events, in this order.
    EXPECT_EQ(codes, (QList<int>{ev::LoggingOff, ev::LoggedOff}));
    EXPECT_FALSE(s.online->loginComplete());
    EXPECT_EQ(s.state.loginState, lsOffline);
    EXPECT_EQ(s.window->statusLabel(), QStringLiteral("Offline"));
    EXPECT_TRUE(s.window->userName().isEmpty());
    // After logging off the main window shows the anime panels page.
    EXPECT_EQ(s.window->mainTabs()->currentWidget(), s.window->animePanelsTab());
    EXPECT_EQ(s.settings->Sys_RefToken, refresh);
    {
        TSettings onDisk(dir.path());
        onDisk.SetDefaults();
        onDisk.LoadSettings();
        EXPECT_EQ(onDisk.Sys_RefToken, refresh);
    }
    // Logging in again takes the kept login: no browser.
    s.core->CoreLogin();
    ASSERT_TRUE(test::waitUntil([&] { return s.online->loginComplete(); }));
    EXPECT_EQ(browserTrips, 0);
    EXPECT_EQ(s.window->userName(), QStringLiteral("Logged in as demo"));

    // Asked to forget it: gone from memory and from the disk.
    codes.clear();
    QAction *forget = s.window->action(QStringLiteral("LogOffForget"));
    ASSERT_NE(forget, nullptr);
    forget->trigger();
    EXPECT_EQ(codes, (QList<int>{ev::LoggingOff, ev::LoggedOff}));
    EXPECT_TRUE(s.settings->Sys_AccessToken.isEmpty());
    EXPECT_TRUE(s.settings->Sys_RefToken.isEmpty());
    {
        TSettings onDisk(dir.path());
        onDisk.SetDefaults();
        onDisk.LoadSettings();
        EXPECT_TRUE(onDisk.Sys_AccessToken.isEmpty());
        EXPECT_TRUE(onDisk.Sys_RefToken.isEmpty());
    }
    // After forgetting, CoreLogin opens the browser and asks for no user information.
    const int userRequests = requestsTo(QStringLiteral("/v2/users/@me"));
    s.core->CoreLogin();
    EXPECT_EQ(browserTrips, 1) << "without a stored login the browser is the way in";
    EXPECT_EQ(requestsTo(QStringLiteral("/v2/users/@me")), userRequests);
}

TEST_F(OnlineTest, TheRealServiceWithoutAClientIdOfTheUsersOwnSaysHowToGetOne)
{
    TEndpoints real;
    // The default endpoints with no maker URL, and no client id of the user's own.
    real.makerUrl.clear();
    QList<QUrl> opened;
    Session s(dir.path(), real, codes, [&](const QUrl &url) { return opened << url, true; });
    s.dialogs.shown.clear();
    s.core->CoreLogin();
    // The help is shown once, naming where to get an id, the redirect address, the command-line
    // option, the variable and the settings field.
    ASSERT_EQ(s.dialogs.shown.size(), 1);
    const QString help = s.dialogs.shown.first();
    for (const char *part : {"https://myanimelist.net/apiconfig", "http://127.0.0.1:7700/kestrel", "--client-id",
                             "KESTREL_CLIENT_ID", "List service client ID"})
        EXPECT_TRUE(help.contains(QLatin1String(part))) << part;
    EXPECT_TRUE(opened.isEmpty()) << "no trip to the service under an id it does not know";
    EXPECT_EQ(s.state.loginState, lsOffline);
    EXPECT_FALSE(s.state.pendingLogin);

    // The settings window's field is taken as the id, and the help is no longer due.
    s.settings->Opt_System_ClientID = QStringLiteral("  my-own-id ");
    s.online->ApplySettings();
    EXPECT_EQ(s.online->api().mAuth.OAData.ClientID, QStringLiteral("my-own-id"));
    EXPECT_FALSE(NeedsOwnClientId(real, s.settings->Opt_System_ClientID));

    // Only the real service needs it; the local service takes the built-in id.
    const struct {
        const char *service, *optionId, *setting;
        bool needed;
    } cases[] = {
        {"https://myanimelist.net", "", "", true},     {"https://MyAnimeList.net/", "", "  ", true},
        {"https://www.myanimelist.net", "", "", true}, {"https://myanimelist.net", "mine", "", false},
        {"http://127.0.0.1:8080", "", "", false},      {"https://notmyanimelist.net", "", "", false},
    };
    for (const auto &c : cases) {
        TEndpoints e;
        e.serviceUrl = QString::fromLatin1(c.service);
        e.clientId = QString::fromLatin1(c.optionId);
        EXPECT_EQ(NeedsOwnClientId(e, QString::fromLatin1(c.setting)), c.needed) << c.service << " " << c.optionId;
    }
}
