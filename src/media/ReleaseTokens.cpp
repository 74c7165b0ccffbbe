/*
 * Reads single tokens of release names. readNumber reads digits, an optional fraction, a part
 * letter and a version. parseNumber builds on it for single numbers and ranges, and
 * parseSeasonEpisode, markedEpisode and extraKind all use parseNumber. The word tests compare
 * case-insensitively, and most reject early on firstLower. Only ASCII digits count as digits.
 */
#include "media/ReleaseTokens.h"

#include <string_view>

namespace kestrel::release {

namespace {

constexpr auto CI = Qt::CaseInsensitive;

// Reads digits (at most four), an optional fraction (".5") and version
// ("v2", "v1.5") from s at i.
bool readNumber(QStringView s, qsizetype &i, Number &n, int &value)
{
    const qsizetype start = i;
    // Up to five digits are read so that a fifth can be seen and rejected: "12345" fails, "1234"
    // passes.
    while (i < s.size() && isDigit(s[i]) && i - start < 5)
        ++i;
    if (i == start || i - start > 4)
        return false;
    // value is written through a reference; parseNumber points it at n.ep for the first end and at
    // a local for the second.
    value = toInt(s.mid(start, i - start));
    if (i + 1 < s.size() && s[i] == u'.' && isDigit(s[i + 1])) {
        const qsizetype f = ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        // More than three fraction digits fail, so "07.5" gives fraction 5 with 1 digit, and
        // "2.2222" is no number.
        if (i - f > 3)
            return false;
        n.fraction = toInt(s.mid(f, i - f));
        n.fractionDigits = int(i - f);
    }
    // "09a", "12C": a part of the episode.
    if (i < s.size() && ((s[i].unicode() | 0x20) >= 'a' && (s[i].unicode() | 0x20) <= 'c')
        && (i + 1 == s.size() || s[i + 1] == u'v' || s[i + 1] == u'V' || s[i + 1] == u'-' || s[i + 1] == u'~'))
        ++i;
    if (i + 1 < s.size() && (s[i] == u'v' || s[i] == u'V') && isDigit(s[i + 1])) {
        ++i;
        const qsizetype v = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        // Versions take one or two digits; a ".5" after the version is skipped without being
        // stored.
        if (i - v > 2)
            return false;
        n.version = toInt(s.mid(v, i - v));
        if (i + 1 < s.size() && s[i] == u'.' && isDigit(s[i + 1]))
            for (i += 2; i < s.size() && isDigit(s[i]);)
                ++i;
    }
    // Returns with i at the first unread character; callers decide whether anything may follow.
    return true;
}

} // namespace

bool hasLetterOrDigit(QStringView s)
{
    for (QChar c : s)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

bool hasLetter(QStringView s)
{
    for (QChar c : s)
        if (c.isLetter())
            return true;
    return false;
}

bool parseNumber(QStringView s, Number &n)
{
    qsizetype i = 0;
    // n is reset first, so a failed parse never leaves values from an earlier call.
    n = {};
    if (!readNumber(s, i, n, n.ep))
        return false;
    if (i == s.size())
        return true;
    if (s[i] != u'-' && s[i] != u'~' && s[i] != u'&' && s[i] != u'+' && s[i] != u'\u2013' && s[i] != u'\u2014')
        return false;
    ++i;
    // An "E" may open the second end, as in "01-E03".
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E'))
        ++i;
    int last = -1;
    Number end;
    // The second end must close the token and not be below the first. "01-12" gives ep 1 and last
    // 12; "12-05" fails.
    if (!readNumber(s, i, end, last) || i != s.size() || last < n.ep)
        return false;
    n.last = last;
    // A version on the second end wins: "01~12v2" gives version 2. The second end's fraction is
    // dropped.
    if (end.version)
        n.version = end.version;
    return true;
}

bool yearLike(QStringView s)
{
    return s.size() == 4 && allDigits(s) && toInt(s) >= 1950 && toInt(s) <= 2050;
}

// "S02E05", "s2e05v2", "S01E01-E03", "S01E01-03"; also "2x05".
bool parseSeasonEpisode(QStringView s, int &season, Number &n)
{
    // Any token shorter than four characters fails both forms.
    if (s.size() >= 4 && (s[0] == u's' || s[0] == u'S')) {
        qsizetype i = 1;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        // "S4-24" as some groups write it.
        if (i > 1 && i <= 3 && i < s.size() && s[i] == u'-' && i + 1 < s.size() && allDigits(s.mid(i + 1))
            && s.size() - i - 1 <= 3) {
            n = {};
            n.ep = toInt(s.mid(i + 1));
            season = toInt(s.mid(1, i - 1));
            return true;
        }
        // The E form allows one to three season digits; the rest goes to parseNumber, so
        // "S01E01-E03" and "S01E01-03" give ranges.
        if (i == 1 || i > 4 || i >= s.size() || (s[i] != u'e' && s[i] != u'E'))
            return false;
        if (!parseNumber(s.mid(i + 1), n))
            return false;
        season = toInt(s.mid(1, i - 1));
        return true;
    }
    // "2x05", "10x123"
    if (s.size() < 4 || s.size() > 6 || !isDigit(s[0]))
        return false;
    const qsizetype x = (s[1] == u'x' || s[1] == u'X') ? 1 : (s[2] == u'x' || s[2] == u'X') ? 2 : -1;
    // One or two season digits and two or three episode digits: "2x05" and "10x123" pass, "2x5"
    // fails.
    if (x < 1 || s.size() - x - 1 < 2 || s.size() - x - 1 > 3 || !allDigits(s.left(x)))
        return false;
    // A range is refused in the x form.
    if (!parseNumber(s.mid(x + 1), n) || n.last >= 0)
        return false;
    season = toInt(s.left(x));
    return true;
}

// "S2", "S02"
bool parseSeasonToken(QStringView s, int &season)
{
    if (s.size() < 2 || s.size() > 3 || (s[0] != u's' && s[0] != u'S') || !allDigits(s.mid(1)))
        return false;
    season = toInt(s.mid(1));
    return true;
}

// "2nd", "3rd", "Second"...
int ordinal(QStringView s)
{
    if (s.size() < 2)
        return 0;
    static const char16_t *const words[] = {u"first", u"second",  u"third",  u"fourth", u"fifth",
                                            u"sixth", u"seventh", u"eighth", u"ninth",  u"tenth"};
    for (int i = 0; i < 10; ++i)
        if (s.compare(QStringView(words[i]), CI) == 0)
            return i + 1;
    // "2º" and "10ª": one or two digits before the sign.
    if (s.size() >= 2 && s.size() <= 3 && (s.back() == u'\u00ba' || s.back() == u'\u00aa') && allDigits(s.chopped(1)))
        return toInt(s.chopped(1));
    // One or two digits before a two-letter English suffix. The suffix is not matched to the
    // number.
    if (s.size() >= 3 && s.size() <= 4 && allDigits(s.left(s.size() - 2))) {
        const QStringView suffix = s.right(2);
        for (const char16_t *w : {u"st", u"nd", u"rd", u"th"})
            if (suffix.compare(QStringView(w), CI) == 0)
                return toInt(s.left(s.size() - 2));
    }
    return 0;
}

// "Ep05", "E05", "#05", "第05話", "05話": the number part.
bool markedEpisode(QStringView s, Number &n)
{
    if (s.size() < 2)
        return false;
    const char16_t f = firstLower(s);
    // "episode" is tried before "ep" and "e", and a digit must follow the prefix at once.
    for (const char16_t *p : {u"episode", u"ep", u"e", u"#"}) {
        if (f != p[0])
            continue;
        const QStringView prefix(p);
        if (s.size() > prefix.size() && s.startsWith(prefix, CI) && isDigit(s[prefix.size()]))
            return parseNumber(s.mid(prefix.size()), n);
    }
    QStringView t = s;
    // The CJK form takes an optional leading character and needs a trailing one, leaving at least
    // one character to parse.
    if (t.startsWith(u'\u7b2c'))
        t = t.mid(1);
    if (t.size() >= 2 && (t.endsWith(u'\u8a71') || t.endsWith(u'\u8bdd') || t.endsWith(u'\u96c6')))
        return parseNumber(t.chopped(1), n);
    return false;
}

const char16_t *extraKind(QStringView s, Number &n)
{
    // Longer words first where one begins another.
    static constexpr struct {
        std::u16string_view word;
        const char16_t *kind;
        // Unnumbered entries match only the bare word: "Specials" is SP, "Specials2" is not.
        bool numbered; // may carry a number
    } kinds[] = {
        {u"ncop", u"NCOP", true},       {u"nced", u"NCED", true},    {u"op", u"OP", true},
        {u"ed", u"ED", true},           {u"specials", u"SP", false}, {u"special", u"SP", true},
        {u"sps", u"SP", false},         {u"sp", u"SP", true},        {u"ex", u"EX", true},
        {u"ovas", u"OVA", false},       {u"ova", u"OVA", true},      {u"oav", u"OVA", true},
        {u"oad", u"OAD", true},         {u"ona", u"ONA", true},      {u"pv", u"PV", true},
        {u"cm", u"CM", true},           {u"menu", u"Menu", true},    {u"trailer", u"Trailer", true},
        {u"preview", u"Preview", true}, {u"pilot", u"Pilot", true},  {u"teaser", u"Trailer", true},
    };
    const char16_t f = firstLower(s);
    // Rejects words whose first letter starts no entry, before the table is scanned.
    switch (f) {
    case 'n':
    case 'o':
    case 'e':
    case 's':
    case 'p':
    case 'c':
    case 'm':
    case 't': break;
    default: return nullptr;
    }
    for (const auto &k : kinds) {
        const QStringView word(k.word.data(), qsizetype(k.word.size()));
        // Order matters: "specials" must come before "special" and "sp", or "Specials" would read
        // as "sp" plus the rest.
        if (f != word[0] || !s.startsWith(word, CI))
            continue;
        QStringView rest = s.mid(word.size());
        // n is reset for each candidate, so a failed one leaves nothing behind.
        n = {};
        if (rest.isEmpty())
            return k.kind;
        if (!k.numbered)
            continue;
        // "OP4a", "NCOP1b", "OVA3.5", "SP01"
        if (rest.size() >= 2 && rest.back().isLetter() && isDigit(rest[rest.size() - 2]))
            rest.chop(1);
        // A prefix match whose rest isn't one plain number moves on to later entries instead of
        // failing.
        if (!rest.isEmpty() && isDigit(rest[0]) && parseNumber(rest, n) && n.last < 0)
            return k.kind;
    }
    return nullptr;
}

bool courWord(QStringView s)
{
    return s.size() == 4 && firstLower(s) == 'c' && s.compare(u"cour", CI) == 0;
}

bool endWord(QStringView s)
{
    for (const char16_t *w : {u"end", u"fin", u"final", u"\u5b8c"})
        if (s.compare(QStringView(w), CI) == 0)
            return true;
    return false;
}

bool seasonWord(QStringView s)
{
    const char16_t f = firstLower(s);
    if (f != 's' && f != 't')
        return false;
    for (const char16_t *w : {u"season", u"saison", u"temporada", u"stagione"})
        if (s.compare(QStringView(w), CI) == 0)
            return true;
    return false;
}

bool volumeWord(QStringView s)
{
    if (firstLower(s) != 'v')
        return false;
    for (const char16_t *w : {u"vol", u"vol.", u"volume", u"volumes"})
        if (s.compare(QStringView(w), CI) == 0)
            return true;
    return false;
}

// Words between the two ends of a range: "01 ~ 12", "E01 à E12", "215 ao 220".
bool rangeWord(QStringView s)
{
    // The single letter "a" counts, so callers must check that numbers stand on both sides.
    for (const char16_t *w : {u"-", u"~", u"\u2013", u"\u2014", u"to", u"\u00e0", u"ao", u"a"})
        if (s.compare(QStringView(w), CI) == 0)
            return true;
    return false;
}

int asciiLetters(QStringView s)
{
    int n = 0;
    for (QChar c : s)
        n += (c.unicode() >= 'a' && c.unicode() <= 'z') || (c.unicode() >= 'A' && c.unicode() <= 'Z');
    return n;
}

bool episodeWord(QStringView s)
{
    const char16_t f = firstLower(s);
    if (f != 'e' && f != '#')
        return false;
    // "e" and "#" alone count as episode words, for "E 05" and "# 05".
    for (const char16_t *w : {u"ep", u"ep.", u"eps", u"episode", u"episodes", u"episodio", u"e", u"#"})
        if (s.compare(QStringView(w), CI) == 0)
            return true;
    return false;
}

} // namespace kestrel::release
