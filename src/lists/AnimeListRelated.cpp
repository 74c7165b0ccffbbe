// The list plugin's offline title database and the related shows it
// suggests: shows related to the list's items that are not on the list.
#include "lists/PlgAnimeList.h"

#include "core/Shell.h"
#include "service/MalApi.h"

#include <QSet>
#include <QtEndian>

namespace kestrel {

namespace {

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
    if (host.shell)
        host.shell->openUrl(QUrl(base + QStringLiteral("/anime/%1&referer=kestrel").arg(id)));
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

} // namespace kestrel
