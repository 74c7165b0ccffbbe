#pragma once
// The manga list plugin: the user's manga list in memory, its cache file
// "mlist4.xml", the refresh through the list service client and lookups by
// id. Shares its list core with the anime list plugin.
#include "core/PluginEngine.h"
#include "lists/ListCore.h"
#include "service/Records.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace kestrel {

class TSettings;
class TMALApi;
class TLibXML2;
class TOnlineModule;
class IShell;
class TMangaListRefresh;

// Busy state, status line and tray for the manga list (no taskbar progress).
TListHost MangaListShellHost(IShell &shell);

class TPlgMangaList : public TListPluginBase {
public:
    static constexpr const char *CacheFileName = "mlist4.xml";
    static constexpr const char *Manga = "manga";

    TPlgMangaList(TPluginEngine &engine, TSettings &settings, TMALApi *api, QString profileDir);
    ~TPlgMangaList() override;

    void Create() override;
    void Destroy() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // The online module's login then refreshes this list (until Destroy).
    void AttachOnline(TOnlineModule *online);

    // Refresh: the download, then its entries read and merged into the list
    // off the window's thread; MangaListParsed when the list is in place.
    void RetrieveMangaList2();
    // The list document of the client's manga entries.
    static QString ListDocument(const TMALApi &api);
    // The refresh from the client's entries.
    void LoadSocketData();
    // The refresh from a downloaded document; one asked for while another
    // runs follows it.
    void RefreshFromDocument(const QString &text);
    bool Refreshing() const;
    // Until the running refresh is in place, handling events meanwhile.
    void WaitForRefresh();
    // Reads a document and merges it into the list at once.
    void ParseListDocument(const QString &text, bool fromCache);

    QString cacheFilePath() const { return profileFile(CacheFileName); }
    // The cache read, on another thread when loadCacheInBackground is set.
    bool LoadListCache();
    bool SaveListCache(QString *error = nullptr) const;
    QString CacheText() const;

    int GetIndexByMangaID(int ADBid) const;
    bool FillTManga(TManga &Mng, int MangaID) const;
    QString MangaInfobyID_series_title(int ADBid) const;
    QString MangaInfobyID_series_imageurl(int ADBid, bool simple) const;
    QString MangaInfobyID_MangaFolder(int ADBid) const;
    int MangaInfobyID_my_id(int ADBid) const;
    int MangaInfobyID_my_status(int ADBid) const;
    bool MangaInfobyID_data_UnknownChps(int ADBid) const;
    bool MangaInfobyID_data_UnknownVols(int ADBid) const;

    static void ComputeTitleKeys(TManga &m);

    std::vector<std::unique_ptr<TManga>> CurrentMangas;
    // Items whose status the include filters hide, kept with their local data.
    std::vector<std::unique_ptr<TManga>> HiddenMangas;

    static bool ReadMangaListNode(const TLibXML2 &x, TManga &m, bool fromCache);

private:
    void startRefresh(std::function<std::vector<std::unique_ptr<TManga>>(const std::atomic<bool> &cancel)> read);
    // Read items into the list, merged when it holds some already.
    void ApplyItems(std::vector<std::unique_ptr<TManga>> parsed, bool fromCache);
    void RebuildCurrentList();
    TManga *item(int id);
    // A refresh under way is dropped; the busy state ends.
    void stopRefresh();
    // The user changed the item of id: a refresh under way leaves it.
    void edited(int id);

    TOnlineModule *m_online = nullptr;
    std::unique_ptr<TMangaListRefresh> m_refresh;
};

} // namespace kestrel
