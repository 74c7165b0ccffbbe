/*
 * Writes one manga item into the writer's XML as a "manga" node holding one child element per
 * field, in a fixed order. Dates become seconds through ListDateToSecs. The publishing status is
 * shifted back to the service's code. The rereading flag is written as the text "1" or "0". The
 * cache flag adds the real chapter and volume counts that only the cache file keeps.
 */
#include "lists/MangaListFile.h"

#include "lists/AnimeListFile.h"
#include "service/Records.h"

namespace kestrel {

void TMangaListWriter::addManga(const TManga &m, bool cache)
{
    TLibXML2 &x = m_xml;
    x.WOpenSubNode(QLatin1String(Manga));
    x.WAddChildInt(QStringLiteral("series_mangadb_id"), m.manga_mangadb_id);
    x.WAddChild(QStringLiteral("series_title"), m.manga_title, true, true);
    // Synonyms are written only when there are any, joined by ';' into one element; an item with
    // none has no series_synonyms element at all.
    if (!m.manga_series_synonym.isEmpty())
        x.WAddChild(QStringLiteral("series_synonyms"), m.manga_series_synonym.join(QLatin1Char(';')), true, true);
    x.WAddChildInt(QStringLiteral("series_type"), m.manga_series_type);
    x.WAddChildInt(QStringLiteral("series_chapters"), m.manga_chapters);
    x.WAddChildInt(QStringLiteral("series_volumes"), m.manga_volumes);
    if (cache) {
        x.WAddChildInt(QStringLiteral("series_Realchapters"), m.data_RealChaps);
        x.WAddChildInt(QStringLiteral("series_Realvolumes"), m.data_RealVols);
    }
    // The file keeps the service's code; the item holds it plus 20.
    x.WAddChildInt(QStringLiteral("series_status"), m.manga_publishing_status - 20);
    // Example: an item holding 22 is written as 2.
    x.WAddChildInt64(QStringLiteral("series_start"), ListDateToSecs(m.manga_series_start));
    x.WAddChildInt64(QStringLiteral("series_end"), ListDateToSecs(m.manga_series_end));
    x.WAddChild(QStringLiteral("series_image"), m.manga_series_imageurl, true, false);
    x.WAddChildInt(QStringLiteral("my_id"), m.my_id);
    x.WAddChildInt(QStringLiteral("my_read_chapters"), m.my_read_chapters);
    x.WAddChildInt(QStringLiteral("my_read_volumes"), m.my_read_volumes);
    x.WAddChildInt64(QStringLiteral("my_start_date"), ListDateToSecs(m.my_start_date));
    x.WAddChildInt64(QStringLiteral("my_finish_date"), ListDateToSecs(m.my_finish_date));
    x.WAddChildInt(QStringLiteral("my_score"), m.my_score);
    x.WAddChildInt(QStringLiteral("my_status"), m.my_status);
    x.WAddChild(QStringLiteral("my_rereading"), m.my_rereading ? QStringLiteral("1") : QStringLiteral("0"));
    x.WAddChild(QStringLiteral("my_tags"), m.my_tags, true, false);
    // The last-updated time is held as a double of seconds; the cast drops any fraction.
    x.WAddChildInt64(QStringLiteral("my_last_updated"), qint64(m.my_last_updated));
    // The close must name the same node as the open above, or the elements that follow would nest
    // inside this item.
    x.WCloseSubNode(QLatin1String(Manga));
}

} // namespace kestrel
