#pragma once
// What the local list service knows: users, the anime and manga catalogue,
// every user's lists, tokens and pending authorization codes. Kept as JSON,
// in the shapes the service answers with.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace kestrel::localservice {

enum class Kind { Anime, Manga };

QString kindName(Kind kind); // "anime" or "manga"

struct User {
    int id = 0;
    QString name;
    QString password;    // for the older interface's Basic authentication
    QJsonObject profile; // gender, birthday, location, time_zone, joined_at, is_supporter
};

struct Token {
    QString access;
    QString refresh;
    QString user;
    qint64 accessExpires = 0; // Unix seconds
    qint64 refreshExpires = 0;
    int serial = 0; // issue number; the request log shows this, never the token
    bool refreshUsed = false;
};

struct AuthCode {
    QString code;
    QString challenge;
    QString redirectUri;
    QString clientId;
    QString user;
    qint64 expires = 0;
};

class ServiceState {
public:
    QList<User> users;
    QMap<int, QJsonObject> anime; // catalogue by id
    QMap<int, QJsonObject> manga;
    QMap<QString, QMap<int, QJsonObject>> animeLists; // user -> id -> list status
    QMap<QString, QMap<int, QJsonObject>> mangaLists;
    QMap<QString, QJsonArray> friends; // user -> [{name, watching}]
    QList<Token> tokens;
    // Forum topics: id, anime_id, episode, message, posted_at, watching, vote.
    QJsonArray forumTopics;
    QList<AuthCode> codes;
    int nextSerial = 1;
    int appVersion = 29017;
    // Clients the token endpoint no longer serves, by client id: "invalid_client"
    // (unknown or revoked) or "unauthorized_client" (no refresh for it). Not saved.
    QMap<QString, QString> refusedClients;
    // The Twitter stand-in: token -> secret of request and access tokens, the
    // PIN its authorization page shows, the tweets (status texts). Not saved.
    QMap<QString, QString> twitterRequestTokens;
    QMap<QString, QString> twitterAccessTokens;
    QString twitterPin = QStringLiteral("4711923");
    QStringList tweets;

    QMap<int, QJsonObject> &catalogue(Kind kind) { return kind == Kind::Anime ? anime : manga; }
    const QMap<int, QJsonObject> &catalogue(Kind kind) const { return kind == Kind::Anime ? anime : manga; }
    QMap<int, QJsonObject> &list(Kind kind, const QString &user)
    {
        return (kind == Kind::Anime ? animeLists : mangaLists)[user];
    }
    const QMap<int, QJsonObject> *findList(Kind kind, const QString &user) const;

    const User *user(const QString &name) const;
    // Renames the only user (and its lists); used when --user differs from the sample's.
    void renameUser(const QString &from, const QString &to);

    QJsonObject toJson() const;
    bool fromJson(const QJsonObject &json, QString *error = nullptr);
    bool load(const QString &path, QString *error = nullptr);
    bool save(const QString &path, QString *error = nullptr) const;

    // The bundled sample, its user named userName.
    static ServiceState sample(const QString &userName);

    // Grows the user's list to count entries, adding generated titles to the
    // catalogue as needed.
    void fill(Kind kind, const QString &user, int count);

    // Tokens. Times are Unix seconds.
    const Token &issueToken(const QString &user, int lifetime, qint64 now);
    Token *findAccess(const QString &access);
    Token *findRefresh(const QString &refresh);
    void expireTokens(qint64 now);
    void dropStale(qint64 now); // used-up codes and long dead tokens
};

// A fresh list status with the service's defaults.
QJsonObject defaultListStatus(Kind kind);

QString randomToken(int bytes = 32);

} // namespace kestrel::localservice
