// The list plugin's reading side and its cache: the document of a download
// or of alist4.xml read into items, merged with the items in memory, and
// the cache written back through the one list writer.
#include "lists/PlgAnimeList.h"

#include "core/Events.h"
#include "core/LibraryXML2.h"
#include "core/Settings.h"
#include "lists/AnimeListFile.h"
#include "lists/AnimeListText.h"
#include "media/NameParser.h"
#include "platform/FileUtil.h"
#include "service/MalApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace kestrel {

namespace {

const QString kAnime = QLatin1String(TAnimeListWriter::Anime);
const QString kBlocked = QLatin1String(TAnimeListWriter::Blocked);

qint64 dateTimeToSecs(const QDateTime &dt)
{
    return dt.isValid() ? dt.toSecsSinceEpoch() : ListDateToSecs(NoDate);
}

// The part of a picture URL after the last "/" and before the first ".".
QString simpleImage(const QString &url)
{
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString rest = url.mid(slash + 1);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : rest.left(dot);
}

bool sameData(const TAnime &a, const TAnime &b)
{
    return a.show_title == b.show_title && a.series_synonym == b.series_synonym && a.series_type == b.series_type
        && a.series_episodes == b.series_episodes && a.data_RealEps == b.data_RealEps
        && a.series_airingstatus == b.series_airingstatus && a.series_start == b.series_start
        && a.apiSeason == b.apiSeason && a.apiSeasonYear == b.apiSeasonYear && a.series_end == b.series_end
        && a.series_imageurl == b.series_imageurl && a.data_hassynonym == b.data_hassynonym
        && a.series_genres == b.series_genres && a.my_watched_episodes == b.my_watched_episodes
        && a.my_start_date == b.my_start_date && a.my_finish_date == b.my_finish_date
        && a.my_score == b.my_score && a.my_status == b.my_status && a.my_rewatching == b.my_rewatching
        && a.my_tags == b.my_tags && a.my_last_updated == b.my_last_updated
        && a.data_UnknownEps == b.data_UnknownEps;
}

std::unique_ptr<TAnime> copyOf(const TAnime &a)
{
    auto c = std::make_unique<TAnime>();
    c->Assign(a, false, false);
    return c;
}

// A list entry of the service client as the list document holds it.
TAnime itemOfEntry(const TAnimeEntry &e)
{
    TAnime a;
    a.series_animedb_id = TLibXML2::ToInt(e.id.trimmed());
    a.show_title = e.title;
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
    a.my_last_updated = double(dateTimeToSecs(e.User.updated_at));
    return a;
}

} // namespace

QString TPlgAnimeList::DisplayTitle(const TAnime &a)
{
    return a.pd_NameOverride.isEmpty() ? a.show_title : a.pd_NameOverride;
}

QString TPlgAnimeList::ListDocument(const TMALApi &api)
{
    TAnimeListWriter w;
    for (const auto &[key, entry] : api.AList)
        if (entry && entry->MyList)
            w.addAnime(itemOfEntry(*entry), false);
    return w.finish();
}

void TPlgAnimeList::LoadSocketData()
{
    if (!m_api)
        return;
    ParseListDocument(ListDocument(*m_api), false);
}

// ---- parsing

void TPlgAnimeList::ComputeNameKeys(TAnime &a)
{
    a.process_name_CleanW = CleanTitle(DisplayTitle(a)).toLower();
    a.process_name_4chars = FourCharWords(a.process_name_CleanW).toLower();
    while (a.process_name_4chars.endsWith(QLatin1Char(' ')))
        a.process_name_4chars.chop(1);
    a.process_name_4chars_delimited.clear();
    SplitTrimmed(a.process_name_4chars_delimited, QLatin1Char(' '), a.process_name_4chars);
}

