/*
 * Implements the OAuth2 client: a browser login by authorization code with a plain PKCE verifier,
 * answered on a loopback listener, plus token exchange, token refresh and authorised REST calls.
 * StartAuth checks that the service answers, starts the listener and opens the browser. The
 * listener checks the path and state, and RespTimer then hands the query to onRespTimer, which
 * exchanges the code through tokenRequest and ParseExchangeResponse. ApiCall refreshes first when
 * RefRequired says so, and repeats a call once after a 401 naming invalid_token. Outcomes reach
 * the owner through FAuthCallback, every debug line passes through MaskSecrets, and m_refreshing
 * keeps calls made during a refresh from starting another.
 */
#include "service/OAuth.h"

#include "platform/Guard.h"
#include "platform/MiniHttpServer.h"
#include "platform/Opener.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace kestrel {

const char kVerifierAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstvuwxyz0123456789-._~";

namespace {

// Each login draws a verifier of this many characters, and the same text is later sent as
// code_verifier.
constexpr int kVerifierLength = 43;
constexpr qint64 kRefreshMargin = 3660; // refresh 61 minutes before expiry
// Seconds of tolerance: RefRequired fires this early, and a lifetime must exceed kRefreshMargin by
// this much before the full margin is used.
constexpr qint64 kRefreshSlack = 60;
constexpr qint64 kMaxTokenAge = 86400;              // refresh at least once a day
// Clamping the lifetime keeps now + expires_in in TokenRefreshTime far from qint64 overflow.
constexpr qint64 kMaxLifetime = 10LL * 365 * 86400; // longer lifetimes are read as this

qint64 nowUtc()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Each character is picked independently and uniformly from the alphabet by the system generator;
// alphabetSize drops the string's terminating NUL.
QByteArray randomText(int length)
{
    constexpr int alphabetSize = sizeof(kVerifierAlphabet) - 1;
    QByteArray text(length, Qt::Uninitialized);
    auto *rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        text[i] = kVerifierAlphabet[rng->bounded(alphabetSize)];
    return text;
}

// Percent-encodes everything but unreserved characters, so values can go into a query or a form
// body as they are.
QByteArray enc(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

// Three passes: form pairs up to the next "&" or blank, the two token members of a JSON answer,
// and the credential after Bearer or Basic. For example, "code=abc&state=x" becomes
// "code=***&state=x". The expressions are compiled once.
QString MaskSecrets(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("\\b(code|code_verifier|code_challenge|refresh_token|access_token|client_secret)=[^&\\s]*"));
    static const QRegularExpression json(QStringLiteral("\"(access_token|refresh_token)\"\\s*:\\s*\"[^\"]*\""));
    static const QRegularExpression bearer(QStringLiteral("\\b(Bearer|Basic)\\s+\\S+"));
    QString masked = text;
    masked.replace(form, QStringLiteral("\\1=***"));
    masked.replace(json, QStringLiteral("\"\\1\":\"***\""));
    masked.replace(bearer, QStringLiteral("\\1 ***"));
    return masked;
}

// Both timers are single-shot; StartAuth sets their intervals again, so later changes to
// AuthTimeoutMs and RespDelayMs still count. Request headers are logged through debug, so the
// Authorization header is masked.
TOA::TOA()
{
    openBrowser = [](const QUrl &url) { return platform::openUrlInBrowser(url); };
    Timer.setSingleShot(true);
    Timer.setInterval(AuthTimeoutMs);
    RespTimer.setSingleShot(true);
    RespTimer.setInterval(RespDelayMs);
    QObject::connect(&Timer, &QTimer::timeout, [this] { guarded("TOA auth timeout", [this] { onAuthTimeout(); }); });
    QObject::connect(&RespTimer, &QTimer::timeout, [this] { guarded("TOA redirect", [this] { onRespTimer(); }); });
    SslHttpCli.onRequestHeaders = [this](const QString &lines) {
        debug(QStringLiteral("Request Headers:\r\n") + lines, 2);
    };
}

// Stopping timers and listener first keeps any timeout or listener handler from reaching a
// destroyed object.
TOA::~TOA()
{
    CancelAuth();
}

// Returns before masking when no target wants the line, since the masking regexes are not free.
void TOA::debug(const QString &text, quint8 level)
{
    // Every line is masked, whatever its caller put into it. Answers (level
    // 3) go to the debug sink only.
    const bool toLog = level <= 2 && lcService().isDebugEnabled();
    if (!FAddDebug && !toLog)
        return;
    const QString line = MaskSecrets(text);
    if (FAddDebug)
        FAddDebug(line, level, true);
    if (toLog)
        qCDebug(lcService).noquote() << line;
}

// Calls from TOA always pass an empty Caller.
void TOA::callback(CallbackReasons reason, const RResponseVars &result)
{
    if (FAuthCallback)
        FAuthCallback(reason, QString(), result);
}

// token_type is left as it was; the zeroed refresh times make the next RefRequired true.
void TOA::ClearTokens()
{
    Tokens.expires_in = 0;
    Tokens.TokenRefreshTime = 0;
    Tokens.LastTokenRefresh = 0;
    Tokens.access_token.clear();
    Tokens.refresh_token.clear();
}

// Before a listener ran this is the configured URLRedirect; afterwards it is the one with the real
// port, so the token request's redirect_uri matches the authorization request's.
QString TOA::redirectUri() const
{
    return m_redirectUri.isEmpty() ? OAData.URLRedirect : m_redirectUri;
}

bool TOA::AuthRunning() const
{
    // Becomes false as soon as onRespTimer closes the listener, even though the code exchange is
    // still to come.
    return WebSrv && WebSrv->isListening();
}

void TOA::stopListener()
{
    if (WebSrv)
        WebSrv->close();
}

void TOA::CancelAuth()
{
    Timer.stop();
    RespTimer.stop();
    stopListener();
}

void TOA::StartAuth()
{
    // The old tokens stay: a login left unfinished must not cost them.
    CancelAuth();
    // A new verifier and state are drawn for every login; the state ties the redirect to this
    // login.
    code_challenge = randomText(kVerifierLength);
    m_state = QString::fromLatin1(randomText(24));
    // Reset so the listener accepts exactly one matching redirect for this login.
    m_redirectSeen = false;
    AuthStage = 1;

    // A service that cannot be reached would leave the login waiting for a
    // redirect that never comes. Any answer at all will do.
    {
        // The probe asks the root of the authorization host with the timeout lowered to at most
        // kProbeTimeoutMs, and restores it before looking at the answer. Status 0 means no answer
        // at all; any HTTP status, even an error, counts as reachable.
        THttpRequest probe;
        probe.method = "HEAD";
        probe.url = QUrl(OAData.URLAuth).resolved(QUrl(QStringLiteral("/")));
        const int timeout = SslHttpCli.timeoutMs;
        SslHttpCli.timeoutMs = std::min(timeout, kProbeTimeoutMs);
        const THttpResponse r = SslHttpCli.send(probe);
        SslHttpCli.timeoutMs = timeout;
        if (r.status == 0) {
            RResponseVars failed;
            failed.ErrorMsg = QStringLiteral("The login cannot start: the list service at %1 cannot be reached (%2).")
                                  .arg(probe.url.host(), r.error);
            debug(QStringLiteral("Auth failed: ") + failed.ErrorMsg, 1);
            callback(crAuthFailed, failed);
            return;
        }
    }

    // The listener is made once and reused by later logins; the limits cap the size and number of
    // connections of what it accepts.
    if (!WebSrv) {
        WebSrv = std::make_unique<platform::MiniHttpServer>();
        WebSrv->setLimits(kListenerMaxBytes, kListenerMaxBytes);
        WebSrv->setMaxConnections(kListenerMaxConnections);
        WebSrv->setHandler([this](const platform::HttpRequest &request, platform::MiniHttpServer::Responder respond) {
            guarded("TOA listener", [&] { onListenerRequest(request, respond); });
        });
    }
    QString listenError;
    bool portOk = false;
    const quint16 port = quint16(ServerPort.toUInt(&portOk));
    if (!portOk || !WebSrv->listen(port, &listenError)) {
        if (listenError.isEmpty())
            listenError = QStringLiteral("invalid port");
        RResponseVars failed;
        failed.ErrorMsg = QStringLiteral("The login cannot start: port %1 on %2 is not available (%3). "
                                         "Close the program that uses it and try again.")
                              .arg(ServerPort, ServerIP, listenError);
        debug(QStringLiteral("Auth failed: ") + failed.ErrorMsg, 1);
        callback(crAuthFailed, failed);
        return;
    }
    debug(QStringLiteral("Web server started"), 2);
    QUrl redirect(OAData.URLRedirect);
    // With ServerPort "0" the system picks the port; if it picks 54321, the redirect URI's port
    // becomes 54321, so the browser returns to the listener.
    if (port == 0)
        redirect.setPort(WebSrv->port());
    m_redirectUri = redirect.toString();

    // The verifier goes in unencoded because every alphabet character is URL-safe; with method
    // plain the challenge is the verifier itself.
    const QByteArray url = OAData.URLAuth.toUtf8() + "?response_type=" + enc(OAData.URLAuthType)
        + "&client_id=" + enc(OAData.ClientID) + "&state=" + enc(m_state) + "&redirect_uri=" + enc(m_redirectUri)
        + "&code_challenge=" + code_challenge + "&code_challenge_method=plain";
    debug(QStringLiteral("Auth starts:\r\n") + QString::fromUtf8(url), 2);

    Timer.setInterval(AuthTimeoutMs);
    RespTimer.setInterval(RespDelayMs);
    Timer.start();
    // A browser that cannot open stops the timer and listener before the failure is reported, so
    // no timeout follows it.
    if (!openBrowser || !openBrowser(QUrl::fromEncoded(url))) {
        CancelAuth();
        RResponseVars failed;
        failed.ErrorMsg = QStringLiteral("The browser could not be opened for the login");
        debug(QStringLiteral("Auth failed: ") + failed.ErrorMsg, 1);
        callback(crAuthFailed, failed);
    }
}

void TOA::onListenerRequest(const platform::HttpRequest &request,
                            const std::function<void(platform::HttpResponse)> &respond)
{
    using platform::HttpResponse;
    // After the first accepted redirect, every further request, such as a reload, gets 404 and
    // cannot start a second exchange.
    if (request.path != OAData.ClientWebPath || m_redirectSeen) {
        respond(HttpResponse::text(404, "Not Found"));
        return;
    }
    // A redirect of another login, or a forged one, is refused; the wait goes on.
    if (request.queryValue(QStringLiteral("state")) != m_state) {
        debug(QStringLiteral("WebSrv Request refused: unexpected state"), 1);
        respond(HttpResponse::text(400, "This login answer does not belong to the running login."));
        return;
    }
    m_redirectSeen = true;
    Timer.stop();
    const QString query = request.query.toString(QUrl::FullyEncoded);
    debug(QStringLiteral("WebSrv Request:\r\n") + QStringLiteral("host: ") + QString::fromLatin1(request.header("host"))
              + QStringLiteral("\r\npath: ") + request.path + QStringLiteral("\r\nparams: ") + query
              + QStringLiteral("\r\n"),
          2);
    // The owner fills WebResponse during crWebSrvData, before the page is built; if nothing is
    // set, the browser gets an empty page.
    WebResponse.clear();
    callback(crWebSrvData, {});
    HttpResponse page;
    page.status = 200;
    page.contentType = "text/html; charset=utf-8";
    page.body = WebResponse.toUtf8();
    respond(page);
    // Work continues after RespDelayMs, so the page reaches the browser before the listener closes
    // and the synchronous code exchange blocks.
    RespParams = request.query;
    RespTimer.start();
}

void TOA::onRespTimer()
{
    RespTimer.stop();
    stopListener();
    // The decoded code is taken; without one, the service's error parameter or a general message
    // explains the failure, and Body carries the whole query, which debug masks.
    const QString code = RespParams.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (!code.isEmpty()) {
        AuthCode = code;
        debug(QStringLiteral("Auth success, code: ***"), 2);
        ExchangeAuthCode();
        return;
    }
    RResponseVars failed;
    failed.ErrorMsg = RespParams.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (failed.ErrorMsg.isEmpty())
        failed.ErrorMsg = QStringLiteral("The login answer carries no code");
    failed.Body = RespParams.toString(QUrl::FullyEncoded).toUtf8();
    debug(QStringLiteral("Auth failed: ") + QString::fromUtf8(failed.Body), 1);
    callback(crAuthFailed, failed);
}

// A timeout closes the listener but leaves the stored tokens untouched.
void TOA::onAuthTimeout()
{
    debug(QStringLiteral("User auth timeout, no local response"), 1);
    Timer.stop();
    stopListener();
    RResponseVars failed;
    failed.ErrorMsg = QStringLiteral("User didn't authorise in time");
    callback(crAuthTimeout, failed);
}

namespace {
// Only 200 is a success; ErrorMsg is the transport error when no answer came, else the reason
// phrase.
RResponseVars responseOf(const THttpResponse &r)
{
    RResponseVars out;
    out.HTTPCode = r.status;
    out.Success = r.status == 200;
    out.ErrorMsg = r.status == 0 ? r.error : r.reason;
    out.Body = r.body;
    return out;
}
// The token endpoint no longer takes the refresh token, or no longer serves
// this client (its id changed or was revoked): retrying cannot help.
bool grantRefused(const RResponseVars &r)
{
    // No answer, other statuses or a body without those error names return false, so the login is
    // kept and the refresh is tried again later.
    if (r.HTTPCode != 400 && r.HTTPCode != 401)
        return false;
    const QString error = QJsonDocument::fromJson(r.Body).object().value(QStringLiteral("error")).toString();
    return error == QLatin1String("invalid_grant") || error == QLatin1String("invalid_client")
        || error == QLatin1String("unauthorized_client");
}
} // namespace

RResponseVars TOA::tokenRequest(const QByteArray &grant, const QString &label)
{
    // Both grants send the same form, including the verifier of the last login in this run; the
    // whole body is logged only after masking.
    const QByteArray body = "client_id=" + enc(OAData.ClientID) + "&client_secret=" + enc(OAData.ClientSecret)
        + "&grant_type=" + grant + "&redirect_uri=" + enc(redirectUri()) + "&code_verifier=" + code_challenge;
    debug(label + QStringLiteral(" Call: ") + QString::fromUtf8(body), 2);
    THttpRequest request;
    request.method = "POST";
    request.url = QUrl(OAData.URLAuthToken);
    request.body = body;
    request.contentType = "application/x-www-form-urlencoded";
    const THttpResponse r = SslHttpCli.send(request);
    if (!r.error.isEmpty())
        debug(label + QStringLiteral(" Error: ") + r.error + QStringLiteral("\r\nurl = ") + OAData.URLAuthToken, 1);
    RResponseVars result = responseOf(r);
    debug(label + QStringLiteral(" Received: ") + QString::number(r.status) + QLatin1Char(' ') + r.reason, 2);
    // ParseExchangeResponse can still turn a 200 into a failure when the answer lacks an access
    // token.
    if (result.Success)
        ParseExchangeResponse(result);
    return result;
}

void TOA::ExchangeAuthCode()
{
    AuthStage = 2;
    const RResponseVars result =
        tokenRequest("authorization_code&code=" + enc(AuthCode), QStringLiteral("ExchangeAuthCode"));
    if (result.Success) {
        callback(crAuthorized, result);
        return;
    }
    // Zeroed refresh times make the next ApiCall try a refresh with the refresh token it still
    // has.
    Tokens.TokenRefreshTime = 0;
    Tokens.LastTokenRefresh = 0;
    callback(crAuthFailed, result);
}

bool TOA::ParseExchangeResponse(RResponseVars &r)
{
    // The old tokens stay until an answer with a new access token is read.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.Body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        r.Success = false;
        r.ErrorMsg = QStringLiteral("Error in data response");
        debug(QStringLiteral("ParseExchangeResponse error: ") + QString::fromUtf8(r.Body), 1);
        return false;
    }
    const QJsonObject o = doc.object();
    const QString access = o.value(QStringLiteral("access_token")).toString();
    if (access.isEmpty()) {
        r.Success = false;
        r.ErrorMsg = QStringLiteral("Error in data response");
        debug(QStringLiteral("ParseExchangeResponse: no access token"), 1);
        return false;
    }
    const qint64 now = nowUtc();
    Tokens.token_type = o.value(QStringLiteral("token_type")).toString();
    // A missing expires_in reads as 0; then the margin is 0 and TokenRefreshTime is now, so the
    // next call refreshes.
    Tokens.expires_in = std::clamp<qint64>(o.value(QStringLiteral("expires_in")).toInteger(), 0, kMaxLifetime);
    Tokens.access_token = access;
    const QString refresh = o.value(QStringLiteral("refresh_token")).toString();
    // An answer without a refresh token keeps the previous one.
    if (!refresh.isEmpty())
        Tokens.refresh_token = refresh;
    // Short lifetimes refresh after half of it, so that calls still work.
    const qint64 margin = Tokens.expires_in > kRefreshMargin + kRefreshSlack ? kRefreshMargin : Tokens.expires_in / 2;
    Tokens.TokenRefreshTime = now + Tokens.expires_in - margin;
    Tokens.LastTokenRefresh = now;
    debug(QStringLiteral("Token Type: ") + Tokens.token_type, 2);
    debug(QStringLiteral("Expires In: ") + QString::number(Tokens.expires_in), 2);
    debug(QStringLiteral("Access Token: (%1 characters)").arg(Tokens.access_token.size()), 2);
    debug(QStringLiteral("Refresh Token: (%1 characters)").arg(Tokens.refresh_token.size()), 2);
    return true;
}

