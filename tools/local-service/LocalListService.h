#pragma once
// The local list service: plays the list service (web host and API host) and
// the maker's web service on one loopback port, for tests, the demo mode and
// trying the program without an account.
#include "ServiceState.h"

#include <QFile>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <memory>
#include <optional>

namespace kestrel::platform {
class MiniHttpServer;
struct HttpRequest;
struct HttpResponse;
} // namespace kestrel::platform

namespace kestrel::localservice {

struct FaultRule {
    QString pathPrefix; // empty: every path
    int status = 500;   // the answer; 0 drops the connection unanswered
    int count = 1;      // requests still to hit; -1 until cleared
};

// Ways to misbehave, set in-process or through POST /_admin/faults.
struct Faults {
    enum class Gzip { WhenAsked, Always, Never };

    int delayMs = 0;        // answers wait this long (the change is made at once)
    QString delayPrefix;    // only paths starting with this; empty for all
    QList<FaultRule> rules; // the first rule that matches takes the request
    Gzip gzip = Gzip::WhenAsked;
    bool denyAuthorization = false; // authorize redirects with error=access_denied

    void failNext(int count, int status, const QString &pathPrefix = {});
    void dropNext(int count, const QString &pathPrefix = {});
    void clear();
    QJsonObject toJson() const;
    // Reads the admin form (see LocalListService); false with *error on bad input.
    bool apply(const QJsonObject &json, QString *error);
};

class LocalListService : public QObject {
    Q_OBJECT
public:
    explicit LocalListService(QObject *parent = nullptr);
    ~LocalListService() override;

    // State. loadState keeps writing the file after every change.
    void loadSample();
    bool loadState(const QString &path, QString *error = nullptr);
    void setStateFile(const QString &path);
    bool saveState(QString *error = nullptr);
    ServiceState &state() { return m_state; }

    // The user that the authorization page approves (default "demo"); made
    // when the state has no such user.
    void setUserName(const QString &name);
    QString userName() const { return m_user; }
    void setTokenLifetime(int seconds) { m_tokenLifetime = seconds; }
    int tokenLifetime() const { return m_tokenLifetime; }

    bool start(quint16 port = 0, QString *error = nullptr);
    void stop();
    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:PORT

    Faults &faults() { return m_faults; }
    void expireTokens();

    // Every request as logged: method, path, target, query, form, auth
    // (scheme only), token (its issue number), user_agent, referer,
    // accept_encoding, content_type, status, fault, note. Secrets are hidden.
    QList<QJsonObject> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    bool setLogFile(const QString &path, QString *error = nullptr);

    std::optional<QJsonObject> animeListStatus(int id) const;
    std::optional<QJsonObject> mangaListStatus(int id) const;
    // Grows the user's list to count entries (see ServiceState::fill).
    void fillList(Kind kind, int count);

    struct Tokens {
        QString access;
        QString refresh;
    };
    // Tokens for the user without the browser flow.
    Tokens grantTokens();

signals:
    void requestLogged(const QJsonObject &entry);

private:
    void handle(const platform::HttpRequest &req, std::function<void(platform::HttpResponse)> respond);
    platform::HttpResponse admin(const platform::HttpRequest &req);
    void stateChanged();

    platform::MiniHttpServer *m_server;
    ServiceState m_state;
    QString m_stateFile;
    QString m_user = QStringLiteral("demo");
    int m_tokenLifetime = 3600;
    Faults m_faults;
    QList<QJsonObject> m_requests;
    std::unique_ptr<QFile> m_log;
    qint64 m_seq = 0;
};

} // namespace kestrel::localservice
