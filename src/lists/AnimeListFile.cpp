/*
 * Converts list dates and time stamps to Unix seconds and back, and writes one anime entry or one
 * blocked related show as an XML sub-node through the writer's m_xml. addAnime emits a fixed
 * sequence of child elements, with synonyms joined by ';' and dates as seconds from
 * ListDateToSecs. The program's own fields are added only when localData is set.
 */
#include "lists/AnimeListFile.h"

#include "lists/PlgAnimeList.h"

namespace kestrel {

// Midnight in UTC, not local time, so a date gives the same seconds on every machine, and
// ListSecsToDate maps any second of that UTC day back to the date.
qint64 ListDateToSecs(const QDate &d)
{
    return QDateTime(d, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

QDate ListSecsToDate(qint64 s)
{
    return QDateTime::fromSecsSinceEpoch(s, Qt::UTC).date();
}

qint64 ListDateTimeToSecs(const QDateTime &dt)
{
    // An invalid time stamp is written as the seconds of NoDate, so the reader still gets a date
    // value it can convert.
    return dt.isValid() ? dt.toSecsSinceEpoch() : ListDateToSecs(NoDate);
}

void TAnimeListWriter::addAnime(const TAnime &a, bool localData)
{
    TLibXML2 &x = m_xml;
    x.WOpenSubNode(QLatin1String(Anime));
    x.WAddChildInt(QStringLiteral("series_animedb_id"), a.series_animedb_id);
    x.WAddChild(QStringLiteral("series_title"), a.show_title, true, true);
    // The element is left out when there are no synonyms; otherwise they go out as one
    // ';'-separated text.
    if (!a.series_synonym.isEmpty())
        x.WAddChild(QStringLiteral("series_synonyms"), a.series_synonym.join(QLatin1Char(';')), true, true);
    x.WAddChildInt(QStringLiteral("series_type"), a.series_type);
    x.WAddChildInt(QStringLiteral("series_episodes"), a.series_episodes);
    if (localData)
        x.WAddChildInt(QStringLiteral("series_Realepisodes"), a.data_RealEps);
    x.WAddChildInt(QStringLiteral("series_status"), a.series_airingstatus);
    x.WAddChildInt64(QStringLiteral("series_start"), ListDateToSecs(a.series_start));
    x.WAddChildInt64(QStringLiteral("series_end"), ListDateToSecs(a.series_end));
    x.WAddChild(QStringLiteral("apiSeason"), a.apiSeason, true, false);
    x.WAddChildInt(QStringLiteral("apiSeasonYear"), a.apiSeasonYear);
    x.WAddChild(QStringLiteral("series_image"), a.series_imageurl, true, false);
    x.WAddChild(QStringLiteral("series_genres"), a.series_genres, true, false);
    x.WAddChildInt(QStringLiteral("my_id"), a.my_id);
    x.WAddChildInt(QStringLiteral("my_watched_episodes"), a.my_watched_episodes);
    x.WAddChildInt64(QStringLiteral("my_start_date"), ListDateToSecs(a.my_start_date));
    x.WAddChildInt64(QStringLiteral("my_finish_date"), ListDateToSecs(a.my_finish_date));
    x.WAddChildInt(QStringLiteral("my_score"), a.my_score);
    x.WAddChildInt(QStringLiteral("my_status"), a.my_status);
    x.WAddChild(QStringLiteral("my_rewatching"), a.my_rewatching ? QStringLiteral("1") : QStringLiteral("0"));
    x.WAddChild(QStringLiteral("my_tags"), a.my_tags, true, false);
    // The stored value is widened to 64 bits to match the other second counts written with
    // WAddChildInt64.
    x.WAddChildInt64(QStringLiteral("my_last_updated"), qint64(a.my_last_updated));
    if (localData) {
        x.WAddChildInt(QStringLiteral("pd_DiskEpisodes"), a.pd_DiskEpisodes);
        x.WAddChild(QStringLiteral("pd_NameOverride"), a.pd_NameOverride, true, false);
    }
    x.WCloseSubNode(QLatin1String(Anime));
}

void TAnimeListWriter::addBlocked(const RelatedEntry &r)
{
    TLibXML2 &x = m_xml;
    x.WOpenSubNode(QLatin1String(Blocked));
    x.WAddChild(QStringLiteral("ShowName"), r.ShowName, true, true);
    x.WAddChild(QStringLiteral("MainParentShowName"), r.MainParentShowName, true, true);
    x.WAddChildInt(QStringLiteral("ShowID"), r.ShowID);
    x.WAddChildInt(QStringLiteral("MainParentShowID"), r.MainParentShowID);
    x.WCloseSubNode(QLatin1String(Blocked));
}

} // namespace kestrel
