// REST v2 of the list service: the user, the lists with paging, list status
// changes, search and details.
#include "Handlers.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>

namespace kestrel::localservice {

// Prefixes ctx.base only to values starting with "/": "/img/1.jpg" becomes base + "/img/1.jpg",
// while a full URL or an empty string is returned unchanged.
QString absoluteUrl(const RequestContext &ctx, const QString &pathOrUrl)
{
    return pathOrUrl.startsWith(QLatin1Char('/')) ? ctx.base + pathOrUrl : pathOrUrl;
}

// Rewrites every value of the picture object; a value that is not a string becomes an empty string
// through toString().
QJsonObject absolutePicture(const RequestContext &ctx, const QJsonObject &picture)
{
    QJsonObject out;
    for (auto it = picture.begin(); it != picture.end(); ++it)
        out.insert(it.key(), absoluteUrl(ctx, it.value().toString()));
    return out;
}

namespace {

// "a,b{c,d},e" -> top level names, and the names inside braces per name.
struct Fields {
    // Names at the outer level, for example a, b and e in "a,b{c,d},e".
    QSet<QString> top;
    // Names inside each outer name's braces, keyed by that name: b → {c, d}.
    QMap<QString, QSet<QString>> sub;
    bool has(const QString &name) const { return top.contains(name); }
};

// Splits on commas only at brace depth zero, so "a,b{c,d},e" gives ["a", "b{c,d}", "e"]. A stray
// "}" cannot push the depth below zero, and empty parts such as those from "a,,b" are dropped.
QStringList splitTopLevel(const QString &text)
{
    QStringList parts;
    int depth = 0;
    QString cur;
    for (QChar c : text) {
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}'))
            depth = std::max(0, depth - 1);
        if (c == QLatin1Char(',') && depth == 0) {
            parts.append(cur.trimmed());
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.append(cur.trimmed());
    parts.removeAll(QString());
    return parts;
}

// Only one level of sub-names is kept. For "b{c,d{x}}" the name is b, the inner text is "c,d{x}",
// and section() cuts each sub-name at its own "{", so sub[b] = {c, d}.
Fields parseFields(const QString &text)
{
    Fields f;
    for (const QString &part : splitTopLevel(text)) {
        const qsizetype brace = part.indexOf(QLatin1Char('{'));
        const QString name = brace < 0 ? part : part.left(brace).trimmed();
        f.top.insert(name);
        if (brace >= 0) {
            QString inner = part.mid(brace + 1);
            // The closing brace is removed only when present, so an unclosed "b{c" still yields
            // sub-name c.
            if (inner.endsWith(QLatin1Char('}')))
                inner.chop(1);
            for (const QString &s : splitTopLevel(inner))
                f.sub[name].insert(s.section(QLatin1Char('{'), 0, 0));
        }
    }
    return f;
}

// Seconds since the epoch rendered in UTC with a literal "+00:00" offset.
QString isoNow(qint64 now)
{
    return QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss+00:00"));
}

HttpResponse jsonAnswer(const QJsonObject &o, int status = 200)
{
    return HttpResponse::json(status, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

HttpResponse badRequest(const QString &message)
{
    return jsonError(400, QStringLiteral("bad_request"), message);
}

HttpResponse notFound()
{
    return jsonError(404, QStringLiteral("not_found"), QString(""));
}

// --- list status ---------------------------------------------------------

enum class FieldType { Status, Flag, Number, Tags, Text, Date };

// min and max are read only for FieldType::Number; the other types carry zeros.
struct FieldSpec {
    const char *form; // name in the request body
    const char *json; // name in the answer
    FieldType type;
    int min;
    int max;
};

const FieldSpec animeFields[] = {
    {"status", "status", FieldType::Status, 0, 0},
    {"is_rewatching", "is_rewatching", FieldType::Flag, 0, 0},
    {"score", "score", FieldType::Number, 0, 10},
    {"num_watched_episodes", "num_episodes_watched", FieldType::Number, 0, INT_MAX},
    {"priority", "priority", FieldType::Number, 0, 2},
    {"num_times_rewatched", "num_times_rewatched", FieldType::Number, 0, INT_MAX},
    {"rewatch_value", "rewatch_value", FieldType::Number, 0, 5},
    {"tags", "tags", FieldType::Tags, 0, 0},
    {"comments", "comments", FieldType::Text, 0, 0},
    {"start_date", "start_date", FieldType::Date, 0, 0},
    {"finish_date", "finish_date", FieldType::Date, 0, 0},
};

const FieldSpec mangaFields[] = {
    {"status", "status", FieldType::Status, 0, 0},
    {"is_rereading", "is_rereading", FieldType::Flag, 0, 0},
    {"score", "score", FieldType::Number, 0, 10},
    {"num_volumes_read", "num_volumes_read", FieldType::Number, 0, INT_MAX},
    {"num_chapters_read", "num_chapters_read", FieldType::Number, 0, INT_MAX},
    {"priority", "priority", FieldType::Number, 0, 2},
    {"num_times_reread", "num_times_reread", FieldType::Number, 0, INT_MAX},
    {"reread_value", "reread_value", FieldType::Number, 0, 5},
    {"tags", "tags", FieldType::Tags, 0, 0},
    {"comments", "comments", FieldType::Text, 0, 0},
    {"start_date", "start_date", FieldType::Date, 0, 0},
    {"finish_date", "finish_date", FieldType::Date, 0, 0},
};

QStringList listStatuses(Kind kind)
{
    if (kind == Kind::Anime)
        return {"watching", "completed", "on_hold", "dropped", "plan_to_watch"};
    return {"reading", "completed", "on_hold", "dropped", "plan_to_read"};
}

// Present in every list status answer; the rest on request.
QStringList basicStatusKeys(Kind kind)
{
    if (kind == Kind::Anime)
        return {"status", "score", "num_episodes_watched", "is_rewatching", "updated_at"};
    return {"status", "score", "num_volumes_read", "num_chapters_read", "is_rereading", "updated_at"};
}

// The basic keys are always tried. A key missing from st yields an undefined value, which
// QJsonObject::insert treats as a removal. Dates are added only when non-empty. The loop skips
// every "_date" key, so empty dates never appear, and it adds any other key only when full is set
// or the key was asked for.
QJsonObject renderListStatus(Kind kind, const QJsonObject &st, const QSet<QString> &asked, bool full)
{
    QJsonObject out;
    for (const QString &k : basicStatusKeys(kind))
        out.insert(k, st.value(k));
    for (const char *k : {"start_date", "finish_date"})
        if (!st.value(QLatin1String(k)).toString().isEmpty())
            out.insert(QLatin1String(k), st.value(QLatin1String(k)));
    for (auto it = st.begin(); it != st.end(); ++it) {
        if (out.contains(it.key()) || it.key().endsWith(QLatin1String("_date")))
            continue;
        if (full || asked.contains(it.key()))
            out.insert(it.key(), it.value());
    }
    return out;
}

// Accepts only unsigned ASCII digit strings of at most 10 characters. That length always fits in a
// qlonglong, so "9999999999" parses and is then rejected by the range check. Leading zeros are
// allowed: "007" gives 7. *out is untouched on failure.
bool parseNumber(const QString &text, int min, int max, int *out)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    const qlonglong n = text.toLongLong();
    if (n < min || n > max)
        return false;
    *out = int(n);
    return true;
}

bool validDate(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern enforces the YYYY-MM-DD shape and QDate checks the calendar, so "2023-02-30"
    // fails.
    return shape.match(text).hasMatch() && QDate::fromString(text, Qt::ISODate).isValid();
}

// Applies the form to the list status; empty result on success, else the message.
QString applyForm(Kind kind, const QUrlQuery &form, const QJsonObject &node, QJsonObject *st)
{
    // Fields are checked in table order, not form order, and form keys missing from the table are
    // ignored.
    const auto *begin = kind == Kind::Anime ? std::begin(animeFields) : std::begin(mangaFields);
    const auto *end = kind == Kind::Anime ? std::end(animeFields) : std::end(mangaFields);
    // Changes go to a copy, so if any field is invalid the early return leaves *st exactly as it
    // was.
    QJsonObject next = *st;
    for (const FieldSpec *f = begin; f != end; ++f) {
        const QString key = QLatin1String(f->form);
        if (!form.hasQueryItem(key))
            continue;
        const QString v = form.queryItemValue(key, QUrl::FullyDecoded);
        const QString invalid = QStringLiteral("invalid %1").arg(key);
        switch (f->type) {
        case FieldType::Status:
            if (!listStatuses(kind).contains(v))
                return invalid;
            next.insert(QLatin1String(f->json), v);
            break;
        case FieldType::Flag:
            if (v != QLatin1String("true") && v != QLatin1String("false") && v != QLatin1String("1")
                && v != QLatin1String("0"))
                return invalid;
            // "true" and "1" become true; "false" and "0" become false.
            next.insert(QLatin1String(f->json), v == QLatin1String("true") || v == QLatin1String("1"));
            break;
        case FieldType::Number: {
            int n = 0;
            if (!parseNumber(v, f->min, f->max, &n))
                return invalid;
            next.insert(QLatin1String(f->json), n);
            break;
        }
        case FieldType::Tags: {
            // Blank items are dropped, so an empty value stores an empty array and clears the
            // tags.
            QJsonArray tags;
            for (const QString &t : v.split(QLatin1Char(',')))
                if (!t.trimmed().isEmpty())
                    tags.append(t.trimmed());
            next.insert(QLatin1String(f->json), tags);
            break;
        }
        case FieldType::Text:
            if (v.size() > 65535)
                return invalid;
            next.insert(QLatin1String(f->json), v);
            break;
        case FieldType::Date:
            // An empty date is accepted and stored as "", which renderListStatus then leaves out
            // of the answer.
            if (!v.isEmpty() && !validDate(v))
                return invalid;
            next.insert(QLatin1String(f->json), v);
            break;
        }
    }
    // Progress never passes the known total.
    const QList<QPair<const char *, const char *>> caps = kind == Kind::Anime
        ? QList<QPair<const char *, const char *>>{{"num_episodes_watched", "num_episodes"}}
        : QList<QPair<const char *, const char *>>{{"num_volumes_read", "num_volumes"},
                                                   {"num_chapters_read", "num_chapters"}};
    // A total of 0 or a missing total means unknown and caps nothing. With num_episodes 12 and 15
    // watched, 12 is stored.
    for (const auto &[progress, total] : caps) {
        const int cap = node.value(QLatin1String(total)).toInt();
        if (cap > 0 && next.value(QLatin1String(progress)).toInt() > cap)
            next.insert(QLatin1String(progress), cap);
    }
    *st = next;
    return {};
}

// --- nodes ---------------------------------------------------------------

const QSet<QString> detailOnly = {"pictures",        "background", "related_anime", "related_manga",
                                  "recommendations", "statistics", "serialization", "promotional_videos"};

// Always carries id; title and main_picture are added only when the catalogue has the entry.
QJsonObject smallNode(const RequestContext &ctx, Kind kind, int id)
{
    const QJsonObject cat = ctx.state.catalogue(kind).value(id);
    QJsonObject n{{"id", id}};
    if (!cat.isEmpty()) {
        n.insert("title", cat.value("title"));
        n.insert("main_picture", absolutePicture(ctx, cat.value("main_picture").toObject()));
    }
    return n;
}

// Related entries and recommendations store only the other node's id.
QJsonArray withNodes(const RequestContext &ctx, Kind kind, const QJsonArray &items)
{
    QJsonArray out;
    for (const QJsonValue &v : items) {
        QJsonObject o = v.toObject();
        // Replaces each stored node with a fresh small node for the same id; a missing id becomes
        // 0.
        o.insert("node", smallNode(ctx, kind, o.value("node").toObject().value("id").toInt()));
        out.append(o);
    }
    return out;
}

// Starts from the small node, so id, title and main_picture are never overwritten by a requested
// field. Names in detailOnly are served only when detail is true. Names the catalogue entry lacks
// are skipped without error.
QJsonObject renderNode(const RequestContext &ctx, Kind kind, int id, const Fields &fields, const QString &user,
                       bool detail)
{
    const QJsonObject cat = ctx.state.catalogue(kind).value(id);
    QJsonObject n = smallNode(ctx, kind, id);
    for (const QString &name : fields.top) {
        if (n.contains(name) || (!detail && detailOnly.contains(name)))
            continue;
        // Added only when the user's list holds this id; its sub-fields come from the braces after
        // my_list_status.
        if (name == QLatin1String("my_list_status")) {
            const auto *list = ctx.state.findList(kind, user);
            if (list && list->contains(id))
                n.insert(name, renderListStatus(kind, list->value(id), fields.sub.value(name), false));
            continue;
        }
        if (!cat.contains(name))
            continue;
        QJsonValue v = cat.value(name);
        if (name == QLatin1String("pictures")) {
            QJsonArray pics;
            for (const QJsonValue &p : v.toArray())
                pics.append(absolutePicture(ctx, p.toObject()));
            v = pics;
        } else if (name == QLatin1String("related_anime")) {
            v = withNodes(ctx, Kind::Anime, v.toArray());
        } else if (name == QLatin1String("related_manga")) {
            v = withNodes(ctx, Kind::Manga, v.toArray());
        } else if (name == QLatin1String("recommendations")) {
            // Recommendations point to nodes of the same kind as the entry itself.
            v = withNodes(ctx, kind, v.toArray());
        }
        n.insert(name, v);
    }
    return n;
}

// --- authorisation -------------------------------------------------------

struct Caller {
    // True when the caller may proceed; error is meaningful only when ok is false.
    bool ok = false;
    QString user; // empty for a client-id-only call
    HttpResponse error;
};

// The "Bearer" scheme is matched case-insensitively. When the Authorization header has that
// scheme, only the token decides, and there is no fallback to the client id. Any other scheme, or
// no header at all, allows the client-id path when clientIdEnough is set.
Caller caller(const HttpRequest &req, RequestContext &ctx, bool clientIdEnough)
{
    Caller c;
    const QByteArray auth = req.header("authorization");
    const qsizetype space = auth.indexOf(' ');
    if (space > 0 && auth.left(space).toLower() == "bearer") {
        Token *t = ctx.state.findAccess(QString::fromLatin1(auth.mid(space + 1).trimmed()));
        // The token's serial is recorded even for an expired token, before the expiry check.
        if (t)
            ctx.tokenSerial = t->serial;
        // A token is still valid only while accessExpires is later than now; equal to now counts
        // as expired.
        if (t && t->accessExpires > ctx.now) {
            c.ok = true;
            c.user = t->user;
            return c;
        }
        ctx.note = t ? QStringLiteral("expired token") : QStringLiteral("unknown token");
    } else if (clientIdEnough && !req.header("x-mal-client-id").isEmpty()) {
        c.ok = true;
        return c;
    } else {
        ctx.note = QStringLiteral("no token");
    }
    c.error = jsonError(401, QStringLiteral("invalid_token"));
    return c;
}

// --- handlers ------------------------------------------------------------

QJsonObject animeStatistics(const RequestContext &ctx, const QString &user)
{
    // Indexes follow listStatuses(Kind::Anime). An unknown status gives indexOf -1, which is
    // clamped to 0 and counted as watching.
    int counts[5] = {};
    double days[5] = {};
    int episodes = 0, rewatched = 0, scored = 0, scoreSum = 0;
    const QStringList statuses = listStatuses(Kind::Anime);
    if (const auto *list = ctx.state.findList(Kind::Anime, user)) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            const int s = std::max<qsizetype>(0, statuses.indexOf(it->value("status").toString()));
            const int eps = it->value("num_episodes_watched").toInt();
            // Episode length defaults to 1440 seconds when missing, so 24 episodes give 24 × 1440
            // / 86400 = 0.4 days.
            const int seconds = ctx.state.anime.value(it.key()).value("average_episode_duration").toInt(1440);
            ++counts[s];
            days[s] += eps * double(seconds) / 86400.0;
            episodes += eps;
            rewatched += it->value("num_times_rewatched").toInt();
            // Only nonzero scores count toward the mean, so unscored entries do not lower it.
            if (const int score = it->value("score").toInt()) {
                ++scored;
                scoreSum += score;
            }
        }
    }
    // Rounds to two decimals: 0.456 → 0.46.
    auto round2 = [](double d) { return std::round(d * 100) / 100; };
    const double total = days[0] + days[1] + days[2] + days[3] + days[4];
    // num_days_watched and num_days both carry the same rounded total.
    return {{"num_items_watching", counts[0]},
            {"num_items_completed", counts[1]},
            {"num_items_on_hold", counts[2]},
            {"num_items_dropped", counts[3]},
            {"num_items_plan_to_watch", counts[4]},
            {"num_items", counts[0] + counts[1] + counts[2] + counts[3] + counts[4]},
            {"num_days_watched", round2(total)},
            {"num_days_watching", round2(days[0])},
            {"num_days_completed", round2(days[1])},
            {"num_days_on_hold", round2(days[2])},
            {"num_days_dropped", round2(days[3])},
            {"num_days", round2(total)},
            {"num_episodes", episodes},
            {"num_times_rewatched", rewatched},
            {"mean_score", scored ? round2(double(scoreSum) / scored) : 0.0}};
}

HttpResponse userInfo(const HttpRequest &req, RequestContext &ctx, const QString &name)
{
    const User *u = ctx.state.user(name);
    if (!u)
        return notFound();
    const Fields fields = parseFields(req.queryValue(QStringLiteral("fields")));
    // id and name are always present; picture, location and joined_at are added whenever the
    // profile has them, and the keys in the next loop only when asked for.
    QJsonObject o{{"id", u->id}, {"name", u->name}};
    for (const char *k : {"picture", "location", "joined_at"})
        if (u->profile.contains(QLatin1String(k)))
            o.insert(QLatin1String(k), u->profile.value(QLatin1String(k)));
    if (o.contains("picture"))
        o.insert("picture", absoluteUrl(ctx, o.value("picture").toString()));
    for (const char *k : {"gender", "birthday", "time_zone", "is_supporter"})
        if (fields.has(QLatin1String(k)) && u->profile.contains(QLatin1String(k)))
            o.insert(QLatin1String(k), u->profile.value(QLatin1String(k)));
    if (fields.has(QStringLiteral("anime_statistics")))
        o.insert("anime_statistics", animeStatistics(ctx, u->name));
    return jsonAnswer(o);
}

// Drops any existing offset and limit and re-encodes the other query items, keeping "{", "}", ","
// and "@" literal so field lists stay readable. Offset goes first and limit last: with
// ?fields=a&limit=10 and offset 20 the result is "offset=20&fields=a&limit=10".
QString pageUrl(const HttpRequest &req, const RequestContext &ctx, int offset, int limit)
{
    QByteArray query;
    for (const auto &[k, v] : req.query.queryItems(QUrl::FullyDecoded)) {
        if (k == QLatin1String("offset") || k == QLatin1String("limit"))
            continue;
        query += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v, "{},@") + '&';
    }
    query = "offset=" + QByteArray::number(offset) + '&' + query + "limit=" + QByteArray::number(limit);
    return ctx.base + QString::fromLatin1(QUrl::toPercentEncoding(req.path, "/@")) + QLatin1Char('?')
        + QString::fromLatin1(query);
}

// limit and offset of a paged request; false fills *error.
bool paging(const HttpRequest &req, int defaultLimit, int maxLimit, int *limit, int *offset, HttpResponse *error)
{
    *limit = defaultLimit;
    *offset = 0;
    // limit must lie in 1..maxLimit and offset in 0..INT_MAX; an absent value keeps its default.
    if (req.query.hasQueryItem(QStringLiteral("limit"))
        && !parseNumber(req.queryValue(QStringLiteral("limit")), 1, maxLimit, limit)) {
        *error = badRequest(QStringLiteral("invalid limit"));
        return false;
    }
    if (req.query.hasQueryItem(QStringLiteral("offset"))
        && !parseNumber(req.queryValue(QStringLiteral("offset")), 0, INT_MAX, offset)) {
        *error = badRequest(QStringLiteral("invalid offset"));
        return false;
    }
    return true;
}

QJsonObject pagingObject(const HttpRequest &req, const RequestContext &ctx, int offset, int limit, int total)
{
    QJsonObject p;
    if (offset > 0)
        p.insert("previous", pageUrl(req, ctx, std::max(0, offset - limit), limit));
    // next appears only when entries remain: offset 0, limit 10, total 10 gives none.
    if (offset + limit < total)
        p.insert("next", pageUrl(req, ctx, offset + limit, limit));
    return p;
}

HttpResponse userList(const HttpRequest &req, RequestContext &ctx, Kind kind, const QString &name)
{
    if (!ctx.state.user(name))
        return notFound();
    int limit = 0, offset = 0;
    HttpResponse error;
    // Checks run in order: user, then paging, then status, then sort, so the first problem found
    // decides the error.
    if (!paging(req, 100, 1000, &limit, &offset, &error))
        return error;
    const QString statusFilter = req.queryValue(QStringLiteral("status"));
    if (!statusFilter.isEmpty() && !listStatuses(kind).contains(statusFilter))
        return badRequest(QStringLiteral("invalid status"));
    // Unless nsfw is "1" or "true", catalogue entries whose nsfw is "black" are left out.
    const bool nsfw = req.queryValue(QStringLiteral("nsfw")) == QLatin1String("1")
        || req.queryValue(QStringLiteral("nsfw")) == QLatin1String("true");

    const auto *list = ctx.state.findList(kind, name);
    const QMap<int, QJsonObject> &cat = ctx.state.catalogue(kind);
    QList<int> ids;
    // QMap iterates in ascending id, so with no sort, or with the id sort, entries come out by id.
    // The stable sorts below keep that id order among ties.
    if (list)
        for (auto it = list->begin(); it != list->end(); ++it)
            if ((statusFilter.isEmpty() || it->value("status").toString() == statusFilter)
                && (nsfw || cat.value(it.key()).value("nsfw").toString() != QLatin1String("black")))
                ids.append(it.key());

    const QString sort = req.queryValue(QStringLiteral("sort"));
    const QString prefix = kindName(kind) + QLatin1Char('_');
    auto listValue = [&](int id, const char *key) { return list->value(id).value(QLatin1String(key)); };
    auto catValue = [&](int id, const char *key) { return cat.value(id).value(QLatin1String(key)).toString(); };
    if (sort == QLatin1String("list_score"))
        std::stable_sort(ids.begin(), ids.end(),
                         [&](int a, int b) { return listValue(a, "score").toInt() > listValue(b, "score").toInt(); });
    else if (sort == QLatin1String("list_updated_at"))
        std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
            // The timestamps share one fixed ISO format, so comparing them as strings orders them
            // by time; the newest comes first.
            return listValue(a, "updated_at").toString() > listValue(b, "updated_at").toString();
        });
    else if (sort == prefix + QLatin1String("title"))
        std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
            return catValue(a, "title").compare(catValue(b, "title"), Qt::CaseInsensitive) < 0;
        });
    else if (sort == prefix + QLatin1String("start_date"))
        std::stable_sort(ids.begin(), ids.end(),
                         [&](int a, int b) { return catValue(a, "start_date") > catValue(b, "start_date"); });
    else if (!sort.isEmpty() && sort != prefix + QLatin1String("id"))
        return badRequest(QStringLiteral("invalid sort"));

    const Fields fields = parseFields(req.queryValue(QStringLiteral("fields")));
    const QSet<QString> statusAsked = fields.sub.value(QStringLiteral("list_status"));
    QJsonArray data;
    // An offset past the end yields an empty data array, still with paging links.
    for (qsizetype i = offset; i < ids.size() && i < qsizetype(offset) + limit; ++i) {
        const int id = ids[i];
        data.append(QJsonObject{{"node", renderNode(ctx, kind, id, fields, name, false)},
                                {"list_status", renderListStatus(kind, list->value(id), statusAsked, false)}});
    }
    return jsonAnswer({{"data", data}, {"paging", pagingObject(req, ctx, offset, limit, int(ids.size()))}});
}

