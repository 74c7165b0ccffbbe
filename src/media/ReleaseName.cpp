#include "media/ReleaseName.h"

#include "media/ReleaseKeywords.h"
#include "media/ReleaseTitle.h"
#include "media/ReleaseTokens.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace kestrel {

namespace {

using namespace release;
using K = ReleaseKeyword;
constexpr auto CI = Qt::CaseInsensitive;

constexpr char16_t kOpeners[] = u"[({\u3010\u300c\u300e\u3014\uff08";
constexpr char16_t kClosers[] = u"])}\u3011\u300d\u300f\u3015\uff09";
constexpr qsizetype kBracketKinds = sizeof kOpeners / sizeof kOpeners[0] - 1;

struct Token {
    QStringView text;
    int segment = 0;
    bool enclosed = false;
    bool separator = false;
    bool used = false;
    K kind = K::None;
};

struct Segment {
    QStringView text;
    bool enclosed = false;
    bool attached = false;   // "Word(...)": no blank before the opener
    QChar open, close;       // the brackets of an enclosed segment
    int first = 0, last = 0; // its tokens [first, last)
};

// How the name separates its words: blanks, or only dots, dashes or "+".
struct Separators {
    bool blanks = false; // spaces or underscores
    bool plus = false;   // "Title+Episode+3"
};

bool delimiterAt(QStringView s, qsizetype i, Separators sep)
{
    const QChar c = s[i];
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return false;
    switch (c.unicode()) {
    case u' ':
    case u'_':
    case u'\t':
    case u',':
    case u'\u3000':
        return true;
    case u'+':
        return sep.plus;
    case u'.': {
        // Kept inside numbers (2.0, 07.5, and 2.22 where blanks separate
        // the words) and in h.264 / x.265.
        const bool digitBefore = i > 0 && isDigit(s[i - 1]);
        const bool digitAfter = i + 1 < s.size() && isDigit(s[i + 1]);
        if (digitBefore && digitAfter && (sep.blanks || i + 2 == s.size() || !isDigit(s[i + 2])))
            return false;
        if (digitAfter && i > 0 && (s[i - 1] == u'h' || s[i - 1] == u'H' || s[i - 1] == u'x' || s[i - 1] == u'X')
            && (i == 1 || !s[i - 2].isLetterOrNumber()))
            return false;
        return true;
    }
    default:
        for (qsizetype k = 0; k < kBracketKinds; ++k)
            if (c.unicode() == kOpeners[k] || c.unicode() == kClosers[k])
                return true;
        return false;
    }
}

// "Word-01": a word and a number joined by a dash, as two tokens.
qsizetype numberAfterDash(QStringView t)
{
    const qsizetype dash = t.lastIndexOf(u'-');
    if (dash <= 0 || dash + 1 >= t.size() || !isDigit(t[dash + 1]) || !t[dash - 1].isLetterOrNumber())
        return -1;
    Number n;
    int season = 0;
    // "22-7" is a title; "Title 2-01" a title's number and an episode.
    if (allDigits(t.left(dash)) && t[dash + 1] != u'0')
        return -1;
    if (!parseNumber(t.mid(dash + 1), n) || n.last >= 0 || yearLike(t.mid(dash + 1)) || parseNumber(t, n)
        || parseSeasonEpisode(t, season, n) || ClassifyReleaseToken(t.left(dash)) != K::None)
        return -1;
    return dash;
}

class Reader {
public:
    explicit Reader(QStringView text)
    {
        m_sep.blanks = text.contains(u' ') || text.contains(u'_');
        m_sep.plus = !m_sep.blanks && text.contains(u'+');
        m_text = text;
        m_tokens.reserve(32);
        m_segments.reserve(12);
        split(text);
    }
    ReleaseName read();
    // Full-width digits ("０５") were seen: read a copy with ASCII digits.
    bool wideDigits() const { return m_wideDigits; }

private:
    void split(QStringView text);
    void tokenize(QStringView text, bool enclosed, qsizetype opener = -1);
    void push(QStringView text, int segment, bool enclosed, bool dashes = true);
    void readBrackets();
    bool bracketNumber(const Segment &seg);
    void readMarkers();
    int readExtra();
    int extraAt(int i, const char16_t *kind, const Number &n);
    int findEpisode();
    int leadingEpisode(int first, int end);
    bool rangeBefore(int sep, int ep);
    void readRange(int ep);
    void readTitle(int ep);
    QStringList titleWords(int from, int to) const;
    bool titleBracket(int segment, int to) const;
    QString join(int from, int to) const;
    bool isFree(int i) const { return !m_tokens[size_t(i)].enclosed && !m_tokens[size_t(i)].used; }
    // The next free word after i in the same part of the name, or -1.
    int nextWord(int i) const;
    Token &at(int i) { return m_tokens[size_t(i)]; }
    const Token &at(int i) const { return m_tokens[size_t(i)]; }
    int size() const { return int(m_tokens.size()); }

