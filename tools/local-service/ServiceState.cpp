#include "ServiceState.h"

#include "platform/FileUtil.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>

namespace kestrel::localservice {

QString kindName(Kind kind)
{
    return kind == Kind::Anime ? QStringLiteral("anime") : QStringLiteral("manga");
}

QJsonObject defaultListStatus(Kind kind)
{
    if (kind == Kind::Anime)
        return {{"status", "plan_to_watch"},
                {"score", 0},
                {"num_episodes_watched", 0},
                {"is_rewatching", false},
                {"start_date", ""},
                {"finish_date", ""},
                {"priority", 0},
                {"num_times_rewatched", 0},
                {"rewatch_value", 0},
                {"tags", QJsonArray()},
                {"comments", ""},
                {"updated_at", ""}};
    return {{"status", "plan_to_read"}, {"score", 0},        {"num_volumes_read", 0}, {"num_chapters_read", 0},
            {"is_rereading", false},    {"start_date", ""},  {"finish_date", ""},     {"priority", 0},
            {"num_times_reread", 0},    {"reread_value", 0}, {"tags", QJsonArray()},  {"comments", ""},
            {"updated_at", ""}};
}

QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

const QMap<int, QJsonObject> *ServiceState::findList(Kind kind, const QString &user) const
{
    const auto &lists = kind == Kind::Anime ? animeLists : mangaLists;
    auto it = lists.find(user);
    return it == lists.end() ? nullptr : &it.value();
}

const User *ServiceState::user(const QString &name) const
{
    for (const User &u : users)
        if (u.name == name)
            return &u;
    return nullptr;
}

void ServiceState::renameUser(const QString &from, const QString &to)
{
    if (from == to)
        return;
    for (User &u : users)
        if (u.name == from)
            u.name = to;
    for (auto *lists : {&animeLists, &mangaLists})
        if (lists->contains(from))
            lists->insert(to, lists->take(from));
    if (friends.contains(from))
        friends.insert(to, friends.take(from));
}

namespace {

QJsonArray listToJson(const QMap<int, QJsonObject> &list)
{
    QJsonArray a;
    for (auto it = list.begin(); it != list.end(); ++it) {
        QJsonObject o = it.value();
        o.insert("id", it.key());
        a.append(o);
    }
    return a;
}

QJsonObject listsToJson(const QMap<QString, QMap<int, QJsonObject>> &lists)
{
    QJsonObject o;
    for (auto it = lists.begin(); it != lists.end(); ++it)
        o.insert(it.key(), listToJson(it.value()));
    return o;
}

bool catalogueFromJson(const QJsonValue &v, Kind kind, QMap<int, QJsonObject> *out, QString *error)
{
    out->clear();
    for (const QJsonValue &e : v.toArray()) {
        const QJsonObject o = e.toObject();
        const int id = o.value("id").toInt();
        if (id <= 0) {
            if (error)
                *error = QStringLiteral("%1 entry without a valid id").arg(kindName(kind));
            return false;
        }
        out->insert(id, o);
    }
    return true;
}

void listsFromJson(const QJsonObject &o, Kind kind, QMap<QString, QMap<int, QJsonObject>> *out)
{
    out->clear();
    for (auto it = o.begin(); it != o.end(); ++it) {
        QMap<int, QJsonObject> &list = (*out)[it.key()];
        for (const QJsonValue &e : it.value().toArray()) {
            QJsonObject s = e.toObject();
            const int id = s.take("id").toInt();
            QJsonObject full = defaultListStatus(kind);
            for (auto f = s.begin(); f != s.end(); ++f)
                full.insert(f.key(), f.value());
            if (id > 0)
                list.insert(id, full);
        }
    }
}

} // namespace

QJsonObject ServiceState::toJson() const
{
    QJsonArray us;
    for (const User &u : users) {
        QJsonObject o = u.profile;
        o.insert("id", u.id);
        o.insert("name", u.name);
        o.insert("password", u.password);
        us.append(o);
    }
    QJsonArray an, ma, tk, cd;
    for (const QJsonObject &o : anime)
        an.append(o);
    for (const QJsonObject &o : manga)
        ma.append(o);
    for (const Token &t : tokens)
        tk.append(QJsonObject{{"access_token", t.access},
                              {"refresh_token", t.refresh},
                              {"user", t.user},
                              {"access_expires", t.accessExpires},
                              {"refresh_expires", t.refreshExpires},
                              {"serial", t.serial},
                              {"refresh_used", t.refreshUsed}});
    for (const AuthCode &c : codes)
        cd.append(QJsonObject{{"code", c.code},
                              {"challenge", c.challenge},
                              {"redirect_uri", c.redirectUri},
                              {"client_id", c.clientId},
                              {"user", c.user},
                              {"expires", c.expires}});
    QJsonObject fr;
    for (auto it = friends.begin(); it != friends.end(); ++it)
        fr.insert(it.key(), it.value());
    return {{"users", us},
            {"anime", an},
            {"manga", ma},
            {"animelist", listsToJson(animeLists)},
            {"mangalist", listsToJson(mangaLists)},
            {"friends", fr},
            {"forum", forumTopics},
            {"tokens", tk},
            {"codes", cd},
            {"next_serial", nextSerial},
            {"appver", appVersion}};
}

bool ServiceState::fromJson(const QJsonObject &json, QString *error)
{
    ServiceState s;
    for (const QJsonValue &v : json.value("users").toArray()) {
        QJsonObject o = v.toObject();
        User u;
        u.id = o.take("id").toInt();
        u.name = o.take("name").toString();
        u.password = o.take("password").toString();
        u.profile = o;
        if (u.name.isEmpty()) {
            if (error)
                *error = QStringLiteral("user without a name");
            return false;
        }
        s.users.append(u);
    }
    if (!catalogueFromJson(json.value("anime"), Kind::Anime, &s.anime, error)
        || !catalogueFromJson(json.value("manga"), Kind::Manga, &s.manga, error))
        return false;
    listsFromJson(json.value("animelist").toObject(), Kind::Anime, &s.animeLists);
    listsFromJson(json.value("mangalist").toObject(), Kind::Manga, &s.mangaLists);
    const QJsonObject fr = json.value("friends").toObject();
    for (auto it = fr.begin(); it != fr.end(); ++it)
        s.friends.insert(it.key(), it.value().toArray());
    s.forumTopics = json.value("forum").toArray();
    for (const QJsonValue &v : json.value("tokens").toArray()) {
        const QJsonObject o = v.toObject();
        Token t;
        t.access = o.value("access_token").toString();
        t.refresh = o.value("refresh_token").toString();
        t.user = o.value("user").toString();
        t.accessExpires = o.value("access_expires").toInteger();
        t.refreshExpires = o.value("refresh_expires").toInteger();
        t.serial = o.value("serial").toInt();
        t.refreshUsed = o.value("refresh_used").toBool();
        s.tokens.append(t);
    }
    for (const QJsonValue &v : json.value("codes").toArray()) {
        const QJsonObject o = v.toObject();
        s.codes.append({o.value("code").toString(), o.value("challenge").toString(), o.value("redirect_uri").toString(),
                        o.value("client_id").toString(), o.value("user").toString(), o.value("expires").toInteger()});
    }
    s.nextSerial = std::max(1, json.value("next_serial").toInt(1));
    for (const Token &t : s.tokens)
        s.nextSerial = std::max(s.nextSerial, t.serial + 1);
    s.appVersion = json.value("appver").toInt(29017);
    *this = std::move(s);
    return true;
}

bool ServiceState::load(const QString &path, QString *error)
{
    QByteArray data;
    if (!platform::readFile(path, &data, error))
        return false;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &pe);
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: not a state file (%2)").arg(path, pe.errorString());
        return false;
    }
    return fromJson(doc.object(), error);
}

