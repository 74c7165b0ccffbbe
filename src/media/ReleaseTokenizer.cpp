/*
 * Cuts a release name into segments and tokens for the Reader. split pairs each opener with the
 * first matching closer after it, with no nesting. It hands the free text before a bracket and the
 * bracket's contents to tokenize as separate segments. tokenize cuts a segment at delimiters and
 * handles dashes, and push classifies each token and marks decorations as used. Tokens are stored
 * in text order, and each segment records its [first, last) range, which join and nextWord rely
 * on.
 */
#include "media/ReleaseReader.h"

// Splitting a name into bracketed segments and tokens.
namespace kestrel::release {

namespace {

// Openers and closers are paired by index, so both lists must stay the same length and in the same
// order.
constexpr char16_t kOpeners[] = u"[({\u3010\u300c\u300e\u3014\uff08";
constexpr char16_t kClosers[] = u"])}\u3011\u300d\u300f\u3015\uff09";
// The number of bracket pairs: the array length minus its terminating zero.
constexpr qsizetype kBracketKinds = sizeof kOpeners / sizeof kOpeners[0] - 1;

bool delimiterAt(QStringView s, qsizetype i, Separators sep)
{
    const QChar c = s[i];
    const char16_t u = c.unicode();
    // ASCII letters and digits never delimit, which skips the switch for most characters.
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return false;
    switch (c.unicode()) {
    case u' ':
    case u'_':
    case u'\t':
    case u',':
    case u'\u3000': return true;
    case u'+': return sep.plus;
    case u'.': {
        // Kept inside numbers (2.0, 07.5, and 2.22 where blanks separate
        // the words) and in h.264 / x.265.
        const bool digitBefore = i > 0 && isDigit(s[i - 1]);
        const bool digitAfter = i + 1 < s.size() && isDigit(s[i + 1]);
        // Without blanks, a dot between digits is kept only when a third digit does not follow.
        // "2.0" and "07.5" stay whole, while "01.1080p" splits into "01" and "1080p".
        if (digitBefore && digitAfter && (sep.blanks || i + 2 == s.size() || !isDigit(s[i + 2])))
            return false;
        // "h.264" stays one token only when the h or x starts a word, so "Death.264" still splits.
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
    // Needs a letter or digit just before the dash and a digit just after it, so "-01" and
    // "Title-" fail here.
    if (dash <= 0 || dash + 1 >= t.size() || !isDigit(t[dash + 1]) || !t[dash - 1].isLetterOrNumber())
        return -1;
    Number n;
    int season = 0;
    // "22-7" is a title; "Title 2-01" a title's number and an episode.
    if (allDigits(t.left(dash)) && t[dash + 1] != u'0')
        return -1;
    // The right side must be a single number that is not a year. The whole token must not already
    // read as a range ("01-12") or as a season and episode, and the left side must classify as no
    // keyword. Example: "Title-01" gives 5.
    if (!parseNumber(t.mid(dash + 1), n) || n.last >= 0 || yearLike(t.mid(dash + 1)) || parseNumber(t, n)
        || parseSeasonEpisode(t, season, n) || ClassifyReleaseToken(t.left(dash)) != K::None)
        return -1;
    return dash;
}

} // namespace

void Reader::split(QStringView text)
{
    qsizetype i = 0, freeStart = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        // Only "[", "(", "{" and characters from U+3000 up can open a bracket or be a full-width
        // digit, so everything else is skipped at once.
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
            // An opener with no closer after it stays in the free text and is tokenized with it.
            if (close > i) {
                // The free text before the bracket is always flushed first, so segment and token
                // order follow the text.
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
    // Token views are cut from the untrimmed text; only the segment's own view is trimmed.
    seg.text = text.trimmed();
    seg.enclosed = enclosed;
    if (opener >= 0) {
        seg.open = m_text[opener];
        // text is the untrimmed inner span, so opener + size + 1 is the closer's index.
        seg.close = m_text[opener + text.size() + 1];
        // "Title(2019)" is attached and "Title (2019)" is not; any delimiter before the opener
        // also rules it out.
        seg.attached = opener > 0 && m_text[opener - 1] != u' ' && m_text[opener - 1] != u'_'
            && m_text[opener - 1] != u'\u3000' && !delimiterAt(m_text, opener - 1, m_sep);
    }
    seg.first = int(m_tokens.size());
    // The index is taken before the segment is stored. A free segment without tokens is never
    // stored, and it adds no token that could carry this index.
    const int index = int(m_segments.size());
    qsizetype start = 0;
    // Inside brackets "+" never delimits, so "[1-12Fin+SP]" stays one token.
    const Separators sep{m_sep.blanks, m_sep.plus && !enclosed};
    int dashes = 0; // in the token being read
    // Running to i == size flushes the last token without a trailing delimiter.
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
                // Brackets keep dashed words whole; push may still cut a group suffix from them.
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
    // An empty bracket is still stored so its segment keeps its place.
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
    // The split is tried only when the whole token is no keyword and a dash sits past its first
    // character.
    if (t.kind == K::None && dash > 0) {
        // "x264-GROUP", "S01E12-Judas": what comes before the group.
        const QStringView left = t.text.left(dash);
        t.kind = ClassifyReleaseToken(left);
        // Example: "S01E12-Judas" is not a season and episode as a whole, but its left side is, so
        // the text becomes "S01E12".
        if (!parseSeasonEpisode(t.text, season, n) && parseSeasonEpisode(left, season, n))
            t.text = left;
    }
    bool wide = false;
    // Characters from U+2E80 up mark a word in CJK script.
    for (QChar c : t.text)
        wide = wide || c.unicode() >= 0x2e80;
    // "劇場版" (the movie) before a title.
    for (const char16_t *movie : {u"\u5287\u5834\u7248", u"\u5267\u573a\u7248"})
        if (wide && t.text.size() > 3 && t.text.startsWith(QStringView(movie)))
            t.text = t.text.mid(3);
    // Bare resolutions count only inside brackets, as in "[1080]"; outside they can be episode
    // numbers.
    if (enclosed && t.kind == K::None && (t.text.size() == 3 || t.text.size() == 4) && isDigit(t.text[0])
        && (t.text == u"480" || t.text == u"576" || t.text == u"720" || t.text == u"1080" || t.text == u"2160"))
        t.kind = K::Resolution;
    // "-Group" at the end, decorations, "新番" (this season's new shows).
    if (!t.separator
        && ((t.text.size() > 1 && t.text[0] == u'-') || (!hasLetterOrDigit(t.text) && t.text != u"&" && t.text != u"+")
            || (wide && t.text.contains(u"\u65b0\u756a"))))
        t.used = true;
    m_tokens.push_back(t);
}

QString Reader::join(int from, int to) const
{
    QString out;
    for (int i = from; i < to; ++i) {
        const Token &t = at(i);
        // Enclosed tokens join only when the span itself starts inside a bracket.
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
    // Stops at the segment's end; enclosed needs no check because a segment's tokens share it.
    for (int k = i + 1; k < size() && at(k).segment == at(i).segment; ++k)
        if (!at(k).used && !at(k).separator)
            return k;
    return -1;
}

// "[05]", "[1-12Fin+SP]", "[24 END]", "[20 of 25]": an episode in brackets.

} // namespace kestrel::release
