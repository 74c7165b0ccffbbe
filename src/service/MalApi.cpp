/*
 * Talks to the list service's REST interface. It builds request URLs from the configured
 * endpoints, sends them through the OAuth client held in mAuth, and turns the JSON answers into
 * anime and manga entries and list statuses. Every number from the network is range-checked before
 * any conversion, so an oversized or malformed value reads as empty or 0 instead of overflowing.
 * Requests go through call, which adds the service's own error words to failed answers; failures
 * reach the owner's FAuthCallback through onAuthCallback, while each Api_ method forwards its own
 * successes under its own name. ApplySettings stores the settings pointer and sets the client ID,
 * proxy and compression on both HTTP clients.
 */
#include "service/MalApi.h"

#include "core/Settings.h"
#include "service/ListRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>
#include <cmath>
#include <utility>

namespace kestrel {

namespace {

// Content type that call passes with every request, whether or not it carries a body.
const QByteArray kFormType = "application/x-www-form-urlencoded";

// The status sub-members, in braces after my_list_status; used alone by Api_GetListStatus and
// appended to the list fields below.
const QString kAnimeStatusFields =
    QStringLiteral("my_list_status{status,score,num_watched_episodes,is_rewatching,start_date,finish_date,priority,"
                   "num_times_rewatched,rewatch_value,tags,comments,updated_at}");
const QString kMangaStatusFields =
    QStringLiteral("my_list_status{status,score,num_volumes_read,num_chapters_read,is_rereading,start_date,finish_date,"
                   "priority,num_times_reread,reread_value,tags,comments,updated_at}");
// Fields asked for on each list page. The trailing comma joins kAnimeStatusFields, so
// my_list_status is named both bare and with its sub-members.
const QString kAnimeFields =
    QStringLiteral(
        "id,title,main_picture,alternative_titles,start_date,end_date,synopsis,mean,rank,popularity,"
        "num_list_users,num_scoring_users,nsfw,genres,created_at,updated_at,media_type,status,my_list_status,"
        "num_episodes,start_season,broadcast,source,average_episode_duration,rating,studios,favorites_info,")
    + kAnimeStatusFields;
// The manga counterpart of kAnimeFields, ending in the same way with kMangaStatusFields.
const QString kMangaFields =
    QStringLiteral(
        "id,title,main_picture,alternative_titles,start_date,end_date,synopsis,mean,rank,popularity,"
        "num_list_users,num_scoring_users,nsfw,genres,created_at,updated_at,media_type,status,my_list_status,"
        "num_volumes,num_chapters,authors,")
    + kMangaStatusFields;
// Fields that Api_GetUserInfo asks for on the signed-in user.
const QString kUserFields = QStringLiteral(
    "id,name,picture,gender,birthday,location,joined_at,anime_statistics,time_zone,is_supported,is_online,"
    "last_activity_at");

// Numbers from the network are checked before any conversion: a double at or
// beyond 2^63, or not finite, fits no integer and counts as missing.
constexpr double kTwoTo63 = 9223372036854775808.0;

// True for a finite d in [-2^63, 2^63). The upper bound is exclusive because 2^63 itself does not
// fit qint64, while -2^63 does. For example, 1e19 fails and 42.7 passes.
bool inInt64Range(double d)
{
    return std::isfinite(d) && d >= -kTwoTo63 && d < kTwoTo63;
}

// A member that is there: not absent, not null, not an out-of-range number.
bool present(const QJsonValue &v)
{
    // Absent and JSON null both count as missing; strings, bools, arrays and objects count as
    // present.
    if (v.isUndefined() || v.isNull())
        return false;
    return !v.isDouble() || inInt64Range(v.toDouble());
}

// A text member; numbers are written in decimal.
QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!inInt64Range(d))
            return {};
        // Whole numbers print with no fraction, so 12.0 gives "12". Other values keep up to 17
        // significant digits, so 7.5 gives "7.5".
        if (d == std::trunc(d))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    // Bools, arrays, objects, null and absent values all give an empty text.
    return {};
}

// A whole number of type T; numeric texts count (the service writes some
// counts as texts). Fractions are cut; values T cannot hold give 0.
template <class T = int> T integer(const QJsonValue &v)
{
    // Starts at 0, so bools, arrays, objects and missing values fall through to 0.
    qint64 n = 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!inInt64Range(d))
            return 0;
        // The cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
        n = qint64(d);
    } else if (v.isString()) {
        bool ok = false;
        // A text must be a whole decimal integer. "12" reads as 12, while "12.5" and "" fail and
        // give 0.
        n = v.toString().toLongLong(&ok);
        if (!ok)
            return 0;
    }
    // Values outside T give 0 instead of wrapping. For example, -1 for quint32 or 3000000000 for
    // int both give 0.
    if (!std::in_range<T>(n))
        return 0;
    return T(n);
}

double real(const QJsonValue &v)
{
    const double d = v.isDouble() ? v.toDouble() : v.isString() ? v.toString().toDouble() : 0;
    return inInt64Range(d) ? d : 0;
}

