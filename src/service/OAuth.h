#pragma once
// TOA: the OAuth2 client of the list service. Logs the user in through the
// browser (authorization code with a plain PKCE verifier, answered on a
// loopback listener), keeps and refreshes the tokens, and performs every
// authorised REST call.
#include "service/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QUrlQuery>
#include <functional>
#include <memory>

namespace kestrel::platform {
class MiniHttpServer;
struct HttpRequest;
struct HttpResponse;
} // namespace kestrel::platform

namespace kestrel {

enum CallTypes { callGET = 0, callPOST = 1, callPUT = 2, callPATCH = 3, callDELETE = 4 };

enum CallbackReasons {
    crAuthTimeout = 0,
    crWebSrvData = 1,
    crAuthorized = 2,
    crAuthFailed = 3,
    crTokenRefreshed = 4,
    crRefreshFailed = 5,
    crApiCallComplete = 6,
};

struct RResponseVars {
    int HTTPCode = 0; // 0: no answer
    bool Success = false;
    QString ErrorMsg;
    QByteArray Body; // UTF-8
    // A refresh the service refused for good (400 or 401 with invalid_grant,
    // invalid_client or unauthorized_client, or no refresh token at all):
    // only a new login helps. A refresh without
    // an answer, or with any other, keeps the login and is tried again later.
    bool LoginRefused = false;
};

// Result: the outcome of the step or call that the reason reports.
using TCallbackEvent = std::function<void(CallbackReasons Reason, const QString &Caller, const RResponseVars &Result)>;
using TAddDebug = std::function<void(const QString &txt, quint8 Level, bool LineFeed)>;

struct RClientVars {
    QString ClientID;
    QString ClientSecret;
    QString ClientWebPath;
    QString URLAuth;
    QString URLAuthToken;
    QString URLRedirect;
    QString URLAuthType;
};

struct ROAResponse {
    QString token_type;
    qint64 expires_in = 0;
    QString access_token;
    QString refresh_token;
    qint64 TokenRefreshTime = 0; // Unix seconds
    qint64 LastTokenRefresh = 0; // Unix seconds
};

// Masks tokens, codes and verifiers in a text meant for a log.
QString MaskSecrets(const QString &text);
// The verifier alphabet: letters, digits and "-._~".
extern const char kVerifierAlphabet[];

class TOA {
public:
    // The redirect listener's limits: one browser request needs far less.
    static constexpr qsizetype kListenerMaxBytes = 8 * 1024;
    static constexpr int kListenerMaxConnections = 4;
    // How long the login waits to see that the service answers at all.
    static constexpr int kProbeTimeoutMs = 15000;

    TOA();
    ~TOA();
    TOA(const TOA &) = delete;
    TOA &operator=(const TOA &) = delete;

    void ClearTokens();
    // Starts the browser login; the tokens it has stay until a new login
    // succeeds; the outcome arrives through FAuthCallback,
    // with the answer of the code exchange or what failed. A listener that
    // cannot start fails the login at once.
    void StartAuth();
    // Stops a running login without a callback.
    void CancelAuth();
    bool AuthRunning() const;
    // Synchronous; reports crTokenRefreshed or crRefreshFailed with the
    // token endpoint's answer.
    bool RefreshToken();
    bool RefRequired();
    // One authorised request; its outcome is returned and reported as
    // crApiCallComplete. A call made while another waits runs on its own.
    // Params: the query of a GET, the body of a POST, PUT or PATCH.
    RResponseVars ApiCall(const QString &xURL, const QByteArray &Params, CallTypes CallType,
                          const QByteArray &PostType);

    TCallbackEvent FAuthCallback;
    // Shows the login page; default: the user's browser.
    std::function<bool(const QUrl &)> openBrowser;
    QString ServerIP = QStringLiteral("127.0.0.1");
    QString ServerPort = QStringLiteral("7700"); // "0": any free port, the redirect URI follows it
    QString WebResponse;
    ROAResponse Tokens;
    RClientVars OAData;
    int AuthStage = 0; // 0 none, 1 browser, 2 code exchange, 3 refresh, 4 API call
    TAddDebug FAddDebug;

    int AuthTimeoutMs = 60000;
    int RespDelayMs = 500;
    THttpClient &http() { return SslHttpCli; }
    const THttpClient &http() const { return SslHttpCli; }
    // The redirect URI of the running login, with the listener's real port.
    QString redirectUri() const;
    // The verifier of the last login in this run.
    QByteArray verifier() const { return code_challenge; }

private:
    void debug(const QString &text, quint8 level);
    void callback(CallbackReasons reason, const RResponseVars &result);
    void onListenerRequest(const platform::HttpRequest &request,
                           const std::function<void(platform::HttpResponse)> &respond);
    void onRespTimer();
    void onAuthTimeout();
    void stopListener();
    void ExchangeAuthCode();
    RResponseVars refresh();
    // POSTs a grant to the token endpoint and reads the answer's tokens.
    RResponseVars tokenRequest(const QByteArray &grant, const QString &label);
    bool ParseExchangeResponse(RResponseVars &r);
    THttpResponse send(const QString &url, const QByteArray &params, CallTypes type, const QByteArray &postType);

    QTimer Timer;
    QTimer RespTimer;
    QUrlQuery RespParams;
    QString AuthCode;
    THttpClient SslHttpCli;
    std::unique_ptr<platform::MiniHttpServer> WebSrv;
    QByteArray code_challenge;
    QString m_state;
    QString m_redirectUri;
    bool m_redirectSeen = false;
    bool m_refreshing = false;
};

} // namespace kestrel
