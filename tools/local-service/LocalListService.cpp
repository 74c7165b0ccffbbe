/*
 * Runs the local list service on a MiniHttpServer. A request under /_admin/ is answered directly.
 * Any other request is logged, checked against the fault rules, and passed along the chain of
 * handlers until one answers. Faults holds injected failures, drops, delays, the gzip mode and
 * denial of authorization, all read and set as JSON through the admin endpoint. The service owns
 * the ServiceState and saves it through stateChanged after its own changes and after handler
 * requests marked as changed. Each logged entry is kept in memory up to 20000 entries, appended to
 * an optional log file and emitted through requestLogged.
 */
#include "LocalListService.h"

#include "Handlers.h"
#include "platform/MiniHttpServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>
#include <zlib.h>

Q_LOGGING_CATEGORY(lcLocalService, "kestrel.localservice")

namespace kestrel::localservice {

using platform::HttpRequest;
using platform::HttpResponse;
using platform::MiniHttpServer;

// --- faults --------------------------------------------------------------

void Faults::failNext(int count, int status, const QString &pathPrefix)
{
    // A rule applies while its count is not zero. In handle, a positive count is used up one
    // request at a time and the rule is removed at zero, while a negative count never runs out.
    rules.append({pathPrefix, status, count});
}

void Faults::dropNext(int count, const QString &pathPrefix)
{
    // Status 0 marks a drop; handle answers it with HttpResponse::dropped() instead of an error
    // body.
    rules.append({pathPrefix, 0, count});
}

// Resets every fault setting, not just the rules, to its default.
void Faults::clear()
{
    *this = Faults();
}

namespace {

// The position of each name is the Gzip value it stands for. toJson indexes by int(gzip) and apply
// converts the position back, so this order must follow the enum.
const char *const gzipNames[] = {"asked", "always", "never"};

} // namespace

QJsonObject Faults::toJson() const
{
    QJsonArray fail;
    for (const FaultRule &r : rules)
        fail.append(QJsonObject{{"path", r.pathPrefix}, {"status", r.status}, {"count", r.count}});
    return {{"delay_ms", delayMs},
            {"delay_path", delayPrefix},
            {"fail", fail},
            {"gzip", gzipNames[int(gzip)]},
            {"deny_authorization", denyAuthorization}};
}

// Changes go into a copy, which starts from defaults when "clear" is true. The copy is committed
// only if every part is valid, so an error leaves the current faults untouched. For example,
// {"clear": true, "fail": [{"path": "/v2"}]} leaves one rule with status 500 and count 1.
bool Faults::apply(const QJsonObject &json, QString *error)
{
    Faults next = json.value("clear").toBool() ? Faults() : *this;
    if (json.contains("delay_ms"))
        next.delayMs = std::max(0, json.value("delay_ms").toInt());
    if (json.contains("delay_path"))
        next.delayPrefix = json.value("delay_path").toString();
    for (const QJsonValue &v : json.value("fail").toArray()) {
        const QJsonObject o = v.toObject();
        const int status = o.value("status").toInt(500);
        // Status 0 is allowed here and means a drop, just like the "drop" object.
        if (status != 0 && (status < 400 || status > 599)) {
            *error = QStringLiteral("status must be 0 (drop) or 400-599");
            return false;
        }
        next.rules.append({o.value("path").toString(), status, o.value("count").toInt(1)});
    }
    if (json.contains("drop")) {
        const QJsonObject o = json.value("drop").toObject();
        next.rules.append({o.value("path").toString(), 0, o.value("count").toInt(1)});
    }
    if (json.contains("gzip")) {
        const QString g = json.value("gzip").toString();
        const auto *it = std::find_if(std::begin(gzipNames), std::end(gzipNames),
                                      [&](const char *n) { return g == QLatin1String(n); });
        if (it == std::end(gzipNames)) {
            *error = QStringLiteral("gzip is one of asked, always, never");
            return false;
        }
        next.gzip = Gzip(it - std::begin(gzipNames));
    }
    if (json.contains("deny_authorization"))
        next.denyAuthorization = json.value("deny_authorization").toBool();
    *this = next;
    return true;
}

// --- helpers -------------------------------------------------------------

namespace {

// A window value of 15 + 16 makes deflate write a gzip header and trailer. The buffer is sized
// from deflateBound, so a single Z_FINISH call is expected to finish the stream.
QByteArray gzipped(const QByteArray &data)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    // Anything short of a finished stream gives an empty result instead of partial data.
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Parameter names whose values are replaced by "(hidden)" in the request log.
bool isSecret(const QString &key)
{
    static const QStringList secrets{"access_token",   "refresh_token", "code",     "code_verifier",
                                     "code_challenge", "client_secret", "password", "token"};
    return secrets.contains(key);
}

const QString hidden = QStringLiteral("(hidden)");

QJsonObject maskedItems(const QUrlQuery &q)
{
    QJsonObject o;
    for (const auto &[k, v] : q.queryItems(QUrl::FullyDecoded))
        o.insert(k, isSecret(k) ? hidden : v);
    return o;
}

// The request target with secret values replaced, otherwise as sent.
QString maskedTarget(const QByteArray &target)
{
    // Only the query part is rewritten. For example, "/token?code=abc&state=x" becomes
    // "/token?code=(hidden)&state=x". A pair without '=' or with an empty name is kept as sent.
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return QString::fromUtf8(target);
    QByteArrayList pairs = target.mid(q + 1).split('&');
    for (QByteArray &p : pairs) {
        const qsizetype eq = p.indexOf('=');
        if (eq > 0 && isSecret(QUrl::fromPercentEncoding(p.left(eq))))
            p = p.left(eq + 1) + "(hidden)";
    }
    return QString::fromUtf8(target.left(q + 1) + pairs.join('&'));
}

// Builds the JSON error body for an injected failure status. A 429 also carries Retry-After: 1,
// and unlisted statuses get a generic "error".
HttpResponse faultAnswer(int status)
{
    switch (status) {
    case 401: return jsonError(401, QStringLiteral("invalid_token"));
    case 403: return jsonError(403, QStringLiteral("forbidden"), QString(""));
    case 429: {
        HttpResponse r = jsonError(429, QStringLiteral("too_many_requests"), QStringLiteral("Too Many Requests"));
        r.addHeader("Retry-After", "1");
        return r;
    }
    case 500: return jsonError(500, QStringLiteral("internal_server_error"), QString(""));
    default: return jsonError(status, QStringLiteral("error"), QString(""));
    }
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

// --- the service ---------------------------------------------------------

LocalListService::LocalListService(QObject *parent) : QObject(parent), m_server(new MiniHttpServer(this))
{
    // Every request the server accepts goes to handle together with its responder.
    m_server->setHandler(
        [this](const HttpRequest &req, MiniHttpServer::Responder respond) { handle(req, std::move(respond)); });
}

LocalListService::~LocalListService() = default;

void LocalListService::loadSample()
{
    // Replaces the whole state with the sample for the current user and writes it if a state file
    // is set.
    m_state = ServiceState::sample(m_user);
    stateChanged();
}

bool LocalListService::loadState(const QString &path, QString *error)
{
    // Loads into a separate object so a failed load leaves both the current state and the state
    // file unchanged.
    ServiceState s;
    if (!s.load(path, error))
        return false;
    m_state = std::move(s);
    m_stateFile = path;
    // Makes sure the current user exists in the newly loaded state.
    setUserName(m_user);
    return true;
}

void LocalListService::setStateFile(const QString &path)
{
    m_stateFile = path;
}

bool LocalListService::saveState(QString *error)
{
    // With no state file there is nothing to write, and that counts as success.
    return m_stateFile.isEmpty() || m_state.save(m_stateFile, error);
}

void LocalListService::stateChanged()
{
    QString error;
    if (!saveState(&error))
        qCWarning(lcLocalService) << "cannot write the state:" << error;
}

void LocalListService::setUserName(const QString &name)
{
    m_user = name;
    // An unknown name becomes a new user with an id one above the highest existing id (at least
    // 1). The name fills both name fields.
    if (!m_state.user(name)) {
        int id = 1;
        for (const User &u : m_state.users)
            id = std::max(id, u.id + 1);
        m_state.users.append({id, name, name, QJsonObject{{"joined_at", "2015-01-01T00:00:00+00:00"}}});
    }
}

bool LocalListService::start(quint16 port, QString *error)
{
    // The user must exist before any request can refer to it.
    setUserName(m_user);
    return m_server->listen(port, error);
}

void LocalListService::stop()
{
    m_server->close();
}

quint16 LocalListService::port() const
{
    return m_server->port();
}

QUrl LocalListService::baseUrl() const
{
    return m_server->baseUrl();
}

void LocalListService::expireTokens()
{
    // Uses the current Unix time, then saves the state.
    m_state.expireTokens(nowSeconds());
    stateChanged();
}

bool LocalListService::setLogFile(const QString &path, QString *error)
{
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = f->errorString();
        return false;
    }
    m_log = std::move(f);
    return true;
}

std::optional<QJsonObject> LocalListService::animeListStatus(int id) const
{
    const auto *list = m_state.findList(Kind::Anime, m_user);
    if (!list || !list->contains(id))
        return std::nullopt;
    return list->value(id);
}

std::optional<QJsonObject> LocalListService::mangaListStatus(int id) const
{
    const auto *list = m_state.findList(Kind::Manga, m_user);
    if (!list || !list->contains(id))
        return std::nullopt;
    return list->value(id);
}

void LocalListService::fillList(Kind kind, int count)
{
    m_state.fill(kind, m_user, count);
    stateChanged();
}

LocalListService::Tokens LocalListService::grantTokens()
{
    // Creates the user if needed, then issues a token valid for the configured lifetime starting
    // now.
    setUserName(m_user);
    const Token &t = m_state.issueToken(m_user, m_tokenLifetime, nowSeconds());
    Tokens out{t.access, t.refresh};
    stateChanged();
    return out;
}

HttpResponse LocalListService::admin(const HttpRequest &req)
{
    // A missing or invalid JSON body becomes an empty object, so each optional field is simply
    // absent.
    const QJsonObject body = QJsonDocument::fromJson(req.body).object();
    auto ok = [](const QJsonObject &o) {
        return HttpResponse::json(200, QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    // Other methods only read the faults. POST applies the body first and can also expire all
    // tokens.
    if (req.path == QLatin1String("/_admin/faults")) {
        if (req.method == "POST") {
            QString error;
            if (!m_faults.apply(body, &error))
                return jsonError(400, QStringLiteral("bad_request"), error);
            if (body.value("expire_tokens").toBool())
                expireTokens();
        }
        return ok(m_faults.toJson());
    }
    if (req.path == QLatin1String("/_admin/requests")) {
        // DELETE clears the log first; the response is the request list as it stands afterwards.
        if (req.method == "DELETE")
            clearRequests();
        QJsonArray a;
        for (const QJsonObject &o : m_requests)
            a.append(o);
        return HttpResponse::json(200, QJsonDocument(a).toJson(QJsonDocument::Compact));
    }
    if (req.path == QLatin1String("/_admin/config") && req.method == "POST") {
        if (body.contains("token_lifetime"))
            m_tokenLifetime = std::max(1, body.value("token_lifetime").toInt());
        if (body.contains("appver"))
            m_state.appVersion = body.value("appver").toInt();
        if (body.contains("user"))
            setUserName(body.value("user").toString());
        stateChanged();
        return ok({{"token_lifetime", m_tokenLifetime}, {"appver", m_state.appVersion}, {"user", m_user}});
    }
    if (req.path == QLatin1String("/_admin/fill") && req.method == "POST") {
        const QString kind = body.value("kind").toString(QStringLiteral("anime"));
        if (kind != QLatin1String("anime") && kind != QLatin1String("manga"))
            return jsonError(400, QStringLiteral("bad_request"), QStringLiteral("kind is anime or manga"));
        fillList(kind == QLatin1String("anime") ? Kind::Anime : Kind::Manga,
                 std::clamp(body.value("count").toInt(), 0, 200000));
        return ok(
            {{"count", int(m_state.list(kind == QLatin1String("anime") ? Kind::Anime : Kind::Manga, m_user).size())}});
    }
    return jsonError(404, QStringLiteral("not_found"), QString(""));
}

void LocalListService::handle(const HttpRequest &req, std::function<void(HttpResponse)> respond)
{
    // Admin calls skip logging, fault rules, gzip and delays.
    if (req.path.startsWith(QLatin1String("/_admin/"))) {
        respond(admin(req));
        return;
    }

    const QByteArray auth = req.header("authorization");
    const QByteArray contentType = req.header("content-type");
    QJsonObject entry{{"seq", ++m_seq},
                      {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                      {"method", QString::fromLatin1(req.method)},
                      {"path", req.path},
                      {"target", maskedTarget(req.target)},
                      {"query", maskedItems(req.query)},
                      {"auth", QString::fromLatin1(auth.left(auth.indexOf(' ')))},
                      {"user_agent", QString::fromUtf8(req.header("user-agent"))},
                      {"referer", QString::fromUtf8(req.header("referer"))},
                      {"accept_encoding", QString::fromLatin1(req.header("accept-encoding"))},
                      {"content_type", QString::fromLatin1(contentType)}};
    // The form is logged when it is declared as URL-encoded, or when a body arrives with no
    // content type.
    if (contentType.startsWith("application/x-www-form-urlencoded") || (contentType.isEmpty() && !req.body.isEmpty()))
        entry.insert("form", maskedItems(req.form()));
    // For Basic authorization, only the user name before ':' is logged, never the password.
    if (auth.toLower().startsWith("basic ")) {
        const QByteArray pair = QByteArray::fromBase64(auth.mid(6).trimmed());
        entry.insert("auth_user", QString::fromUtf8(pair.left(pair.indexOf(':'))));
    }

    RequestContext ctx(m_state);
    ctx.base = baseUrl().toString();
    ctx.approveUser = m_user;
    ctx.tokenLifetime = m_tokenLifetime;
    ctx.denyAuthorization = m_faults.denyAuthorization;
    ctx.now = nowSeconds();
    HttpResponse r;
    QString fault;
    // The first rule in list order whose count is not zero and whose prefix matches the path wins;
    // the request then never reaches a handler.
    auto rule = std::find_if(m_faults.rules.begin(), m_faults.rules.end(),
                             [&](const FaultRule &f) { return f.count != 0 && req.path.startsWith(f.pathPrefix); });
    if (rule != m_faults.rules.end()) {
        fault = rule->status ? QStringLiteral("fail") : QStringLiteral("drop");
        r = rule->status ? faultAnswer(rule->status) : HttpResponse::dropped();
        if (rule->count > 0 && --rule->count == 0)
            m_faults.rules.erase(rule);
    } else {
        // The first handler that returns a value answers, so the order matters where paths could
        // overlap. A thrown exception becomes a 500 JSON error.
        try {
            std::optional<HttpResponse> answer = handleOAuth(req, ctx);
            if (!answer)
                answer = handleApi(req, ctx);
            if (!answer)
                answer = handleTorrents(req, ctx);
            if (!answer)
                answer = handleRelations(req, ctx);
            if (!answer)
                answer = handleForum(req, ctx);
            if (!answer)
                answer = handleWeb(req, ctx);
            if (!answer)
                answer = handleMaker(req, ctx);
            if (!answer)
                answer = handleTwitter(req, ctx);
            if (!answer)
                answer = handleLastFm(req, ctx);
            r = answer ? *answer : HttpResponse::text(404, "Not Found\n");
        } catch (const std::exception &e) {
            qCWarning(lcLocalService) << "request failed:" << e.what();
            r = jsonError(500, QStringLiteral("internal_server_error"), QString(""));
        }
        // The state is written only when a handler marked it as changed; fault answers never
        // change it.
        if (ctx.changed)
            stateChanged();
    }

    const bool gzipAsked = req.header("accept-encoding").toLower().contains("gzip");
    // Dropped answers, empty bodies and images are never compressed. "always" compresses every
    // time; "asked" compresses only when the client's Accept-Encoding mentions gzip.
    if (!r.drop && !r.body.isEmpty() && !r.contentType.startsWith("image/")
        && (m_faults.gzip == Faults::Gzip::Always || (m_faults.gzip == Faults::Gzip::WhenAsked && gzipAsked))) {
        r.body = gzipped(r.body);
        r.addHeader("Content-Encoding", "gzip");
        entry.insert("gzip", true);
    }
    if (!r.drop)
        r.addHeader("Vary", "Accept-Encoding");

    // The delay also applies to fault answers. It is logged as "delay" only when no fail or drop
    // fault already took the label.
    const bool delayed = m_faults.delayMs > 0 && req.path.startsWith(m_faults.delayPrefix);
    if (delayed && fault.isEmpty())
        fault = QStringLiteral("delay");
    entry.insert("status", r.drop ? 0 : r.status);
    entry.insert("token", ctx.tokenSerial);
    entry.insert("fault", fault);
    entry.insert("note", ctx.note);
    m_requests.append(entry);
    // Only the newest 20000 entries are kept in memory.
    if (m_requests.size() > 20000)
        m_requests.remove(0, m_requests.size() - 20000);
    if (m_log) {
        // One compact JSON line per request, flushed at once so the file is complete even while
        // the service runs.
        m_log->write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        m_log->flush();
    }
    emit requestLogged(entry);

    if (delayed)
        QTimer::singleShot(m_faults.delayMs, this, [respond, r] { respond(r); });
    else
        respond(r);
}

} // namespace kestrel::localservice
