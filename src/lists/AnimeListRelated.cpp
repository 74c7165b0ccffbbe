// The list plugin's offline title database and the related shows it
// suggests: shows related to the list's items that are not on the list.
#include "lists/PlgAnimeList.h"

#include "core/Shell.h"
#include "service/MalApi.h"

#include <QSet>
#include <algorithm>
#include <vector>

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

namespace {

// The ids on a list: a bit per id when the largest is small enough, else a
// hash.
class TIdSet {
public:
    template <class List> explicit TIdSet(const List &items)
    {
        int largest = 0;
        for (const auto &a : items)
            largest = std::max(largest, a->series_animedb_id);
        if (largest <= kDenseUpTo) {
            m_bits.resize(size_t(largest) + 1);
            for (const auto &a : items)
                if (a->series_animedb_id > 0)
                    m_bits[size_t(a->series_animedb_id)] = true;
        } else {
            m_sparse.reserve(qsizetype(items.size()));
            for (const auto &a : items)
                m_sparse.insert(a->series_animedb_id);
            m_isSparse = true;
        }
    }
    bool contains(int id) const
    {
        if (m_isSparse)
            return m_sparse.contains(id);
        return id > 0 && size_t(id) < m_bits.size() && m_bits[size_t(id)];
    }

private:
    static constexpr int kDenseUpTo = 1 << 24; // 2 MB of bits at most
    std::vector<bool> m_bits;
    QSet<int> m_sparse;
    bool m_isSparse = false;
};

} // namespace

void TPlgAnimeList::ProcessRelatedList(const QString &Filter)
{
    LastRelatedFilter = Filter;
    RelatedShows.clear();
    const QString filter = Filter.toLower();
    QSet<int> seen;
    QSet<int> blocked;
    for (const RelatedEntry &b : BlockedRelatedShows)
        blocked.insert(b.ShowID);
    // Ids on the list, by a walk: quicker than the look-up by position
    // after the list changed shape.
    const bool closing = m_engine.host() && m_engine.host()->shuttingDown();
    const ListItems<TAnime> none;
    const TIdSet onList(closing ? none : CurrentAnimes.items());
    const int lines = m_localRelated.count();
    for (int n = 1; n <= lines; ++n) {
        const QString line = m_localRelated.line(n);
        if (line.isEmpty() || !onList.contains(n))
            continue;
        for (const QString &piece : line.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int r = piece.trimmed().toInt(&ok);
            if (!ok || r <= 0 || seen.contains(r) || blocked.contains(r) || onList.contains(r))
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