bool TOA::RefRequired()
{
    const qint64 now = nowUtc();
    debug(QStringLiteral("TokenRefreshTime: ") + QString::number(Tokens.TokenRefreshTime), 3);
    debug(QStringLiteral("NowUTCUnixTime: ") + QString::number(now), 3);
    debug(QStringLiteral("LastTokenRefresh: ") + QString::number(Tokens.LastTokenRefresh), 3);
    // The stored times come from the settings file: compared, never subtracted.
    // A last refresh in the future is as stale as one over a day ago.
    const qint64 last = Tokens.LastTokenRefresh;
    // Three triggers: within kRefreshSlack of the refresh time, last refresh a day or more ago, or
    // last refresh in the future. With TokenRefreshTime 1000 and now 950, 1010 >= 1000 requires
    // one.
    const bool required =
        now + kRefreshSlack >= Tokens.TokenRefreshTime || last <= now - kMaxTokenAge || last > now + kRefreshSlack;
    debug(required ? QStringLiteral("RefRequired triggered:") : QStringLiteral("-RefRequired PASSED-"), 3);
    return required;
}

bool TOA::RefreshToken()
{
    return refresh().Success;
}

RResponseVars TOA::refresh()
{
    AuthStage = 3;
    RResponseVars result;
    // Without a refresh token no request is made, and LoginRefused is set below.
    if (Tokens.refresh_token.isEmpty()) {
        result.ErrorMsg = QStringLiteral("No refresh token; please log in");
        debug(QStringLiteral("RefreshToken: no refresh token"), 1);
    } else {
        // A call made while this refresh waits goes on with the token it has.
        const bool outer = std::exchange(m_refreshing, true);
        result =
            tokenRequest("refresh_token&refresh_token=" + enc(Tokens.refresh_token), QStringLiteral("RefreshToken"));
        m_refreshing = outer;
    }
    if (!result.Success) {
        result.LoginRefused = Tokens.refresh_token.isEmpty() || grantRefused(result);
        // Zeroing makes RefRequired true at the next ApiCall, which tries the refresh again.
        Tokens.TokenRefreshTime = 0; // due again at the next call
        callback(crRefreshFailed, result);
        return result;
    }
    callback(crTokenRefreshed, result);
    return result;
}

