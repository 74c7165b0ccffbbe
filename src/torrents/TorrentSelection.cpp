/*
 * Builds the torrents window's rows from feed items in one pass, then marks rows as handled by
 * setting Downloaded rather than dropping them. SelectTorrents matches each item to a list entry
 * through the input's callbacks, drops the rows the settings hide and labels the rest. It then
 * applies the remembered lines and the global discard words, and only after that the per-series
 * filters, the mkv/avi preference and the duplicate rule, each of which acts only on rows still
 * open. AutoDownload, when a filter sets it, shields a row from the later discards.
 * TTorrentHandled keeps the remembered lines in a list the caller owns.
 */
#include "torrents/TorrentSelection.h"

#include "core/Settings.h"
#include "core/TorrentSubs.h"
#include "service/Records.h"

#include <QRegularExpression>

namespace kestrel {

namespace {

// Runs of whitespace collapse, so "  a \t b " yields ["a", "b"], and blank text yields an empty
// list.
QStringList words(const QString &text)
{
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Case-insensitive substring test, so "1080" holds in "[Grp] Show 1080p".
bool holds(const QString &title, const QString &word)
{
    return title.contains(word, Qt::CaseInsensitive);
}

// Entries with my_rewatching set are never shown. Otherwise status 1, 3 or 6 shows only when its
// own setting is on, and the airing-only setting also requires series_airingstatus 2.
bool shownStatus(const TAnime &a, const TSettings &s)
{
    if (a.my_rewatching)
        return false;
    const bool status = (a.my_status == 1 && s.PlgOpt_Torrents_RSSListCurrent)
        || (a.my_status == 3 && s.PlgOpt_Torrents_RSSListOnHold)
        || (a.my_status == 6 && s.PlgOpt_Torrents_RSSListPlanToWatch);
    return status && (!s.PlgOpt_Torrents_RSSOnlyAiringAnime || a.series_airingstatus == 2);
}

// The series filter: true when the item passes it, false when it turns the
// item down, nothing when the series has no filter.
std::optional<bool> passesFilter(const TTRSS &t, const QList<AnimeSubs> &filters)
{
    // Only the first non-empty filter with this item's id decides; later filters for the same id
    // are never read.
    for (const AnimeSubs &f : filters) {
        if (f.id != t.ADBIndex || f.empty())
            continue;
        for (const QString &w : words(f.excluded))
            if (holds(t.RawTTName, w))
                return false;
        // Group and extra words are all required. With groups "GrpA" and extra "1080p", "[GrpA]
        // Show - 03 [1080p].mkv" passes and "[GrpA] Show - 03 [720p].mkv" fails. Excluded words
        // were checked first and win over required ones.
        const QStringList required = words(f.groups + QLatin1Char(' ') + f.extra);
        // A filter of excluded words only lets everything else through.
        return std::all_of(required.begin(), required.end(), [&](const QString &w) { return holds(t.RawTTName, w); });
    }
    return std::nullopt;
}

void applyFilters(QList<TorrentRow> &rows, const TorrentCheckInput &in, const TSettings &s)
{
    QList<AnimeSubs> filters;
    for (const QString &line : in.subs)
        if (const auto f = ParseAnimeSubsLine(line))
            filters.append(*f);
    for (TorrentRow &r : rows) {
        TTRSS &t = r.item;
        if (t.Downloaded || t.AutoDownload)
            continue;
        const auto pass = passesFilter(t, filters);
        // With no filter for this series, the row is left for the auto-discard pass below.
        if (!pass)
            continue;
        if (!*pass) {
            t.Downloaded = true;
            continue;
        }
        if (s.PlgOpt_Torrents_OnlyDownloadFromFilters)
            t.AutoDownload = true;
    }
    // An item that no filter let through goes with auto-discard.
    if (s.PlgOpt_Torrents_AutoDiscard)
        for (TorrentRow &r : rows)
            if (!r.item.Downloaded && !r.item.AutoDownload && passesFilter(r.item, filters) != std::optional(true))
                r.item.Downloaded = true;

    // Two open rows that share Name, Episode and Cat but differ as mkv and avi form a pair. The
    // extension the settings disfavour is marked handled unless a filter chose it: with PreferAVI
    // on, the mkv row of the pair closes and the avi row stays open.
    const auto open = [](const TTRSS &t) { return !t.Downloaded; };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        for (qsizetype j = i + 1; j < rows.size(); ++j) {
            TTRSS &a = rows[i].item, &b = rows[j].item;
            const auto kind = [](const TTRSS &t) {
                return t.Extension == QLatin1String("mkv") || t.Extension == QLatin1String("avi");
            };
            if (!open(a) || !open(b) || !kind(a) || !kind(b) || a.Name != b.Name || a.Episode != b.Episode
                || a.Extension == b.Extension || a.Cat != b.Cat)
                continue;
            for (TTRSS *t : {&a, &b}) {
                const bool unwanted = (t->Extension == QLatin1String("mkv") && s.PlgOpt_Torrents_PreferAVI)
                    || (t->Extension == QLatin1String("avi") && s.PlgOpt_Torrents_PreferMKV);
                if (unwanted && !t->AutoDownload)
                    t->Downloaded = true;
            }
        }
    }
    // Among open rows with the same Name and Episode, the earliest in row order is kept. Later
    // ones are marked handled unless AutoDownload is set. Cat and Extension are not compared here.
    if (s.PlgOpt_Torrents_DiscardDuplicates) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!open(rows[i].item))
                continue;
            for (qsizetype j = i + 1; j < rows.size(); ++j) {
                TTRSS &b = rows[j].item;
                if (open(b) && !b.AutoDownload && b.Name == rows[i].item.Name && b.Episode == rows[i].item.Episode)
                    b.Downloaded = true;
            }
        }
    }
}

} // namespace

