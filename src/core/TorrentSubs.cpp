/*
 * Parses and formats the one-line anime filters, and cleans typed text so it cannot break a line's
 * field marks. TTorrentSubs edits a QStringList owned by the caller through a reference, so every
 * change shows in that list at once. An anime is found by its "[|#|id|#|]" mark, and parsing reads
 * the three fields that follow it in order.
 */
#include "core/TorrentSubs.h"

namespace kestrel {

namespace {

const QLatin1String kIdOpen("[|#|");
const QLatin1String kIdClose("|#|]");
const QLatin1String kOpen("[|");
const QLatin1String kClose("|]");

QString idMark(int id)
{
    return kIdOpen + QString::number(id) + kIdClose;
}

} // namespace

std::optional<AnimeSubs> ParseAnimeSubsLine(const QString &line)
{
    const int a = line.indexOf(kIdOpen);
    // Worked example: for "[|#|12|#|][|A|]", a=0 and b=6, so mid(4, 2) gives "12".
    const int b = a < 0 ? -1 : line.indexOf(kIdClose, a + kIdOpen.size());
    if (b < 0)
        return std::nullopt;
    bool ok = false;
    AnimeSubs subs;
    subs.id = line.mid(a + kIdOpen.size(), b - a - kIdOpen.size()).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    int pos = b + kIdClose.size();
    // Fields fill in order. A missing one stops the loop and leaves the rest empty, so
    // "[|#|5|#|][|grp|]" parses with only groups set.
    for (QString *field : {&subs.groups, &subs.extra, &subs.excluded}) {
        const int open = line.indexOf(kOpen, pos);
        const int close = open < 0 ? -1 : line.indexOf(kClose, open + kOpen.size());
        if (close < 0)
            break;
        *field = line.mid(open + kOpen.size(), close - open - kOpen.size());
        pos = close + kClose.size();
    }
    return subs;
}

QString FormatAnimeSubsLine(const AnimeSubs &subs)
{
    return idMark(subs.id) + kOpen + subs.groups + kClose + kOpen + subs.extra + kClose + kOpen + subs.excluded
        + kClose;
}

QString CleanSubsField(const QString &text)
{
    QString out = text;
    for (QChar c : {QLatin1Char(','), QLatin1Char('\n'), QLatin1Char('\r')})
        out.replace(c, QLatin1Char(' '));
    // "[|" and "|]" end or start a field: keep the brackets, lose the bar.
    while (out.contains(kOpen) || out.contains(kClose)) {
        out.replace(kOpen, QStringLiteral("["));
        out.replace(kClose, QStringLiteral("]"));
    }
    return out.trimmed();
}

int TTorrentSubs::indexOf(int id) const
{
    const QString mark = idMark(id);
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines.at(i).contains(mark, Qt::CaseInsensitive))
            return i;
    return -1;
}

std::optional<AnimeSubs> TTorrentSubs::find(int id) const
{
    const int i = indexOf(id);
    return i < 0 ? std::nullopt : ParseAnimeSubsLine(m_lines.at(i));
}

QHash<int, AnimeSubs> TTorrentSubs::all() const
{
    QHash<int, AnimeSubs> out;
    for (const QString &line : m_lines)
        if (const auto subs = ParseAnimeSubsLine(line); subs && !out.contains(subs->id))
            out.insert(subs->id, *subs);
    return out;
}

bool TTorrentSubs::set(int id, const QString &groups, const QString &extra, const QString &excluded)
{
    // Emptiness is judged after cleaning, so fields holding only blanks or commas count as empty
    // and remove the filter.
    const AnimeSubs subs{id, CleanSubsField(groups), CleanSubsField(extra), CleanSubsField(excluded)};
    const int i = indexOf(id);
    if (i < 0) {
        if (subs.empty())
            return false;
        m_lines.append(FormatAnimeSubsLine(subs));
    } else if (subs.empty()) {
        // Only the first line carrying this id is removed or replaced. Later lines with the same
        // id stay.
        m_lines.removeAt(i);
    } else {
        m_lines[i] = FormatAnimeSubsLine(subs);
    }
    return true;
}

} // namespace kestrel
