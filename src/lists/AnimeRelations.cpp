/*
 * Reads the relations rule text into lists of episode-range rules keyed by source series id, and
 * maps a series and episode number through them. Parse walks the text line by line, keeps only the
 * lines of the rules section, and splits each rule at "->" into two sides that side and number
 * read. Map scans the rules stored under the asked id in file order and returns the first one
 * whose ranges fit. Parse clears all rules first, so each call replaces the previous set.
 */
#include "lists/AnimeRelations.h"

#include <QList>
#include <QStringView>

namespace kestrel {

namespace {

constexpr qsizetype kMaxLine = 512;
constexpr int kMaxRules = 100000;

// Takes one to six decimal digits, so the value is at most 999999 and cannot overflow int; signs,
// blanks and empty text are rejected.
bool number(QByteArrayView s, int &out)
{
    if (s.isEmpty() || s.size() > 6)
        return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// "1234|?|5678:13-24" -> MAL id and episodes; id 0 when it is "?".
bool side(QByteArrayView s, int &id, int &from, int &to)
{
    const qsizetype colon = s.indexOf(':');
    // A colon at the start (no id part) or no colon at all rejects the side.
    if (colon <= 0)
        return false;
    const QByteArrayView ids = s.first(colon);
    const qsizetype bar = ids.indexOf('|');
    // Only the first id is read; the ids after the first "|" are never checked.
    const QByteArrayView mal = bar < 0 ? ids : ids.first(bar);
    if (mal == "?")
        id = 0;
    else if (!number(mal, id))
        return false;
    const QByteArrayView eps = s.sliced(colon + 1);
    const qsizetype dash = eps.indexOf('-');
    if (dash < 0) {
        if (!number(eps, from))
            return false;
        to = from;
        return true;
    }
    if (!number(eps.first(dash), from))
        return false;
    const QByteArrayView end = eps.sliced(dash + 1);
    if (end == "?") {
        to = -1;
        return true;
    }
    // A range that ends before it starts, such as "24-13", is rejected.
    return number(end, to) && to >= from;
}

} // namespace

TAnimeRelations::Counts TAnimeRelations::Parse(const QByteArray &text)
{
    m_rules.clear();
    Counts counts;
    // A text that is too large counts as one skipped line and leaves the rules empty, since they
    // were cleared above.
    if (text.size() > kMaxBytes) {
        counts.skipped = 1;
        return counts;
    }
    // Rules are the "- " lines; in a file with sections, those of ::rules.
    const bool sections = text.contains("::rules");
    // Without a ::rules header every line may hold a rule; with one, each "::" line switches
    // reading on only for ::rules.
    bool inRules = !sections;
    const QByteArrayView all(text);
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        QByteArrayView line = all.sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.startsWith("::")) {
            inRules = line == "::rules";
            continue;
        }
        if (!inRules || !line.startsWith("- "))
            continue;
        const qsizetype arrow = line.indexOf("->");
        // Once the rule limit is reached, further rules are skipped and counted rather than ending
        // the parse.
        if (line.size() > kMaxLine || arrow < 0 || counts.rules >= kMaxRules) {
            ++counts.skipped;
            continue;
        }
        QByteArrayView left = line.sliced(2, arrow - 2).trimmed();
        QByteArrayView right = line.sliced(arrow + 2).trimmed();
        // The right side is trimmed first, so "!" counts only as its last character.
        const bool self = right.endsWith('!');
        if (self)
            right.chop(1);
        int srcId = 0, srcFrom = 0, srcTo = 0, dstId = 0, dstFrom = 0, dstTo = 0;
        if (!side(left, srcId, srcFrom, srcTo) || !side(right, dstId, dstFrom, dstTo)) {
            ++counts.skipped;
            continue;
        }
        if (srcId == 0 || dstId == 0)
            continue; // a series without an id here: nothing to map
        const Rule rule{srcFrom, srcTo, dstId, dstFrom, dstTo};
        m_rules[srcId].append(rule);
        // Example "- 1|?|?:13-24 -> 2|?|?:1-12!": Map(1,15) and Map(2,15) both give (2,3).
        if (self && dstId != srcId)
            m_rules[dstId].append(rule);
        ++counts.rules;
    }
    return counts;
}

std::optional<std::pair<int, int>> TAnimeRelations::Map(int id, int ep) const
{
    const auto it = m_rules.constFind(id);
    if (it == m_rules.constEnd() || ep <= 0)
        return std::nullopt;
    for (const Rule &r : *it) {
        if (ep < r.from || (r.to >= 0 && ep > r.to))
            continue;
        // Example: from 13, destFrom 1, ep 15 gives 1 + (15 - 13) = 3.
        const int dest = r.destFrom + (ep - r.from);
        if (dest <= 0 || (r.destTo >= 0 && dest > r.destTo))
            continue;
        return std::make_pair(r.destId, dest);
    }
    return std::nullopt;
}

} // namespace kestrel