// Reads the medium and large URLs of a picture object; a non-object gives two empty texts.
RPicture ReadPicture(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    return {text(o.value(QLatin1String("medium"))), text(o.value(QLatin1String("large")))};
}

// Joins the names of an array of objects with bare commas, giving "Action,Drama"; a non-array
// gives an empty text.
QString joinedNames(const QJsonValue &v)
{
    QStringList names;
    for (const QJsonValue &g : v.toArray())
        names << text(g.toObject().value(QLatin1String("name")));
    return names.join(QLatin1Char(','));
}

// Date-times, and dates alone as midnight UTC.
QDateTime dateOrDateTime(const QJsonValue &v)
{
    const QString t = text(v);
    const QDateTime dt = ParseIsoDateTime(t);
    // isNoDate marks a text that held no full date-time; in that case the text is read as a date
    // alone.
    if (!isNoDate(dt))
        return dt;
    return QDateTime(ParseApiDate(t), QTime(0, 0), QTimeZone::utc());
}

// For each related entry, id, title and picture come from the inner node, and the relation kind
// comes from the element itself.
QList<RRelatedEntry> readRelated(const QJsonValue &v)
{
    QList<RRelatedEntry> list;
    for (const QJsonValue &e : v.toArray()) {
        const QJsonObject o = e.toObject();
        const QJsonObject node = o.value(QLatin1String("node")).toObject();
        list.append({text(node.value(QLatin1String("id"))), text(node.value(QLatin1String("title"))),
                     ReadPicture(node.value(QLatin1String("main_picture"))),
                     text(o.value(QLatin1String("relation_type"))),
                     text(o.value(QLatin1String("relation_type_formatted")))});
    }
    return list;
}

// For each recommendation, the entry comes from the inner node and the recommendation count from
// the element.
QList<RRec> readRecommendations(const QJsonValue &v)
{
    QList<RRec> list;
    for (const QJsonValue &e : v.toArray()) {
        const QJsonObject o = e.toObject();
        const QJsonObject node = o.value(QLatin1String("node")).toObject();
        list.append({text(node.value(QLatin1String("id"))), text(node.value(QLatin1String("title"))),
                     ReadPicture(node.value(QLatin1String("main_picture"))),
                     integer<int>(o.value(QLatin1String("num_recommendations")))});
    }
    return list;
}

QList<RPicture> readPictures(const QJsonValue &v)
{
    QList<RPicture> list;
    for (const QJsonValue &e : v.toArray())
        list.append(ReadPicture(e));
    return list;
}

// Fills the members that anime and manga share. Every member is overwritten, alt_titles included,
// so a reused entry keeps no value from an earlier read.
void readCommon(const QString &id, TEntryBase &e, const QJsonObject &node, CodeTable mediaTypes, CodeTable statuses)
{
    e.id = id;
    e.title = text(node.value(QLatin1String("title")));
    e.main_picture = ReadPicture(node.value(QLatin1String("main_picture")));

    const QJsonValue alt = node.value(QLatin1String("alternative_titles"));
    if (alt.isObject()) {
        const QJsonObject a = alt.toObject();
        e.alt_titles.en = text(a.value(QLatin1String("en")));
        // The Japanese title is read under "ja", and under "jp" only when "ja" is absent.
        e.alt_titles.jp = text(a.value(QLatin1String("ja")).isUndefined() ? a.value(QLatin1String("jp"))
                                                                          : a.value(QLatin1String("ja")));
        e.alt_titles.Syns.clear();
        for (const QJsonValue &s : a.value(QLatin1String("synonyms")).toArray())
            e.alt_titles.Syns << text(s);
        // rebuildAlt runs after en, jp and Syns are set, so it sees the new values.
        e.alt_titles.rebuildAlt();
    } else {
        e.alt_titles = {};
    }

    e.start_date = ParseApiDate(text(node.value(QLatin1String("start_date"))));
    e.end_date = ParseApiDate(text(node.value(QLatin1String("end_date"))));
    e.synopsis = text(node.value(QLatin1String("synopsis")));
    e.mean = real(node.value(QLatin1String("mean")));
    e.rank = integer<quint32>(node.value(QLatin1String("rank")));
    e.popularity = integer<quint32>(node.value(QLatin1String("popularity")));
    e.num_list_users = integer<quint32>(node.value(QLatin1String("num_list_users")));
    e.num_scoring_users = integer<quint32>(node.value(QLatin1String("num_scoring_users")));
    e.nsfw = text(node.value(QLatin1String("nsfw")));
    e.genres = joinedNames(node.value(QLatin1String("genres")));
    e.created_at = dateOrDateTime(node.value(QLatin1String("created_at")));
    e.updated_at = dateOrDateTime(node.value(QLatin1String("updated_at")));
    // An unknown media type name falls back to code 0, and an unknown status to code 3.
    const int type = CodeFromName(mediaTypes, text(node.value(QLatin1String("media_type"))));
    e.media_type = type < 0 ? 0 : type;
    const int status = CodeFromName(statuses, text(node.value(QLatin1String("status"))));
    e.status = status < 0 ? 3 : status;
}

