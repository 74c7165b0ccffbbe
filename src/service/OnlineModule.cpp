#include "service/OnlineModule.h"

#include "core/Events.h"
#include "platform/Guard.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "service/EventSink.h"
#include "service/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kestrel {

TOnlineModule::TOnlineModule(IShell &shell, TPluginEngine &engine, TSettings &settings, TAppState &state,
                             TEndpoints endpoints, QObject *parent)
    : QObject(parent), m_shell(shell), m_engine(engine), m_settings(settings), m_state(state), m_api(endpoints),
      m_version(EngineSink(engine, "CheckVersion"), settings, endpoints),
      m_pictures(EngineSink(engine, "Plug MalUpdates Net Error loading pic"), settings, endpoints),
      m_update(settings, shell)
{
    m_version.showError = [this](const QString &text) { m_shell.message(text, platform::MsgKind::Error); };
    m_version.notConfigured = [this](const QString &text) { m_shell.statusLine(text); };
    m_update.shutdown = [this] {
        if (shutdown)
            shutdown();
    };
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this,
            [this] { guarded("user information", [this] { requestUserInfo(); }); });
    m_api.FAuthCallback = [this](CallbackReasons reason, const QString &caller, const RResponseVars &result) {
        authCallback(reason, caller, result);
    };
    m_api.mAuth.openBrowser = [this](const QUrl &url) { return m_shell.openUrl(url); };
    // The client's diagnostics are not kept.
    m_api.FAddDebug = [](const QString &, quint8, bool) {};
}

TOnlineModule::~TOnlineModule()
{
    m_api.FAuthCallback = nullptr;
}

void TOnlineModule::Start()
{
    m_state.pendingLogin = false;
    m_api.ApplySettings(m_settings);
    m_api.RestoreTokens(m_settings);
    m_version.start();
}

void TOnlineModule::ApplySettings()
{
    m_api.ApplySettings(m_settings);
}

void TOnlineModule::InstallUpdate()
{
    if (!m_update.running())
        m_update.StartUpdateDownload(m_version.DownloadURL, sharedFolder);
}

void TOnlineModule::CoreLogin()
{
    if (!m_api.AuthReady && NeedsOwnClientId(m_api.endpoints(), m_settings.Opt_System_ClientID)) {
        m_state.pendingLogin = false;
        m_shell.message(OwnClientIdHelp(m_api.endpoints(), m_api.mAuth.OAData.URLRedirect), platform::MsgKind::Info);
        loginState(7);
        return;
    }
    if (!m_api.AuthReady) {
        m_state.pendingLogin = true;
        loginState(0);
        m_api.Login();
        return;
    }
    m_state.pendingLogin = false;
    m_retries = 0;
    // Waiting updates go out against the lists as the service holds them now.
    m_api.ForgetFreshLists();
    loginState(6);
    requestUserInfo();
    if (m_api.AuthReady && m_engine.PluginActive(PlugAnimeList) && downloadAnimeList)
        downloadAnimeList();
    if (m_api.AuthReady && m_engine.PluginActive(PlugMangaList) && downloadMangaList)
        downloadMangaList();
}

void TOnlineModule::LogOff(bool forgetLogin)
{
    m_retryTimer.stop();
    m_retries = 0;
    m_state.pendingLogin = false;
    m_api.mAuth.CancelAuth();
    m_api.ForgetFreshLists();
    m_loginComplete = false;
    if (!m_api.MyInfo.Name.isEmpty()) {
        m_api.MyInfo = RUserInfo();
        emit userNameChanged(QString());
    }
    if (forgetLogin) {
        m_api.mAuth.ClearTokens();
        m_api.AuthReady = false;
        storeTokens();
    }
}

void TOnlineModule::loginState(int state)
{
    if (showLoginState)
        showLoginState(state);
}

