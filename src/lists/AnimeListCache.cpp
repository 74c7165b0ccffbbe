// The list plugin's reading side and its cache: the document of a download
// or of alist4.xml read into items, merged with the items in memory, and
// the cache written back through the one list writer.
#include "lists/PlgAnimeList.h"

#include "core/Events.h"
#include "core/LibraryXML2.h"
#include "core/Settings.h"
#include "lists/AnimeListCore.h"
#include "lists/AnimeListFile.h"
#include "lists/AnimeListText.h"
#include "lists/ListCore.h"
#include "lists/ListNodeReader.h"
#include "media/NameParser.h"
#include "platform/FileUtil.h"
#include "platform/Guard.h"
#include "service/MalApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <thread>

namespace kestrel {

namespace {

// These are the node names TAnimeListWriter writes, so its documents, the cache included, read
// back here.
const QString kAnime = QLatin1String(TAnimeListWriter::Anime);
const QString kBlocked = QLatin1String(TAnimeListWriter::Blocked);

// A list entry of the service client as the list document holds it.
TAnime itemOfEntry(const TAnimeEntry &e)
{
    TAnime a;
    a.series_animedb_id = TLibXML2::ToInt(e.id.trimmed());
    a.show_title = e.title;
    // Synonyms go English first, then Japanese, then the rest; the large picture is preferred, and
    // the medium one is taken when it is empty.
    if (!e.alt_titles.en.isEmpty())
        a.series_synonym.append(e.alt_titles.en);
    if (!e.alt_titles.jp.isEmpty())
        a.series_synonym.append(e.alt_titles.jp);
    a.series_synonym.append(e.alt_titles.Syns);
    a.series_type = e.media_type;
    a.series_episodes = e.num_episodes;
    a.series_airingstatus = e.status;
    a.series_start = e.start_date;
    a.series_end = e.end_date;
    a.apiSeason = e.start_season;
    a.apiSeasonYear = e.start_season_year;
    a.series_imageurl = e.main_picture.large.isEmpty() ? e.main_picture.medium : e.main_picture.large;
    a.series_genres = e.genres;
    a.my_watched_episodes = e.User.num_watched_episodes;
    a.my_start_date = e.User.start_date;
    a.my_finish_date = e.User.finish_date;
    a.my_score = e.User.score;
    a.my_status = e.User.status;
    a.my_rewatching = e.User.is_rewatching;
    a.my_tags = e.User.tags;
    a.my_last_updated = double(ListDateTimeToSecs(e.User.updated_at));
    return a;
}

} // namespace

// A non-empty override replaces the service title, and the name and title keys below are computed
// from it.
QString TPlgAnimeList::DisplayTitle(const TAnime &a)
{
    return a.pd_NameOverride.isEmpty() ? a.show_title : a.pd_NameOverride;
}

namespace {

// The client's entries on the list as items: shared strings and numbers
// only, quick enough for the window's thread.
std::vector<TAnime> listItems(const TMALApi &api)
{
    std::vector<TAnime> items;
    items.reserve(api.AList.size());
    // Only entries that exist and are on the user's list (MyList) become items.
    for (const auto &[key, entry] : api.AList)
        if (entry && entry->MyList)
            items.push_back(itemOfEntry(*entry));
    return items;
}

QString documentOf(const std::vector<TAnime> &items)
{
    TAnimeListWriter w;
    for (const TAnime &a : items)
        w.addAnime(a, false);
    return w.finish();
}

} // namespace

QString TPlgAnimeList::ListDocument(const TMALApi &api)
{
    return documentOf(listItems(api));
}

void TPlgAnimeList::LoadSocketData()
{
    if (!m_api)
        return;
    // The document is written and read on the refresh's thread.
    startRefresh([items = listItems(*m_api)](const std::atomic<bool> &cancel) {
        // The items are taken from the client on the calling thread and held by the lambda; a
        // cancel before it runs skips building the document.
        return cancel ? std::vector<std::unique_ptr<TAnime>>() : ReadDocument(documentOf(items), false, &cancel);
    });
}

void TPlgAnimeList::RefreshFromDocument(const QString &text)
{
    // The text is copied into the lambda, so it outlives this call.
    startRefresh([text](const std::atomic<bool> &cancel) { return ReadDocument(text, false, &cancel); });
}

void TPlgAnimeList::startRefresh(std::function<std::vector<std::unique_ptr<TAnime>>(const std::atomic<bool> &)> read)
{
    FinishCacheLoad(); // the refresh merges into the whole list
    // The refresh object is built once with its callbacks bound to this list, and every later
    // start reuses it.
    if (!m_refresh) {
        TAnimeListRefresh::Target t;
        t.live = [this]() -> const AnimeCore::Items & { return CurrentAnimes.items(); };
        t.editLive = [this]() -> AnimeCore::Items & { return CurrentAnimes.edit(); };
        t.hidden = &HiddenAnimes;
        // The item now playing is kept. distribute hands items on as already sorted, and only
        // overwritten live items get their keys updated.
        t.keep = [this](int id) { return id == nowPlaying(); };
        t.distribute = [this](AnimeCore::Items &all) { RebuildCurrentList(all, true); };
        t.overwritten = [this](TAnime &a, bool live) {
            if (live)
                CurrentAnimes.keysChanged(&a);
        };
        t.began = [this] { beginParse(QStringLiteral("Parsing Anime List...")); };
        t.done = [this](bool changed) { listInPlace(false, changed); };
        t.revision = [this] { return CurrentAnimes.revision(); };
        m_refresh = std::make_unique<TAnimeListRefresh>(std::move(t));
    }
    m_refresh->start(std::move(read));
}

bool TPlgAnimeList::Refreshing() const
{
    return m_refresh && m_refresh->running();
}

void TPlgAnimeList::WaitForRefresh()
{
    if (m_refresh)
        m_refresh->wait();
}

// ---- parsing

void TPlgAnimeList::ComputeNameKeys(TAnime &a)
{
    kestrel::ComputeNameKeys(a, DisplayTitle(a));
}

void TPlgAnimeList::ComputeTitleKeys(TAnime &a)
{
    kestrel::ComputeTitleKeys(a, DisplayTitle(a), a.series_synonym);
}

bool TPlgAnimeList::ReadListNode(const TLibXML2 &x, TAnime &a, bool fromCache)
{
    const TListNodeReader r(x, fromCache);

    // Local fields come first, so DisplayTitle already sees a cached name override when the
    // synonyms are split and the title keys computed.
    if (fromCache) {
        a.pd_DiskEpisodes = r.int32("pd_DiskEpisodes");
        a.pd_NameOverride = r.text("pd_NameOverride");
    }
    a.series_animedb_id = r.int32("series_animedb_id");
    // A non-positive id returns false before any title is read.
    if (a.series_animedb_id <= 0)
        return false;
    a.show_title = r.serviceText("series_title");
    const QString synonyms = r.serviceText("series_synonyms");
    a.series_synonym.clear();
    if (!synonyms.isEmpty())
        SplitTrimmed(a.series_synonym, QLatin1Char(';'), synonyms, DisplayTitle(a));
    a.data_hassynonym = !a.series_synonym.isEmpty();
    ComputeTitleKeys(a);
    a.series_type = r.int32("series_type");
    if (a.series_type == 0)
        a.series_type = 1;
    a.series_episodes = r.int32("series_episodes");
    // From a download, data_RealEps takes the service count before 0 becomes 9999. An unknown
    // count therefore gives RealEps 0 and UnknownEps true, and with 7 watched, series_episodes
    // ends at 17.
    a.data_RealEps = fromCache ? r.int32("series_Realepisodes") : a.series_episodes;
    if (a.series_episodes == 0)
        a.series_episodes = 9999;
    a.data_UnknownEps = a.data_RealEps == 0;
    a.series_airingstatus = r.int32("series_status");
    a.series_start = r.date("series_start");
    a.series_end = r.date("series_end");
    a.apiSeason = r.text("apiSeason");
    a.apiSeasonYear = r.int32("apiSeasonYear");
    a.series_imageurl = r.text("series_image");
    a.series_genres = r.text("series_genres");
    a.my_id = r.int32("my_id");
    a.my_watched_episodes = r.int32("my_watched_episodes");
    if (a.series_episodes == 9999)
        a.series_episodes = a.my_watched_episodes + 10;
    r.readUserPart(a, &TAnime::my_rewatching, "my_rewatching");
    return true;
}

namespace {

// Values that many entries share, kept once.
class TSharedValues {
public:
    void keep(TAnime &a)
    {
        keep(a.series_genres);
        keep(a.apiSeason);
        keep(a.my_tags);
    }

private:
    void keep(QString &s)
    {
        // Empty strings become null strings. A string equal to one already seen is assigned from
        // the set, so equal values share one copy through QString's implicit sharing.
        if (s.isEmpty()) {
            s = QString();
            return;
        }
        const auto at = m_values.constFind(s);
        if (at != m_values.cend())
            s = *at;
        else
            m_values.insert(s);
    }
    QSet<QString> m_values;
};

// From this many entries a document is read in two halves at once (below,
// one thread reads it while the window comes up).
constexpr quint32 kReadInTwoFrom = 16000;

} // namespace

std::vector<std::unique_ptr<TAnime>> TPlgAnimeList::ReadDocument(const QString &text, bool fromCache,
                                                                 const std::atomic<bool> *cancel, bool sorted)
{
    TLibXML2 doc;
    doc.Data = text;
    doc.SetMainNode(kAnime);
    // shared: null when the values are kept once later.
    const auto readPart = [&doc, fromCache, cancel, sorted](quint32 first, quint32 last, TSharedValues *shared) {
        AnimeCore::Items items = AnimeCore::ParseNodes(
            doc, first, last,
            [shared, fromCache](const TLibXML2 &node, TAnime &a) {
                if (!ReadListNode(node, a, fromCache))
                    return false;
                if (shared)
                    shared->keep(a);
                return true;
            },
            cancel);
        if (sorted)
            AnimeCore::sortByTitle(items);
        return items;
    };
    TSharedValues shared;
    const quint32 nodes = doc.Nodes;
    // Below 16000 nodes one pass reads them all, with nodes numbered from 1.
    if (nodes < kReadInTwoFrom)
        return readPart(1, nodes, &shared);

    // The second half on a thread of its own; the halves join in document
    // order, and a merge of two sorted halves is the stable sort of all.
    const quint32 half = nodes / 2;
    // With 20000 nodes, this thread reads 1 to 10000 and the other thread 10001 to 20000; the
    // thread is joined before second is used.
    AnimeCore::Items second;
    // The second half gets no TSharedValues, so only this thread ever touches the set; the second
    // half's values are kept after the join.
    std::thread other([&] { second = readPart(half + 1, nodes, nullptr); });
    AnimeCore::Items items = readPart(1, half, &shared);
    other.join();
    // mid marks where the second half's items begin.
    const size_t mid = items.size();
    items.reserve(items.size() + second.size());
    for (auto &a : second) {
        shared.keep(*a);
        items.push_back(std::move(a));
    }
    // Two halves, each sorted by title, merge in place into one sorted list.
    if (sorted)
        AnimeCore::mergeByTitle(items, mid);
    return items;
}

TPlgAnimeList::ListRead TPlgAnimeList::ReadListDocument(const QString &text, bool fromCache)
{
    ListRead read;
    read.items = ReadDocument(text, fromCache, nullptr, true);
    // Blocked entries are read only from the cache; otherwise blocked stays empty and
    // ApplyListDocument leaves BlockedRelatedShows as it is.
    if (fromCache) {
        read.blocked.emplace();
        TLibXML2 doc;
        doc.Data = text;
        doc.SetMainNode(kBlocked);
        for (quint32 i = 1; i <= doc.Nodes; ++i) {
            if (!doc.LoadNode(i))
                continue;
            const TLibXML2 &node = doc;
            RelatedEntry r;
            r.MainParentShowID = TLibXML2::ToInt(node.GetItem(QStringLiteral("MainParentShowID")).trimmed());
            r.ShowID = TLibXML2::ToInt(node.GetItem(QStringLiteral("ShowID")).trimmed());
            r.ShowName = node.GetItem(QStringLiteral("ShowName"), true);
            r.MainParentShowName = node.GetItem(QStringLiteral("MainParentShowName"), true);
            read.blocked->push_back(r);
        }
    }
    return read;
}

void TPlgAnimeList::ParseListDocument(const QString &text, bool fromCache)
{
    // Any pending cache load finishes first, and a refresh under way is told the list was
    // replaced; this parse then runs on the calling thread.
    FinishCacheLoad();
    if (Refreshing())
        m_refresh->listReplaced();
    beginParse(QStringLiteral("Parsing Anime List..."));
    ApplyListDocument(ReadListDocument(text, fromCache), fromCache);
}

void TPlgAnimeList::ApplyListDocument(ListRead read, bool fromCache)
{
    bool changed = false;
    std::vector<std::unique_ptr<TAnime>> all;
    // When items are already present, the read ones merge into them, keeping the one now playing,
    // and everything is stashed and redistributed. An empty list takes the read items as they are.
    if (!CurrentAnimes.empty() || !HiddenAnimes.empty()) {
        const int playing = nowPlaying();
        changed = AnimeCore::Merge(read.items, CurrentAnimes.edit(), HiddenAnimes,
                                   [playing](int id) { return id == playing; });
        all = StashCurrentList();
    } else {
        all = std::move(read.items);
    }
    RebuildCurrentList(all);

    // Only entries whose parent id is valid are kept, and they are then sorted by name.
    if (read.blocked) {
        BlockedRelatedShows.clear();
        for (RelatedEntry &r : *read.blocked)
            if (IsADBidValid(r.MainParentShowID))
                BlockedRelatedShows.push_back(std::move(r));
        SortBlockRelated(rlStName);
    }
    listInPlace(fromCache, changed);
}

void TPlgAnimeList::listInPlace(bool fromCache, bool changed)
{
    // Play-next folders are applied only while that plugin is active.
    if (m_engine.PluginActive(PlugPlayNext))
        ApplyPlayNextFolders();
    if (bookmarksChanged)
        bookmarksChanged();
    endParse(fromCache);
    // v1 is 1 when changed is set.
    m_engine.SendEvent(ev::AnimeListParsed, changed ? 1 : 0, 0, 0, {}, {}, {}, "AnimeListParsed");
}

std::vector<std::unique_ptr<TAnime>> TPlgAnimeList::StashCurrentList()
{
    // Moves the items of both lists into one vector for redistribution.
    return AnimeCore::Stash(CurrentAnimes.edit(), HiddenAnimes);
}

ListPasses TPlgAnimeList::listPasses() const
{
    const TSettings &s = m_settings;
    // Each list status value is paired with the setting that includes it, in this order.
    return {{{1, s.PlgOpt_AnimeList_IncludeCurrent},
             {3, s.PlgOpt_AnimeList_IncludeOnHold},
             {6, s.PlgOpt_AnimeList_IncludePlanToWatch},
             {2, s.PlgOpt_AnimeList_IncludeComplete},
             {4, s.PlgOpt_AnimeList_IncludeDropped}}};
}

void TPlgAnimeList::RebuildCurrentList(std::vector<std::unique_ptr<TAnime>> &all, bool sorted)
{
    const int playing = nowPlaying();
    // Callers that already sorted pass sorted as true and skip the sort.
    if (!sorted)
        AnimeCore::sortByTitle(all);
    AnimeCore::Distribute(all, CurrentAnimes.edit(), HiddenAnimes, listPasses(),
                          [playing](int id) { return playing != 0 && id == playing; });
}

void TPlgAnimeList::PlaceAfterStatusChange(const TAnime &a)
{
    const int playing = nowPlaying();
    // Places a single item whose status changed instead of redistributing the whole list.
    AnimeCore::Place(&a, CurrentAnimes.edit(), HiddenAnimes, listPasses(),
                     [playing](int id) { return playing != 0 && id == playing; });
}

// ---- cache

TListPluginBase::CacheRead TPlgAnimeList::cacheReader()
{
    // The outer function reads the text into a ListRead, and the one it returns moves that read
    // into the list. A shared pointer lets the inner lambda be copied even though ListRead holds
    // unique_ptrs.
    return [](const QString &text) {
        auto read = std::make_shared<ListRead>(ReadListDocument(text, true));
        return [read](TListPluginBase &list) {
            static_cast<TPlgAnimeList &>(list).ApplyListDocument(std::move(*read), true);
        };
    };
}

std::unique_ptr<TListPluginBase::TCacheReadWork> TPlgAnimeList::StartCacheRead(const QString &profileDir)
{
    // The cache file sits directly in the profile folder.
    return startCacheRead(profileDir + QLatin1Char('/') + QLatin1String(CacheFileName), cacheReader());
}

bool TPlgAnimeList::LoadListCache()
{
    // loadCache gets the synchronous parser as well as the reader from cacheReader.
    return loadCache(
        CacheFileName, QStringLiteral("anime"), [this](const QString &text) { ParseListDocument(text, true); },
        cacheReader(), QStringLiteral("Parsing Anime List..."));
}

QString TPlgAnimeList::CacheText() const
{
    TAnimeListWriter w;
    for (const auto &a : CurrentAnimes)
        w.addAnime(*a, true);
    // Hidden items too, so their local data survives a change of the filters.
    for (const auto &a : HiddenAnimes)
        w.addAnime(*a, true);
    // Blocked entries are written after all items; ReadListDocument reads them back when reading
    // the cache.
    for (const RelatedEntry &r : BlockedRelatedShows)
        w.addBlocked(r);
    return w.finish();
}

bool TPlgAnimeList::SaveListCache(QString *error) const
{
    if (CacheLoadPending()) // the list is not in place yet: the file is what it would write
        return false;
    return m_cache.save(CacheText(), error, cacheFilePath());
}

} // namespace kestrel
