#pragma once
// The readers of single tokens of release names: numbers and ranges
// ("05v2", "01-12"), season and episode markers ("S02E05", "Ep05", "第5話",
// "2nd" before "Season") and the character tests they share.
#include <QChar>
#include <QStringView>

namespace kestrel::release {

// Small tests the readers use at every character.
inline bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The first letter, lowered, of an ASCII word; 0 otherwise.
inline char16_t firstLower(QStringView s)
{
    if (s.isEmpty() || s[0].unicode() >= 128)
        return 0;
    const char16_t c = s[0].unicode();
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

inline bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Of all-digit text.
inline int toInt(QStringView s)
{
    int v = 0;
    for (QChar c : s)
        v = v * 10 + (c.unicode() - '0');
    return v;
}

// "-", "~", "|", dashes and "/" standing alone.
inline bool isSeparator(QStringView s)
{
    return s.size() == 1
        && (s[0] == u'-' || s[0] == u'~' || s[0] == u'|' || s[0] == u'\u2013' || s[0] == u'\u2014' || s[0] == u'/');
}

bool hasLetterOrDigit(QStringView s);
bool hasLetter(QStringView s);
int asciiLetters(QStringView s);

// An episode number: "05", "05v2", "07.5", "01-12", "01~12v2", "01+02".
struct Number {
    int ep = -1, last = -1, version = 0;
    int fraction = -1;      // "07.5" gives 5
    int fractionDigits = 0; // "2.22" gives 2: a number of a title, not an episode
};
bool parseNumber(QStringView s, Number &n);
// Four digits from 1950 to 2050.
bool yearLike(QStringView s);
// "S02E05", "s2e05v2", "S01E01-E03", "S4-24"; also "2x05".
bool parseSeasonEpisode(QStringView s, int &season, Number &n);
// "S2", "S02"
bool parseSeasonToken(QStringView s, int &season);
// "2nd", "3rd", "10º", "Second"...; 0 when none.
int ordinal(QStringView s);
// "Ep05", "E05", "#05", "第05話", "05話": the number part.
bool markedEpisode(QStringView s, Number &n);
// The kind of extra a word names ("OP4a", "NCED", "SP01", "OVA3.5", "PV",
// "Menu01", "Trailer"), with its number when it has one; null when none.
const char16_t *extraKind(QStringView s, Number &n);
// "Cour" as in "Cour 2" and "2nd Cour".
bool courWord(QStringView s);
// "END", "FIN", "Final" after a last episode's number.
bool endWord(QStringView s);
bool seasonWord(QStringView s);  // "Season", "Temporada", ...
bool volumeWord(QStringView s);  // "Vol", "Volume", ...
bool rangeWord(QStringView s);   // between the ends of a range
bool episodeWord(QStringView s); // "Ep", "Episode", "#", ...

} // namespace kestrel::release