HttpResponse search(const HttpRequest &req, RequestContext &ctx, Kind kind, const QString &user)
{
    const QString q = req.queryValue(QStringLiteral("q")).trimmed();
    // The query is trimmed first, so "  ab " counts as two characters and is rejected.
    if (q.size() < 3)
        return badRequest(QStringLiteral("invalid q"));
    int limit = 0, offset = 0;
    HttpResponse error;
    if (!paging(req, 100, 100, &limit, &offset, &error))
        return error;
    QList<int> ids;
    const auto &cat = ctx.state.catalogue(kind);
    for (auto it = cat.begin(); it != cat.end(); ++it) {
        QStringList names{it->value("title").toString()};
        const QJsonObject alt = it->value("alternative_titles").toObject();
        names << alt.value("en").toString() << alt.value("ja").toString();
        for (const QJsonValue &s : alt.value("synonyms").toArray())
            names << s.toString();
        // Case-insensitive substring match on the title, the English and Japanese titles, and the
        // synonyms. Results keep the catalogue's ascending id order.
        if (std::any_of(names.begin(), names.end(),
                        [&](const QString &n) { return n.contains(q, Qt::CaseInsensitive); }))
            ids.append(it.key());
    }
    const Fields fields = parseFields(req.queryValue(QStringLiteral("fields")));
    QJsonArray data;
    for (qsizetype i = offset; i < ids.size() && i < qsizetype(offset) + limit; ++i)
        data.append(QJsonObject{{"node", renderNode(ctx, kind, ids[i], fields, user, false)}});
    return jsonAnswer({{"data", data}, {"paging", pagingObject(req, ctx, offset, limit, int(ids.size()))}});
}