void TOnlineModule::requestUserInfo()
{
    const TApiResult result = m_api.Api_GetUserInfo();
    if (result) {
        userInfoArrived(result.Response.Body);
        return;
    }
    // The callback reported the failure. Asked again later, with a growing
    // delay, a few times at most.
    if (m_api.AuthReady && m_retries < userInfoRetries) {
        ++m_retries;
        m_retryTimer.start(retryDelayMs * (1 << (m_retries - 1)));
    } else if (m_api.AuthReady && !m_loginComplete
               && (result.Response.HTTPCode == 0 || result.Response.HTTPCode >= 500)) {
        // No answer: the login stays and is tried again now and then, so
        // that waiting updates go without the user logging in again.
        m_retryTimer.start(loginRetryMs);
    }
}

void TOnlineModule::storeTokens()
{
    const QString before = m_settings.Sys_AccessToken + m_settings.Sys_RefToken;
    m_api.StoreTokens(m_settings);
    // New tokens reach the disk at once: a crash must not cost the login.
    if (m_settings.Sys_AccessToken + m_settings.Sys_RefToken != before)
        m_settings.SaveSettings(false, 0, true);
}

void TOnlineModule::networkError(const RResponseVars &result, bool toldElsewhere)
{
    // An outage is told when it starts, not at every retry of the calls that
    // wait for its end.
    const bool noAnswer = result.HTTPCode <= 0 || result.HTTPCode >= 500;
    const bool toldAlready = noAnswer && m_outage;
    if (noAnswer)
        m_outage = true;
    if (!toldElsewhere && !toldAlready)
        m_engine.SendEvent(ev::NetworkError, 0, 0, 0,
                           QStringLiteral("Network error: ") + QString::number(result.HTTPCode), result.ErrorMsg,
                           QString(), "AppCore Callback");
    else
        qCInfo(lcService).noquote() << "still no answer:" << result.HTTPCode << result.ErrorMsg;
    loginState(5);
}

void TOnlineModule::serviceAnswered()
{
    if (!m_outage)
        return;
    m_outage = false;
    qCInfo(lcService) << "the service answers again";
    // "Network Error." goes once the service answers.
    if (m_loginComplete && m_api.AuthReady)
        loginState(1);
}

void TOnlineModule::userInfoArrived(const QByteArray &body)
{
    const QJsonObject me = QJsonDocument::fromJson(body).object();
    const QString name = me.value(QLatin1String("name")).toString();
    if (!name.isEmpty() && name != m_api.MyInfo.Name) {
        m_api.MyInfo.Name = name;
        m_api.MyInfo.ID = QString::number(me.value(QLatin1String("id")).toInteger());
        emit userNameChanged(name);
    }
    m_retries = 0;
    serviceAnswered();
    // The login counts as complete once the service told us who we are.
    if (!m_loginComplete) {
        m_loginComplete = true;
        qCInfo(lcService) << "logged in as" << m_api.MyInfo.Name;
        m_engine.SendSimpleEvent(ev::LoginComplete, "AppCore Login Complete");
    } else {
        loginState(1);
    }
}

void TOnlineModule::authCallback(CallbackReasons reason, const QString &caller, const RResponseVars &result)
{
    Q_UNUSED(caller);
    storeTokens();
    switch (reason) {
    case crAuthTimeout:
    case crAuthFailed:
        networkError(result);
        m_api.AuthReady = false;
        m_loginComplete = false;
        break;
    case crRefreshFailed:
        // Offline, just woken up, a service in trouble: the login stays and
        // the next call refreshes again. Only a refused token or client ends
        // it: "Login failed.", the user logs in again.
        networkError(result);
        if (result.LoginRefused) {
            m_api.AuthReady = false;
            m_loginComplete = false;
            loginState(2);
        }
        break;
    case crTokenRefreshed:
        m_outage = false;
        if (m_loginComplete)
            loginState(1);
        break;
    case crAuthorized:
        if (showMainWindow)
            showMainWindow();
        // Go on with the login outside the client's own callback.
        if (m_state.pendingLogin)
            QTimer::singleShot(0, this, [this] { guarded("login", [this] { CoreLogin(); }); });
        break;
    case crApiCallComplete:
        // A success is read by the request's caller; the user information
        // in requestUserInfo().
        if (!result.Success)
            networkError(result, m_api.ListChangesWaiting > 0);
        else
            serviceAnswered();
        break;
    case crWebSrvData: break;
    }
}

} // namespace kestrel
