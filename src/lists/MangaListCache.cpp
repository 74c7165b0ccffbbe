// The manga list's reading side and its cache: a download or mlist4.xml read
// into items on the shared list core, and the cache written back.
#include "lists/PlgMangaList.h"

#include "core/Events.h"
#include "core/LibraryXML2.h"
#include "core/Settings.h"
#include "lists/AnimeListFile.h"
#include "lists/AnimeListText.h"
#include "lists/ListNodeReader.h"
#include "lists/ListRefresh.h"
#include "lists/MangaListFile.h"
#include "service/MalApi.h"

#include <QDir>

namespace kestrel {

namespace {

// The element name of one item in a list document, as a QString for MangaCore::Parse.
const QString kManga = QLatin1String(TMangaListWriter::Manga);

// Compares the service's fields and the user's list fields. pd_MangaFolder, pd_DiskChapters,
// my_id, my_last_updated, manga_series_imageurl_simple and the title keys are left out, so a
// download that differs from the live item only in those does not overwrite it or count as a
// change.
bool sameData(const TManga &a, const TManga &b)
{
    return a.manga_title == b.manga_title && a.manga_series_synonym == b.manga_series_synonym
        && a.manga_series_type == b.manga_series_type && a.manga_chapters == b.manga_chapters
        && a.manga_volumes == b.manga_volumes && a.data_RealChaps == b.data_RealChaps
        && a.data_RealVols == b.data_RealVols && a.manga_publishing_status == b.manga_publishing_status
        && a.manga_series_start == b.manga_series_start && a.manga_series_end == b.manga_series_end
        && a.manga_series_imageurl == b.manga_series_imageurl && a.data_hassynonym == b.data_hassynonym
        && a.my_read_chapters == b.my_read_chapters && a.my_read_volumes == b.my_read_volumes
        && a.my_start_date == b.my_start_date && a.my_finish_date == b.my_finish_date && a.my_score == b.my_score
        && a.my_status == b.my_status && a.my_rereading == b.my_rereading && a.my_tags == b.my_tags
        && a.data_UnknownChaps == b.data_UnknownChaps && a.data_UnknownVols == b.data_UnknownVols;
}

// The hooks TListRefresh and TListCore call for manga: id is the merge key, and sortTitle gives
// the title order, where a stable sort keeps merge order for equal titles.
struct MangaTraits {
    static int id(const TManga &m) { return m.manga_mangadb_id; }
    static const QString &sortTitle(const TManga &m) { return m.manga_title; }
    static int status(const TManga &m) { return m.my_status; }
    static bool sameData(const TManga &a, const TManga &b) { return kestrel::sameData(a, b); }
    static std::unique_ptr<TManga> copy(const TManga &m) { return std::make_unique<TManga>(m); }
    // Manga needs no preparing, so sameData sees the downloaded item exactly as it was read.
    static void prepare(const TManga &, TManga &) {}
    // The folder and the chapters on disk are ours, not the service's.
    static void overwrite(TManga &live, const TManga &p)
    {
        // The two local fields are read before Assign and put back after it, so whatever p holds
        // in them never reaches the live item.
        const QString folder = live.pd_MangaFolder;
        const int disk = live.pd_DiskChapters;
        live.Assign(p);
        live.pd_MangaFolder = folder;
        live.pd_DiskChapters = disk;
    }
};
using MangaCore = TListCore<TManga, MangaTraits>;

// Builds an item from an API entry. Real counts, unknown flags and title keys are not set here;
// LoadSocketData gets them by writing these items into a document and reading it back through
// ReadMangaListNode.
TManga itemOfEntry(const TMangaEntry &e)
{
    TManga m;
    m.manga_mangadb_id = TLibXML2::ToInt(e.id.trimmed());
    m.manga_title = e.title;
    if (!e.alt_titles.en.isEmpty())
        m.manga_series_synonym.append(e.alt_titles.en);
    // Synonyms go in this order: the English title, then the Japanese one, then the entry's other
    // synonyms.
    if (!e.alt_titles.jp.isEmpty())
        m.manga_series_synonym.append(e.alt_titles.jp);
    m.manga_series_synonym.append(e.alt_titles.Syns);
    m.manga_series_type = e.media_type;
    m.manga_chapters = e.num_chapters;
    m.manga_volumes = e.num_volumes;
    // Uses the same offset as ReadMangaListNode applies to series_status, so both paths store the
    // same publishing status.
    m.manga_publishing_status = e.status + 20;
    m.manga_series_start = e.start_date;
    m.manga_series_end = e.end_date;
    // Takes the large picture and falls back to the medium one when large is empty.
    m.manga_series_imageurl = e.main_picture.large.isEmpty() ? e.main_picture.medium : e.main_picture.large;
    m.my_read_chapters = e.User.num_chapters_read;
    m.my_read_volumes = e.User.num_volumes_read;
    m.my_start_date = e.User.start_date;
    m.my_finish_date = e.User.finish_date;
    m.my_score = e.User.score;
    m.my_status = e.User.status;
    m.my_rereading = e.User.is_rereading;
    m.my_tags = e.User.tags;
    m.my_last_updated = double(ListDateTimeToSecs(e.User.updated_at));
    return m;
}

// Each pair ties a my_status value to the setting that decides whether such items go to the
// current list. Distribute and Rebuild get the pairs in this order.
ListPasses passes(const TSettings &s)
{
    return {{{1, s.PlgOpt_MangaList_IncludeCurrent},
             {3, s.PlgOpt_MangaList_IncludeOnHold},
             {6, s.PlgOpt_MangaList_IncludePlanToRead},
             {2, s.PlgOpt_MangaList_IncludeComplete},
             {4, s.PlgOpt_MangaList_IncludeDropped}}};
}

// The client's entries on the list as items: quick enough for the window's thread.
std::vector<TManga> listItems(const TMALApi &api)
{
    // Skips null entries and entries without MyList, and follows MList's iteration order.
    std::vector<TManga> items;
    items.reserve(api.MList.size());
    for (const auto &[key, entry] : api.MList)
        if (entry && entry->MyList)
            items.push_back(itemOfEntry(*entry));
    return items;
}

// Writes the items in the list document form that readDocument parses. It passes false to
// addManga, where CacheText passes true.
QString documentOf(const std::vector<TManga> &items)
{
    TMangaListWriter w;
    for (const TManga &m : items)
        w.addManga(m, false);
    return w.finish();
}

// With no cancel flag the parse cannot be stopped; ParseListDocument and the cache loader call it
// that way.
MangaCore::Items readDocument(const QString &text, bool fromCache, const std::atomic<bool> *cancel = nullptr)
{
    return MangaCore::Parse(
        text, kManga,
        [fromCache](const TLibXML2 &node, TManga &m) { return TPlgMangaList::ReadMangaListNode(node, m, fromCache); },
        cancel);
}

} // namespace

// Ties the generic refresh to manga items and MangaTraits.
class TMangaListRefresh : public TListRefresh<TManga, MangaTraits> {
public:
    using TListRefresh::TListRefresh;
};

TPlgMangaList::TPlgMangaList(TPluginEngine &engine, TSettings &settings, TMALApi *api, QString profileDir)
    : TListPluginBase(engine, settings, api, std::move(profileDir))
{}

TPlgMangaList::~TPlgMangaList() = default;

QString TPlgMangaList::ListDocument(const TMALApi &api)
{
    return documentOf(listItems(api));
}

// The entries are copied into items on the window's thread. Writing the document and parsing it
// both happen on the refresh's thread, and an already-set cancel flag gives an empty list.
void TPlgMangaList::LoadSocketData()
{
    if (!m_api)
        return;
    // The document is written and read on the refresh's thread.
    startRefresh([items = listItems(*m_api)](const std::atomic<bool> &cancel) {
        return cancel ? MangaCore::Items() : readDocument(documentOf(items), false, &cancel);
    });
}

// The text is copied into the reader. It is parsed with fromCache false, so service texts are
// HTML-decoded.
void TPlgMangaList::RefreshFromDocument(const QString &text)
{
    startRefresh([text](const std::atomic<bool> &cancel) { return readDocument(text, false, &cancel); });
}

void TPlgMangaList::ComputeTitleKeys(TManga &m)
{
    kestrel::ComputeTitleKeys(m, m.manga_title, m.manga_series_synonym);
}

// Order matters: title keys come after the title and synonyms, and the unknown flags come before
// the chapter and volume fallbacks. For example, a download with series_chapters 0 and
// my_read_chapters 37 gives data_RealChaps 0, unknown, and manga_chapters 47. From the cache,
// data_RealChaps comes from series_Realchapters instead, so a stored 47 does not count as known.
bool TPlgMangaList::ReadMangaListNode(const TLibXML2 &x, TManga &m, bool fromCache)
{
    const TListNodeReader r(x, fromCache);

    m.manga_mangadb_id = r.int32("series_mangadb_id");
    // Items without a positive id are rejected before any other field is read.
    if (m.manga_mangadb_id <= 0)
        return false;
    m.manga_title = r.serviceText("series_title");
    const QString synonyms = r.serviceText("series_synonyms");
    m.manga_series_synonym.clear();
    if (!synonyms.isEmpty())
        SplitTrimmed(m.manga_series_synonym, QLatin1Char(';'), synonyms, m.manga_title);
    m.data_hassynonym = !m.manga_series_synonym.isEmpty();
    ComputeTitleKeys(m);
    // A missing, zero or negative type reads as 1.
    m.manga_series_type = std::max(1, r.int32("series_type"));
    m.manga_chapters = r.int32("series_chapters");
    m.data_RealChaps = fromCache ? r.int32("series_Realchapters") : m.manga_chapters;
    m.data_UnknownChaps = m.data_RealChaps == 0;
    m.manga_volumes = r.int32("series_volumes");
    m.data_RealVols = fromCache ? r.int32("series_Realvolumes") : m.manga_volumes;
    m.data_UnknownVols = m.data_RealVols == 0;
    m.manga_publishing_status = r.int32("series_status") + 20;
    m.manga_series_start = r.date("series_start");
    m.manga_series_end = r.date("series_end");
    m.manga_series_imageurl = r.text("series_image");
    m.manga_series_imageurl_simple = ImageUrlSimple(m.manga_series_imageurl);
    m.my_id = r.int32("my_id");
    // Negative read counts are clamped to 0 before they feed the fallbacks below.
    m.my_read_chapters = std::max(0, r.int32("my_read_chapters"));
    if (m.data_UnknownChaps)
        m.manga_chapters = m.my_read_chapters + 10;
    m.my_read_volumes = std::max(0, r.int32("my_read_volumes"));
    if (m.data_UnknownVols)
        m.manga_volumes = m.my_read_volumes + 10;
    r.readUserPart(m, &TManga::my_rereading, "my_rereading");
    return true;
}

// The refresh is built once, and its hooks point at this list's members. Later calls while it runs
// queue only the newest reader. No keep or revision hook is set, so items missing from the
// download are dropped unless edited, and place always compares titles again.
void TPlgMangaList::startRefresh(std::function<std::vector<std::unique_ptr<TManga>>(const std::atomic<bool> &)> read)
{
    FinishCacheLoad(); // the refresh merges into the whole list
    if (!m_refresh) {
        TMangaListRefresh::Target t;
        t.live = [this]() -> const MangaCore::Items & { return CurrentMangas; };
        t.editLive = [this]() -> MangaCore::Items & { return CurrentMangas; };
        t.hidden = &HiddenMangas;
        t.distribute = [this](MangaCore::Items &all) {
            MangaCore::Distribute(all, CurrentMangas, HiddenMangas, passes(m_settings));
        };
        t.began = [this] { beginParse(QStringLiteral("Parsing Manga List...")); };
        t.done = [this](bool changed) {
            // A refresh's result never comes from the cache.
            endParse(false);
            m_engine.SendEvent(ev::MangaListParsed, changed ? 1 : 0, 0, 0, {}, {}, {}, "MangaListParsed");
        };
        t.freshIsChange = true;
        m_refresh = std::make_unique<TMangaListRefresh>(std::move(t));
    }
    m_refresh->start(std::move(read));
}

bool TPlgMangaList::Refreshing() const
{
    return m_refresh && m_refresh->running();
}

void TPlgMangaList::WaitForRefresh()
{
    if (m_refresh)
        m_refresh->wait();
}

// Does nothing when no refresh runs. A cancelled one is reported as a failed download.
void TPlgMangaList::stopRefresh()
{
    if (!Refreshing())
        return;
    m_refresh->cancel();
    downloadFailed();
}

// TListRefresh ignores this when idle, so the live data is protected only during a run.
void TPlgMangaList::edited(int id)
{
    if (m_refresh)
        m_refresh->edited(id);
}

// Parses on the window's thread. A running refresh is told the live list was replaced, so it
// indexes the items again.
void TPlgMangaList::ParseListDocument(const QString &text, bool fromCache)
{
    FinishCacheLoad();
    if (Refreshing())
        m_refresh->listReplaced();
    beginParse(QStringLiteral("Parsing Manga List..."));
    ApplyItems(readDocument(text, fromCache), fromCache);
}

// A non-empty list is merged into. An empty one takes the parsed items, and that counts as a
// change only when there are any. Both cases are regrouped through Rebuild.
void TPlgMangaList::ApplyItems(MangaCore::Items parsed, bool fromCache)
{
    bool changed = false;
    std::vector<std::unique_ptr<TManga>> all;
    if (!CurrentMangas.empty() || !HiddenMangas.empty()) {
        changed = MangaCore::Merge(parsed, CurrentMangas, HiddenMangas);
        all = MangaCore::Stash(CurrentMangas, HiddenMangas);
    } else {
        changed = !parsed.empty();
        all = std::move(parsed);
    }
    MangaCore::Rebuild(all, CurrentMangas, HiddenMangas, passes(m_settings));
    endParse(fromCache);
    m_engine.SendEvent(ev::MangaListParsed, changed ? 1 : 0, 0, 0, {}, {}, {}, "MangaListParsed");
}

// Splits all items between the current and hidden lists again, using the settings as they are now.
void TPlgMangaList::RebuildCurrentList()
{
    auto all = MangaCore::Stash(CurrentMangas, HiddenMangas);
    MangaCore::Rebuild(all, CurrentMangas, HiddenMangas, passes(m_settings));
}

// Searches CurrentMangas only, so hidden items are not found.
int TPlgMangaList::GetIndexByMangaID(int ADBid) const
{
    return MangaCore::IndexOf(CurrentMangas, ADBid);
}

// Gives loadCache two ways in: parsing on the window's thread, or parsing elsewhere and returning
// a step that applies the items. The items sit in a shared_ptr so that copyable step can own them.
bool TPlgMangaList::LoadListCache()
{
    return loadCache(
        CacheFileName, QStringLiteral("manga"), [this](const QString &text) { ParseListDocument(text, true); },
        [](const QString &text) {
            auto items = std::make_shared<MangaCore::Items>(readDocument(text, true));
            return [items](TListPluginBase &list) {
                static_cast<TPlgMangaList &>(list).ApplyItems(std::move(*items), true);
            };
        },
        QStringLiteral("Parsing Manga List..."));
}

// Hidden items are written as well as current ones, so they are still there after the cache is
// read back.
QString TPlgMangaList::CacheText() const
{
    TMangaListWriter w;
    for (const auto *list : {&CurrentMangas, &HiddenMangas})
        for (const auto &m : *list)
            w.addManga(*m, true);
    return w.finish();
}

bool TPlgMangaList::SaveListCache(QString *error) const
{
    // Returns false without writing while the cache load is still pending.
    if (CacheLoadPending()) // the list is not in place yet: the file is what it would write
        return false;
    return m_cache.save(CacheText(), error, cacheFilePath());
}

} // namespace kestrel
