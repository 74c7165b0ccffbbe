#pragma once
// TMALApi: the client of the list service's REST interface. Owns the OAuth2
// client, downloads the user's lists into dictionaries of entries, sends the
// list status of one entry and deletes entries.
#include "core/Endpoints.h"
#include "service/OAuth.h"
#include "service/Records.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <memory>
#include <unordered_map>

namespace kestrel {

class TSettings;

// The client id of the program, registered with the list service.
inline constexpr char kClientId[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// What the client needs from the list plugins and the application core.
class IServiceHost {
public:
    virtual ~IServiceHost() = default;
    // The user's list items, by service id; nullptr when not on the list.
    virtual const TAnime *FindAnime(int id) const { return nullptr; }
    virtual const TManga *FindManga(int id) const { return nullptr; }
    virtual void BusyOn() {}
    virtual void BusyOff() {}
    virtual int TrayIcon() const { return 0; }
    virtual void SetTrayIcon(int index, const QString &hint) {}
    virtual void TaskbarBusy(bool on) {}
};

struct RFavorite {
    QString ID;
    QString Title;
    RPicture main_picture;
};

using TAnimeDict = std::unordered_map<QString, std::unique_ptr<TAnimeEntry>>;
using TMangaDict = std::unordered_map<QString, std::unique_ptr<TMangaEntry>>;

// The page the browser shows after the login redirect.
QString AuthPageHtml();

// Readers of the service's JSON. A missing member leaves a text empty, a
// number 0 and a date NoDate; the detailed lists are read only when asked.
void ReadAnimeNode(const QString &id, TAnimeEntry &a, const QJsonObject &node, bool detailed);
void ReadMangaNode(const QString &id, TMangaEntry &m, const QJsonObject &node, bool detailed);
// A status text not in the table gives -1; a missing one keeps the status.
void ReadAnimeListStatus(RAnimeUserEntry &u, const QJsonObject &o);
void ReadMangaListStatus(RMangaUserEntry &u, const QJsonObject &o);
// The user's status of one element of a list page: the members of the
// element's "list_status", the node's "my_list_status" and the element's
// "my_list_status", whichever are there, in that order of precedence.
QJsonObject ListStatusOf(const QJsonObject &element);
// Reads one page of a list into dict, adding the ids read to seen; next
// receives "paging"/"next". False when the body is not a JSON object.
bool ReadAnimeListPage(const QByteArray &body, TAnimeDict &dict, QSet<QString> &seen, QString &next);
bool ReadMangaListPage(const QByteArray &body, TMangaDict &dict, QSet<QString> &seen, QString &next);

class TMALApi {
public:
    explicit TMALApi(TEndpoints endpoints = TEndpoints::fromEnvironment());
    ~TMALApi();
    TMALApi(const TMALApi &) = delete;
    TMALApi &operator=(const TMALApi &) = delete;

    // Browser login; the outcome arrives as crAuthorized, crAuthFailed or
    // crAuthTimeout.
    void Login();
    bool Api_GetUserInfo();
    // Whole lists of `User` ("@me"), page by page. Entries are updated in
    // place; ids not seen are dropped once the last page arrived.
    bool Api_GetUserAList(const QString &User);
    bool Api_GetUserMList(const QString &User);
    bool Api_UpdateAnimeEntry(const TAnimeEntry &A);
    bool Api_UpdateMangaEntry(const TMangaEntry &M);
    bool Api_DeleteUserAnime(const QString &AnimeID);
    bool Api_DeleteUserManga(const QString &MangaID);
    // Requests of this client still waiting for their answer.
    int requestsRunning() const { return mAuth.http().running() + m_legacyHttp.running(); }

    // The stored tokens (Sys_AccessToken, Sys_RefToken, Sys_AccTokenExpires,
    // Sys_AccTokenLastRef) into mAuth and back.
    void RestoreTokens(const TSettings &settings);
    void StoreTokens(TSettings &settings) const;
    // Proxy and gzip from the settings; kept for the older interface's
    // credentials.
    void ApplySettings(const TSettings &settings);

    // The body of a list-status update.
    static QByteArray AnimeUpdateBody(const TAnimeEntry &A);
    static QByteArray MangaUpdateBody(const TMangaEntry &M);

    TAddDebug FAddDebug;
    TCallbackEvent FAuthCallback;
    TOA mAuth;
    int LastCommand = 0;
    QString LastURL;
    RUserInfo MyInfo;
    bool AuthReady = false;
    TAnimeDict AList;
    TMangaDict MList;
    QList<RFavorite> AnimeFavs;

    IServiceHost *Host = nullptr;
    const TSettings *Settings = nullptr;
    const TEndpoints &endpoints() const { return m_endpoints; }
    // A list download stops with an error after this many pages.
    int MaxListPages = 200;
    THttpClient &legacyHttp() { return m_legacyHttp; }

private:
    void debug(const QString &text, quint8 level);
    void onAuthCallback(CallbackReasons reason, const QString &caller);
    void reportFailure(const QString &message);
    QString apiUrl(const QString &pathAndQuery) const;
    template <class Dict>
    bool downloadList(const QString &firstUrl, Dict &dict,
                      bool (*readPage)(const QByteArray &, Dict &, QSet<QString> &, QString &));
    // PATCH or DELETE of one entry's list status.
    bool sendEntry(const QString &kindPath, const QString &id, CallTypes type, const QByteArray &body, int command,
                   const QString &name);

    TEndpoints m_endpoints;
    THttpClient m_legacyHttp;
};

} // namespace kestrel
