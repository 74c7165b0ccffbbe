/*
 * Turns a release or file name into a ReleaseName. ParseReleaseName trims the text, drops a media
 * extension and a leading site address, and hands the rest to Reader. When the reader reports
 * full-width digits, it reads again from a copy with those digits made ASCII. Reader::read runs
 * its steps in a fixed order: audio numbers are retyped, then brackets, markers and extras are
 * read, the episode is found, and only then come the title and episode title. The order matters
 * because steps mark the tokens they take as used, and titleWords, titleBracket and the
 * episode-title scan skip those tokens.
 */
#include "media/ReleaseName.h"
#include "media/ReleaseReader.h"

#include "media/ReleaseTitle.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kestrel {

namespace release {

namespace {
constexpr auto CI = Qt::CaseInsensitive;
} // namespace

// Builds the title from unused tokens in [from, to). It groups them into runs, one per segment,
// and the first run holding ASCII letters wins, or the first run when none does; reading stops at
// the first token whose keyword ends a title.
QStringList Reader::titleWords(int from, int to) const
{
    QList<QStringList> runs;
    int lastSegment = -1;
    bool carry = false; // the run goes on after a bracket of its own
    for (int i = from; i < to; ++i) {
        const Token &t = at(i);
        if (t.used)
            continue;
        // A bracket joins the current run only when it directly follows the run's segment and
        // titleBracket accepts it; every other bracketed token is skipped.
        if (t.enclosed) {
            const Segment &seg = m_segments[size_t(t.segment)];
            if (runs.isEmpty() || runs.back().isEmpty() || lastSegment != t.segment - 1 || !titleBracket(t.segment, to))
                continue;
            const QString inner = seg.open + seg.text.toString() + seg.close;
            if (seg.attached)
                runs.back().back() += inner;
            else
                runs.back().append(inner);
            // Set one before seg.last so the loop's increment resumes at the first token after the
            // bracket; carry then keeps the next words in the same run.
            i = seg.last - 1;
            lastSegment = t.segment;
            carry = true;
            continue;
        }
        if (EndsTitle(t.kind))
            break;
        // A new segment starts a new run unless it directly follows an accepted title bracket.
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
        // E.g. runs ["01"] and ["Title","Name"]: words starts as ["01"], which has no letters, is
        // replaced by the second run, and the loop stops.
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
    // An empty bracket, or one reaching past to, is never part of the title.
    if (seg.last == seg.first || seg.last > to)
        return false;
    for (int i = seg.first; i < seg.last; ++i)
        if (at(i).used || at(i).kind != K::None || !hasLetter(at(i).text) || isDigit(at(i).text[0]))
            return false;
    if (seg.attached)
        return true;
    const int next = seg.last < to ? seg.last : -1;
    // A detached bracket needs a free, non-separator word with a letter right after it inside the
    // range, so the title goes on past it.
    return next >= 0 && isFree(next) && !at(next).separator && hasLetter(at(next).text);
}

void Reader::readTitle(int ep)
{
    const int n = size();
    QStringList words;
    // When the title follows the episode, the range is the free tokens after it, past leading
    // separators, within the segment of its first word and before any title-ending keyword.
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
        // Otherwise the title is everything before a free episode; a bracketed episode does not
        // cut it, and m_titleStop cuts it earlier when set.
        int titleEnd = ep >= 0 && !at(ep).enclosed ? ep : n;
        if (m_titleStop >= 0 && m_titleStop < titleEnd)
            titleEnd = m_titleStop;
        words = titleWords(0, titleEnd);
    }
    // "Title 87 (S4-24)", "Title - 07 [S2-07]": the number before a bracketed
    // season and episode is another numbering.
    Number other;
    int season = 0;
    // Only when the bracketed episode parses as season and episode, and more than one word
    // remains, is a trailing non-year number dropped.
    if (ep >= 0 && at(ep).enclosed && parseSeasonEpisode(at(ep).text, season, other) && words.size() > 1
        && parseNumber(words.back(), other) && !yearLike(words.back()))
        words.removeLast();
    // A trailing year of a free title goes to the year.
    while (words.size() > 1 && (words.back() == u"-" || words.back() == u"+"))
        words.removeLast();
    // Needing more than one word means a title made of a year alone stays the title.
    if (words.size() > 1 && yearLike(words.back())) {
        m_out.year = toInt(words.back());
        words.removeLast();
    }
    m_out.title = titleOf(words);
    // The fallbacks below run only when no title words were found.
    if (!m_out.title.isEmpty())
        return;
    // "[Group][Title][05]": the bracket with the most Latin letters.
    int alt = -1, altLetters = -1;
    // Picks the bracket with the highest asciiLetters count among those holding some letter and an
    // unused, unclassified token other than the episode; ties keep the earlier bracket, and
    // because the best starts at -1 a bracket counting 0 can still win.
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
        // The group's words now form the title, so the group is emptied instead of reporting them
        // twice.
        m_out.group.clear();
    }
}