THttpResponse TOA::send(const QString &url, const QByteArray &params, CallTypes type, const QByteArray &postType)
{
    // Indexed by the CallTypes values 0 to 4.
    static const char *const methods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
    THttpRequest request;
    request.method = methods[type];
    QByteArray target = url.toUtf8();
    // GET parameters join an existing query with "&", else start one with "?"; a DELETE's params
    // are not sent at all.
    if (type == callGET && !params.isEmpty())
        target += (target.contains('?') ? "&" : "?") + params;
    request.url = QUrl::fromEncoded(target);
    request.headers.append({"Authorization", "Bearer " + Tokens.access_token.toUtf8()});
    if ((type == callPOST || type == callPUT || type == callPATCH) && !params.isEmpty()) {
        request.body = params;
        request.contentType = postType;
    }
    return SslHttpCli.send(request);
}

RResponseVars TOA::ApiCall(const QString &xURL, const QByteArray &Params, CallTypes CallType,
                           const QByteArray &PostType)
{
    // After a successful refresh the call goes ahead even when the new
    // token's lifetime is short enough to be due again.
    if (RefRequired() && !m_refreshing) {
        RResponseVars refreshed = refresh();
        if (!refreshed.Success) {
            // The token endpoint's status stays with the failure, its answer
            // went to the refresh's own report.
            refreshed.ErrorMsg = QStringLiteral("Error during token refresh");
            refreshed.Body.clear();
            return refreshed;
        }
    }
    debug(QStringLiteral("GENERIC API CALL:\r\n") + xURL + QStringLiteral("\r\n") + QString::fromUtf8(Params), 2);
    AuthStage = 4;
    THttpResponse r = send(xURL, Params, CallType, PostType);
    // A token the service no longer takes: refresh once and repeat the call.
    if (r.status == 401 && !m_refreshing
        && (r.body.contains("invalid_token") || r.header("WWW-Authenticate").contains("invalid_token"))) {
        debug(QStringLiteral("Api Call: token refused, refreshing"), 1);
        if (refresh().Success) {
            AuthStage = 4;
            r = send(xURL, Params, CallType, PostType);
        }
    }
    if (!r.error.isEmpty())
        debug(QStringLiteral("Api Call Error: ") + r.error, 1);
    const RResponseVars result = responseOf(r);
    debug(QStringLiteral("ApiCall Rcv: ") + QString::number(r.status) + QLatin1Char(' ') + r.reason, 2);
    // At most 4096 bytes of the body reach the debug sink.
    debug(QStringLiteral("Response: \r\n") + QString::fromUtf8(r.body.left(4096)), 3);
    callback(crApiCallComplete, result);
    return result;
}

} // namespace kestrel