    Separators m_sep;
    QStringView m_text;
    std::vector<Segment> m_segments;
    std::vector<Token> m_tokens;
    ReleaseName m_out;
    Number m_episode;
    int m_bracketEpisode = -1; // token index of a lone "[05]"
    Number m_bracketNumber;
    int m_titleStop = -1;      // the first season or volume word after title words
    bool m_titleAfter = false; // the episode comes before the title ("01 - Title")
    bool m_loneNumber = false; // the only free word is the episode ("[Title].148.")
    bool m_wideDigits = false;
};

void Reader::split(QStringView text)
{
    qsizetype i = 0, freeStart = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (c < 0x3000 && c != u'[' && c != u'(' && c != u'{') {
            ++i;
            continue;
        }
        m_wideDigits = m_wideDigits || (c >= 0xff10 && c <= 0xff19);
        qsizetype kind = -1;
        for (qsizetype k = 0; k < kBracketKinds && kind < 0; ++k)
            if (c == kOpeners[k])
                kind = k;
        if (kind >= 0) {
            const qsizetype close = text.indexOf(QChar(kClosers[kind]), i + 1);
            if (close > i) {
                tokenize(text.mid(freeStart, i - freeStart), false);
                tokenize(text.mid(i + 1, close - i - 1), true, i);
                i = freeStart = close + 1;
                continue;
            }
        }
        ++i;
    }
    tokenize(text.mid(freeStart), false);
}

void Reader::tokenize(QStringView text, bool enclosed, qsizetype opener)
{
    Segment seg;
    seg.text = text.trimmed();
    seg.enclosed = enclosed;
    if (opener >= 0) {
        seg.open = m_text[opener];
        seg.close = m_text[opener + text.size() + 1];
        seg.attached = opener > 0 && m_text[opener - 1] != u' ' && m_text[opener - 1] != u'_'
            && m_text[opener - 1] != u'\u3000' && !delimiterAt(m_text, opener - 1, m_sep);
    }
    seg.first = int(m_tokens.size());
    const int index = int(m_segments.size());
    qsizetype start = 0;
    const Separators sep{m_sep.blanks, m_sep.plus && !enclosed};
    int dashes = 0; // in the token being read
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !delimiterAt(text, i, sep)) {
            dashes += text[i] == u'-';
            continue;
        }
        if (i > start) {
            QStringView t = text.mid(start, i - start);
            if (t.size() > 1 && t.back() == u':')
                t.chop(1); // "E02: Episode title"
            // "Title-01" after a bracket: a separator and a number.
            if (dashes == 0 || enclosed) {
                push(t, index, enclosed, dashes > 0);
            } else if (t.size() > 1 && t[0] == u'-' && allDigits(t.mid(1))) {
                push(t.left(1), index, enclosed);
                push(t.mid(1), index, enclosed);
            } else if (!m_sep.blanks && dashes >= 2 && !isSeparator(t)) {
                // "title-episode-25-sub": dashes the only separators.
                for (QStringView part : t.split(u'-', Qt::SkipEmptyParts))
                    push(part, index, enclosed);
            } else if (const qsizetype dash = numberAfterDash(t); dash > 0) {
                push(t.left(dash), index, enclosed);
                push(t.mid(dash, 1), index, enclosed);
                push(t.mid(dash + 1), index, enclosed);
            } else {
                push(t, index, enclosed);
            }
        }
        start = i + 1;
        dashes = 0;
    }
    seg.last = int(m_tokens.size());
    if (seg.last > seg.first || enclosed)
        m_segments.push_back(seg);
}

