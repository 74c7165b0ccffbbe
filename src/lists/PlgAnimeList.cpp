#include "lists/PlgAnimeList.h"

#include "core/Shell.h"
#include "core/Events.h"
#include "core/LibraryXML2.h"
#include "core/Settings.h"
#include "lists/AnimeListText.h"
#include "media/NameParser.h"
#include "platform/Dialogs.h"
#include "platform/FileUtil.h"
#include "platform/Opener.h"
#include "platform/Taskbar.h"
#include "service/MalApi.h"
#include "service/OnlineModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QSet>
#include <QtEndian>
#include <algorithm>

namespace kestrel {

// The built-in offline title database (OfflineTitleData.cpp).
QByteArray builtinTitleNames();
QByteArray builtinTitleRelated();

namespace {

const QString kAnime = QStringLiteral("anime");
const QString kBlocked = QStringLiteral("BlockedRelated");

// Dates are Unix seconds of the date at midnight taken as universal time.
qint64 dateToSecs(const QDate &d)
{
    return QDateTime(d, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

QDate secsToDate(qint64 s)
{
    return QDateTime::fromSecsSinceEpoch(s, Qt::UTC).date();
}

qint64 dateTimeToSecs(const QDateTime &dt)
{
    return dt.isValid() ? dt.toSecsSinceEpoch() : dateToSecs(NoDate);
}

QString displayTitle(const TAnime &a)
{
    return a.pd_NameOverride.isEmpty() ? a.show_title : a.pd_NameOverride;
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

// One "[|value|]" segment off the front of rest.
bool readSegment(QString &rest, QString &value)
{
    const qsizetype open = rest.indexOf(QLatin1String("[|"));
    const qsizetype close = rest.indexOf(QLatin1String("|]"));
    if (open < 0 || close < 0 || close < open)
        return false;
    rest.remove(0, 2);
    const qsizetype end = rest.indexOf(QLatin1String("|]"));
    value = rest.left(end);
    rest.remove(0, end + 2);
    return true;
}

bool readIntSegment(QString &rest, int &value)
{
    QString text;
    if (!readSegment(rest, text))
        return false;
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

// A date from decimal year, month and day texts; invalid when they are not.
QDate dateFromTexts(const QString &y, const QString &m, const QString &d)
{
    if (!IsDigits(y) || !IsDigits(m) || !IsDigits(d) || y.size() > 4 || m.size() > 2 || d.size() > 2)
        return {};
    return QDate(y.toInt(), m.toInt(), d.toInt());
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

QString stripLineBreaks(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// Inflates a zlib stream and splits its UTF-8 text into lines.
bool inflateLines(const QByteArray &z, QStringList &lines)
{
    if (z.isEmpty())
        return false;
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(quint32(qMin<qsizetype>(z.size() * 8, 1 << 24)), framed.data());
    framed += z;
    const QByteArray raw = qUncompress(framed);
    if (raw.isEmpty())
        return false;
    QString text = QString::fromUtf8(raw);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

} // namespace

TAnimeListHost AnimeListShellHost(IShell &shell)
{
    TAnimeListHost h;
    h.busy = [&shell] { return shell.busy(); };
    h.busyOn = [&shell] { shell.busyOn(); };
    h.busyOff = [&shell] { shell.busyOff(); };
    h.statusLine = [&shell](const QString &text) { shell.statusLine(text); };
    h.loadingList = [&shell] {
        shell.taskbarState(platform::Taskbar::Indeterminate);
        shell.trayIcon(3, QStringLiteral("Loading Anime List"));
    };
    h.listParsed = [&shell] { shell.taskbarClear(false); };
    return h;
}

TPlgAnimeList::TPlgAnimeList(TPluginEngine &engine, TSettings &settings, TMALApi *api, QString profileDir)
    : m_engine(engine), m_settings(settings), m_api(api), m_profileDir(std::move(profileDir))
{
}

TPlgAnimeList::~TPlgAnimeList() = default;

void TPlgAnimeList::busyOn() const
{
    if (host.busyOn)
        host.busyOn();
}

void TPlgAnimeList::busyOff() const
{
    if (host.busyOff)
        host.busyOff();
}

void TPlgAnimeList::Create()
{
    ListTimer = std::make_unique<QTimer>();
    ListTimer->setInterval(1000);
    ListTimer->setSingleShot(true);
    QObject::connect(ListTimer.get(), &QTimer::timeout, [this] { RetrieveAnimeList2(); });
    LoadOfflineDatabase(builtinTitleNames(), builtinTitleRelated());
    if (m_engine.host())
        m_engine.host()->showListPanels(PlugAnimePanels, true);
    LoadListCache();
}

void TPlgAnimeList::Destroy()
{
    SaveListCache();
    if (m_online)
        m_online->downloadAnimeList = nullptr;
    m_online = nullptr;
    if (m_engine.host())
        m_engine.host()->showListPanels(PlugAnimePanels, false);
    ListTimer.reset();
    ADataList.clear();
    CurrentAnimes.clear();
    HiddenAnimes.clear();
    BlockedRelatedShows.clear();
    RelatedShows.clear();
    AnimeLocalNames.clear();
    AnimeLocalRelated.clear();
}

void TPlgAnimeList::AttachOnline(TOnlineModule *online)
{
    m_online = online;
    if (online)
        online->downloadAnimeList = [this] { RetrieveAnimeList2(); };
}

void TPlgAnimeList::PluginSignal(int ev, Plugins plug)
{
    if (ev == ev::PluginLoaded && plug == PlugPlayNext && !CurrentAnimes.empty())
        ApplyPlayNextFolders();
}

// ---- refresh

void TPlgAnimeList::RetrieveAnimeList2()
{
    if (host.busy && host.busy()) {
        if (ListTimer)
            ListTimer->start();
        return;
    }
    if (!m_api)
        return;
    busyOn();
    if (host.statusLine)
        host.statusLine(QStringLiteral("Retrieving Anime List.."));
    if (host.loadingList)
        host.loadingList();
    m_engine.SendSimpleEvent(ev::LoadingAnimeList, "LoadingAnimeList");
    if (m_api->Api_GetUserAList(QStringLiteral("@me")))
        LoadSocketData();
}

QString TPlgAnimeList::ListDocument(const TMALApi &api)
{
    TLibXML2 x;
    x.WNew();
    x.WOpenNode(QStringLiteral("myanimelist"));
    for (const auto &[key, entry] : api.AList) {
        if (!entry || !entry->MyList)
            continue;
        const TAnimeEntry &e = *entry;
        QStringList alt;
        if (!e.alt_titles.en.isEmpty())
            alt.append(e.alt_titles.en);
        if (!e.alt_titles.jp.isEmpty())
            alt.append(e.alt_titles.jp);
        alt.append(e.alt_titles.Syns);
        x.WOpenSubNode(kAnime);
        x.WAddChild(QStringLiteral("series_animedb_id"), TLibXML2::Escape(e.id));
        x.WAddChild(QStringLiteral("series_title"), e.title, true, true);
        x.WAddChild(QStringLiteral("series_synonyms"), alt.join(QLatin1Char(';')), true, true);
        x.WAddChildInt(QStringLiteral("series_type"), e.media_type);
        x.WAddChildInt(QStringLiteral("series_episodes"), e.num_episodes);
        x.WAddChildInt(QStringLiteral("series_status"), e.status);
        x.WAddChildInt64(QStringLiteral("series_start"), dateToSecs(e.start_date));
        x.WAddChildInt64(QStringLiteral("series_end"), dateToSecs(e.end_date));
        x.WAddChild(QStringLiteral("apiSeason"), e.start_season, true, false);
        x.WAddChildInt(QStringLiteral("apiSeasonYear"), e.start_season_year);
        x.WAddChild(QStringLiteral("series_image"),
                    e.main_picture.large.isEmpty() ? e.main_picture.medium : e.main_picture.large, true, false);
        x.WAddChild(QStringLiteral("series_genres"), e.genres, true, false);
        x.WAddChildInt(QStringLiteral("my_id"), 0);
        x.WAddChildInt(QStringLiteral("my_watched_episodes"), e.User.num_watched_episodes);
        x.WAddChildInt64(QStringLiteral("my_start_date"), dateToSecs(e.User.start_date));
        x.WAddChildInt64(QStringLiteral("my_finish_date"), dateToSecs(e.User.finish_date));
        x.WAddChildInt(QStringLiteral("my_score"), e.User.score);
        x.WAddChildInt(QStringLiteral("my_status"), e.User.status);
        x.WAddChild(QStringLiteral("my_rewatching"), e.User.is_rewatching ? QStringLiteral("1") : QStringLiteral("0"));
        x.WAddChild(QStringLiteral("my_tags"), e.User.tags, true, false);
        x.WAddChildInt64(QStringLiteral("my_last_updated"), dateTimeToSecs(e.User.updated_at));
        x.WCloseSubNode(kAnime);
    }
    x.WCloseNode(QStringLiteral("myanimelist"));
    return x.Data;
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
    a.process_name_CleanW = CleanTitle(displayTitle(a)).toLower();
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
    auto date = [&](const char *name) { return secsToDate(TLibXML2::ToInt64(text(name).trimmed())); };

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
        SplitTrimmed(a.series_synonym, QLatin1Char(';'), synonyms, displayTitle(a));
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
                     [](const auto &l, const auto &r) { return displayTitle(*l) < displayTitle(*r); });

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
                     [](const auto &l, const auto &r) { return displayTitle(*l) < displayTitle(*r); });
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
    if (m_profileDir.isEmpty() || !QFileInfo::exists(cacheFilePath()))
        return false;
    QByteArray bytes;
    const bool read = platform::readFile(cacheFilePath(), &bytes);
    const QString text = read ? platform::decodeText(bytes) : QString();
    if (!text.contains(QLatin1String("<myanimelist>"))) {
        // Unreadable: keep it aside rather than overwrite it at exit.
        const QString bak = cacheFilePath() + QLatin1String(".bak");
        QFile::remove(bak);
        QFile::rename(cacheFilePath(), bak);
        return false;
    }
    ParseListDocument(text, true);
    return true;
}

QString TPlgAnimeList::CacheText() const
{
    TLibXML2 x;
    x.WNew();
    x.WOpenNode(QStringLiteral("myanimelist"));
    auto write = [&x](const TAnime &a) {
        x.WOpenSubNode(kAnime);
        x.WAddChildInt(QStringLiteral("series_animedb_id"), a.series_animedb_id);
        x.WAddChild(QStringLiteral("series_title"), a.show_title, true, true);
        if (!a.series_synonym.isEmpty())
            x.WAddChild(QStringLiteral("series_synonyms"), a.series_synonym.join(QLatin1Char(';')), true, true);
        x.WAddChildInt(QStringLiteral("series_type"), a.series_type);
        x.WAddChildInt(QStringLiteral("series_episodes"), a.series_episodes);
        x.WAddChildInt(QStringLiteral("series_Realepisodes"), a.data_RealEps);
        x.WAddChildInt(QStringLiteral("series_status"), a.series_airingstatus);
        x.WAddChildInt64(QStringLiteral("series_start"), dateToSecs(a.series_start));
        x.WAddChildInt64(QStringLiteral("series_end"), dateToSecs(a.series_end));
        x.WAddChild(QStringLiteral("apiSeason"), a.apiSeason, true, false);
        x.WAddChildInt(QStringLiteral("apiSeasonYear"), a.apiSeasonYear);
        x.WAddChild(QStringLiteral("series_image"), a.series_imageurl, true, false);
        x.WAddChild(QStringLiteral("series_genres"), a.series_genres, true, false);
        x.WAddChildInt(QStringLiteral("my_id"), a.my_id);
        x.WAddChildInt(QStringLiteral("my_watched_episodes"), a.my_watched_episodes);
        x.WAddChildInt64(QStringLiteral("my_start_date"), dateToSecs(a.my_start_date));
        x.WAddChildInt64(QStringLiteral("my_finish_date"), dateToSecs(a.my_finish_date));
        x.WAddChildInt(QStringLiteral("my_score"), a.my_score);
        x.WAddChildInt(QStringLiteral("my_status"), a.my_status);
        x.WAddChild(QStringLiteral("my_rewatching"), a.my_rewatching ? QStringLiteral("1") : QStringLiteral("0"));
        x.WAddChild(QStringLiteral("my_tags"), a.my_tags, true, false);
        x.WAddChildInt64(QStringLiteral("my_last_updated"), qint64(a.my_last_updated));
        x.WAddChildInt(QStringLiteral("pd_DiskEpisodes"), a.pd_DiskEpisodes);
        x.WAddChild(QStringLiteral("pd_NameOverride"), a.pd_NameOverride, true, false);
        x.WCloseSubNode(kAnime);
    };
    for (const auto &a : CurrentAnimes)
        write(*a);
    // Hidden items too, so their local data survives a change of the filters.
    for (const auto &a : HiddenAnimes)
        write(*a);
    for (const RelatedEntry &r : BlockedRelatedShows) {
        x.WOpenSubNode(kBlocked);
        x.WAddChild(QStringLiteral("ShowName"), r.ShowName, true, true);
        x.WAddChild(QStringLiteral("MainParentShowName"), r.MainParentShowName, true, true);
        x.WAddChildInt(QStringLiteral("ShowID"), r.ShowID);
        x.WAddChildInt(QStringLiteral("MainParentShowID"), r.MainParentShowID);
        x.WCloseSubNode(kBlocked);
    }
    x.WCloseNode(QStringLiteral("myanimelist"));
    return x.Data;
}

bool TPlgAnimeList::SaveListCache(QString *error) const
{
    if (m_profileDir.isEmpty())
        return false;
    TLibXML2 x;
    x.Data = CacheText();
    return x.WSave(cacheFilePath(), QString(), QStringConverter::Utf8, error);
}

// ---- lookups

int TPlgAnimeList::GetIndexByAnimeID(int ADBid) const
{
    if (m_engine.host() && m_engine.host()->shuttingDown())
        return -1;
    for (size_t i = 0; i < CurrentAnimes.size(); ++i)
        if (CurrentAnimes[i]->series_animedb_id == ADBid)
            return int(i);
    return -1;
}

int TPlgAnimeList::GetIndexByTitle(const QString &title) const
{
    if (m_engine.host() && m_engine.host()->shuttingDown())
        return -1;
    const QString key = CleanTitle(title).toLower();
    if (key.isEmpty())
        return -1;
    for (size_t i = 0; i < CurrentAnimes.size(); ++i) {
        const TAnime &a = *CurrentAnimes[i];
        if (a.process_name_CleanW == key || a.process_series_synonym_CleanW.contains(key))
            return int(i);
    }
    return -1;
}

TAnime *TPlgAnimeList::item(int id)
{
    const int i = GetIndexByAnimeID(id);
    return i < 0 ? nullptr : CurrentAnimes[size_t(i)].get();
}

bool TPlgAnimeList::FillTAnime(TAnime &Anm, int AnimeID) const
{
    const int i = GetIndexByAnimeID(AnimeID);
    if (i < 0)
        return false;
    Anm.Assign(*CurrentAnimes[size_t(i)], false, false);
    return true;
}

#define KESTREL_LOOKUP(type, name, expr, missing)                                                          \
    type TPlgAnimeList::name(int ADBid) const                                                              \
    {                                                                                                      \
        const int i = GetIndexByAnimeID(ADBid);                                                            \
        if (i < 0)                                                                                         \
            return missing;                                                                                \
        const TAnime &a = *CurrentAnimes[size_t(i)];                                                       \
        return expr;                                                                                       \
    }
KESTREL_LOOKUP(QString, AnimeInfobyID_series_title, displayTitle(a), QString())
KESTREL_LOOKUP(int, AnimeInfobyID_series_episodes, a.series_episodes, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_series_airingstatus, a.series_airingstatus, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_my_id, a.my_id, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_my_watched_episodes, a.my_watched_episodes, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_my_score, a.my_score, -1)
KESTREL_LOOKUP(int, AnimeInfobyID_my_status, a.my_status, -1)
KESTREL_LOOKUP(QString, AnimeInfobyID_my_tags, a.my_tags, QString())
KESTREL_LOOKUP(bool, AnimeInfobyID_data_UnknownEps, a.data_UnknownEps, false)
KESTREL_LOOKUP(QString, AnimeInfobyID_AnimeFolder, a.pd_AnimeFolder, QString())
KESTREL_LOOKUP(QString, AnimeInfobyID_NameOverride, a.pd_NameOverride, QString())
#undef KESTREL_LOOKUP

QString TPlgAnimeList::AnimeInfobyID_series_imageurl(int ADBid, bool simple) const
{
    const int i = GetIndexByAnimeID(ADBid);
    if (i < 0)
        return {};
    const TAnime &a = *CurrentAnimes[size_t(i)];
    return simple ? a.series_imageurl_simple : a.series_imageurl;
}

QString TPlgAnimeList::GetAiringCaption(int AnID) const
{
    const int status = AnimeInfobyID_series_airingstatus(AnID);
    if (status < 0 || status >= 4)
        return QStringLiteral("Airing status error.");
    static const char *const captions[] = {"", "Finished Airing", "Currently Airing", "Not Aired yet"};
    QString s = QLatin1String(captions[status]);
    if (status == 2) {
        const QString total = AnimeInfobyID_data_UnknownEps(AnID)
                                  ? QStringLiteral("..")
                                  : QString::number(AnimeInfobyID_series_episodes(AnID));
        s += QStringLiteral(", %1 of %2 [Next ep in: %3]")
                 .arg(QString::number(GetAiredEpisodes(AnID)), total, GetAiringEta(AnID));
    }
    return s;
}

void TPlgAnimeList::ResetEpisodesCounters()
{
    for (auto &a : CurrentAnimes)
        a->pd_DiskEpisodes = 0;
}

// ---- bookmarks and folders

bool TPlgAnimeList::DecodeAnimeBookmarkStorage(const QString &item, int &AnID, int &Ep, QString &comment)
{
    if (item.isEmpty())
        return false;
    AnID = 0;
    Ep = 0;
    comment.clear();
    QString rest = item;
    return readIntSegment(rest, AnID) && readIntSegment(rest, Ep) && readSegment(rest, comment);
}

bool TPlgAnimeList::DecodePlayNextFolder(const QString &item, int &AnID, QString &folder)
{
    QString rest = item;
    return !item.isEmpty() && readIntSegment(rest, AnID) && readSegment(rest, folder);
}

QString TPlgAnimeList::EncodeAnimeBookmark(int AnID, int Ep, const QString &comment)
{
    QString c = stripLineBreaks(comment);
    while (c.contains(QLatin1String("|]")))
        c.replace(QLatin1String("|]"), QLatin1String("|"));
    return QStringLiteral("[|%1|][|%2|][|%3|]").arg(AnID).arg(Ep).arg(c);
}

QString TPlgAnimeList::EncodePlayNextFolder(int AnID, const QString &folder)
{
    if (folder.isEmpty() || folder.contains(QLatin1Char('\r')) || folder.contains(QLatin1Char('\n'))
        || folder.contains(QLatin1String("|]")))
        return {};
    return QStringLiteral("[|%1|][|%2|]").arg(AnID).arg(folder);
}

void TPlgAnimeList::AddOrUpdateAnimeBookmark(int ID, int Ep)
{
    auto &dlg = platform::dialogs();
    if (!m_engine.PluginActive(PlugAnimePanels)) {
        dlg.message(QStringLiteral("Animelist plugin is disabled."));
        return;
    }
    QStringList &lines = m_settings.PlgAnimeListBookmarks;
    qsizetype found = -1;
    QString comment;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int id = 0, ep = 0;
        QString c;
        if (DecodeAnimeBookmarkStorage(lines[i], id, ep, c) && id == ID && ep == Ep) {
            found = i;
            comment = c;
            break;
        }
    }
    const QString title = QStringLiteral("Add or update bookmark");
    QString epText = QString::number(Ep);
    if (!dlg.inputText(title, QStringLiteral("Episode"), &epText))
        return;
    if (!dlg.inputText(title, QStringLiteral("Comments"), &comment))
        return;
    epText = epText.trimmed();
    if (!IsDigits(epText) || epText.size() > 9)
        return;
    const int newEp = epText.toInt();
    const QString line = EncodeAnimeBookmark(ID, newEp, comment);
    if (found < 0)
        lines.append(line);
    else
        lines[found] = line;
    m_settings.SaveSettings(true, 4);
    int id = 0, ep = 0;
    QString stored;
    DecodeAnimeBookmarkStorage(line, id, ep, stored);
    m_engine.SendEvent(ev::BookmarkChanged, ID, newEp, 0, stored, {}, {}, "BookmarkChanged");
}

std::vector<TPlgAnimeList::BookmarkRow> TPlgAnimeList::BookmarkRows() const
{
    std::vector<BookmarkRow> rows;
    for (const QString &line : m_settings.PlgAnimeListBookmarks) {
        int id = 0, ep = 0;
        QString comment;
        if (!DecodeAnimeBookmarkStorage(line, id, ep, comment))
            continue;
        if (IsADBidValid(id))
            rows.push_back({id, AnimeInfobyID_series_title(id), ep, comment, id});
        else
            rows.push_back({-1, QStringLiteral("Invalid Entry"), ep, QString(), id});
    }
    return rows;
}

void TPlgAnimeList::DeleteBookmark(int AnID, int Ep)
{
    QStringList &lines = m_settings.PlgAnimeListBookmarks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int id = 0, ep = 0;
        QString c;
        if (DecodeAnimeBookmarkStorage(lines[i], id, ep, c) && id == AnID && ep == Ep) {
            lines.removeAt(i);
            m_settings.SaveSettings(true, 4);
            m_engine.SendEvent(ev::BookmarkDeleted, AnID, Ep, 0, {}, {}, {}, "BookmarkDeleted");
            return;
        }
    }
}

void TPlgAnimeList::ApplyPlayNextFolders()
{
    for (const QString &line : m_settings.PlgPlayNextFolders) {
        int id = 0;
        QString folder;
        if (!DecodePlayNextFolder(line, id, folder))
            continue;
        if (TAnime *a = item(id))
            a->pd_AnimeFolder = folder;
    }
}

// ---- offline title database and related shows

bool TPlgAnimeList::LoadOfflineDatabase(const QByteArray &names, const QByteArray &related)
{
    AnimeLocalNames.clear();
    AnimeLocalRelated.clear();
    const bool ok = inflateLines(names, AnimeLocalNames);
    return inflateLines(related, AnimeLocalRelated) && ok;
}

QString TPlgAnimeList::LocalDBQueryName(int ADBid) const
{
    return ADBid <= 0 ? QString() : AnimeLocalNames.value(ADBid - 1);
}

QString TPlgAnimeList::AnimeInfoByID_Related(int ADBid) const
{
    return ADBid <= 0 ? QString() : AnimeLocalRelated.value(ADBid - 1);
}

void TPlgAnimeList::ProcessRelatedList(const QString &Filter)
{
    LastRelatedFilter = Filter;
    RelatedShows.clear();
    const QString filter = Filter.toLower();
    QSet<int> seen;
    QSet<int> blocked;
    for (const RelatedEntry &b : BlockedRelatedShows)
        blocked.insert(b.ShowID);
    for (qsizetype line = 0; line < AnimeLocalRelated.size(); ++line) {
        const int n = int(line + 1);
        if (AnimeLocalRelated[line].isEmpty() || !IsADBidValid(n))
            continue;
        for (const QString &piece : AnimeLocalRelated[line].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int r = piece.trimmed().toInt(&ok);
            if (!ok || r <= 0 || seen.contains(r) || blocked.contains(r) || IsADBidValid(r))
                continue;
            const QString name = LocalDBQueryName(r);
            const QString parent = LocalDBQueryName(n);
            if (!filter.isEmpty() && !name.toLower().contains(filter) && !parent.toLower().contains(filter))
                continue;
            seen.insert(r);
            RelatedShows.push_back({r, name, n, parent});
        }
    }
    SortRelated(rlStName);
    if (relatedChanged)
        relatedChanged();
}

void TPlgAnimeList::SortRelated(std::vector<RelatedEntry> &list, RelatedSortType SortType)
{
    auto key = [SortType](const RelatedEntry &e) -> const QString & {
        return SortType == rlStName ? e.ShowName : e.MainParentShowName;
    };
    std::stable_sort(list.begin(), list.end(), [&key](const RelatedEntry &l, const RelatedEntry &r) {
        return key(l).compare(key(r), Qt::CaseInsensitive) < 0;
    });
}

void TPlgAnimeList::OpenMALInfoPage(int id) const
{
    const QString base = m_api ? m_api->endpoints().serviceUrl : TEndpoints::fromEnvironment().serviceUrl;
    platform::openUrl(QUrl(base + QStringLiteral("/anime/%1&referer=kestrel").arg(id)));
}

void TPlgAnimeList::BlockRelatedShowClick(const RelatedEntry &Entry, int EntryIndex)
{
    BlockedRelatedShows.push_back(Entry);
    if (EntryIndex >= 0 && size_t(EntryIndex) < RelatedShows.size())
        RelatedShows.erase(RelatedShows.begin() + EntryIndex);
    if (relatedChanged)
        relatedChanged();
}

void TPlgAnimeList::UnBlockRelatedShowClick(int EntryIndex)
{
    if (EntryIndex < 0 || size_t(EntryIndex) >= BlockedRelatedShows.size())
        return;
    BlockedRelatedShows.erase(BlockedRelatedShows.begin() + EntryIndex);
    ProcessRelatedList(LastRelatedFilter);
}

// ---- events

void TPlgAnimeList::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                const QString &st3)
{
    Q_UNUSED(v3);
    auto stamp = [](TAnime &a) { a.my_last_updated = double(QDateTime::currentSecsSinceEpoch()); };
    switch (ev) {
    case ev::AnimeAdded:
    case ev::AnimeRefresh:
        RetrieveAnimeList2();
        return;
    case ev::NewEpisodesPre:
        ResetEpisodesCounters();
        return;
    case ev::AnimeListParsed:
    case ev::AnimeRemoved:
        ProcessRelatedList(LastRelatedFilter);
        return;
    case ev::BookmarkChanged:
    case ev::BookmarkDeleted:
        if (bookmarksChanged)
            bookmarksChanged();
        return;
    case ev::AnimeDataWindowClose: {
        const auto it = std::find_if(ADataList.begin(), ADataList.end(),
                                     [v1](const auto &p) { return p->animeId() == v1; });
        if (it == ADataList.end()) {
            platform::dialogs().message(QStringLiteral("unexpected error (1)"));
            return;
        }
        // Freed after the delivery: the window may still be on the stack.
        std::shared_ptr<IAnimeDetailPanel> closing(std::move(*it));
        ADataList.erase(it);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [closing] {}, Qt::QueuedConnection);
        return;
    }
    case ev::OpenAnimeDataWindow:
        if (!IsADBidValid(v1) || !makeDetailPanel)
            return;
        if (IAnimeDetailPanel *open = detailPanel(v1)) {
            open->showPanel();
            return;
        }
        if (auto panel = makeDetailPanel(v1))
            ADataList.push_back(std::move(panel));
        return;
    case ev::AnimeDeleted:
        if (!IsADBidValid(v1)) {
            if (ev == ev::AnimeDeleted)
                platform::dialogs().message(QStringLiteral("unexpected error (2)"));
            return;
        }
        if (ev == ev::AnimeDeleted) {
            m_engine.SendEvent(ev::TrayNotify, 1, 1, 3500, QStringLiteral("Anime Deleted"), {},
                               QStringLiteral("btInfo"), "TrayNotify");
            const int i = GetIndexByAnimeID(v1);
            if (i >= 0)
                CurrentAnimes.erase(CurrentAnimes.begin() + i);
            m_engine.SendEvent(ev::AnimeRemoved, v1, 0, 0, {}, {}, {}, "AnimeRemoved");
        }
        return;
    default:
        break;
    }

    TAnime *a = item(v1);
    if (!a)
        return;
    switch (ev) {
    case ev::FolderUpdated:
        a->pd_AnimeFolder = st1;
        break;
    case ev::EpisodeUpdated:
        a->my_watched_episodes = v2;
        if (a->data_UnknownEps)
            a->series_episodes = v2 + 10;
        stamp(*a);
        break;
    case ev::ScoreUpdated:
        a->my_score = v2;
        stamp(*a);
        break;
    case ev::StatusUpdated: {
        if (v2 == 9)
            a->my_rewatching = true;
        else if (v2 == 10)
            a->my_rewatching = false;
        else if (IsValidListStatus(v2))
            a->my_status = v2;
        else
            break;
        stamp(*a);
        auto all = StashCurrentList();
        RebuildCurrentList(all);
        break;
    }
    case ev::StartDateUpdated:
    case ev::FinishDateUpdated: {
        const QDate d = dateFromTexts(st1, st2, st3);
        if (!d.isValid())
            break;
        (ev == ev::StartDateUpdated ? a->my_start_date : a->my_finish_date) = d;
        stamp(*a);
        break;
    }
    case ev::NewEpisodesFound:
        if (v2 > a->pd_DiskEpisodes && (v2 <= a->series_episodes || a->data_UnknownEps))
            a->pd_DiskEpisodes = v2;
        break;
    case ev::NewTorrentDownload:
        if (v2 > a->pd_DiskEpisodes && v2 <= a->series_episodes)
            a->pd_DiskEpisodes = v2;
        break;
    case ev::EditNameQuery:
        a->pd_NameOverride = st1;
        ComputeNameKeys(*a);
        break;
    default:
        break;
    }
    if ((ev >= ev::EpisodeUpdated && ev <= ev::FinishDateUpdated) || ev == ev::EditNameQuery)
        if (IAnimeDetailPanel *panel = detailPanel(v1))
            panel->dataUpdated();
}

IAnimeDetailPanel *TPlgAnimeList::detailPanel(int id) const
{
    for (const auto &p : ADataList)
        if (p->animeId() == id)
            return p.get();
    return nullptr;
}

} // namespace kestrel
