#pragma once
// A reader of release and file names as they come from fansub groups, web
// releases and players: "[Group] Title - 05v2 (1080p) [ABCD1234].mkv",
// "Title.S02E05.Episode.Title.1080p.WEB-DL.x264-GRP", "Title Ep05", ...
// It splits the name into tokens at brackets and delimiters, sets aside what
// its keyword tables know (resolutions, codecs, sources, languages,
// checksums, versions, years) and reads title, episode and season from what
// is left.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kestrel {

struct ReleaseName {
    QString title;            // as written, delimiters made blanks; empty when none
    int episode = -1;         // -1: no episode number
    int episodeLast = -1;     // the end of a range ("01-12"), else -1
    int episodeFraction = -1; // "26.5" gives 5, else -1
    int version = 0;          // "05v2" gives 2
    int season = -1;          // -1: not stated
    int seasonLast = -1;      // the end of a range of seasons ("S01-S02"), else -1
    int year = 0;
    // The kind of extra the name is ("OP", "ED", "NCOP", "NCED", "SP", "OVA",
    // "ONA", "OAD", "EX", "PV", "CM", "Menu", "Trailer", "Preview", "Pilot");
    // episode is then the extra's own number. Empty for an episode.
    QString extra;
    QString episodeTitle;
    QString group;
};

ReleaseName ParseReleaseName(QStringView text);

// The episode of a series the name is: the episode, but -1 for an opening,
// an ending, a trailer, a special ("SP2") and the like, and for a fraction
// ("26.5"). An OVA's number stays: a list may hold the OVA as an entry.
int SeriesEpisode(const ReleaseName &r);

// One line of JSON with every field. No trailing newline.
QByteArray ReleaseNameToJson(const ReleaseName &name);

} // namespace kestrel
