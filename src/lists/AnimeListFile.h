#pragma once
// The anime list file format: the cache alist4.xml, and the document a
// download is turned into so that both are read by the same code. One
// writer for both, so they cannot drift apart.
#include "core/LibraryXML2.h"

#include <QDate>
#include <QString>

namespace kestrel {

class TAnime;
struct RelatedEntry;

// Dates are Unix seconds of the date at midnight taken as universal time.
qint64 ListDateToSecs(const QDate &d);
QDate ListSecsToDate(qint64 s);

class TAnimeListWriter {
public:
    static constexpr const char *Root = "myanimelist";
    static constexpr const char *Anime = "anime";
    static constexpr const char *Blocked = "BlockedRelated";

    TAnimeListWriter();
    // localData: also what only this program keeps (the real episode count,
    // episodes on disk, the name override), as the cache does.
    void addAnime(const TAnime &a, bool localData);
    // A related show the user does not want suggested.
    void addBlocked(const RelatedEntry &r);
    // The document, closed.
    QString finish();

private:
    TLibXML2 m_xml;
};

} // namespace kestrel