bool ServiceState::save(const QString &path, QString *error) const
{
    return platform::writeFileAtomic(path, QJsonDocument(toJson()).toJson(QJsonDocument::Indented), error);
}

ServiceState ServiceState::sample(const QString &userName)
{
    QFile f(QStringLiteral(":/localservice/sample.json"));
    ServiceState s;
    if (!f.open(QIODevice::ReadOnly) || !s.fromJson(QJsonDocument::fromJson(f.readAll()).object()))
        qFatal("the bundled sample is missing or broken");
    if (!s.users.isEmpty())
        s.renameUser(s.users.first().name, userName);
    return s;
}

void ServiceState::fill(Kind kind, const QString &user, int count)
{
    static const char *const words[] = {"Silver", "Harbor", "Lantern", "Orbit", "Meadow", "Cipher", "Tidal",
                                        "Ember",  "Quiet",  "Signal",  "Paper", "Comet",  "Garden", "Relay"};
    static const char *const animeStatuses[] = {"watching", "completed", "on_hold", "dropped", "plan_to_watch"};
    static const char *const mangaStatuses[] = {"reading", "completed", "on_hold", "dropped", "plan_to_read"};
    QMap<int, QJsonObject> &cat = catalogue(kind);
    QMap<int, QJsonObject> &lst = list(kind, user);
    int nextId = std::max(900000, cat.isEmpty() ? 0 : cat.lastKey()) + 1;
    const QString stamp = QStringLiteral("2020-01-01T00:00:00+00:00");
    const QString dir = kindName(kind);
    while (lst.size() < count) {
        const int id = nextId++;
        const int n = id - 900000;
        const QString title =
            QStringLiteral("%1 %2 %3").arg(QLatin1String(words[n % 14]), QLatin1String(words[(n / 14) % 14])).arg(n);
        QJsonObject node{
            {"id", id},
            {"title", title},
            {"main_picture",
             QJsonObject{{"medium", QStringLiteral("/images/%1/%2.jpg").arg(dir).arg(id)},
                         {"large", QStringLiteral("/images/%1/%2l.jpg").arg(dir).arg(id)}}},
            {"alternative_titles", QJsonObject{{"synonyms", QJsonArray{title + " Extra"}}, {"en", title}, {"ja", ""}}},
            {"start_date", QStringLiteral("20%1-04-0%2").arg(10 + n % 14).arg(1 + n % 9)},
            {"synopsis", QStringLiteral("Generated entry number %1 for large list tests.").arg(n)},
            {"mean", 5.0 + (n % 50) / 10.0},
            {"rank", n},
            {"popularity", n},
            {"num_list_users", 1000 + n},
            {"num_scoring_users", 500 + n},
            {"nsfw", "white"},
            {"genres", QJsonArray{QJsonObject{{"id", 1}, {"name", "Action"}}}},
            {"created_at", stamp},
            {"updated_at", stamp},
            {"media_type", kind == Kind::Anime ? "tv" : "manga"},
            {"status", kind == Kind::Anime ? "finished_airing" : "finished"},
        };
        QJsonObject st = defaultListStatus(kind);
        st.insert("status", kind == Kind::Anime ? animeStatuses[n % 5] : mangaStatuses[n % 5]);
        st.insert("score", n % 11);
        st.insert("updated_at", stamp);
        if (kind == Kind::Anime) {
            node.insert("num_episodes", 12);
            st.insert("num_episodes_watched", n % 13);
        } else {
            node.insert("num_volumes", 10);
            node.insert("num_chapters", 80);
            st.insert("num_volumes_read", n % 11);
            st.insert("num_chapters_read", n % 81);
        }
        cat.insert(id, node);
        lst.insert(id, st);
    }
}

const Token &ServiceState::issueToken(const QString &user, int lifetime, qint64 now)
{
    Token t;
    t.access = randomToken(32);
    t.refresh = randomToken(32);
    t.user = user;
    t.accessExpires = now + lifetime;
    t.refreshExpires = now + 31LL * 86400;
    t.serial = nextSerial++;
    tokens.append(t);
    return tokens.last();
}

Token *ServiceState::findAccess(const QString &access)
{
    for (Token &t : tokens)
        if (!access.isEmpty() && t.access == access)
            return &t;
    return nullptr;
}

Token *ServiceState::findRefresh(const QString &refresh)
{
    for (Token &t : tokens)
        if (!refresh.isEmpty() && t.refresh == refresh)
            return &t;
    return nullptr;
}

void ServiceState::expireTokens(qint64 now)
{
    for (Token &t : tokens)
        t.accessExpires = std::min(t.accessExpires, now);
}

void ServiceState::dropStale(qint64 now)
{
    codes.removeIf([now](const AuthCode &c) { return c.expires < now; });
    tokens.removeIf([now](const Token &t) { return t.refreshExpires < now && t.accessExpires < now; });
}

} // namespace kestrel::localservice
