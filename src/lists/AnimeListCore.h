/*
 * Supplies the anime list's rules to the generic list core and refresh templates. AnimeTraits
 * gives each entry's id, the title it sorts by, its status, an equality test and a copy, plus the
 * step that adjusts a prepared entry and the one that writes it over the live one. AnimeCore and
 * TAnimeListRefresh are those templates bound to AnimeTraits, so they reach TAnime only through
 * these static functions.
 */
#pragma once
// The anime list's rules for the list core: what identifies, sorts, compares
// and copies an entry.
#include "lists/AnimeListText.h"
#include "lists/ListCore.h"
#include "lists/ListRefresh.h"
#include "lists/PlgAnimeList.h"

#include <memory>

namespace kestrel {

namespace animecore {

// Equal only when every listed field matches, each compared with its own ==, so list fields must
// match element by element.
inline bool sameData(const TAnime &a, const TAnime &b)
{
    return a.show_title == b.show_title && a.series_synonym == b.series_synonym && a.series_type == b.series_type
        && a.series_episodes == b.series_episodes && a.data_RealEps == b.data_RealEps
        && a.series_airingstatus == b.series_airingstatus && a.series_start == b.series_start
        && a.apiSeason == b.apiSeason && a.apiSeasonYear == b.apiSeasonYear && a.series_end == b.series_end
        && a.series_imageurl == b.series_imageurl && a.data_hassynonym == b.data_hassynonym
        && a.series_genres == b.series_genres && a.my_watched_episodes == b.my_watched_episodes
        && a.my_start_date == b.my_start_date && a.my_finish_date == b.my_finish_date && a.my_score == b.my_score
        && a.my_status == b.my_status && a.my_rewatching == b.my_rewatching && a.my_tags == b.my_tags
        && a.my_last_updated == b.my_last_updated && a.data_UnknownEps == b.data_UnknownEps;
}

// A fresh entry filled by Assign with both flags off; the caller owns the result.
inline std::unique_ptr<TAnime> copyOf(const TAnime &a)
{
    auto c = std::make_unique<TAnime>();
    c->Assign(a, false, false);
    return c;
}

} // namespace animecore

struct AnimeTraits {
    static int id(const TAnime &a) { return a.series_animedb_id; }
    static const QString &sortTitle(const TAnime &a)
    {
        // The override, when set, replaces the show title for sorting; the reference points into
        // the entry, so it is valid only while the entry lives.
        return a.pd_NameOverride.isEmpty() ? a.show_title : a.pd_NameOverride;
    }
    static int status(const TAnime &a) { return a.my_status; }
    static bool sameData(const TAnime &a, const TAnime &b) { return animecore::sameData(a, b); }
    static std::unique_ptr<TAnime> copy(const TAnime &a) { return animecore::copyOf(a); }
    // Synonyms leave out the display title, which the override may be.
    static void prepare(const TAnime &live, TAnime &p)
    {
        if (live.pd_NameOverride.isEmpty())
            return;
        // Copied before the clear because the list is rebuilt from its own old pieces: synonyms
        // "A;Alt" with override "alt" leave just "A".
        const QStringList all = p.series_synonym;
        p.series_synonym.clear();
        SplitTrimmed(p.series_synonym, QLatin1Char(';'), all.join(QLatin1Char(';')), live.pd_NameOverride);
        // The flag and the title keys depend on the synonyms, so both are redone after the split.
        p.data_hassynonym = !p.series_synonym.isEmpty();
        TPlgAnimeList::ComputeTitleKeys(p);
    }
    static void overwrite(TAnime &live, const TAnime &p) { live.Assign(p, true, true); }
};
using AnimeCore = TListCore<TAnime, AnimeTraits>;

class TAnimeListRefresh : public TListRefresh<TAnime, AnimeTraits> {
public:
    using TListRefresh::TListRefresh;
};

} // namespace kestrel
