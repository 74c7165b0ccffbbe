// The authorization server: approves at once for its user and checks the
// PKCE verifier (method plain) when the code is exchanged.
#include "Handlers.h"

#include <QHostAddress>
#include <QJsonDocument>

namespace kestrel::localservice {

// The message is left out only when it is null; an empty but non-null message is still sent. The
// hint is left out when empty. A null message plus empty hint, as in the 405 answers, gives just
// {"error":...}.
HttpResponse jsonError(int status, const QString &error, const QString &message, const QString &hint)
{
    QJsonObject o{{"error", error}};
    if (!message.isNull())
        o.insert("message", message);
    if (!hint.isEmpty())
        o.insert("hint", hint);
    return HttpResponse::json(status, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

namespace {

// The message text for every invalid_grant answer of the code exchange.
const QString invalidGrant =
    QStringLiteral("The provided authorization grant (e.g., authorization code, resource owner credentials) or refresh "
                   "token is invalid, expired, revoked, does not match the redirection URI used in the authorization "
                   "request, or was issued to another client.");
const QString missingParameter =
    QStringLiteral("The request is missing a required parameter, includes an invalid parameter value, includes a "
                   "parameter more than once, or is otherwise malformed.");

bool isLoopbackHttp(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// The text is HTML-escaped before it goes into the paragraph.
HttpResponse page(int status, const QString &text)
{
    HttpResponse r = HttpResponse::text(
        status,
        QStringLiteral(
            "<!DOCTYPE html>\n<html><head><title>Authorization</title></head><body><p>%1</p></body></html>\n")
            .arg(text.toHtmlEscaped())
            .toUtf8());
    r.contentType = "text/html; charset=utf-8";
    return r;
}

HttpResponse redirectWith(const QUrl &target, const QList<QPair<QString, QString>> &items)
{
    QUrl base = target;
    base.setFragment(QString());
    QByteArray location = base.toEncoded();
    char sep = base.hasQuery() ? '&' : '?';
    for (const auto &[key, value] : items) {
        location += sep + QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        sep = '&';
    }
    HttpResponse r;
    r.status = 302;
    r.addHeader("Location", location);
    r.contentType = "text/html; charset=utf-8";
    r.body = "<html><body>Redirecting</body></html>\n";
    return r;
}

// A bad redirect_uri or missing client_id is shown as a page, since there is no accepted target to
// redirect to. Every later failure redirects to the target with error and state.
HttpResponse authorize(const HttpRequest &req, RequestContext &ctx)
{
    const QString redirect = req.queryValue(QStringLiteral("redirect_uri"));
    const QUrl target(redirect, QUrl::StrictMode);
    if (!isLoopbackHttp(target)) {
        ctx.note = QStringLiteral("redirect_uri refused");
        return page(400, QStringLiteral("The redirect URI must be a plain http address on this computer."));
    }
    if (req.queryValue(QStringLiteral("client_id")).isEmpty()) {
        ctx.note = QStringLiteral("client_id missing");
        return page(400, QStringLiteral("Client authentication failed."));
    }
    QList<QPair<QString, QString>> answer;
    // Presence is checked apart from the value, so an empty "state=" is echoed back while an
    // absent state stays absent.
    const bool hasState = req.query.hasQueryItem(QStringLiteral("state"));
    const QString state = req.queryValue(QStringLiteral("state"));
    auto fail = [&](const QString &error) {
        ctx.note = error;
        answer.append({QStringLiteral("error"), error});
        if (hasState)
            answer.append({QStringLiteral("state"), state});
        return redirectWith(target, answer);
    };
    if (req.queryValue(QStringLiteral("response_type")) != QLatin1String("code"))
        return fail(QStringLiteral("unsupported_response_type"));
    const QString challenge = req.queryValue(QStringLiteral("code_challenge"));
    const QString method = req.queryValue(QStringLiteral("code_challenge_method"));
    // The challenge must be 43 to 128 characters. The method may be absent or "plain"; any other
    // method, S256 included, is refused, because the exchange compares the verifier to the
    // challenge as text.
    if (challenge.size() < 43 || challenge.size() > 128 || (!method.isEmpty() && method != QLatin1String("plain")))
        return fail(QStringLiteral("invalid_request"));
    // The deny fault, or an approving user missing from the state, refuses before any code is
    // made.
    if (ctx.denyAuthorization || !ctx.state.user(ctx.approveUser))
        return fail(QStringLiteral("access_denied"));

    AuthCode code;
    code.code = randomToken(24);
    code.challenge = challenge;
    code.redirectUri = redirect;
    code.clientId = req.queryValue(QStringLiteral("client_id"));
    code.user = ctx.approveUser;
    // A code is usable for 600 seconds from the request time.
    code.expires = ctx.now + 600;
    ctx.state.dropStale(ctx.now);
    ctx.state.codes.append(code);
    ctx.changed = true;
    ctx.note = QStringLiteral("approved for %1").arg(code.user);
    answer.append({QStringLiteral("code"), code.code});
    if (hasState)
        answer.append({QStringLiteral("state"), state});
    return redirectWith(target, answer);
}

// Appends to the note rather than replacing it, so the log reads e.g. "code_verifier matches
// code_challenge; token #3 issued". expires_in echoes the context's lifetime.
HttpResponse tokenAnswer(RequestContext &ctx, const QString &user)
{
    const Token &t = ctx.state.issueToken(user, ctx.tokenLifetime, ctx.now);
    ctx.changed = true;
    ctx.note += QStringLiteral("; token #%1 issued").arg(t.serial);
    const QJsonObject o{{"token_type", "Bearer"},
                        {"expires_in", ctx.tokenLifetime},
                        {"access_token", t.access},
                        {"refresh_token", t.refresh}};
    return HttpResponse::json(200, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

HttpResponse token(const HttpRequest &req, RequestContext &ctx)
{
    const QUrlQuery form = req.form();
    auto value = [&](const char *key) { return form.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    const QString clientId = value("client_id");
    // A missing client_id is rejected with 401 before the grant type is looked at.
    if (clientId.isEmpty()) {
        ctx.note = QStringLiteral("client_id missing");
        return jsonError(401, QStringLiteral("invalid_client"), QStringLiteral("Client authentication failed"));
    }
    const QString grant = value("grant_type");
    // refusedClients maps a client id to an error name. "invalid_client" refuses every grant,
    // "unauthorized_client" refuses only refresh, and other values have no effect here.
    const QString refused = ctx.state.refusedClients.value(clientId);
    if (refused == QLatin1String("invalid_client")) {
        ctx.note = QStringLiteral("client revoked");
        return jsonError(401, refused, QStringLiteral("Client authentication failed"));
    }
    if (refused == QLatin1String("unauthorized_client") && grant == QLatin1String("refresh_token")) {
        ctx.note = QStringLiteral("client may not refresh");
        return jsonError(
            400, refused,
            QStringLiteral("The authenticated client is not authorized to use this authorization grant type."));
    }
    if (grant == QLatin1String("authorization_code")) {
        const QString codeText = value("code");
        if (codeText.isEmpty()) {
            ctx.note = QStringLiteral("code missing");
            return jsonError(400, QStringLiteral("invalid_request"), missingParameter,
                             QStringLiteral("Check the `code` parameter"));
        }
        auto it = std::find_if(ctx.state.codes.begin(), ctx.state.codes.end(),
                               [&](const AuthCode &c) { return c.code == codeText; });
        // The check is strict less-than, so a code is still accepted at exactly its expiry second.
        if (it == ctx.state.codes.end() || it->expires < ctx.now) {
            ctx.note = QStringLiteral("unknown or expired code");
            return jsonError(400, QStringLiteral("invalid_grant"), invalidGrant,
                             QStringLiteral("Authorization code has expired or was used"));
        }
        if (it->clientId != clientId) {
            ctx.note = QStringLiteral("code of another client");
            return jsonError(400, QStringLiteral("invalid_grant"), invalidGrant,
                             QStringLiteral("Authorization code was not issued to this client"));
        }
        const QString redirect = value("redirect_uri");
        // redirect_uri is optional at exchange, but when sent it must equal the authorize value
        // exactly.
        if (!redirect.isEmpty() && redirect != it->redirectUri) {
            ctx.note = QStringLiteral("redirect_uri differs");
            return jsonError(400, QStringLiteral("invalid_grant"), invalidGrant,
                             QStringLiteral("Invalid redirect URI"));
        }
        const QString verifier = value("code_verifier");
        if (verifier.isEmpty()) {
            ctx.note = QStringLiteral("code_verifier missing");
            return jsonError(400, QStringLiteral("invalid_request"), missingParameter,
                             QStringLiteral("Check the `code_verifier` parameter"));
        }
        // Plain method: the verifier must be the very same string as the stored challenge.
        if (verifier != it->challenge) {
            ctx.note = QStringLiteral("code_verifier does not match code_challenge");
            return jsonError(400, QStringLiteral("invalid_grant"), invalidGrant,
                             QStringLiteral("Failed to verify `code_verifier`."));
        }
        const QString user = it->user;
        // The code is erased only on success, so a second exchange of it finds nothing and gets
        // "unknown or expired code".
        ctx.state.codes.erase(it);
        ctx.note = QStringLiteral("code_verifier matches code_challenge");
        return tokenAnswer(ctx, user);
    }
    if (grant == QLatin1String("refresh_token")) {
        Token *t = ctx.state.findRefresh(value("refresh_token"));
        // An unknown token, a used one and an expired one all give invalid_grant. Only the hint
        // tells unknown apart from used or expired.
        if (!t || t->refreshUsed || t->refreshExpires < ctx.now) {
            ctx.note = t ? QStringLiteral("refresh token used or expired") : QStringLiteral("unknown refresh token");
            return jsonError(400, QStringLiteral("invalid_grant"), QStringLiteral("The refresh token is invalid."),
                             t ? QStringLiteral("Token has been revoked")
                               : QStringLiteral("Cannot decrypt the refresh token"));
        }
        // Marked used before the new pair is issued, so each refresh token works once.
        t->refreshUsed = true;
        ctx.note = QStringLiteral("refresh of token #%1").arg(t->serial);
        const QString user = t->user; // issueToken may move the list
        return tokenAnswer(ctx, user);
    }
    // Any other grant_type, a missing one included, ends here.
    ctx.note = QStringLiteral("unsupported grant_type");
    return jsonError(400, QStringLiteral("unsupported_grant_type"),
                     QStringLiteral("The authorization grant type is not supported by the authorization server."),
                     QStringLiteral("Check that all required parameters have been provided"));
}

} // namespace

// The authorize path takes GET or HEAD and the token path takes only POST; a wrong method gets 405
// with just an error field. Other paths give nullopt.
std::optional<HttpResponse> handleOAuth(const HttpRequest &req, RequestContext &ctx)
{
    if (req.path == QLatin1String("/v1/oauth2/authorize")) {
        if (req.method != "GET" && req.method != "HEAD")
            return jsonError(405, QStringLiteral("method_not_allowed"), QString());
        return authorize(req, ctx);
    }
    if (req.path == QLatin1String("/v1/oauth2/token")) {
        if (req.method != "POST")
            return jsonError(405, QStringLiteral("method_not_allowed"), QString());
        return token(req, ctx);
    }
    return std::nullopt;
}

} // namespace kestrel::localservice