HttpResponse details(const HttpRequest &req, RequestContext &ctx, Kind kind, int id, const QString &user)
{
    if (!ctx.state.catalogue(kind).contains(id))
        return notFound();
    // detail is true here, so fields in detailOnly can be served.
    return jsonAnswer(renderNode(ctx, kind, id, parseFields(req.queryValue(QStringLiteral("fields"))), user, true));
}

HttpResponse updateStatus(const HttpRequest &req, RequestContext &ctx, Kind kind, int id, const QString &user)
{
    const auto &cat = ctx.state.catalogue(kind);
    if (!cat.contains(id))
        return notFound();
    QMap<int, QJsonObject> &list = ctx.state.list(kind, user);
    const bool added = !list.contains(id);
    // A new entry starts from defaultListStatus; an existing one is edited in place.
    QJsonObject st = added ? defaultListStatus(kind) : list.value(id);
    const QString problem = applyForm(kind, req.form(), cat.value(id), &st);
    // On a bad form nothing is stored, ctx.changed stays false, and the problem is kept in
    // ctx.note.
    if (!problem.isEmpty()) {
        ctx.note = problem;
        return badRequest(problem);
    }
    // updated_at is refreshed on every successful request, even one with no recognised form
    // fields.
    st.insert("updated_at", isoNow(ctx.now));
    list.insert(id, st);
    ctx.changed = true;
    ctx.note = added ? QStringLiteral("added") : QStringLiteral("updated");
    // The answer renders every stored key, not just the basic ones.
    return jsonAnswer(renderListStatus(kind, st, {}, true));
}