void readStatusCommon(RUserEntryBase &u, const QJsonObject &o, CodeTable statuses)
{
    // The status is taken only when present, so an answer without one keeps the entry's earlier
    // status. The other members are always overwritten, with 0 or empty when missing.
    const QJsonValue status = o.value(QLatin1String("status"));
    if (present(status))
        u.status = CodeFromName(statuses, text(status));
    u.score = integer<int>(o.value(QLatin1String("score")));
    u.start_date = ParseApiDate(text(o.value(QLatin1String("start_date"))));
    u.finish_date = ParseApiDate(text(o.value(QLatin1String("finish_date"))));
    u.priority = integer<int>(o.value(QLatin1String("priority")));
    u.comments = text(o.value(QLatin1String("comments")));
    u.updated_at = ParseIsoDateTime(text(o.value(QLatin1String("updated_at"))));
    // Tags may arrive as an array or as one text; JoinTags brings either form to "a, b".
    u.tags = JoinTags(o.value(QLatin1String("tags")));
}

// ok is true only for valid JSON whose top level is an object. An array or a parse error gives
// false together with an empty object.
QJsonObject jsonObject(const QByteArray &body, bool *ok)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// Accepts 1 to 18 ASCII digits, which always fit qint64. Anything else, such as "12a", "-5" or "
// 7", is refused before it can reach a URL path.
bool isDecimalId(const QString &id)
{
    if (id.isEmpty() || id.size() > 18)
        return false;
    for (QChar c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

// Each array element is simplified and empty ones are dropped, so ["  a ", "", "b"] gives "a, b".
// Numeric elements print in decimal.
QString JoinTags(const QJsonValue &v)
{
    if (v.isString())
        return JoinTags(v.toString());
    QStringList tags;
    for (const QJsonValue &t : v.toArray())
        if (const QString one = text(t).simplified(); !one.isEmpty())
            tags.append(one);
    return tags.join(QStringLiteral(", "));
}

// Splits at commas, collapses blanks inside each piece and drops empty pieces, so " x ,, y  z"
// gives "x, y z".
QString JoinTags(const QString &typed)
{
    QStringList tags;
    for (const QString &t : typed.split(QLatin1Char(',')))
        if (const QString one = t.simplified(); !one.isEmpty())
            tags.append(one);
    return tags.join(QStringLiteral(", "));
}

// detailed adds the members that only the single-entry answer carries. List pages pass false,
// which leaves those members as they were.
void ReadAnimeNode(const QString &id, TAnimeEntry &a, const QJsonObject &node, bool detailed)
{
    readCommon(id, a, node, AnimeMediaTypeNames, AnimeAiringStatusNames);
    a.num_episodes = integer<int>(node.value(QLatin1String("num_episodes")));
    const QJsonObject season = node.value(QLatin1String("start_season")).toObject();
    a.start_season = text(season.value(QLatin1String("season")));
    a.start_season_year = integer<int>(season.value(QLatin1String("year")));
    const QJsonObject broadcast = node.value(QLatin1String("broadcast")).toObject();
    a.broadcast_day = text(broadcast.value(QLatin1String("day_of_the_week")));
    a.broadcast_time = text(broadcast.value(QLatin1String("start_time")));
    a.source = text(node.value(QLatin1String("source")));
    a.avg_ep_time = integer<int>(node.value(QLatin1String("average_episode_duration")));
    a.rating = text(node.value(QLatin1String("rating")));
    a.studios = joinedNames(node.value(QLatin1String("studios")));
    a.favorites_added_at =
        ParseIsoDateTime(text(node.value(QLatin1String("favorites_info")).toObject().value(QLatin1String("added_at"))));
    if (!detailed)
        return;
    a.pictures = readPictures(node.value(QLatin1String("pictures")));
    a.background = text(node.value(QLatin1String("background")));
    a.related_anime = readRelated(node.value(QLatin1String("related_anime")));
    a.related_manga = readRelated(node.value(QLatin1String("related_manga")));
    a.recommendations = readRecommendations(node.value(QLatin1String("recommendations")));
    const QJsonObject stats = node.value(QLatin1String("statistics")).toObject();
    const QJsonObject counts = stats.value(QLatin1String("status")).toObject();
    a.statistics.num_list_users = integer<int>(stats.value(QLatin1String("num_list_users")));
    a.statistics.watching = integer<int>(counts.value(QLatin1String("watching")));
    a.statistics.completed = integer<int>(counts.value(QLatin1String("completed")));
    a.statistics.on_hold = integer<int>(counts.value(QLatin1String("on_hold")));
    a.statistics.dropped = integer<int>(counts.value(QLatin1String("dropped")));
    a.statistics.ptw = integer<int>(counts.value(QLatin1String("plan_to_watch")));
    // Cleared before it is refilled, so a repeated detailed read does not append duplicates.
    a.promo_videos.clear();
    for (const QJsonValue &e : node.value(QLatin1String("promotional_videos")).toArray()) {
        const QJsonObject o = e.toObject();
        a.promo_videos.append({text(o.value(QLatin1String("title"))), text(o.value(QLatin1String("url"))),
                               text(o.value(QLatin1String("player_url"))),
                               text(o.value(QLatin1String("thumbnail_url")))});
    }
}

void ReadMangaNode(const QString &id, TMangaEntry &m, const QJsonObject &node, bool detailed)
{
    readCommon(id, m, node, MangaMediaTypeNames, MangaPublishingStatusNames);
    m.num_volumes = integer<int>(node.value(QLatin1String("num_volumes")));
    m.num_chapters = integer<int>(node.value(QLatin1String("num_chapters")));
    // Authors are rebuilt on every read, whether detailed or not.
    m.authors.clear();
    for (const QJsonValue &e : node.value(QLatin1String("authors")).toArray()) {
        const QJsonObject o = e.toObject();
        const QJsonObject n = o.value(QLatin1String("node")).toObject();
        m.authors.append({text(n.value(QLatin1String("id"))), text(n.value(QLatin1String("first_name"))),
                          text(n.value(QLatin1String("last_name"))), text(o.value(QLatin1String("role")))});
    }
    if (!detailed)
        return;
    m.pictures = readPictures(node.value(QLatin1String("pictures")));
    m.background = text(node.value(QLatin1String("background")));
    m.related_anime = readRelated(node.value(QLatin1String("related_anime")));
    m.related_manga = readRelated(node.value(QLatin1String("related_manga")));
    m.recommendations = readRecommendations(node.value(QLatin1String("recommendations")));
    m.serialization.clear();
    for (const QJsonValue &e : node.value(QLatin1String("serialization")).toArray()) {
        const QJsonObject o = e.toObject();
        const QJsonObject n = o.value(QLatin1String("node")).toObject();
        m.serialization.append({text(n.value(QLatin1String("id"))), text(n.value(QLatin1String("name"))),
                                text(o.value(QLatin1String("role")))});
    }
}

void ReadAnimeListStatus(RAnimeUserEntry &u, const QJsonObject &o)
{
    readStatusCommon(u, o, AnimeListStatusNames);
    // Either spelling of the watched count is accepted. num_episodes_watched wins whenever the key
    // exists, even when its value is null.
    const QJsonValue watched = o.contains(QLatin1String("num_episodes_watched"))
        ? o.value(QLatin1String("num_episodes_watched"))
        : o.value(QLatin1String("num_watched_episodes"));
    u.num_watched_episodes = integer<int>(watched);
    // toBool gives false for anything but a JSON true, missing values included.
    u.is_rewatching = o.value(QLatin1String("is_rewatching")).toBool();
    u.num_times_rewatched = integer<int>(o.value(QLatin1String("num_times_rewatched")));
    u.rewatch_value = integer<int>(o.value(QLatin1String("rewatch_value")));
}

void ReadMangaListStatus(RMangaUserEntry &u, const QJsonObject &o)
{
    readStatusCommon(u, o, MangaListStatusNames);
    u.num_volumes_read = integer<int>(o.value(QLatin1String("num_volumes_read")));
    u.num_chapters_read = integer<int>(o.value(QLatin1String("num_chapters_read")));
    u.is_rereading = o.value(QLatin1String("is_rereading")).toBool();
    u.num_times_reread = integer<int>(o.value(QLatin1String("num_times_reread")));
    u.reread_value = integer<int>(o.value(QLatin1String("reread_value")));
}

QJsonObject ListStatusOf(const QJsonObject &element)
{
    // The element's "list_status" may carry only the basic members while the
    // node's "my_list_status" carries the ones asked for: take them all.
    const QJsonObject sources[] = {
        element.value(QLatin1String("list_status")).toObject(),
        element.value(QLatin1String("node")).toObject().value(QLatin1String("my_list_status")).toObject(),
        element.value(QLatin1String("my_list_status")).toObject(),
    };
    // Start from the richest; the others add what it lacks, and the earlier
    // ones win where they differ.
    qsizetype richest = 0;
    // A tie keeps the earlier source, so with equal sizes list_status is the base.
    for (qsizetype i = 1; i < 3; ++i)
        if (sources[i].size() > sources[richest].size())
            richest = i;
    QJsonObject merged = sources[richest];
    for (qsizetype i = 0; i < 3; ++i) {
        if (i == richest)
            continue;
        for (auto it = sources[i].begin(); it != sources[i].end(); ++it) {
            const auto have = merged.constFind(it.key());
            // A key missing from the base is added from any source. A differing value replaces the
            // base's only when its source comes before the base. Example: the base is source 1 and
            // list_status has another score, so list_status's score wins; a differing value in
            // source 2 is ignored.
            if (have == merged.constEnd() || (i < richest && have.value() != it.value()))
                merged.insert(it.key(), it.value());
        }
    }
    return merged;
}

// The browser page that onAuthCallback hands to mAuth as WebResponse when it gets crWebSrvData.
QString AuthPageHtml()
{
    QStringList lines{QStringLiteral("<html><head>"), QStringLiteral("<title>Kestrel Auth</title>"),
                      QStringLiteral("</head><body>")};
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("<br>");
    lines << QStringLiteral("<center>MAL Authentication process complete, you can close this window now.</center>")
          << QStringLiteral("</body></html>");
    return lines.join(QLatin1Char('\n'));
}

// Precedence is the endpoints' client ID, then the setting, then the built-in kClientId. Each is
// trimmed, and a blank one is skipped.
QString EffectiveClientId(const TEndpoints &endpoints, const QString &setting)
{
    if (!endpoints.clientId.trimmed().isEmpty())
        return endpoints.clientId.trimmed();
    if (!setting.trimmed().isEmpty())
        return setting.trimmed();
    return QString::fromLatin1(kClientId);
}

// True only when no client ID is configured and the service host is the default endpoint's host or
// one of its subdomains; a custom host never needs one. Only the configured host is lower-cased
// before comparing.
bool NeedsOwnClientId(const TEndpoints &endpoints, const QString &setting)
{
    if (!endpoints.clientId.trimmed().isEmpty() || !setting.trimmed().isEmpty())
        return false;
    const QString host = QUrl(endpoints.serviceUrl).host().toLower();
    const QString real = QUrl(TEndpoints().serviceUrl).host();
    return host == real || host.endsWith(QLatin1Char('.') + real);
}

// %1 is the service's /apiconfig page, and %2 is the redirect URL the user must register there.
QString OwnClientIdHelp(const TEndpoints &endpoints, const QString &redirect)
{
    return QStringLiteral("To log in, Kestrel needs a client ID of your own from MyAnimeList.\n\n"
                          "1. Log in on the site and open %1, then \"Create ID\" (App Type \"other\").\n"
                          "2. Enter as its App Redirect URL exactly: %2\n"
                          "3. Copy the Client ID it shows into Settings > System > \"List service client ID\", "
                          "or start Kestrel with --client-id ID (or KESTREL_CLIENT_ID=ID in the environment).\n\n"
                          "Then log in again.")
        .arg(endpoints.service(QStringLiteral("/apiconfig")).toString(), redirect);
}

TMALApi::TMALApi(TEndpoints endpoints) : m_endpoints(std::move(endpoints))
{
    mAuth.ServerIP = QStringLiteral("127.0.0.1");
    mAuth.ServerPort = QStringLiteral("7700");
    mAuth.OAData.ClientID = EffectiveClientId(m_endpoints, {});
    mAuth.OAData.ClientSecret.clear();
    mAuth.OAData.ClientWebPath = QStringLiteral("/kestrel");
    mAuth.OAData.URLAuth = m_endpoints.service(QStringLiteral("/v1/oauth2/authorize")).toString();
    mAuth.OAData.URLAuthToken = m_endpoints.service(QStringLiteral("/v1/oauth2/token")).toString();
    mAuth.OAData.URLRedirect = QStringLiteral("http://127.0.0.1:7700/kestrel");
    mAuth.OAData.URLAuthType = QStringLiteral("code");
    mAuth.FAuthCallback = [this](CallbackReasons reason, const QString &caller, const RResponseVars &result) {
        onAuthCallback(reason, caller, result);
    };
    mAuth.FAddDebug = [this](const QString &txt, quint8 level, bool lineFeed) {
        if (FAddDebug)
            FAddDebug(txt, level, lineFeed);
    };
    // Headers of legacy requests are logged at level 2 through debug.
    m_legacyHttp.onRequestHeaders = [this](const QString &lines) {
        debug(QStringLiteral("Request Headers:\r\n") + lines, 2);
    };
}

TMALApi::~TMALApi()
{
    // Reset first, because both lambdas capture this and mAuth is destroyed only after this body
    // has run.
    mAuth.FAuthCallback = nullptr;
    mAuth.FAddDebug = nullptr;
}

void TMALApi::debug(const QString &text, quint8 level)
{
    // Text passes through MaskSecrets before it reaches the log callback; nothing happens when no
    // callback is set.
    if (FAddDebug)
        FAddDebug(MaskSecrets(text), level, true);
}

QString TMALApi::apiUrl(const QString &pathAndQuery) const
{
    QString base = m_endpoints.apiUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + pathAndQuery;
}

void TMALApi::RestoreTokens(const TSettings &settings)
{
    mAuth.Tokens.access_token = settings.Sys_AccessToken;
    mAuth.Tokens.refresh_token = settings.Sys_RefToken;
    mAuth.Tokens.TokenRefreshTime = settings.Sys_AccTokenExpires;
    mAuth.Tokens.LastTokenRefresh = settings.Sys_AccTokenLastRef;
    // Ready only when both tokens were stored; an access token without a refresh token counts as
    // not signed in.
    AuthReady = !settings.Sys_AccessToken.isEmpty() && !settings.Sys_RefToken.isEmpty();
}

void TMALApi::StoreTokens(TSettings &settings) const
{
    settings.Sys_AccessToken = mAuth.Tokens.access_token;
    settings.Sys_RefToken = mAuth.Tokens.refresh_token;
    settings.Sys_AccTokenExpires = mAuth.Tokens.TokenRefreshTime;
    settings.Sys_AccTokenLastRef = mAuth.Tokens.LastTokenRefresh;
}

void TMALApi::ApplySettings(const TSettings &settings)
{
    // Only the pointer is kept, so the settings object must outlive this one or be applied again.
    Settings = &settings;
    mAuth.OAData.ClientID = EffectiveClientId(m_endpoints, settings.Opt_System_ClientID);
    const QNetworkProxy proxy = ProxyFromSettings(settings);
    // The OAuth client and the legacy XML client get the same proxy and the same gzip setting.
    mAuth.http().setProxy(proxy);
    mAuth.http().gzip = settings.Opt_System_UseGzip2;
    m_legacyHttp.setProxy(proxy);
    m_legacyHttp.gzip = settings.Opt_System_UseGzip2;
}

namespace {
// A failed answer's message gets the service's own words added.
void addServiceMessage(RResponseVars &r)
{
    // Successful answers are left untouched. For a failed one, a JSON "message" member is
    // appended, or "error" when that is empty, so ErrorMsg E becomes "E: invalid q"; a body that
    // is not JSON adds nothing.
    if (r.Success)
        return;
    bool ok = false;
    const QJsonObject o = jsonObject(r.Body, &ok);
    QString message = text(o.value(QLatin1String("message")));
    if (message.isEmpty())
        message = text(o.value(QLatin1String("error")));
    if (!message.isEmpty())
        r.ErrorMsg += QStringLiteral(": ") + message;
}
} // namespace

void TMALApi::onAuthCallback(CallbackReasons reason, const QString &caller, const RResponseVars &result)
{
    Q_UNUSED(caller);
    debug(QStringLiteral("API Callback"), 2);
    // crWebSrvData only asks for the browser page. It changes no state and is not forwarded.
    if (reason == crWebSrvData) {
        mAuth.WebResponse = AuthPageHtml();
        return;
    }
    // Works on a copy, so the added message does not alter the caller's result.
    RResponseVars r = result;
    addServiceMessage(r);
    // A failed call leaves the tokens usable unless the service refused them.
    switch (reason) {
    case crAuthorized:
    case crTokenRefreshed: AuthReady = true; break;
    case crAuthFailed:
    case crAuthTimeout: AuthReady = false; break;
    case crRefreshFailed:
        if (r.LoginRefused)
            AuthReady = false;
        break;
    // Any other reason, such as a finished API call, drops readiness only on HTTP 401.
    default:
        if (r.HTTPCode == 401)
            AuthReady = false;
        break;
    }
    // Successful API calls stop here. Each Api_ method reports its own success under its own name.
    if (reason == crApiCallComplete && r.Success)
        return;
    if (FAuthCallback)
        FAuthCallback(reason, QStringLiteral("API Callback"), r);
}

// Turns a local failure into a failed response and routes it through onAuthCallback like a network
// failure. HTTPCode is left as the caller or the last answer set it.
void TMALApi::reportFailure(TApiResult &result, const QString &message)
{
    result.Response.Success = false;
    result.Response.ErrorMsg = message;
    result.Response.Body.clear();
    onAuthCallback(crApiCallComplete, QString(), result.Response);
}

RResponseVars TMALApi::call(const QString &url, const QByteArray &params, CallTypes type)
{
    // The client's callback saw the same answer, with the same message.
    RResponseVars r = mAuth.ApiCall(url, params, type, kFormType);
    addServiceMessage(r);
    return r;
}

void TMALApi::Login()
{
    mAuth.StartAuth();
}

TApiResult TMALApi::Api_GetUserInfo()
{
    TApiResult result;
    result.Command = 3;
    result.Response = call(apiUrl(QStringLiteral("/v2/users/@me?fields=") + kUserFields), {}, callGET);
    // Only a successful call is forwarded here; a failure already reached the callback through
    // onAuthCallback.
    if (result && FAuthCallback)
        FAuthCallback(crApiCallComplete, QStringLiteral("Api_GetUserInfo"), result.Response);
    return result;
}

TApiResult TMALApi::Api_Search(bool manga, const QString &query, const QString &fields, int limit)
{
    TApiResult result;
    result.Command = 5;
    const QString path = manga ? QStringLiteral("/v2/manga?q=") : QStringLiteral("/v2/anime?q=");
    // The query is percent-encoded, while fields goes into the URL as given.
    result.Response = call(apiUrl(path + PercentEncode8(query) + QStringLiteral("&limit=") + QString::number(limit)
                                  + QStringLiteral("&nsfw=true&fields=") + fields),
                           {}, callGET);
    if (result && FAuthCallback)
        FAuthCallback(crApiCallComplete, QStringLiteral("Api_Search"), result.Response);
    return result;
}

namespace {

// Merges one list page into dict. Each element with an object node and a non-empty id is added to
// seen, created in dict when new, refilled without detailed members and marked MyList. It returns
// false only when the body is not a JSON object; next receives the paging link, or empty text on
// the last page.
template <class Entry, class Dict>
bool readListPage(const QByteArray &body, Dict &dict, QSet<QString> &seen, QString &next,
                  void (*readNode)(const QString &, Entry &, const QJsonObject &, bool),
                  void (*readStatus)(decltype(Entry::User) &, const QJsonObject &))
{
    bool ok = false;
    const QJsonObject doc = jsonObject(body, &ok);
    if (!ok)
        return false;
    const QJsonArray data = doc.value(QLatin1String("data")).toArray();
    for (const QJsonValue &v : data) {
        const QJsonObject element = v.toObject();
        const QJsonValue nodeValue = element.value(QLatin1String("node"));
        if (!nodeValue.isObject())
            continue;
        const QJsonObject node = nodeValue.toObject();
        const QString id = text(node.value(QLatin1String("id")));
        if (id.isEmpty())
            continue;
        seen.insert(id);
        auto &slot = dict[id];
        // An existing entry is reused, so detailed members from an earlier detailed read survive.
        if (!slot)
            slot = std::make_unique<Entry>();
        readNode(id, *slot, node, false);
        slot->MyList = true;
        const QJsonObject status = ListStatusOf(element);
        // An element without any status keeps the user data read before.
        if (!status.isEmpty())
            readStatus(slot->User, status);
    }
    next = text(doc.value(QLatin1String("paging")).toObject().value(QLatin1String("next")));
    return true;
}

} // namespace

bool ReadAnimeListPage(const QByteArray &body, TAnimeDict &dict, QSet<QString> &seen, QString &next)
{
    return readListPage<TAnimeEntry>(body, dict, seen, next, &ReadAnimeNode, &ReadAnimeListStatus);
}

bool ReadMangaListPage(const QByteArray &body, TMangaDict &dict, QSet<QString> &seen, QString &next)
{
    return readListPage<TMangaEntry>(body, dict, seen, next, &ReadMangaNode, &ReadMangaListStatus);
}

// Fetches pages from firstUrl until paging.next is empty, then prunes dict to the ids seen and
// marks kind as fresh. A failed call, an unreadable page, a next link on another scheme, host or
// port, or too many pages stops the download. In that case dict is partly updated and not pruned,
// and m_fresh is left unchanged.
template <class Dict>
TApiResult TMALApi::downloadList(int kind, const QString &firstUrl, Dict &dict,
                                 bool (*readPage)(const QByteArray &, Dict &, QSet<QString> &, QString &))
{
    TApiResult result;
    result.Command = 10;
    const QUrl first(firstUrl);
    QSet<QString> seen;
    QString url = firstUrl;
    for (int page = 1;; ++page) {
        debug(QStringLiteral("Looping: ") + url, 2);
        result.Response = call(url, {}, callGET);
        if (!result)
            return result; // reported by the callback
        QString next;
        if (!readPage(result.Response.Body, dict, seen, next)) {
            reportFailure(result, QStringLiteral("Error in data response"));
            return result;
        }
        if (next.isEmpty())
            break;
        const QUrl nextUrl(next);
        if (nextUrl.scheme() != first.scheme() || nextUrl.host() != first.host()
            || nextUrl.port(-1) != first.port(-1)) {
            reportFailure(result,
                          QStringLiteral("The next list page is on another host: ")
                              + nextUrl.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery));
            return result;
        }
        if (page >= MaxListPages) {
            reportFailure(result, QStringLiteral("The list has more than %1 pages").arg(MaxListPages));
            return result;
        }
        url = next;
    }
    // Runs only after every page was read: entries that no page named are erased, so dict holds
    // exactly the downloaded list.
    for (auto it = dict.begin(); it != dict.end();) {
        if (seen.contains(it->first))
            ++it;
        else
            it = dict.erase(it);
    }
    // Index 0 is the anime list and index 1 the manga list, matching the kind passed in.
    m_fresh[kind] = true;
    if (FAuthCallback)
        FAuthCallback(crApiCallComplete, QStringLiteral("Api_GetUserAList"), result.Response);
    return result;
}

TApiResult TMALApi::Api_GetUserAList(const QString &User)
{
    // The page size would come from MyInfo, which nothing fills: always 1000.
    int pageSize = MyInfo.AnimeStats.num_items;
    if (pageSize <= 0 || pageSize > 1000)
        pageSize = 1000;
    // The user name is percent-encoded with '@' kept, so "@me" goes through unchanged.
    const QString url = apiUrl(QStringLiteral("/v2/users/") + QString::fromLatin1(QUrl::toPercentEncoding(User, "@"))
                               + QStringLiteral("/animelist?fields=") + kAnimeFields + QStringLiteral("&nsfw=1&limit=")
                               + QString::number(pageSize));
    return downloadList(0, url, AList, &ReadAnimeListPage);
}

TApiResult TMALApi::Api_GetUserMList(const QString &User)
{
    const QString url =
        apiUrl(QStringLiteral("/v2/users/") + QString::fromLatin1(QUrl::toPercentEncoding(User, "@"))
               + QStringLiteral("/mangalist?fields=") + kMangaFields + QStringLiteral("&nsfw=1&limit=1000"));
    return downloadList(1, url, MList, &ReadMangaListPage);
}

// Shared by updates and deletes. The id is checked before any URL is built, the request goes to
// /v2/{kind}/{id}/my_list_status, and only a success is forwarded under name. command tells the
// caller which request produced the result.
TApiResult TMALApi::sendEntry(const QString &kindPath, const QString &id, CallTypes type, const QByteArray &body,
                              int command, const QString &name)
{
    TApiResult result;
    result.Command = command;
    if (!isDecimalId(id)) {
        result.Response.HTTPCode = -1; // nothing sent
        reportFailure(result, QStringLiteral("Invalid id: ") + id.left(20));
        return result;
    }
    const QString url =
        apiUrl(QStringLiteral("/v2/") + kindPath + QLatin1Char('/') + id + QStringLiteral("/my_list_status"));
    result.Response = call(url, body, type);
    // Logged whether or not the call succeeded.
    debug(name + QStringLiteral(" complete: ") + id, 2);
    if (result && FAuthCallback)
        FAuthCallback(crApiCallComplete, name, result.Response);
    return result;
}

namespace {
// The entry's status as the service answered it; without one the entry is
// no longer on the list. Entries the list does not hold are left to the next
// download.
template <class Dict, class User>
void takeListStatus(Dict &dict, const QString &id, const QJsonValue &status, void (*read)(User &, const QJsonObject &))
{
    // A missing or null status erases id, which does nothing when the id is not held.
    if (!status.isObject()) {
        dict.erase(id);
        return;
    }
    const auto it = dict.find(id);
    if (it != dict.end() && it->second)
        read(it->second->User, status.toObject());
}
} // namespace

// Refreshes one entry's list status by asking for the item with only its status fields. The dict
// is updated before success is reported.
TApiResult TMALApi::Api_GetListStatus(int kind, const QString &id)
{
    TApiResult result;
    result.Command = 12;
    if (!isDecimalId(id)) {
        result.Response.HTTPCode = -1; // nothing sent
        reportFailure(result, QStringLiteral("Invalid id: ") + id.left(20));
        return result;
    }
    // Any kind other than 0 is treated as manga.
    const bool manga = kind != 0;
    result.Response = call(apiUrl((manga ? QStringLiteral("/v2/manga/") : QStringLiteral("/v2/anime/")) + id
                                  + QStringLiteral("?fields=") + (manga ? kMangaStatusFields : kAnimeStatusFields)),
                           {}, callGET);
    if (!result)
        return result; // reported by the callback
    bool ok = false;
    const QJsonObject node = jsonObject(result.Response.Body, &ok);
    if (!ok) {
        reportFailure(result, QStringLiteral("Error in data response"));
        return result;
    }
    const QJsonValue status = node.value(QLatin1String("my_list_status"));
    if (manga)
        takeListStatus(MList, id, status, &ReadMangaListStatus);
    else
        takeListStatus(AList, id, status, &ReadAnimeListStatus);
    if (FAuthCallback)
        FAuthCallback(crApiCallComplete, QStringLiteral("Api_GetListStatus"), result.Response);
    return result;
}

TApiResult TMALApi::Api_UpdateAnimeEntry(const AnimeUpdateType &r)
{
    // The id is trimmed before it is checked, so " 123 " passes.
    return sendEntry(QStringLiteral("anime"), r.MalID.trimmed(), callPATCH, AnimeUpdateBody(r), 11,
                     QStringLiteral("Api_UpdateAnimeEntry"));
}

TApiResult TMALApi::Api_UpdateMangaEntry(const MangaUpdateType &r)
{
    return sendEntry(QStringLiteral("manga"), r.MalID.trimmed(), callPATCH, MangaUpdateBody(r), 21,
                     QStringLiteral("Api_UpdateMangaEntry"));
}

// Delete ids are not trimmed, so " 123" fails isDecimalId and nothing is sent.
TApiResult TMALApi::Api_DeleteUserAnime(const QString &AnimeID)
{
    return sendEntry(QStringLiteral("anime"), AnimeID, callDELETE, {}, 13, QStringLiteral("Api_DeleteUserAnime"));
}

TApiResult TMALApi::Api_DeleteUserManga(const QString &MangaID)
{
    return sendEntry(QStringLiteral("manga"), MangaID, callDELETE, {}, 33, QStringLiteral("Api_DeleteUserManga"));
}

} // namespace kestrel