void TPlgAnimeList::ComputeTitleKeys(TAnime &a)
{
    ComputeNameKeys(a);
    a.process_series_synonym_CleanW.clear();
    a.process_series_synonym_4chars.clear();
    a.process_series_synonym_4chars_delimited.clear();
    for (const QString &syn : a.series_synonym) {
        const QString clean = CleanTitle(syn).toLower();
        QString four = FourCharWords(clean).toLower();
        while (four.endsWith(QLatin1Char(' ')))
            four.chop(1);
        a.process_series_synonym_CleanW.append(clean);
        a.process_series_synonym_4chars.append(four);
        a.process_series_synonym_4chars_delimited.append(four.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
}

bool TPlgAnimeList::ReadListNode(const TLibXML2 &x, TAnime &a, bool fromCache) const
{
    // Our own element names: the exact-case search avoids lowering the node per child.
    auto text = [&](const char *name) { return TLibXML2::UnEscape(x.GetItemCase(QLatin1String(name))); };
    auto serviceText = [&](const char *name) {
        const QString t = text(name);
        return fromCache ? t : DecodeHtmlEntities(t);
    };
    auto int32 = [&](const char *name) { return TLibXML2::ToInt(text(name).trimmed()); };
    auto date = [&](const char *name) { return ListSecsToDate(TLibXML2::ToInt64(text(name).trimmed())); };

    if (fromCache) {
        a.pd_DiskEpisodes = int32("pd_DiskEpisodes");
        a.pd_NameOverride = text("pd_NameOverride");
    }
    a.series_animedb_id = int32("series_animedb_id");
    if (a.series_animedb_id <= 0)
        return false;
    a.show_title = serviceText("series_title");
    const QString synonyms = serviceText("series_synonyms");
    a.series_synonym.clear();
    if (!synonyms.isEmpty())
        SplitTrimmed(a.series_synonym, QLatin1Char(';'), synonyms, DisplayTitle(a));
    a.data_hassynonym = !a.series_synonym.isEmpty();
    ComputeTitleKeys(a);
    a.series_type = int32("series_type");
    if (a.series_type == 0)
        a.series_type = 1;
    a.series_episodes = int32("series_episodes");
    a.data_RealEps = fromCache ? int32("series_Realepisodes") : a.series_episodes;
    if (a.series_episodes == 0)
        a.series_episodes = 9999;
    a.data_UnknownEps = a.data_RealEps == 0;
    a.series_airingstatus = int32("series_status");
    a.series_start = date("series_start");
    a.series_end = date("series_end");
    a.apiSeason = text("apiSeason");
    a.apiSeasonYear = int32("apiSeasonYear");
    a.series_imageurl = text("series_image");
    a.series_imageurl_simple = simpleImage(a.series_imageurl);
    a.series_genres = text("series_genres");
    a.my_id = int32("my_id");
    a.my_watched_episodes = int32("my_watched_episodes");
    if (a.series_episodes == 9999)
        a.series_episodes = a.my_watched_episodes + 10;
    a.my_start_date = date("my_start_date");
    a.my_finish_date = date("my_finish_date");
    a.my_score = int32("my_score");
    a.my_status = int32("my_status");
    if (a.my_status == 0)
        a.my_status = 1;
    a.my_rewatching = text("my_rewatching").trimmed() == QLatin1String("1");
    if (a.my_rewatching && a.my_status == 2)
        a.my_status = 1;
    a.my_tags = text("my_tags");
    if (a.my_tags == QLatin1String("undefined"))
        a.my_tags.clear();
    a.my_last_updated = double(TLibXML2::ToInt64(text("my_last_updated").trimmed()));
    return true;
}

void TPlgAnimeList::ParseListDocument(const QString &text, bool fromCache)
{
    busyOn();
    if (host.statusLine)
        host.statusLine(QStringLiteral("Parsing Anime List..."));
    bool changed = false;

    TLibXML2 doc;
    doc.Data = text;
    doc.SetMainNode(kAnime);
    std::vector<std::unique_ptr<TAnime>> parsed;
    parsed.reserve(doc.Nodes);
    for (quint32 i = 1; i <= doc.Nodes; ++i) {
        if (!doc.LoadNode(i))
            continue;
        auto a = std::make_unique<TAnime>();
        if (ReadListNode(doc, *a, fromCache)) {
            a->series_related = AnimeInfoByID_Related(a->series_animedb_id);
            parsed.push_back(std::move(a));
        }
    }
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const auto &l, const auto &r) { return DisplayTitle(*l) < DisplayTitle(*r); });

    std::vector<std::unique_ptr<TAnime>> all;
    if (!CurrentAnimes.empty() || !HiddenAnimes.empty()) {
        Merge(parsed, changed);
        all = StashCurrentList();
    } else {
        all = std::move(parsed);
    }
    RebuildCurrentList(all);

    if (fromCache) {
        BlockedRelatedShows.clear();
        doc.SetMainNode(kBlocked);
        for (quint32 i = 1; i <= doc.Nodes; ++i) {
            if (!doc.LoadNode(i))
                continue;
            const TLibXML2 &node = doc;
            RelatedEntry r;
            r.MainParentShowID = TLibXML2::ToInt(node.GetItem(QStringLiteral("MainParentShowID")).trimmed());
            if (!IsADBidValid(r.MainParentShowID))
                continue;
            r.ShowID = TLibXML2::ToInt(node.GetItem(QStringLiteral("ShowID")).trimmed());
            r.ShowName = node.GetItem(QStringLiteral("ShowName"), true);
            r.MainParentShowName = node.GetItem(QStringLiteral("MainParentShowName"), true);
            BlockedRelatedShows.push_back(r);
        }
        SortBlockRelated(rlStName);
    }
    if (m_engine.PluginActive(PlugPlayNext))
        ApplyPlayNextFolders();
    if (bookmarksChanged)
        bookmarksChanged();
    // The download's indeterminate taskbar progress ends with its parsing.
    if (!fromCache && host.listParsed)
        host.listParsed();
    busyOff();
    if (host.statusLine)
        host.statusLine(QString());
    m_engine.SendEvent(ev::AnimeListParsed, changed ? 1 : 0, 0, 0, {}, {}, {}, "AnimeListParsed");
}