// Exact, case-sensitive match: "Raw" gives 1, while an unknown category such as "Other" gives
// indexOf -1, which is raised to group 0.
int TorrentGroup(const QString &category)
{
    static const QStringList cats = {QStringLiteral("Anime"), QStringLiteral("Raw"), QStringLiteral("Non-Eng"),
                                     QStringLiteral("Hentai")};
    return std::max<qsizetype>(0, cats.indexOf(category));
}

QString TorrentGroupHeading(int group)
{
    static const char *const headings[] = {"Anime", "Raw", "Non-English", "Hentai"};
    // Out-of-range groups clamp to the nearest heading: 7 gives "Hentai" and -1 gives "Anime".
    return QLatin1String(headings[std::clamp(group, 0, 3)]);
}

QList<TorrentRow> SelectTorrents(const QList<TTRSS> &items, const TorrentCheckInput &in, const TSettings &s)
{
    QList<TorrentRow> rows;
    for (const TTRSS &source : items) {
        TorrentRow r;
        r.item = source;
        TTRSS &t = r.item;
        // Without a match callback, every item counts as not on the list.
        t.ADBIndex = in.match ? in.match(t) : -1;
        t.AType = QStringLiteral("?");
        // Only positive ids are looked up, so -1 and -2 both take the branch below.
        const TAnime *a = t.ADBIndex > 0 && in.entry ? in.entry(t.ADBIndex) : nullptr;
        if (!a) {
            if (!s.PlgOpt_Torrents_DisplayAllRSSfeeds)
                continue;
            // A positive id with no entry becomes -1; -2 stays as it is.
            if (t.ADBIndex > 0)
                t.ADBIndex = -1;
            // Unmatched rows are shown for reference only: they are marked handled and their title
            // and episode are bracketed.
            t.Downloaded = true;
            r.anime = QLatin1Char('[') + t.ShownTitle() + QLatin1Char(']');
            r.episode = QLatin1Char('[') + QString::number(t.Episode) + QLatin1Char(']');
        } else {
            t.AType = AnimeTypeName(a->series_type);
            // Entries whose status the settings hide are dropped, not marked.
            if (!shownStatus(*a, s))
                continue;
            const QString title = a->pd_NameOverride.isEmpty() ? a->show_title : a->pd_NameOverride;
            r.anime = t.ShownTitle() + QStringLiteral(" (") + title + QLatin1Char(')');
            r.episode = QString::number(t.Episode) + QStringLiteral(" (") + QString::number(a->my_watched_episodes)
                + QLatin1Char(')');
        }
        r.type = t.AType;
        r.group = TorrentGroup(t.Cat);
        rows.append(r);
    }

    // HandledLine() is compared whole against the remembered lines.
    const QSet<QString> handled(in.handled.cbegin(), in.handled.cend());
    QStringList discard;
    // Blank discard entries are dropped before any matching.
    for (const QString &w : in.globalDiscard)
        if (!w.trimmed().isEmpty())
            discard.append(w.trimmed());
    for (TorrentRow &r : rows) {
        TTRSS &t = r.item;
        // Rows without an extension are marked handled.
        if (handled.contains(t.HandledLine()) || t.Extension.isEmpty())
            t.Downloaded = true;
        else if (s.PlgOpt_Torrents_GlobalDiscard && std::any_of(discard.begin(), discard.end(), [&](const QString &w) {
                     return holds(t.RawTTName, w);
                 }))
            t.Downloaded = true;
    }
    // Filters run last, so they see only the rows the steps above left open.
    if (s.PlgOpt_Torrents_EnableFilters)
        applyFilters(rows, in, s);
    return rows;
}

bool TTorrentHandled::add(const QString &line)
{
    // A repeated line changes nothing.
    if (m_lines.contains(line))
        return false;
    m_lines.append(line);
    // The first line is kept and the next oldest go: at 2501 lines, remove(1, 1) drops the second
    // line and leaves 2500.
    if (m_lines.size() > kMaxHandled)
        m_lines.remove(1, m_lines.size() - kMaxHandled);
    return true;
}

} // namespace kestrel
