#pragma once
// The anime list file format: the cache alist4.xml, and the document a
// download is turned into so that both are read by the same code. One
// writer for both, so they cannot drift apart.
#include "core/LibraryXML2.h"
#include "lists/ListCore.h"

#include <QDate>
#include <QString>

namespace kestrel {

class TAnime;
struct RelatedEntry;

// Dates are Unix seconds of the date at midnight taken as universal time.
qint64 ListDateToSecs(const QDate &d);
QDate ListSecsToDate(qint64 s);
// A time stamp as Unix seconds; no time: the seconds of the "no date" date.
qint64 ListDateTimeToSecs(const QDateTime &dt);

class TAnimeListWriter : public TListWriter {
public:
    static constexpr const char *Anime = "anime";
    static constexpr const char *Blocked = "BlockedRelated";

    // localData: also what only this program keeps (the real episode count,
    // episodes on disk, the name override), as the cache does.
    void addAnime(const TAnime &a, bool localData);
    // A related show the user does not want suggested.
    void addBlocked(const RelatedEntry &r);
};

} // namespace kestrel
