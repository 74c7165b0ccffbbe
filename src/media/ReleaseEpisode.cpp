#include "media/ReleaseReader.h"

// Brackets, seasons, extras and the episode of a release name.
namespace kestrel::release {

namespace {
constexpr auto CI = Qt::CaseInsensitive;
} // namespace

bool Reader::bracketNumber(const Segment &seg)
{
    const int count = seg.last - seg.first;
    QStringView t = at(seg.first).text;
    Number n;
    if (count == 1 && !parseNumber(t, n) && !markedEpisode(t, n)) {
        for (const char16_t *s : {u"+sps", u"+sp", u"+ovas", u"+ova", u"+specials"})
            if (t.endsWith(QStringView(s), CI))
                t.chop(QStringView(s).size());
        for (const char16_t *s : {u"end", u"fin"})
            if (t.endsWith(QStringView(s), CI))
                t.chop(QStringView(s).size());
        if (t.size() == at(seg.first).text.size() || !parseNumber(t, n))
            return false;
    } else if (count == 2 && parseNumber(t, n) && endWord(at(seg.first + 1).text)) {
        at(seg.first + 1).used = true;
    } else if (count == 2 && parseNumber(t, n) && allDigits(at(seg.first + 1).text)
               && (seg.text.contains(u'(') || seg.text.contains(u'\uff08'))) {
        at(seg.first + 1).used = true; // "[02(57)]": another numbering after the episode
    } else if (count == 3 && parseNumber(t, n) && at(seg.first + 1).text.compare(u"of", CI) == 0
               && allDigits(at(seg.first + 2).text)) {
        at(seg.first + 1).used = at(seg.first + 2).used = true;
    } else if (count != 1 || yearLike(t)) {
        return false;
    }
    m_bracketEpisode = seg.first;
    m_bracketNumber = n;
    return true;
}

void Reader::readBrackets()
{
    for (size_t s = 0; s < m_segments.size(); ++s) {
        Segment &seg = m_segments[s];
        if (!seg.enclosed)
            continue;
        const int count = seg.last - seg.first;
        bool known = count > 0;
        for (int i = seg.first; i < seg.last && known; ++i)
            known = at(i).kind != K::None || at(i).used;
        if (known)
            continue;
        if (s == 0 && count > 0) {
            Number n;
            if (!parseNumber(at(seg.first).text, n) || count > 1) {
                m_out.group = seg.text.toString();
                for (int i = seg.first; i < seg.last; ++i)
                    at(i).used = true;
                continue;
            }
        }
        if (count == 1 && yearLike(at(seg.first).text)) {
            m_out.year = toInt(at(seg.first).text);
            at(seg.first).used = true;
            continue;
        }
        if (m_bracketEpisode < 0 && count >= 1 && count <= 3 && bracketNumber(seg))
            continue;
        if (count >= 2 && m_bracketEpisode < 0 && allDigits(at(seg.first).text) && at(seg.first).text.size() <= 3
            && hasLetter(at(seg.first + 1).text) && at(seg.first + 1).kind == K::None && !yearLike(at(seg.first).text)
            && asciiLetters(seg.text) == 0) {
            // "[04_Episode title]"
            m_bracketEpisode = seg.first;
            parseNumber(at(seg.first).text, m_bracketNumber);
            for (int i = seg.first + 1; i < seg.last; ++i)
                at(i).used = true;
            continue;
        }
        if (count == 2 && episodeWord(at(seg.first).text) && m_bracketEpisode < 0) {
            if (parseNumber(at(seg.first + 1).text, m_bracketNumber)) {
                at(seg.first).used = true;
                m_bracketEpisode = seg.first + 1;
                continue;
            }
        }
    }
}

// Seasons ("Season 2", "2nd Season", "S2", "Temporada 1", "S01-S02"),
// parts ("Cour 2", "2nd Cour") and volumes.
void Reader::readMarkers()
{
    const int n = size();
    bool titleSeen = false;
    for (int i = 0; i < n; ++i) {
        Token &t = at(i);
        if (t.used || t.separator || t.kind != K::None) {
            continue;
        }
        int season = 0;
        const bool next = i + 1 < n && !at(i + 1).used && at(i + 1).segment == t.segment;
        // "S01-S02"
        const qsizetype dash = t.text.size() >= 5 && firstLower(t.text) == 's' ? t.text.indexOf(u'-') : -1;
        int stop = -1;
        if (parseSeasonToken(t.text, season) && (titleSeen || t.enclosed)) {
            m_out.season = season;
            t.used = true;
            stop = i;
        } else if (dash > 0 && parseSeasonToken(t.text.left(dash), season)
                   && parseSeasonToken(t.text.mid(dash + 1), m_out.seasonLast)) {
            m_out.season = season;
            t.used = true;
            stop = i;
        } else if (next && seasonWord(t.text) && allDigits(at(i + 1).text) && at(i + 1).text.size() <= 2) {
            m_out.season = toInt(at(i + 1).text);
            t.used = at(i + 1).used = true;
            stop = i;
        } else if (next && seasonWord(at(i + 1).text) && ordinal(t.text)) {
            m_out.season = ordinal(t.text);
            t.used = at(i + 1).used = true;
            stop = i;
        } else if (next && titleSeen
                   && ((courWord(t.text) && allDigits(at(i + 1).text))
                       || (courWord(at(i + 1).text) && ordinal(t.text)))) {
            t.used = at(i + 1).used = true;
            stop = i;
        } else if (next && volumeWord(t.text) && parseNumber(at(i + 1).text, m_episode)) {
            t.used = at(i + 1).used = true;
            stop = i;
        } else if (!t.enclosed) {
            titleSeen = true;
        }
        if (stop >= 0 && !t.enclosed && titleSeen && m_titleStop < 0)
            m_titleStop = stop;
    }
}

// An extra ("- OP4a", "NCED", "OVA 2", "T1 - Trailer") before any episode
// number: its token, or -1. Its number, when it has one, is the episode.
int Reader::readExtra()
{
    bool titleSeen = false;
    for (int i = 0; i < size(); ++i) {
        if (!isFree(i) || at(i).separator)
            continue;
        Number n;
        int season = 0;
        const QStringView t = at(i).text;
        const char16_t *kind = titleSeen ? extraKind(t, n) : nullptr;
        if (!kind) {
            if (EndsTitle(at(i).kind) || parseNumber(t, n) || markedEpisode(t, n) || parseSeasonEpisode(t, season, n))
                return -1;
            titleSeen = true;
            continue;
        }
        const int next = nextWord(i);
        Number after;
        if (n.ep < 0 && next >= 0 && parseNumber(at(next).text, after) && !yearLike(at(next).text)) {
            n = after; // "OVA 2", "OVA_01"
            at(next).used = true;
        } else if (n.ep < 0 && next >= 0 && !EndsTitle(at(next).kind)) {
            // "Takt Op. Destiny": a word of the title.
            titleSeen = true;
            continue;
        }
        // "T1 - Trailer": the extra's number before it.
        int before = i - 1;
        while (before >= 0 && at(before).separator && at(before).segment == at(i).segment)
            --before;
        if (n.ep < 0 && before >= 0 && isFree(before) && at(before).text.size() <= 3 && at(before).text[0].isLetter()
            && parseNumber(at(before).text.mid(1), n)) {
            at(before).used = true;
            i = before;
        }
        return extraAt(i, kind, n);
    }
    // "[CM01]", "[NCOP1]": a numbered extra in brackets of its own.
    for (const Segment &seg : m_segments) {
        Number n;
        const char16_t *kind = seg.enclosed && seg.last - seg.first == 1 && !at(seg.first).used
            ? extraKind(at(seg.first).text, n)
            : nullptr;
        if (kind && n.ep >= 0)
            return extraAt(seg.first, kind, n);
    }
    return -1;
}

int Reader::extraAt(int i, const char16_t *kind, const Number &n)
{
    m_out.extra = QString::fromUtf16(kind);
    m_out.episode = n.ep;
    m_out.episodeFraction = n.fraction;
    m_out.version = n.version;
    at(i).used = true;
    return i;
}

// "A ~ B", "01 - 12": the separator at sep joins a range that ends at ep.
bool Reader::rangeBefore(int sep, int ep)
{
    Number first;
    if (sep < 1 || !isFree(sep - 1) || !parseNumber(at(sep - 1).text, first) || first.last >= 0
        || first.ep >= m_episode.ep || yearLike(at(sep - 1).text))
        return false;
    const QStringView a = at(sep - 1).text, b = at(ep).text;
    // "2 - 52" is a title's number and an episode; "01 - 12" a range.
    if (at(sep).text != u"~" && !(a.size() == b.size() && a.size() >= 2 && a[0] == u'0'))
        return false;
    m_episode.last = m_episode.ep;
    m_episode.ep = first.ep;
    at(sep - 1).used = at(sep).used = true;
    return true;
}

// "01 - Title", "Ep. 07 - Title", "09 Title II": an episode before the
// title; "[Title].148.": the only free word a number.
int Reader::leadingEpisode(int first, int end)
{
    if (first < 0)
        return -1;
    int words = 0;
    for (int i = first; i < end; ++i)
        words += isFree(i) && !at(i).separator;
    const QStringView t = at(first).text;
    Number n;
    if (!parseNumber(t, n) || n.last >= 0 || n.fractionDigits > 1 || yearLike(t))
        return -1;
    // A lone number is the episode only where brackets hold the title.
    bool brackets = false;
    for (const Segment &seg : m_segments)
        brackets = brackets || seg.enclosed;
    if (words == 1 && !brackets)
        return -1;
    // "86 - Eighty Six" is a title; "06 Title", "3 Title" are not.
    if (words > 1 && !(t.size() == 1 || (t[0] == u'0' && t.size() <= 4)))
        return -1;
    for (int i = first + 1; i < end && words > 1; ++i)
        if (isFree(i) && EndsTitle(at(i).kind) && at(i).kind == K::Release)
            return -1; // "86 Batch"
    m_episode = n;
    m_titleAfter = words > 1;
    // "[Grp] - 05" has no title; "[Title].148." has it in brackets.
    m_loneNumber = words == 1 && !(first > 0 && at(first - 1).separator && at(first - 1).segment == at(first).segment);
    return first;
}

// The token index of the episode number, or -1; fills m_episode.
int Reader::findEpisode()
{
    const int n = size();
    // "S02E05", "S02 E05", "2x05"
    for (int i = 0; i < n; ++i) {
        if (!isFree(i))
            continue;
        int season = 0;
        if (parseSeasonEpisode(at(i).text, season, m_episode)) {
            m_out.season = season;
            return i;
        }
        if (i + 1 < n && isFree(i + 1) && parseSeasonToken(at(i).text, season)
            && markedEpisode(at(i + 1).text, m_episode)) {
            m_out.season = season;
            at(i).used = true;
            return i + 1;
        }
    }
    // The same in brackets: "[S2-07]", "(S4-24)".
    for (int i = 0; i < n; ++i) {
        int season = 0;
        if (at(i).enclosed && !at(i).used && parseSeasonEpisode(at(i).text, season, m_episode)) {
            m_out.season = season;
            return i;
        }
    }
    // "Ep05", "Episode 5", "#05", "第5話"
    for (int i = 0; i < n; ++i) {
        if (!isFree(i))
            continue;
        if (markedEpisode(at(i).text, m_episode)) {
            m_titleAfter = i == 0 || at(i - 1).enclosed;
            return i;
        }
        const int next = i + 1 < n && isFree(i + 1) ? i + 1 : -1;
        if (next >= 0 && episodeWord(at(i).text) && parseNumber(at(next).text, m_episode)) {
            // At the start only before the title: "Episode 12 Title".
            const int word = nextWord(next);
            const bool start = i == 0 || at(i - 1).enclosed;
            if (start && (word < 0 || !hasLetter(at(word).text)))
                continue;
            m_titleAfter = start;
            at(i).used = true;
            return next;
        }
    }
    // The title region: free tokens before the first metadata word.
    int first = -1, end = n;
    for (int i = 0; i < n; ++i) {
        if (!isFree(i) || at(i).separator)
            continue;
        if (EndsTitle(at(i).kind)) {
            end = i;
            break;
        }
        if (first < 0)
            first = i;
    }
    const auto episodeLike = [this](int i, Number &number) {
        return isFree(i) && !yearLike(at(i).text) && parseNumber(at(i).text, number) && number.fractionDigits <= 1;
    };
    // "Title - 05": the first number after a separator, better one that no
    // words follow ("Fairy Tail - 100 Years Quest - 05").
    int candidate = -1, candidateSep = -1;
    for (int i = first + 1; first >= 0 && i + 1 < end; ++i) {
        Number number;
        if (!isFree(i) || !at(i).separator || !episodeLike(i + 1, number))
            continue;
        const bool wordsFollow = i + 2 < end && isFree(i + 2) && !at(i + 2).separator && hasLetter(at(i + 2).text);
        if (candidate < 0 || !wordsFollow) {
            candidate = i + 1;
            candidateSep = i;
        }
        if (!wordsFollow)
            break;
    }
    if (candidate >= 0) {
        parseNumber(at(candidate).text, m_episode);
        rangeBefore(candidateSep, candidate);
        return candidate;
    }
    // "Title 05": the last number with title before it; not one before a
    // season ("Title 00 S01").
    for (int i = end - 1; first >= 0 && i > first; --i) {
        Number number;
        int season = 0;
        if (!episodeLike(i, number))
            continue;
        if (i + 1 < n && at(i + 1).segment == at(i).segment
            && (parseSeasonToken(at(i + 1).text, season) || seasonWord(at(i + 1).text)))
            continue;
        m_episode = number;
        return i;
    }
    if (m_bracketEpisode >= 0) {
        m_episode = m_bracketNumber;
        return m_bracketEpisode;
    }
    // A range anywhere: "... English Dub 1-12 720p".
    for (int i = 0; i < n; ++i)
        if (isFree(i) && parseNumber(at(i).text, m_episode) && m_episode.last >= 0)
            return i;
    return leadingEpisode(first, end);
}
// "01 ~ 12", "E10 - E17", "215 ao 220" after the episode at ep.
void Reader::readRange(int ep)
{
    if (m_out.episodeLast >= 0 || ep + 2 >= int(m_tokens.size()))
        return;
    Token &word = at(ep + 1);
    Token &end = at(ep + 2);
    if (word.used || end.used || word.segment != at(ep).segment || end.segment != at(ep).segment
        || !rangeWord(word.text))
        return;
    Number last;
    const int after = ep + 3;
    const bool wordsFollow = after < int(m_tokens.size()) && !at(after).used && at(after).segment == end.segment
        && at(after).kind == K::None && hasLetter(at(after).text);
    if ((parseNumber(end.text, last) || markedEpisode(end.text, last)) && last.last < 0 && last.ep > m_out.episode
        && !yearLike(end.text) && !wordsFollow) {
        m_out.episodeLast = last.ep;
        word.used = end.used = true;
    }
}

// The words of the title between from and to: runs of free words between
// brackets, the first run, or the first in Latin letters when the first has
// none. A bracket of plain words inside the title stays in it ("Title
// [Word] More Title - 01", "Title(ABC) - 05").

} // namespace kestrel::release
