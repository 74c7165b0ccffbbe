#include "lists/ListNodeReader.h"

#include "lists/AnimeListFile.h"
#include "lists/AnimeListText.h"
#include "service/Records.h"

#include <climits>

namespace kestrel {

namespace {

const QStringView kCDataOpen = u"<![CDATA[";
const QStringView kCDataClose = u"]]>";

// A whole decimal number with an optional sign, as TLibXML2::ToInt64 reads
// one; anything else gives 0.
qint64 numberOf(QStringView t)
{
    qsizetype i = 0;
    if (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+'))
        i = 1;
    if (i == t.size())
        return 0;
    for (qsizetype j = i; j < t.size(); ++j)
        if (t[j] < u'0' || t[j] > u'9')
            return 0;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok, 10);
    return ok ? n : 0;
}

// The first "</" from from on; -1 when there is none.
qsizetype closingAt(QStringView d, qsizetype from)
{
    for (qsizetype c = d.indexOf(u'<', from); c >= 0; c = d.indexOf(u'<', c + 1))
        if (c + 1 < d.size() && d[c + 1] == u'/')
            return c;
    return -1;
}

} // namespace

TListNodeReader::TListNodeReader(const TLibXML2 &node, bool fromCache) : m_node(node), m_fromCache(fromCache)
{
    // "<name>content</name>" after one another; the content may hold other
    // tags (in CDATA), so its end is the first "</name>" of the same name.
    const QStringView d = m_node.NodeView();
    qsizetype p = d.indexOf(u'<');
    while (p >= 0) {
        const qsizetype nameEnd = d.indexOf(u'>', p + 1);
        if (nameEnd < 0)
            break;
        const QStringView name = d.sliced(p + 1, nameEnd - p - 1);
        if (name.isEmpty() || name[0] == u'/' || name[0] == u'!') {
            p = d.indexOf(u'<', nameEnd + 1);
            continue;
        }
        const qsizetype from = nameEnd + 1;
        qsizetype close = closingAt(d, from);
        while (close >= 0
               && !(d.sliced(close + 2).startsWith(name) && close + 2 + name.size() < d.size()
                    && d[close + 2 + name.size()] == u'>'))
            close = closingAt(d, close + 2);
        if (close < 0) { // never closed: no content, and what follows is read on
            p = d.indexOf(u'<', from);
            continue;
        }
        m_children.append({name, d.sliced(from, close - from)});
        p = d.indexOf(u'<', close + name.size() + 3);
    }
}

QStringView TListNodeReader::raw(const char *name) const
{
    const QLatin1StringView wanted(name);
    for (const Child &c : m_children)
        if (c.name == wanted)
            return c.value;
    return {};
}

QString TListNodeReader::content(QStringView value) const
{
    // The first CDATA opening and the first closing after it go; an empty
    // CDATA section is no text.
    const qsizetype open = value.indexOf(kCDataOpen);
    if (open < 0 && !value.contains(kCDataClose))
        return value.toString();
    if (open == 0) {
        const QStringView rest = value.sliced(kCDataOpen.size());
        const qsizetype close = rest.indexOf(kCDataClose);
        if (close == rest.size() - kCDataClose.size())
            return close == 0 ? QString() : rest.first(close).toString();
    }
    QString v = value.toString();
    if (open >= 0)
        v.remove(open, kCDataOpen.size());
    const qsizetype close = v.indexOf(kCDataClose);
    if (close >= 0)
        v.remove(close, kCDataClose.size());
    return v;
}

QString TListNodeReader::text(const char *name) const
{
    const QStringView value = raw(name);
    if (value.isEmpty())
        return {};
    return TLibXML2::UnEscape(content(value));
}

QString TListNodeReader::serviceText(const char *name) const
{
    const QString t = text(name);
    return m_fromCache ? t : DecodeHtmlEntities(t);
}

int TListNodeReader::int32(const char *name) const
{
    const qint64 n = int64(name);
    return n < INT_MIN || n > INT_MAX ? 0 : int(n);
}

qint64 TListNodeReader::int64(const char *name) const
{
    const QStringView value = raw(name);
    // Plain digits need no copy; anything else is read as a text.
    if (!value.contains(u'<') && !value.contains(u'&') && !value.contains(u']'))
        return numberOf(value.trimmed());
    return TLibXML2::ToInt64(text(name).trimmed());
}

QDate TListNodeReader::date(const char *name) const
{
    // Missing, not a number, too long, or out of the calendar: no date.
    QStringView value = raw(name);
    QString copy;
    if (value.contains(u'<') || value.contains(u'&') || value.contains(u']')) {
        copy = text(name);
        value = copy;
    }
    const QStringView t = value.trimmed();
    const qint64 secs = numberOf(t);
    if (secs == 0 && t != QStringView(u"0"))
        return NoDate;
    const QDate d = ListSecsToDate(secs);
    return d.isValid() ? d : NoDate;
}

} // namespace kestrel
