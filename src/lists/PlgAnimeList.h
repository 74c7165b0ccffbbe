#pragma once
// The anime list plugin: the user's list in memory, its cache file
// "alist4.xml", the refresh through the list service client, lookups by id,
// bookmarks and play-next folders.
#include "core/PluginEngine.h"
#include "lists/ListCore.h"
#include "lists/OfflineTitles.h"
#include "lists/RevisedItems.h"
#include "service/Records.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace kestrel {

class TSettings;
class TMALApi;
class TLibXML2;
class TOnlineModule;
class IShell;
class TAnimeListRefresh;

enum RelatedSortType { rlStName, rlStParent };

struct RelatedEntry {
    int ShowID = 0;
    QString ShowName;
    int MainParentShowID = 0;
    QString MainParentShowName;
    bool operator==(const RelatedEntry &) const = default;
};

using TAnimeListHost = TListHost;

// A details window of one anime, made by the parts above the lists.
class IAnimeDetailPanel {
public:
    virtual ~IAnimeDetailPanel() = default;
    virtual int animeId() const = 0;
    virtual void showPanel() = 0;
    // The list data of the anime changed.
    virtual void dataUpdated() = 0;
};

// The shell's busy state, status line, tray and taskbar for the plugin.
TAnimeListHost AnimeListShellHost(IShell &shell);

class TPlgAnimeList : public TListPluginBase {
public:
    static constexpr const char *CacheFileName = "alist4.xml";

    // api: the list service client whose AList the refresh reads (may be null
    // in tests that only load the cache). profileDir holds alist4.xml.
    TPlgAnimeList(TPluginEngine &engine, TSettings &settings, TMALApi *api, QString profileDir);
    ~TPlgAnimeList() override;

    void Create() override;
    void Destroy() override;
    void PluginSignal(int ev, Plugins plug) override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // Opens a details window for an id (6030): created, shown, loaded and
    // refreshing. Unset: no details windows.
    std::function<std::unique_ptr<IAnimeDetailPanel>(int id)> makeDetailPanel;
    // The open details windows.
    std::vector<std::unique_ptr<IAnimeDetailPanel>> ADataList;
    IAnimeDetailPanel *detailPanel(int id) const;
    // The online module's login then refreshes this list (until Destroy).
    void AttachOnline(TOnlineModule *online);

    // Refresh: the download, then its entries read and merged into the list
    // off the window's thread; AnimeListParsed when the list is in place.
    void RetrieveAnimeList2();
    void LoadSocketData();
    // The list document of the client's entries (the cache's element names).
    static QString ListDocument(const TMALApi &api);
    // The refresh from a downloaded document; one asked for while another
    // runs follows it.
    void RefreshFromDocument(const QString &text);
    bool Refreshing() const;
    // Until the running refresh is in place, handling events meanwhile.
    void WaitForRefresh();
    // Reads a document and merges it into the list at once.
    void ParseListDocument(const QString &text, bool fromCache);
    // What a list document holds: its items sorted by title, and (from the
    // cache) the blocked related shows. Reads nothing else: any thread.
    struct ListRead {
        std::vector<std::unique_ptr<TAnime>> items;
        std::optional<std::vector<RelatedEntry>> blocked;
    };
    static ListRead ReadListDocument(const QString &text, bool fromCache);

    // Cache.
    QString cacheFilePath() const { return profileFile(CacheFileName); }
    // Begins the read of a profile's cache before the plugin is made; set it
    // in earlyCacheRead and the plugin takes it instead of reading again.
    static std::unique_ptr<TCacheReadWork> StartCacheRead(const QString &profileDir);
    bool LoadListCache();
    bool SaveListCache(QString *error = nullptr) const;
    QString CacheText() const;

    // Lookups.
    int GetIndexByAnimeID(int ADBid) const;
    bool IsADBidValid(int ADBid) const { return GetIndexByAnimeID(ADBid) != -1; }
    bool FillTAnime(TAnime &Anm, int AnimeID) const;
    // The live item of an id whose display title cleans to the same key.
    int GetIndexByTitle(const QString &title) const;
    QString AnimeInfobyID_series_title(int ADBid) const;
    int AnimeInfobyID_series_episodes(int ADBid) const;
    int AnimeInfobyID_series_airingstatus(int ADBid) const;
    QString AnimeInfobyID_series_imageurl(int ADBid, bool simple) const;
    int AnimeInfobyID_my_id(int ADBid) const;
    int AnimeInfobyID_my_watched_episodes(int ADBid) const;
    int AnimeInfobyID_my_score(int ADBid) const;
    int AnimeInfobyID_my_status(int ADBid) const;
    QString AnimeInfobyID_my_tags(int ADBid) const;
    bool AnimeInfobyID_data_UnknownEps(int ADBid) const;
    QString AnimeInfobyID_AnimeFolder(int ADBid) const;
    QString AnimeInfobyID_NameOverride(int ADBid) const;
    int GetAiredEpisodes(int) const { return -1; }
    QString GetAiringEta(int) const { return QStringLiteral("unknown"); }
    QString GetAiringCaption(int AnID) const;
    void ResetEpisodesCounters();