ReleaseName Reader::read()
{
    // "2.0" and "5.1" are audio only among other release words.
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        Token &t = m_tokens[i];
        // E.g. in "Show 2.0 Reboot" the free "2.0" is followed by a plain word, so it becomes None
        // and stays title material instead of ending the title as audio.
        if (t.kind == K::Audio && !t.text.isEmpty() && isDigit(t.text[0]) && !t.enclosed && i + 1 < m_tokens.size()
            && m_tokens[i + 1].kind == K::None && hasLetter(m_tokens[i + 1].text) && !m_tokens[i + 1].enclosed)
            t.kind = K::None;
    }
    // The retyping must come first, because readBrackets and the later steps read token kinds.
    readBrackets();
    readMarkers();
    // With an extra found, the name is read as that extra: no episode search and no episode title
    // follow, and the title is read up to the extra's token.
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
        // Marked used so the episode stays out of the title and episode-title words.
        at(ep).used = true;
        readRange(ep);
        // A free Version token right after the episode, e.g. "v2" giving 2 from the text after its
        // first character, replaces the version read with the episode and is marked used.
        if (ep + 1 < size() && isFree(ep + 1) && at(ep + 1).kind == K::Version) {
            m_out.version = at(ep + 1).text.mid(1).toInt();
            at(ep + 1).used = true;
        }
    }
    readTitle(ep);
    // Episode title: the words after the episode up to the metadata.
    const int n = size();
    // Only a free episode in a name whose title precedes it can have an episode title after it.
    if (ep >= 0 && !at(ep).enclosed && !m_titleAfter) {
        int from = ep + 1;
        // Skips used tokens and separators after the episode but halts at a bracket, so a
        // following "[1080p]" never starts the episode title.
        while (from < n && (at(from).used || at(from).separator) && !at(from).enclosed)
            ++from;
        int to = from;
        while (to < n && isFree(to) && !EndsTitle(at(to).kind) && at(to).segment == at(ep).segment)
            ++to;
        // Trailing separators are trimmed; the words are kept only if they contain a letter, so a
        // stray number is no episode title.
        while (to > from && at(to - 1).separator)
            --to;
        const QString words = from < n ? join(from, to) : QString();
        if (hasLetter(words))
            m_out.episodeTitle = words;
    }
    return m_out;
}

} // namespace release

using release::Reader;

namespace {

// "site.net.[Grp]_Title_-_01": the address of a site before the group.
qsizetype sitePrefix(QStringView text)
{
    const qsizetype open = text.indexOf(u'[');
    // The bracket must sit 5 to 64 characters in; otherwise no prefix is cut.
    if (open < 5 || open > 64)
        return 0;
    QStringView head = text.left(open);
    // Separators between the address and the bracket are dropped before looking for the last dot,
    // so a head ending ".net." is cut to end in "net".
    while (!head.isEmpty()
           && (head.back() == u'.' || head.back() == u'_' || head.back() == u' ' || head.back() == u'-'))
        head.chop(1);
    const qsizetype dot = head.lastIndexOf(u'.');
    // A head with a blank is not taken as an address, and a dot at 0 leaves no name before it.
    if (dot <= 0 || head.contains(u' '))
        return 0;
    const QStringView tld = head.mid(dot + 1);
    // Only these endings, compared case-insensitively, count; returning open makes the text start
    // at the bracket.
    for (const char16_t *t :
         {u"com", u"net", u"org", u"tv", u"info", u"to", u"ru", u"me", u"cc", u"io", u"xyz", u"moe"})
        if (tld.compare(QStringView(t), Qt::CaseInsensitive) == 0)
            return open;
    return 0;
}

} // namespace

ReleaseName ParseReleaseName(QStringView text)
{
    text = text.trimmed();
    // Names over 1024 characters yield a default ReleaseName: empty title, episode -1.
    if (text.size() > 1024)
        return {};
    const qsizetype dot = text.lastIndexOf(u'.');
    // Only a suffix of at most 5 characters after the last dot that IsMediaExtension knows is
    // removed, e.g. ".mkv", so a dot inside a title such as "Vol.2" stays.
    if (dot > 0 && text.size() - dot - 1 <= 5 && IsMediaExtension(text.mid(dot + 1)))
        text = text.left(dot);
    // sitePrefix returns 0 when there is no site, leaving the text whole.
    text = text.mid(sitePrefix(text));
    Reader reader(text);
    if (!reader.wideDigits())
        return reader.read();
    // Full-width digits ("０５") read as digits.
    QString copy = text.toString();
    // U+FF10 to U+FF19 map to '0' to '9' by offset: U+FF15 becomes '5'.
    for (QChar &c : copy)
        if (c.unicode() >= 0xff10 && c.unicode() <= 0xff19)
            c = QChar(u'0' + (c.unicode() - 0xff10));
    return Reader(copy).read();
}

int SeriesEpisode(const ReleaseName &r)
{
    const bool ova = r.extra == u"OVA" || r.extra == u"OAD" || r.extra == u"ONA";
    // A fraction of 0 or -1 counts as none. E.g. extra "SP" gives -1 while "OVA" keeps its number;
    // the comparisons are case-sensitive.
    return (r.extra.isEmpty() || ova) && r.episodeFraction <= 0 ? r.episode : -1;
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
    // QJsonObject keeps its keys sorted, so the line lists the fields alphabetically, not in the
    // order written above.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace kestrel