void Reader::push(QStringView text, int segment, bool enclosed, bool dashes)
{
    Token t;
    t.text = text;
    t.segment = segment;
    t.enclosed = enclosed;
    t.separator = isSeparator(t.text);
    t.kind = ClassifyReleaseToken(t.text);
    const qsizetype dash = dashes ? t.text.indexOf(u'-') : -1;
    int season = 0;
    Number n;
    if (t.kind == K::None && dash > 0) {
        // "x264-GROUP", "S01E12-Judas": what comes before the group.
        const QStringView left = t.text.left(dash);
        t.kind = ClassifyReleaseToken(left);
        if (!parseSeasonEpisode(t.text, season, n) && parseSeasonEpisode(left, season, n))
            t.text = left;
    }
    bool wide = false;
    for (QChar c : t.text)
        wide = wide || c.unicode() >= 0x2e80;
    // "劇場版" (the movie) before a title.
    for (const char16_t *movie : {u"\u5287\u5834\u7248", u"\u5267\u573a\u7248"})
        if (wide && t.text.size() > 3 && t.text.startsWith(QStringView(movie)))
            t.text = t.text.mid(3);
    if (enclosed && t.kind == K::None && (t.text.size() == 3 || t.text.size() == 4) && isDigit(t.text[0])
        && (t.text == u"480" || t.text == u"576" || t.text == u"720" || t.text == u"1080" || t.text == u"2160"))
        t.kind = K::Resolution;
    // "-Group" at the end, decorations, "新番" (this season's new shows).
    if (!t.separator && ((t.text.size() > 1 && t.text[0] == u'-')
                         || (!hasLetterOrDigit(t.text) && t.text != u"&" && t.text != u"+")
                         || (wide && t.text.contains(u"\u65b0\u756a"))))
        t.used = true;
    m_tokens.push_back(t);
}

QString Reader::join(int from, int to) const
{
    QString out;
    for (int i = from; i < to; ++i) {
        const Token &t = at(i);
        if (t.used || (t.enclosed && !at(from).enclosed))
            continue;
        if (!out.isEmpty())
            out += u' ';
        out += t.text;
    }
    return out;
}

int Reader::nextWord(int i) const
{
    for (int k = i + 1; k < size() && at(k).segment == at(i).segment; ++k)
        if (!at(k).used && !at(k).separator)
            return k;
    return -1;
}

