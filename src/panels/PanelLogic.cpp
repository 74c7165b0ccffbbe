/*
 * Holds the anime and manga panels' rules that need no widget. IsFilteredOut decides which anime
 * the filter controls hide, and the status-page functions map list status codes to tab pages and
 * captions. Text helpers build row, caption, tool tip, menu and detail texts. ProgressBarGeometry
 * and ProgressPositionAt turn episode counts into pixel rectangles and back, and EpisodeFromText
 * and PlayEpisodeMenuGroups check and split episode numbers. pageUrl builds each outgoing link by
 * percent-encoding query values onto a base URL's path.
 */
#include "panels/PanelLogic.h"

#include "lists/PlgAnimeList.h"

#include <QFileInfo>
#include <QUrlQuery>
#include <algorithm>

namespace kestrel {

// Indexed by the score itself, 0 to 10.
const char *const kScoreCaptions[11] = {"(0) Not Scored", "(1) Appalling", "(2) Horrible",    "(3) Very Bad",
                                        "(4) Bad",        "(5) Average",   "(6) Fine",        "(7) Good",
                                        "(8) Very Good",  "(9) Great",     "(10) Masterpiece"};

namespace {

// Page index to status code: page 0 is code 1, page 1 is 3, page 2 is 6, page 3 is 2 and page 4 is
// 4. PageOfStatus searches this table in reverse.
constexpr int kPageStatus[kStatusPages] = {1, 3, 6, 2, 4};

// Title, genres and tags are checked first, case-insensitively.
bool containsText(const TAnime &a, const QString &text)
{
    const auto cs = Qt::CaseInsensitive;
    if (DisplayTitle(a).contains(text, cs) || a.series_genres.contains(text, cs) || a.my_tags.contains(text, cs))
        return true;
    // The synonyms as one text, one per line; without a line break in the
    // filter each synonym can be searched on its own.
    if (text.contains(QLatin1Char('\n')))
        return a.series_synonym.join(QLatin1Char('\n')).contains(text, cs);
    // Without a line break in the filter, each synonym is matched on its own.
    for (const QString &s : a.series_synonym)
        if (s.contains(text, cs))
            return true;
    return false;
}

} // namespace

// The now-playing check comes first so that no other filter can hide that anime. After it, the
// first failing test hides the item.
bool IsFilteredOut(const TAnime &a, const TAnimeFilters &f, int nowPlayingId, const QDateTime &now)
{
    if (nowPlayingId > 0 && a.series_animedb_id == nowPlayingId)
        return false;
    switch (a.series_airingstatus) {
    case 1:
        if (!f.finished)
            return true;
        break;
    case 2:
        if (!f.airing)
            return true;
        break;
    case 3:
        if (!f.notAired)
            return true;
        break;
    default: break;
    }
    // Slot 0 is a placeholder so series_type indexes the array directly: 1 TV, 2 OVA, 3 Movie, 4
    // Special, 5 ONA, 6 music video; codes outside 1 to 6 pass.
    const bool typeShown[] = {true, f.typeTV, f.typeOVA, f.typeMovie, f.typeSpecial, f.typeONA, f.typeMusicVideo};
    if (a.series_type >= 1 && a.series_type <= 6 && !typeShown[a.series_type])
        return true;
    if (f.last30days) {
        // Whole days are counted by truncation: 30.9 days gives 30 and stays shown, while 31 days
        // or more hides the item.
        const double days = (double(now.toSecsSinceEpoch()) - a.my_last_updated) / 86400.0;
        if (qint64(days) > 30)
            return true;
    }
    // The item's season text must match exactly, for example "Spring 2021".
    if (f.bySeason && a.ReadSeason() != f.seasonName + QLatin1Char(' ') + QString::number(f.seasonYear))
        return true;
    if (!f.text.isEmpty() && !containsText(a, f.text))
        return true;
    if (f.notScored && a.my_score > 0)
        return true;
    // Only rows whose disk count is ahead of the watched count remain.
    if (f.onlyNewEps && a.my_watched_episodes >= a.pd_DiskEpisodes)
        return true;
    // The disk count must equal the series count exactly; more or fewer both hide the item.
    if (f.onlyAllEps && a.pd_DiskEpisodes != a.series_episodes)
        return true;
    if (f.notStarted && a.my_watched_episodes > 0)
        return true;
    // StartedIn and Between use the same test: start on or after dateStart and end on or before
    // dateEnd.
    if (f.dateMode != TAnimeFilters::AnyDates)
        return !(f.dateStart <= a.series_start && a.series_end <= f.dateEnd);
    return false;
}

int PageOfStatus(int status)
{
    for (int p = 0; p < kStatusPages; ++p)
        if (kPageStatus[p] == status)
            return p;
    return -1;
}

// Returns 0 for any page outside 0 to 4, including kAiringPage and kRelatedPage.
int StatusOfPage(int page)
{
    return page >= 0 && page < kStatusPages ? kPageStatus[page] : 0;
}

// Shared by the anime and manga captions: page 2 with count 7 gives "Ptw [7]" for anime. A page
// out of range gives an empty caption.
static QString pageCaption(const char *const (&names)[kStatusPages], int page, int count)
{
    if (page < 0 || page >= kStatusPages)
        return {};
    return QStringLiteral("%1 [%2]").arg(QLatin1String(names[page])).arg(count);
}

QString PageCaption(int page, int count)
{
    static const char *const names[kStatusPages] = {"Current", "On-Hold", "Ptw", "Completed", "Dropped"};
    return pageCaption(names, page, count);
}

QString MangaPageCaption(int page, int count)
{
    static const char *const names[kStatusPages] = {"Current", "On-Hold", "Plan To Read", "Completed", "Dropped"};
    return pageCaption(names, page, count);
}

QString DisplayTitle(const TAnime &a)
{
    return TPlgAnimeList::DisplayTitle(a);
}

QString RowName(const TAnime &a)
{
    QString name = DisplayTitle(a);
    if (a.my_rewatching)
        name.prepend(QLatin1String("[Re] "));
    if (!a.pd_NameOverride.isEmpty())
        name.append(QLatin1String(" (*)"));
    return name;
}

QString WatchedText(const TAnime &a)
{
    return QString::number(a.my_watched_episodes) + QLatin1Char('/')
        + (a.data_UnknownEps ? QStringLiteral("?") : QString::number(a.series_episodes));
}

QString NewText(const TAnime &a)
{
    // watched 5 and disk 7 gives "7"; disk equal to or below watched gives empty.
    return a.pd_DiskEpisodes > a.my_watched_episodes ? QString::number(a.pd_DiskEpisodes) : QString();
}

QString PanelCaption(const QString &title)
{
    // A 46-character title becomes 42 characters plus "...", 45 in all; a title of exactly 45 is
    // left unchanged.
    return title.size() > 45 ? title.left(42) + QLatin1String("...") : title;
}

QString PlainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Wrapping the escaped text in a paragraph makes the tip rich text, so angle brackets in
    // service text show literally, and pre-wrap keeps its spaces and line breaks.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString MenuText(const QString &text)
{
    QString t = text;
    // A doubled '&' shows as one literal ampersand in a menu instead of marking an accelerator.
    return t.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString DetailInfoText(const TAnime &a)
{
    // Slot 0 of each table is empty and is never reached, because of the range checks below.
    static const char *const types[] = {"", "TV", "OVA", "Movie", "Special", "ONA", "Music"};
    static const char *const airing[] = {"", "Finished airing", "Currently airing", "Not yet aired"};
    QStringList head;
    if (a.series_type >= 1 && a.series_type <= 6)
        head << QString::fromLatin1(types[a.series_type]);
    if (a.series_airingstatus >= 1 && a.series_airingstatus <= 3)
        head << QString::fromLatin1(airing[a.series_airingstatus]);
    if (!a.ReadSeason().isEmpty())
        head << a.ReadSeason();
    QStringList lines;
    if (!head.isEmpty())
        lines << head.join(QStringLiteral(" \u00b7 "));
    // A NoDate or invalid date shows as "?".
    auto day = [](const QDate &d) { return isNoDate(d) || !d.isValid() ? QStringLiteral("?") : FormatApiDate(d); };
    // The line is dropped only when both dates are NoDate; a known start with an unknown end reads
    // "Aired: <start> to ?".
    if (!isNoDate(a.series_start) || !isNoDate(a.series_end))
        lines << QStringLiteral("Aired: %1 to %2").arg(day(a.series_start), day(a.series_end));
    if (!a.series_genres.isEmpty()) {
        // Genres are comma-separated; empty pieces are skipped and each is trimmed before being
        // rejoined with ", ".
        QStringList genres = a.series_genres.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString &g : genres)
            g = g.trimmed();
        lines << QStringLiteral("Genres: ") + genres.join(QStringLiteral(", "));
    }
    if (!a.my_tags.isEmpty())
        lines << QStringLiteral("Tags: ") + a.my_tags;
    return lines.join(QLatin1Char('\n'));
}

QString TypeBadge(int seriesType)
{
    static const char *const names[] = {"", "TV", "OVA", "Movie", "Spc", "ONA", "Music"};
    return seriesType >= 1 && seriesType <= 6 ? QString::fromLatin1(names[seriesType]) : QString();
}

TProgressBarParts ProgressBarGeometry(const QRect &cell, int columnWidth, int watched, int disk, int episodes,
                                      int airingStatus, bool unknownEps)
{
    TProgressBarParts parts;
    // The bar leaves 5 pixels of the column free and never goes below 0 wide.
    const int w = std::max(0, columnWidth - 5);
    // The aired part fills the bar only when airing has finished; otherwise it has zero length.
    const int aired = airingStatus == 1 ? episodes : 0;
    int total = episodes;
    // When the disk holds more than the series count, an unknown count grows to the disk count,
    // while a known count caps the disk part instead.
    if (total < disk) {
        if (unknownEps)
            total = disk;
        else
            disk = total;
    }
    parts.total = total;
    parts.frame = QRect(cell.left(), cell.top() + 3, w, std::max(0, cell.height() - 5));
    const int top = cell.top() + 4;
    const int height = std::max(0, cell.height() - 7);
    auto length = [total, w](int value) {
        if (total <= 0 || value <= 0)
            return 0;
        // The percent is truncated before scaling: w 80, total 12 and value 5 give 41 percent,
        // then 41*80/100 = 32 pixels. A value over the total is capped at w.
        const qint64 percent = qint64(value) * 100 / total;
        return int(std::min<qint64>(w, percent * w / 100));
    };
    parts.aired = QRect(cell.left(), top, length(aired), height);
    parts.disk = QRect(cell.left(), top, length(disk), height);
    parts.watched = QRect(cell.left(), top, length(watched), height);
    return parts;
}

int ProgressPositionAt(int x, int width, int maximum, bool unknownEps)
{
    if (width <= 0)
        return -1;
    // x 50 on width 100 with maximum 24 gives 12. A negative x counts as 0, and a position past
    // the maximum is capped unless the episode count is unknown.
    const int pos = int(qRound(double(std::max(0, x)) * maximum / width));
    if (pos > maximum && !unknownEps)
        return maximum;
    return std::max(0, pos);
}

int EpisodeFromText(const QString &text, int seriesEpisodes, bool unknownEps)
{
    // At most six characters, all digits, so toInt cannot overflow; a sign or space rejects the
    // text.
    if (text.isEmpty() || text.size() > 6)
        return -1;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    const int n = text.toInt();
    // An episode above the series count is refused unless the count is unknown.
    if (n < 0 || (n > seriesEpisodes && !unknownEps))
        return -1;
    return n;
}

QList<QPair<int, int>> PlayEpisodeMenuGroups(int episodes)
{
    QList<QPair<int, int>> groups;
    episodes = std::min(episodes, kMaxMenuEpisodes);
    if (episodes <= 0)
        return groups;
    if (episodes <= kFlatEpisodeMenu) {
        groups.append({1, episodes});
        return groups;
    }
    // The group size grows in steps of 50 until there are at most 50 groups. For 3000 episodes,
    // size 50 gives 60 groups, so size 100 gives 30 groups: 1-100, 101-200, and so on.
    int size = kFlatEpisodeMenu;
    while ((episodes + size - 1) / size > kMaxEpisodeGroups)
        size += kFlatEpisodeMenu;
    for (int first = 1; first <= episodes; first += size)
        groups.append({first, std::min(episodes, first + size - 1)});
    return groups;
}

namespace {

// Only values are percent-encoded; keys are used as given. One trailing '/' is removed from the
// base path so that a base path "/x/" plus "/anime.php" gives "/x/anime.php".
QUrl pageUrl(const QString &base, const QString &path, const QList<QPair<QString, QString>> &query)
{
    QString encoded;
    for (const auto &[key, value] : query) {
        if (!encoded.isEmpty())
            encoded += QLatin1Char('&');
        encoded += key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    QUrl url(base);
    QString prefix = url.path();
    if (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

} // namespace

QUrl TorrentSearchUrl(const QString &siteUrl, const QString &terms)
{
    return pageUrl(siteUrl, QStringLiteral("/search.php"),
                   {{QStringLiteral("terms"), terms}, {QStringLiteral("type"), QStringLiteral("1")}});
}

QUrl ServiceAnimePage(const QString &serviceUrl, int id)
{
    return pageUrl(
        serviceUrl, QStringLiteral("/anime.php"),
        {{QStringLiteral("id"), QString::number(id)}, {QStringLiteral("referer"), QStringLiteral("kestrel")}});
}

QUrl ServiceForumPage(const QString &serviceUrl, int id)
{
    return pageUrl(
        serviceUrl, QStringLiteral("/forum/"),
        {{QStringLiteral("animeid"), QString::number(id)}, {QStringLiteral("referer"), QStringLiteral("kestrel")}});
}

QUrl ServiceMangaPage(const QString &serviceUrl, int id)
{
    return pageUrl(
        serviceUrl, QStringLiteral("/manga.php"),
        {{QStringLiteral("id"), QString::number(id)}, {QStringLiteral("referer"), QStringLiteral("kestrel")}});
}

QUrl ServiceMangaForumPage(const QString &serviceUrl, int id)
{
    return pageUrl(
        serviceUrl, QStringLiteral("/forum/"),
        {{QStringLiteral("mangaid"), QString::number(id)}, {QStringLiteral("referer"), QStringLiteral("kestrel")}});
}

QUrl MangaTorrentSearchUrl(const QString &siteUrl, const QString &title)
{
    return pageUrl(siteUrl, QStringLiteral("/search.php"),
                   {{QStringLiteral("terms"), title}, {QStringLiteral("type"), QStringLiteral("3")}});
}

QUrl ServiceEditPage(const QString &serviceUrl, int id)
{
    return pageUrl(serviceUrl, QStringLiteral("/editlist.php"),
                   {{QStringLiteral("type"), QStringLiteral("anime")},
                    {QStringLiteral("id"), QString::number(id)},
                    {QStringLiteral("referer"), QStringLiteral("kestrel")}});
}

// The first five kStatusChoices entries list statuses 1, 3, 6, 2 and 4, the same order as
// kPageStatus, so the page index is the box index. Statuses 9, 10 and 0 give -1.
int StatusChoiceIndex(int status)
{
    return PageOfStatus(status);
}

bool FolderExists(const QString &folder)
{
    // An empty path is refused before the file system is asked.
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

} // namespace kestrel