// Merges parsed items into the live and hidden items; parsed is consumed.
void TPlgAnimeList::Merge(std::vector<std::unique_ptr<TAnime>> &parsed, bool &changed)
{
    auto find = [this](int id) -> TAnime * {
        for (auto *list : {&CurrentAnimes, &HiddenAnimes})
            for (auto &a : *list)
                if (a->series_animedb_id == id)
                    return a.get();
        return nullptr;
    };
    QSet<int> ids;
    for (auto &p : parsed) {
        ids.insert(p->series_animedb_id);
        if (TAnime *live = find(p->series_animedb_id)) {
            // Synonyms leave out the display title, which the override may be.
            if (!live->pd_NameOverride.isEmpty()) {
                const QStringList all = p->series_synonym;
                p->series_synonym.clear();
                SplitTrimmed(p->series_synonym, QLatin1Char(';'), all.join(QLatin1Char(';')), live->pd_NameOverride);
                p->data_hassynonym = !p->series_synonym.isEmpty();
                ComputeTitleKeys(*p);
            }
            if (!sameData(*live, *p)) {
                live->Assign(*p, true, true);
                changed = true;
            }
        } else {
            CurrentAnimes.push_back(copyOf(*p));
            changed = true;
        }
    }
    parsed.clear();
    const int playing = nowPlaying();
    for (auto *list : {&CurrentAnimes, &HiddenAnimes}) {
        for (auto i = list->size(); i-- > 0;) {
            const int id = (*list)[i]->series_animedb_id;
            if (!ids.contains(id) && id != playing) {
                list->erase(list->begin() + qsizetype(i));
                changed = true;
            }
        }
    }
}

std::vector<std::unique_ptr<TAnime>> TPlgAnimeList::StashCurrentList()
{
    std::vector<std::unique_ptr<TAnime>> all;
    all.reserve(CurrentAnimes.size() + HiddenAnimes.size());
    for (auto *list : {&CurrentAnimes, &HiddenAnimes})
        for (auto &a : *list)
            all.push_back(copyOf(*a));
    CurrentAnimes.clear();
    HiddenAnimes.clear();
    return all;
}

void TPlgAnimeList::RebuildCurrentList(std::vector<std::unique_ptr<TAnime>> &all)
{
    std::stable_sort(all.begin(), all.end(),
                     [](const auto &l, const auto &r) { return DisplayTitle(*l) < DisplayTitle(*r); });
    const TSettings &s = m_settings;
    const std::pair<int, bool> passes[] = {{1, s.PlgOpt_AnimeList_IncludeCurrent},
                                           {3, s.PlgOpt_AnimeList_IncludeOnHold},
                                           {6, s.PlgOpt_AnimeList_IncludePlanToWatch},
                                           {2, s.PlgOpt_AnimeList_IncludeComplete},
                                           {4, s.PlgOpt_AnimeList_IncludeDropped}};
    const int playing = nowPlaying();
    CurrentAnimes.clear();
    HiddenAnimes.clear();
    CurrentAnimes.reserve(all.size());
    for (const auto &[status, included] : passes) {
        for (auto &a : all) {
            if (!a || a->my_status != status)
                continue;
            if (included || (playing != 0 && a->series_animedb_id == playing))
                CurrentAnimes.push_back(std::move(a));
            else
                HiddenAnimes.push_back(std::move(a));
        }
    }
    all.clear();
}

// ---- cache

QString TPlgAnimeList::cacheFilePath() const
{
    return QDir(m_profileDir).filePath(QLatin1String(CacheFileName));
}

bool TPlgAnimeList::LoadListCache()
{
    m_keepDamagedCache = false;
    if (m_profileDir.isEmpty() || !QFileInfo::exists(cacheFilePath()))
        return false;
    QByteArray bytes;
    const bool read = platform::readFile(cacheFilePath(), &bytes);
    const QString text = read ? platform::decodeText(bytes) : QString();
    if (!text.contains(QLatin1String("<myanimelist>"))) {
        // Unreadable: keep it aside rather than overwrite it at exit.
        if (platform::setAside(cacheFilePath(), QStringLiteral(".bak")).isEmpty())
            m_keepDamagedCache = true;
        return false;
    }
    ParseListDocument(text, true);
    return true;
}

QString TPlgAnimeList::CacheText() const
{
    TAnimeListWriter w;
    for (const auto &a : CurrentAnimes)
        w.addAnime(*a, true);
    // Hidden items too, so their local data survives a change of the filters.
    for (const auto &a : HiddenAnimes)
        w.addAnime(*a, true);
    for (const RelatedEntry &r : BlockedRelatedShows)
        w.addBlocked(r);
    return w.finish();
}

bool TPlgAnimeList::SaveListCache(QString *error) const
{
    if (m_profileDir.isEmpty())
        return false;
    if (m_keepDamagedCache) {
        if (error)
            *error = QStringLiteral("The unreadable %1 could not be set aside; it is kept").arg(cacheFilePath());
        return false;
    }
    TLibXML2 x;
    x.Data = CacheText();
    return x.WSave(cacheFilePath(), QString(), QStringConverter::Utf8, error);
}

} // namespace kestrel