// "[05]", "[1-12Fin+SP]", "[24 END]", "[20 of 25]": an episode in brackets.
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
                   && ((courWord(t.text) && allDigits(at(i + 1).text)) || (courWord(at(i + 1).text) && ordinal(t.text)))) {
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
QStringList Reader::titleWords(int from, int to) const
{
    QList<QStringList> runs;
    int lastSegment = -1;
    bool carry = false; // the run goes on after a bracket of its own
    for (int i = from; i < to; ++i) {
        const Token &t = at(i);
        if (t.used)
            continue;
        if (t.enclosed) {
            const Segment &seg = m_segments[size_t(t.segment)];
            if (runs.isEmpty() || runs.back().isEmpty() || lastSegment != t.segment - 1 || !titleBracket(t.segment, to))
                continue;
            const QString inner = seg.open + seg.text.toString() + seg.close;
            if (seg.attached)
                runs.back().back() += inner;
            else
                runs.back().append(inner);
            i = seg.last - 1;
            lastSegment = t.segment;
            carry = true;
            continue;
        }
        if (EndsTitle(t.kind))
            break;
        if (t.segment != lastSegment && !carry)
            runs.append(QStringList());
        carry = false;
        lastSegment = t.segment;
        runs.back().append(t.text.toString());
    }
    const auto letters = [](const QStringList &run) {
        int n = 0;
        for (const QString &w : run)
            n += asciiLetters(w);
        return n;
    };
    QStringList words;
    for (const QStringList &run : std::as_const(runs)) {
        if (words.isEmpty() || (letters(words) == 0 && letters(run) > 0))
            words = run;
        if (letters(words) > 0)
            break;
    }
    return words;
}

// A bracket of plain words right after title words, itself followed by more
// title words or attached to the word before it.
bool Reader::titleBracket(int segment, int to) const
{
    const Segment &seg = m_segments[size_t(segment)];
    if (seg.last == seg.first || seg.last > to)
        return false;
    for (int i = seg.first; i < seg.last; ++i)
        if (at(i).used || at(i).kind != K::None || !hasLetter(at(i).text) || isDigit(at(i).text[0]))
            return false;
    if (seg.attached)
        return true;
    const int next = seg.last < to ? seg.last : -1;
    return next >= 0 && isFree(next) && !at(next).separator && hasLetter(at(next).text);
}

void Reader::readTitle(int ep)
{
    const int n = size();
    QStringList words;
    if (m_titleAfter && ep >= 0) {
        // "01 - Title [720p]": the words after the episode.
        int from = ep + 1;
        while (from < n && isFree(from) && at(from).separator)
            ++from;
        int to = from;
        while (to < n && isFree(to) && !EndsTitle(at(to).kind) && at(to).segment == at(from).segment)
            ++to;
        words = titleWords(from, to);
    } else {
        int titleEnd = ep >= 0 && !at(ep).enclosed ? ep : n;
        if (m_titleStop >= 0 && m_titleStop < titleEnd)
            titleEnd = m_titleStop;
        words = titleWords(0, titleEnd);
    }
    // "Title 87 (S4-24)", "Title - 07 [S2-07]": the number before a bracketed
    // season and episode is another numbering.
    Number other;
    int season = 0;
    if (ep >= 0 && at(ep).enclosed && parseSeasonEpisode(at(ep).text, season, other) && words.size() > 1
        && parseNumber(words.back(), other) && !yearLike(words.back()))
        words.removeLast();
    // A trailing year of a free title goes to the year.
    while (words.size() > 1 && (words.back() == u"-" || words.back() == u"+"))
        words.removeLast();
    if (words.size() > 1 && yearLike(words.back())) {
        m_out.year = toInt(words.back());
        words.removeLast();
    }
    m_out.title = titleOf(words);
    if (!m_out.title.isEmpty())
        return;
    // "[Group][Title][05]": the bracket with the most Latin letters.
    int alt = -1, altLetters = -1;
    for (size_t s = 0; s < m_segments.size(); ++s) {
        const Segment &seg = m_segments[s];
        if (!seg.enclosed || seg.last == seg.first)
            continue;
        bool unknown = false;
        for (int i = seg.first; i < seg.last; ++i)
            unknown = unknown || (!at(i).used && at(i).kind == K::None && i != ep);
        const int letters = asciiLetters(seg.text);
        if (unknown && hasLetter(seg.text) && letters > altLetters) {
            alt = int(s);
            altLetters = letters;
        }
    }
    if (alt >= 0) {
        QStringList altWords;
        const Segment &seg = m_segments[size_t(alt)];
        for (int i = seg.first; i < seg.last; ++i)
            if (!at(i).used)
                altWords << at(i).text.toString();
        m_out.title = titleOf(altWords);
    } else if (!m_out.group.isEmpty() && ((ep >= 0 && (at(ep).enclosed || m_loneNumber)) || !m_out.extra.isEmpty())) {
        // "[Title][02][720P][GB]": the first bracket was the title.
        m_out.title = titleOf(m_out.group.split(u' ', Qt::SkipEmptyParts));
        m_out.group.clear();
    }
}

ReleaseName Reader::read()
{
    // "2.0" and "5.1" are audio only among other release words.
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        Token &t = m_tokens[i];
        if (t.kind == K::Audio && !t.text.isEmpty() && isDigit(t.text[0]) && !t.enclosed && i + 1 < m_tokens.size()
            && m_tokens[i + 1].kind == K::None && hasLetter(m_tokens[i + 1].text) && !m_tokens[i + 1].enclosed)
            t.kind = K::None;
    }
    readBrackets();
    readMarkers();
    if (const int extra = readExtra(); extra >= 0) {
        if (m_out.episode < 0 && m_bracketEpisode >= 0) {
            m_out.episode = m_bracketNumber.ep; // "Title OVA [02]"
            m_out.episodeFraction = m_bracketNumber.fraction;
        }
        readTitle(extra);
        return m_out;
    }
    const int ep = findEpisode();
    if (ep >= 0) {
        m_out.episode = m_episode.ep;
        m_out.episodeLast = m_episode.last;
        m_out.episodeFraction = m_episode.fraction;
        m_out.version = m_episode.version;
        at(ep).used = true;
        readRange(ep);
        if (ep + 1 < size() && isFree(ep + 1) && at(ep + 1).kind == K::Version) {
            m_out.version = at(ep + 1).text.mid(1).toInt();
            at(ep + 1).used = true;
        }
    }
    readTitle(ep);
    // Episode title: the words after the episode up to the metadata.
    const int n = size();
    if (ep >= 0 && !at(ep).enclosed && !m_titleAfter) {
        int from = ep + 1;
        while (from < n && (at(from).used || at(from).separator) && !at(from).enclosed)
            ++from;
        int to = from;
        while (to < n && isFree(to) && !EndsTitle(at(to).kind) && at(to).segment == at(ep).segment)
            ++to;
        while (to > from && at(to - 1).separator)
            --to;
        const QString words = from < n ? join(from, to) : QString();
        if (hasLetter(words))
            m_out.episodeTitle = words;
    }
    return m_out;
}

} // namespace

