// The list plugin's offline title database and the related shows it
// suggests: shows related to the list's items that are not on the list.
#include "lists/PlgAnimeList.h"

#include "core/Shell.h"
#include "service/MalApi.h"

#include <QSet>

namespace kestrel {

namespace {
constexpr int kKeepRelatedLinesMs = 30000;
} // namespace

bool TPlgAnimeList::LoadOfflineDatabase(const QByteArray &names, const QByteArray &related)
{
    const bool ok = m_localNames.load(names);
    return m_localRelated.load(related) && ok;
}

QString TPlgAnimeList::LocalDBQueryName(int ADBid) const
{
    return m_localNames.line(ADBid);
}

QString TPlgAnimeList::AnimeInfoByID_Related(int ADBid) const
{
    return m_localRelated.line(ADBid);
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
    const int lines = m_localRelated.count();
    for (int n = 1; n <= lines; ++n) {
        const QString line = m_localRelated.line(n);
        if (line.isEmpty() || !IsADBidValid(n))
            continue;
        for (const QString &piece : line.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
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
    // The walk reads every line; the text is kept for the walks that follow
    // close behind (a change to the list makes one), not for the hours between.
    m_localRelated.releaseAfter(kKeepRelatedLinesMs);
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
    if (host.shell)
        host.shell->openUrl(QUrl(base + QStringLiteral("/anime/%1&referer=kestrel").arg(id)));
}

void TPlgAnimeList::BlockRelatedShowClick(const RelatedEntry &Entry, int EntryIndex)
{
    FinishCacheLoad();
    BlockedRelatedShows.push_back(Entry);
    if (EntryIndex >= 0 && size_t(EntryIndex) < RelatedShows.size())
        RelatedShows.erase(RelatedShows.begin() + EntryIndex);
    if (relatedChanged)
        relatedChanged();
}

void TPlgAnimeList::UnBlockRelatedShowClick(int EntryIndex)
{
    FinishCacheLoad();
    if (EntryIndex < 0 || size_t(EntryIndex) >= BlockedRelatedShows.size())
        return;
    BlockedRelatedShows.erase(BlockedRelatedShows.begin() + EntryIndex);
    ProcessRelatedList(LastRelatedFilter);
}

} // namespace kestrel
