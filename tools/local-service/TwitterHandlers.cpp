// Twitter's side of OAuth 1.0a (request token, the authorization page with
// its PIN, access token) and the status update, each signature checked with
// the program's application secret; and a web signature script.
#include "Handlers.h"
#include "core/Endpoints.h"
#include "service/OAuth1.h"

#include <QJsonDocument>

namespace kestrel::localservice {

namespace {

HttpResponse twitterError(int status, int code, const QString &message)
{
    const QJsonObject e{{"code", code}, {"message", message}};
    HttpResponse r = HttpResponse::text(status, QJsonDocument(QJsonObject{{"errors", QJsonArray{e}}}).toJson());
    r.contentType = "application/json; charset=utf-8";
    return r;
}

HttpResponse formAnswer(const QByteArray &body)
{
    HttpResponse r = HttpResponse::text(200, body);
    r.contentType = "application/x-www-form-urlencoded";
    return r;
}

QByteArray value(const TOAuthParams &params, const QByteArray &name)
{
    for (const auto &[k, v] : params)
        if (k == name)
            return v;
    return {};
}

// Checks the request's signature; the token's secret comes from `secrets`
// (none for a request token). Returns the token (may be empty), or nothing.
std::optional<QByteArray> verified(const HttpRequest &req, RequestContext &ctx, const QMap<QString, QString> *secrets)
{
    const TOAuthParams oauth = ParseOAuthHeader(req.header("authorization"));
    if (value(oauth, "oauth_consumer_key") != kTwitterConsumerKey
        || value(oauth, "oauth_signature_method") != "HMAC-SHA1")
        return std::nullopt;
    const QByteArray token = value(oauth, "oauth_token");
    QByteArray tokenSecret;
    if (secrets) {
        if (!secrets->contains(QString::fromUtf8(token)))
            return std::nullopt;
        tokenSecret = secrets->value(QString::fromUtf8(token)).toUtf8();
    }
    const QUrl url(ctx.base + QString::fromUtf8(req.target));
    TOAuthParams all = oauth;
    if (req.header("content-type").startsWith("application/x-www-form-urlencoded"))
        all += ParseOAuthForm(req.body);
    const QByteArray expected =
        OAuth1Signature(OAuth1BaseString(req.method, url, all), kTwitterConsumerSecret, tokenSecret);
    if (expected != value(oauth, "oauth_signature"))
        return std::nullopt;
    return token;
}

} // namespace

std::optional<HttpResponse> handleTwitter(const HttpRequest &req, RequestContext &ctx)
{
    ServiceState &s = ctx.state;
    const QString &path = req.path;
    const bool post = req.method == "POST";
    if (path == QLatin1String("/oauth/request_token") && post) {
        if (!verified(req, ctx, nullptr))
            return twitterError(401, 32, QStringLiteral("Could not authenticate you."));
        const QString token = QStringLiteral("rt%1").arg(s.nextSerial++);
        s.twitterRequestTokens.insert(token, QStringLiteral("rts%1").arg(s.nextSerial++));
        ctx.note = QStringLiteral("request token");
        return formAnswer("oauth_token=" + token.toUtf8() + "&oauth_token_secret="
                          + s.twitterRequestTokens.value(token).toUtf8() + "&oauth_callback_confirmed=true");
    }
    if (path == QLatin1String("/oauth/authorize")) {
        if (!s.twitterRequestTokens.contains(req.queryValue(QStringLiteral("oauth_token"))))
            return HttpResponse::text(404, "Unknown request token\n");
        HttpResponse r = HttpResponse::text(
            200, "<!DOCTYPE html>\n<html><head><title>Authorize Kestrel</title></head><body><p>PIN: <code>"
                     + s.twitterPin.toUtf8() + "</code></p></body></html>\n");
        r.contentType = "text/html; charset=utf-8";
        return r;
    }
    if (path == QLatin1String("/oauth/access_token") && post) {
        const TOAuthParams oauth = ParseOAuthHeader(req.header("authorization"));
        const std::optional<QByteArray> token = verified(req, ctx, &s.twitterRequestTokens);
        if (!token || value(oauth, "oauth_verifier") != s.twitterPin.toUtf8())
            return twitterError(401, 32, QStringLiteral("Could not authenticate you."));
        s.twitterRequestTokens.remove(QString::fromUtf8(*token));
        const QString access = QStringLiteral("%1-at%2").arg(4242).arg(s.nextSerial++);
        s.twitterAccessTokens.insert(access, QStringLiteral("ats%1").arg(s.nextSerial++));
        ctx.note = QStringLiteral("access token");
        return formAnswer("oauth_token=" + access.toUtf8() + "&oauth_token_secret="
                          + s.twitterAccessTokens.value(access).toUtf8() + "&user_id=4242&screen_name=demo");
    }
    if (path == QLatin1String("/1.1/statuses/update.json") && post) {
        if (!verified(req, ctx, &s.twitterAccessTokens))
            return twitterError(401, 32, QStringLiteral("Could not authenticate you."));
        const QString status = req.formValue(QStringLiteral("status"));
        if (status.isEmpty() || status.size() > 280)
            return twitterError(403, 186, QStringLiteral("Status is over 280 characters."));
        if (s.tweets.contains(status))
            return twitterError(403, 187, QStringLiteral("Status is a duplicate."));
        s.tweets << status;
        ctx.note = QStringLiteral("tweet");
        HttpResponse r = HttpResponse::text(
            200, QJsonDocument(QJsonObject{{"id", int(s.tweets.size())}, {"text", status}}).toJson());
        r.contentType = "application/json; charset=utf-8";
        return r;
    }
    // A web signature script: takes the posted form and says so.
    if (path == QLatin1String("/sig.php") && post) {
        ctx.note = QStringLiteral("signature");
        return HttpResponse::text(200, "OK\n");
    }
    return std::nullopt;
}

} // namespace kestrel::localservice
