/*
 * Reads and writes the journal of RLog entries as tagged text. Each entry is an LVItem block
 * holding five tags in a fixed order, with special characters escaped as entities. JournalToBytes
 * writes UTF-8 with a BOM and CRLF lines. JournalFromBytes scans block by block and counts damaged
 * stretches. TJournalFile::load sets a damaged file aside, then sets the state that save reads. If
 * the file could not be set aside, save refuses until a later load clears that state.
 */
#include "notify/Journal.h"

#include "platform/FileUtil.h"

#include <QFileInfo>
#include <QStringView>
#include <algorithm>

namespace kestrel {

namespace {

constexpr QLatin1StringView kOpen("<LVItem>");
constexpr QLatin1StringView kClose("</LVItem>");
// The order here must match the field arrays in readBlock and JournalToBytes.
constexpr const char *kTags[5] = {"ID", "Action", "Anime/Manga", "Episode", "Date"};

struct Entity {
    QChar c;
    QLatin1StringView text;
};
// Unescaping tries these in table order and takes the first match.
constexpr Entity kEntities[] = {
    {u'&', QLatin1StringView("&amp;")},  {u'<', QLatin1StringView("&lt;")},    {u'>', QLatin1StringView("&gt;")},
    {u'"', QLatin1StringView("&quot;")}, {u'\'', QLatin1StringView("&apos;")}, {u'\r', QLatin1StringView("&#13;")},
    {u'\n', QLatin1StringView("&#10;")},
};

bool blank(QStringView s)
{
    for (const QChar c : s) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

struct Tags {
    // Tags are built once, on first call of tags(), and reused for every block.
    QString open[5], close[5];
    Tags()
    {
        for (int i = 0; i < 5; ++i) {
            open[i] = QLatin1Char('<') + QLatin1String(kTags[i]) + QLatin1Char('>');
            close[i] = QLatin1String("</") + QLatin1String(kTags[i]) + QLatin1Char('>');
        }
    }
};

const Tags &tags()
{
    static const Tags t;
    return t;
}

void appendEscaped(QString &out, const QString &s)
{
    for (const QChar c : s) {
        bool done = false;
        for (const Entity &e : kEntities) {
            if (c == e.c) {
                out += e.text;
                done = true;
                break;
            }
        }
        if (!done)
            out += c;
    }
}

// The five values of one block, false when one is missing. A value equal to
// the previous entry's shares its text: journals repeat most of them.
bool readBlock(QStringView block, const RLog *prev, RLog *log)
{
    const Tags &t = tags();
    QString *fields[5] = {&log->Id, &log->Action, &log->AType, &log->Ep, &log->Date};
    const QString *before[5] = {};
    if (prev) {
        const QString *p[5] = {&prev->Id, &prev->Action, &prev->AType, &prev->Ep, &prev->Date};
        std::copy_n(p, 5, before);
    }
    // Each tag is searched from the block's start, so the five tags may come in any order; the
    // first of each is used.
    for (int i = 0; i < 5; ++i) {
        const qsizetype a = block.indexOf(t.open[i]);
        if (a < 0)
            return false;
        const qsizetype start = a + t.open[i].size();
        // The closer is searched only after the opener's end.
        const qsizetype b = block.indexOf(t.close[i], start);
        if (b < 0)
            return false;
        const QStringView raw = block.sliced(start, b - start);
        // A value with no "&" unescapes to itself. Assigning the earlier QString shares its data
        // instead of keeping another copy.
        if (before[i] && raw == *before[i] && !raw.contains(u'&'))
            *fields[i] = *before[i];
        else
            *fields[i] = JournalUnescape(raw.toString());
    }
    return true;
}

} // namespace

QString JournalEscape(const QString &s)
{
    QString r;
    r.reserve(s.size());
    appendEscaped(r, s);
    return r;
}

QString JournalUnescape(const QString &s)
{
    // With no "&" the input is returned unchanged.
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString r;
    r.reserve(s.size());
    const QStringView v(s);
    for (qsizetype i = 0; i < v.size();) {
        bool done = false;
        if (v[i] == u'&') {
            for (const Entity &e : kEntities) {
                if (v.sliced(i).startsWith(e.text)) {
                    r += e.c;
                    i += e.text.size();
                    done = true;
                    break;
                }
            }
        }
        // An "&" that starts no known entity is kept as a literal character.
        if (!done)
            r += v[i++];
    }
    return r;
}

QByteArray JournalToBytes(const TJournal &logs)
{
    QString text;
    // 200 characters per entry is only a reservation; the text grows past it as needed.
    text.reserve(qsizetype(logs.size()) * 200);
    const Tags &t = tags();
    for (const RLog &l : logs) {
        text += kOpen;
        text += QLatin1String("\r\n");
        const QString *fields[5] = {&l.Id, &l.Action, &l.AType, &l.Ep, &l.Date};
        for (int i = 0; i < 5; ++i) {
            text += QLatin1String("    ");
            text += t.open[i];
            appendEscaped(text, *fields[i]);
            text += t.close[i];
            text += QLatin1String("\r\n");
        }
        text += kClose;
        text += QLatin1String("\r\n");
    }
    // The UTF-8 byte order mark goes before the text.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

TJournal JournalFromBytes(const QByteArray &bytes, int *damaged)
{
    int bad = 0;
    TJournal logs;
    const QString text = platform::decodeText(bytes);
    const QStringView v(text);
    qsizetype pos = 0;
    while (pos < v.size()) {
        const qsizetype open = v.indexOf(kOpen, pos);
        // Non-blank text before the next block, or after the last one, counts as one damaged
        // stretch.
        if (!blank(v.sliced(pos, (open < 0 ? v.size() : open) - pos)))
            ++bad;
        if (open < 0)
            break;
        const qsizetype start = open + kOpen.size();
        const qsizetype close = v.indexOf(kClose, start);
        const qsizetype next = v.indexOf(kOpen, start);
        // No closer, or a new opener before the closer: the block is counted and reading resumes
        // at that opener.
        if (close < 0 || (next >= 0 && next < close)) {
            // Cut short: the next block (if any) starts fresh.
            ++bad;
            if (next < 0)
                break;
            pos = next;
            continue;
        }
        RLog log;
        // The previous entry lets readBlock share repeated values.
        if (readBlock(v.sliced(start, close - start), logs.empty() ? nullptr : &logs.back(), &log))
            logs.push_back(std::move(log));
        else
            ++bad;
        pos = close + kClose.size();
    }
    if (damaged)
        *damaged = bad;
    return logs;
}

TJournal TJournalFile::load(QString *notice)
{
    m_keptAs.clear();
    m_keepDamaged = false;
    // A missing path or file gives an empty journal without damage, and nothing is set aside.
    if (m_path.isEmpty() || !QFileInfo::exists(m_path))
        return {};
    QByteArray bytes;
    QString error;
    int damaged = 0;
    TJournal logs;
    if (platform::readFile(m_path, &bytes, &error))
        logs = JournalFromBytes(bytes, &damaged);
    else
        damaged = 1;
    if (damaged == 0)
        return logs;
    // Keep what did not read for the user; the entries that did go on.
    m_keptAs = platform::setAside(m_path, QStringLiteral(".bak"), &error);
    // An empty kept path means setting aside failed, and save refuses from then on.
    m_keepDamaged = m_keptAs.isEmpty();
    if (notice) {
        *notice = m_keepDamaged
            ? QStringLiteral("The journal %1 could not be read in full and could not be set aside (%2); "
                             "it is kept as it is and new entries are not saved.")
                  .arg(m_path, error)
            : QStringLiteral("The journal %1 could not be read in full; it was kept as %2 and a new one "
                             "started with the %3 entries that could be read.")
                  .arg(m_path, m_keptAs)
                  .arg(logs.size());
    }
    return logs;
}

bool TJournalFile::save(const TJournal &logs, QString *error) const
{
    // An empty path returns false without setting error.
    if (m_path.isEmpty())
        return false;
    if (m_keepDamaged) {
        if (error)
            *error = QStringLiteral("The unreadable %1 could not be set aside; it is kept").arg(m_path);
        return false;
    }
    return platform::writeFileAtomic(m_path, JournalToBytes(logs), error);
}

} // namespace kestrel
