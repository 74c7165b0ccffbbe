#pragma once
// Request handlers of the local list service, one group per host it plays.
#include "ServiceState.h"
#include "platform/MiniHttpServer.h"

#include <optional>

namespace kestrel::localservice {

using platform::HttpRequest;
using platform::HttpResponse;

struct RequestContext {
    explicit RequestContext(ServiceState &s) : state(s) {}
    ServiceState &state;
    QString base;        // http://127.0.0.1:PORT
    QString approveUser; // the user the authorization page approves
    int tokenLifetime = 3600;
    bool denyAuthorization = false;
    qint64 now = 0;       // Unix seconds
    QString note;         // a word for the request log
    int tokenSerial = 0;  // the token the request carried, 0 when none is known
    bool changed = false; // the state file must be written
};

// {"error": error, "message": message[, "hint": hint]}
HttpResponse jsonError(int status, const QString &error, const QString &message = {}, const QString &hint = {});

// OAuth2 authorize and token endpoints.
std::optional<HttpResponse> handleOAuth(const HttpRequest &req, RequestContext &ctx);
// REST v2: users, lists, list status, search and details.
std::optional<HttpResponse> handleApi(const HttpRequest &req, RequestContext &ctx);
// The web host: older XML search, ajax fragments, pages, cover pictures.
std::optional<HttpResponse> handleWeb(const HttpRequest &req, RequestContext &ctx);
// The web host's forum: posting topics, topic pages, watching and voting.
std::optional<HttpResponse> handleForum(const HttpRequest &req, RequestContext &ctx);
// The maker's web service: version file, seasons, statistics, reports.
std::optional<HttpResponse> handleMaker(const HttpRequest &req, RequestContext &ctx);

// Sample torrent feeds in both dialects and their torrent files.
std::optional<HttpResponse> handleTorrents(const HttpRequest &req, RequestContext &ctx);

// The continuous-numbering rules of the catalogue's sequels.
std::optional<HttpResponse> handleRelations(const HttpRequest &req, RequestContext &ctx);

// Twitter's OAuth 1.0a token endpoints and status update, with signatures
// checked; a signature script of the user's ("/sig.php").
std::optional<HttpResponse> handleTwitter(const HttpRequest &req, RequestContext &ctx);

// Last.fm's search page ("/search?m=all&q=...") with a few songs.
std::optional<HttpResponse> handleLastFm(const HttpRequest &req, RequestContext &ctx);

// Shared by the handlers.
QString absoluteUrl(const RequestContext &ctx, const QString &pathOrUrl);
QJsonObject absolutePicture(const RequestContext &ctx, const QJsonObject &picture);

} // namespace kestrel::localservice
