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
struct AnimeUpdateType;
struct MangaUpdateType;

// The client id of the program, registered with the list service.
inline constexpr char kClientId[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// The id the login uses: the command line's or the environment's, else the
// profile's setting (Opt_System_ClientID), else kClientId.
QString EffectiveClientId(const TEndpoints &endpoints, const QString &setting);
// The real list service knows only the clients its users registered: without
// an id of the user's own, a login there cannot succeed.
bool NeedsOwnClientId(const TEndpoints &endpoints, const QString &setting);
// How to get one and where to give it; redirect is the login's return address.
QString OwnClientIdHelp(const TEndpoints &endpoints, const QString &redirect);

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
// The user's tags as one text, joined with ", " so that tags holding blanks
// keep their bounds: from the service's array (or text), or from a text the
// user typed with "," between the tags.
QString JoinTags(const QJsonValue &v);
QString JoinTags(const QString &typed);
// The user's status of one element of a list page: the members of the
// element's "list_status", the node's "my_list_status" and the element's
// "my_list_status", whichever are there, in that order of precedence.
QJsonObject ListStatusOf(const QJsonObject &element);
// Reads one page of a list into dict, adding the ids read to seen; next
// receives "paging"/"next". False when the body is not a JSON object.
bool ReadAnimeListPage(const QByteArray &body, TAnimeDict &dict, QSet<QString> &seen, QString &next);
bool ReadMangaListPage(const QByteArray &body, TMangaDict &dict, QSet<QString> &seen, QString &next);

// What one request of TMALApi did. Command: 3 user information, 10 a list,
// 12 one entry's list status, 11/21 an anime/manga update, 13/33 an
// anime/manga delete. Response: the service's answer (of the last page
// asked, for a list), with Success false whenever the request failed;
// HTTPCode is -1 when an invalid id stopped it before anything was sent.
struct TApiResult {
    int Command = 0;
    RResponseVars Response;

    bool ok() const { return Response.Success; }
    explicit operator bool() const { return Response.Success; }
};

class TMALApi {
public:
    explicit TMALApi(TEndpoints endpoints = TEndpoints::fromEnvironment());
    ~TMALApi();
    TMALApi(const TMALApi &) = delete;
    TMALApi &operator=(const TMALApi &) = delete;

    // Browser login; the outcome arrives as crAuthorized, crAuthFailed or
    // crAuthTimeout.
    void Login();
    // Each request returns its own result. A success is also reported as
    // crApiCallComplete under the request's name, a failure as
    // crApiCallComplete from "API Callback" with the failed result (as
    // crRefreshFailed when the token could not be refreshed). A request made
    // while another waits runs on its own and returns first.
    TApiResult Api_GetUserInfo();
    // Whole lists of `User` ("@me"), page by page. Entries are updated in
    // place; ids not seen are dropped once the last page arrived.
    TApiResult Api_GetUserAList(const QString &User);
    TApiResult Api_GetUserMList(const QString &User);
    // Command 12: the user's status of one entry (kind 0 anime, 1 manga), read
    // into the list's entry; an entry the service no longer lists leaves the list.
    TApiResult Api_GetListStatus(int kind, const QString &id);
    // The fields r sets, and only those (AnimeUpdateBody), as the list
    // status of the entry r.MalID; the service keeps the others.
    TApiResult Api_UpdateAnimeEntry(const AnimeUpdateType &r);
    TApiResult Api_UpdateMangaEntry(const MangaUpdateType &r);
    TApiResult Api_DeleteUserAnime(const QString &AnimeID);
    TApiResult Api_DeleteUserManga(const QString &MangaID);
    // Command 5: one page of the database search for query (anime, or manga
    // when manga is set) with the given fields; the page is Response.Body.
    TApiResult Api_Search(bool manga, const QString &query, const QString &fields, int limit = 100);
    // The list of kind (0 anime, 1 manga) was downloaded whole since the
    // client was made or since ForgetFreshLists(): its entries hold the
    // service's values.
    bool ListFresh(int kind) const { return m_fresh[kind == 0 ? 0 : 1]; }
    // A new login: the lists count again once downloaded again.
    void ForgetFreshLists() { m_fresh[0] = m_fresh[1] = false; }
    // Requests of this client still waiting for their answer.
    int requestsRunning() const { return mAuth.http().running() + m_legacyHttp.running(); }

    // The stored tokens (Sys_AccessToken, Sys_RefToken, Sys_AccTokenExpires,
    // Sys_AccTokenLastRef) into mAuth and back.
    void RestoreTokens(const TSettings &settings);
    void StoreTokens(TSettings &settings) const;
    // Proxy, gzip and the client id from the settings; kept for the older
    // interface's credentials.
    void ApplySettings(const TSettings &settings);

    TAddDebug FAddDebug;
    TCallbackEvent FAuthCallback;
    TOA mAuth;
    RUserInfo MyInfo;
    bool AuthReady = false;
    // List changes (RequestListUpdate) waiting for their answer: their
    // failures are told by the update engines, not as network errors.
    int ListChangesWaiting = 0;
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
    void onAuthCallback(CallbackReasons reason, const QString &caller, const RResponseVars &result);
    // Fails result with message and reports it.
    void reportFailure(TApiResult &result, const QString &message);
    // One authorised request; a failure carries the service's own message.
    RResponseVars call(const QString &url, const QByteArray &params, CallTypes type);
    QString apiUrl(const QString &pathAndQuery) const;
    template <class Dict>
    TApiResult downloadList(int kind, const QString &firstUrl, Dict &dict,
                            bool (*readPage)(const QByteArray &, Dict &, QSet<QString> &, QString &));
    // PATCH or DELETE of one entry's list status.
    TApiResult sendEntry(const QString &kindPath, const QString &id, CallTypes type, const QByteArray &body,
                         int command, const QString &name);

    TEndpoints m_endpoints;
    THttpClient m_legacyHttp;
    bool m_fresh[2] = {false, false};
};

} // namespace kestrel