namespace {

// "site.net.[Grp]_Title_-_01": the address of a site before the group.
qsizetype sitePrefix(QStringView text)
{
    const qsizetype open = text.indexOf(u'[');
    if (open < 5 || open > 64)
        return 0;
    QStringView head = text.left(open);
    while (!head.isEmpty() && (head.back() == u'.' || head.back() == u'_' || head.back() == u' ' || head.back() == u'-'))
        head.chop(1);
    const qsizetype dot = head.lastIndexOf(u'.');
    if (dot <= 0 || head.contains(u' '))
        return 0;
    const QStringView tld = head.mid(dot + 1);
    for (const char16_t *t : {u"com", u"net", u"org", u"tv", u"info", u"to", u"ru", u"me", u"cc", u"io", u"xyz", u"moe"})
        if (tld.compare(QStringView(t), Qt::CaseInsensitive) == 0)
            return open;
    return 0;
}

} // namespace

ReleaseName ParseReleaseName(QStringView text)
{
    text = text.trimmed();
    if (text.size() > 1024)
        return {};
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot > 0 && text.size() - dot - 1 <= 5 && IsMediaExtension(text.mid(dot + 1)))
        text = text.left(dot);
    text = text.mid(sitePrefix(text));
    Reader reader(text);
    if (!reader.wideDigits())
        return reader.read();
    // Full-width digits ("０５") read as digits.
    QString copy = text.toString();
    for (QChar &c : copy)
        if (c.unicode() >= 0xff10 && c.unicode() <= 0xff19)
            c = QChar(u'0' + (c.unicode() - 0xff10));
    return Reader(copy).read();
}

QByteArray ReleaseNameToJson(const ReleaseName &r)
{
    const QJsonObject o{{"Title", r.title},
                        {"Episode", r.episode},
                        {"EpisodeLast", r.episodeLast},
                        {"EpisodeFraction", r.episodeFraction},
                        {"Extra", r.extra},
                        {"Version", r.version},
                        {"Season", r.season},
                        {"SeasonLast", r.seasonLast},
                        {"Year", r.year},
                        {"EpisodeTitle", r.episodeTitle},
                        {"Group", r.group}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace kestrel