    // Bookmarks and play-next folders.
    static bool DecodeAnimeBookmarkStorage(const QString &item, int &AnID, int &Ep, QString &comment);
    static bool DecodePlayNextFolder(const QString &item, int &AnID, QString &folder);
    // The stored line; line breaks and "|]" in the text cannot reach the file.
    static QString EncodeAnimeBookmark(int AnID, int Ep, const QString &comment);
    // Empty when the folder cannot be stored as one line (line breaks, "[|", "|]").
    static QString EncodePlayNextFolder(int AnID, const QString &folder);
    void AddOrUpdateAnimeBookmark(int ID, int Ep);
    void DeleteBookmark(int AnID, int Ep);
    // The bookmarks window's rows, in storage order; a bookmark of an anime
    // not on the live list shows id -1 and "Invalid Entry".
    struct BookmarkRow {
        int AnID = -1;
        QString Title;
        int Ep = 0;
        QString Comment;
        int StoredID = 0; // the id in the stored line
        bool operator==(const BookmarkRow &) const = default;
    };
    std::vector<BookmarkRow> BookmarkRows() const;
    void ApplyPlayNextFolders();

    // Offline title database: two zlib streams (RFC 1950) of UTF-8 text,
    // line n belonging to anime id n. Create sets the built-in one, unpacked
    // when first read.
    bool LoadOfflineDatabase(const QByteArray &names, const QByteArray &related);
    QString LocalDBQueryName(int ADBid) const;
    QString AnimeInfoByID_Related(int ADBid) const;
    int OfflineTitleCount() const { return m_localNames.count(); }

    // Related shows not on the list.
    void ProcessRelatedList(const QString &Filter);
    static void SortRelated(std::vector<RelatedEntry> &list, RelatedSortType SortType);
    void SortRelated(RelatedSortType SortType) { SortRelated(RelatedShows, SortType); }
    void SortBlockRelated(RelatedSortType SortType) { SortRelated(BlockedRelatedShows, SortType); }
    // The service's page of the anime in the browser.
    void OpenMALInfoPage(int id) const;
    void BlockRelatedShowClick(const RelatedEntry &Entry, int EntryIndex);
    void UnBlockRelatedShowClick(int EntryIndex);
    // Called after ProcessRelatedList, for the views.
    std::function<void()> relatedChanged;
    // Called on 6058 and 6059, for the bookmarks window (RedoBookmarksView).
    std::function<void()> bookmarksChanged;

    // The title shown: the user's override, else the service's.
    static QString DisplayTitle(const TAnime &a);
    // The title keys of an item from its display title and synonyms.
    static void ComputeTitleKeys(TAnime &a);
    static void ComputeNameKeys(TAnime &a);

    TRevisedItems<TAnime> CurrentAnimes;
    // Items whose status the include filters hide, kept with their local data.
    std::vector<std::unique_ptr<TAnime>> HiddenAnimes;
    std::vector<RelatedEntry> RelatedShows;
    std::vector<RelatedEntry> BlockedRelatedShows;
    QString LastRelatedFilter;

private:
    static bool ReadListNode(const TLibXML2 &doc, TAnime &item, bool fromCache);
    // The items of a list document, with the values many share kept once;
    // sorted: in title order, as a stable sort leaves them.
    static std::vector<std::unique_ptr<TAnime>>
    ReadDocument(const QString &text, bool fromCache, const std::atomic<bool> *cancel = nullptr, bool sorted = false);
    void ApplyListDocument(ListRead read, bool fromCache);
    // Reads a cache's text on another thread into the call that puts it in place.
    static CacheRead cacheReader();
    void startRefresh(std::function<std::vector<std::unique_ptr<TAnime>>(const std::atomic<bool> &cancel)> read);
    // What follows a list in place: folders, bookmarks, the busy state, the event.
    void listInPlace(bool fromCache, bool changed);
    void RebuildCurrentList(std::vector<std::unique_ptr<TAnime>> &all, bool sorted = false);
    std::vector<std::unique_ptr<TAnime>> StashCurrentList();
    // Moves one item whose status changed to its page, without a rebuild.
    void PlaceAfterStatusChange(const TAnime &a);
    ListPasses listPasses() const;
    TAnime *item(int id);
    int nowPlaying() const { return host.nowPlayingId ? host.nowPlayingId() : 0; }

    TOnlineModule *m_online = nullptr;
    TOfflineLines m_localNames;
    TOfflineLines m_localRelated;
    std::unique_ptr<TAnimeListRefresh> m_refresh;
    // Position of each id in CurrentAnimes, as of a reshape of the list.
    mutable QHash<int, int> m_positions;
    mutable quint64 m_positionsAt = 0;
};

} // namespace kestrel