HttpResponse deleteStatus(RequestContext &ctx, Kind kind, int id, const QString &user)
{
    QMap<int, QJsonObject> &list = ctx.state.list(kind, user);
    // No catalogue check is made here: an id absent from the user's list answers 404 whether or
    // not the catalogue knows it.
    if (!list.remove(id))
        return notFound();
    ctx.changed = true;
    ctx.note = QStringLiteral("deleted");
    return HttpResponse::json(200, "[]");
}

} // namespace

std::optional<HttpResponse> handleApi(const HttpRequest &req, RequestContext &ctx)
{
    // A leading "/" makes seg[0] empty: "/v2/anime/5" gives ["", "v2", "anime", "5"]. Any other
    // path gets no response from here.
    const QStringList seg = req.path.split(QLatin1Char('/'));
    if (seg.size() < 3 || !seg[0].isEmpty() || seg[1] != QLatin1String("v2"))
        return std::nullopt;
    // HEAD is treated exactly like GET.
    const bool get = req.method == "GET" || req.method == "HEAD";
    auto methodNotAllowed = [] { return jsonError(405, QStringLiteral("method_not_allowed"), QString("")); };

    // /v2/users/{name}[/animelist|/mangalist]
    if (seg[2] == QLatin1String("users") && (seg.size() == 4 || seg.size() == 5)) {
        if (seg.size() == 5 && seg[4] != QLatin1String("animelist") && seg[4] != QLatin1String("mangalist"))
            return notFound();
        if (!get)
            return methodNotAllowed();
        const Caller c = caller(req, ctx, false);
        if (!c.ok)
            return c.error;
        // "@me" resolves to the token's user. User info is given only for the caller's own name,
        // while the lists of any existing user can be read.
        const QString name = seg[3] == QLatin1String("@me") ? c.user : seg[3];
        if (seg.size() == 4)
            return name == c.user ? userInfo(req, ctx, name) : notFound();
        return userList(req, ctx, seg[4] == QLatin1String("animelist") ? Kind::Anime : Kind::Manga, name);
    }

    // /v2/anime, /v2/anime/{id}, /v2/anime/{id}/my_list_status (and manga)
    if (seg[2] != QLatin1String("anime") && seg[2] != QLatin1String("manga"))
        return notFound();
    const Kind kind = seg[2] == QLatin1String("anime") ? Kind::Anime : Kind::Manga;
    int id = 0;
    // The id must be a positive plain number; "/v2/anime/" leaves an empty seg[3], which fails the
    // parse and answers 404.
    if (seg.size() >= 4 && !parseNumber(seg[3], 1, INT_MAX, &id))
        return notFound();
    if (seg.size() == 5 && seg[4] == QLatin1String("my_list_status")) {
        // Changing a list status requires a bearer token; a client id alone is never enough here.
        if (req.method != "PATCH" && req.method != "DELETE")
            return methodNotAllowed();
        const Caller c = caller(req, ctx, false);
        if (!c.ok)
            return c.error;
        return req.method == "PATCH" ? updateStatus(req, ctx, kind, id, c.user) : deleteStatus(ctx, kind, id, c.user);
    }
    if (seg.size() > 4)
        return notFound();
    if (!get)
        return methodNotAllowed();
    // Search and details accept a client id alone, in which case c.user is empty.
    const Caller c = caller(req, ctx, true);
    if (!c.ok)
        return c.error;
    // Three segments mean a search over the whole kind; four mean one entry's details.
    return seg.size() == 3 ? search(req, ctx, kind, c.user) : details(req, ctx, kind, id, c.user);
}

} // namespace kestrel::localservice
