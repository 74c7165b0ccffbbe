/*
 * A reader and writer for simple XML-like text kept in one string, Data. To read, load Data from a
 * file, a byte stream or lines, and call SetMainNode to record the content range of each element
 * with a given tag. LoadNode then copies one element's content into NodeData, and GetItem and its
 * variants cut a child's text out of NodeData, either case-insensitively or exactly. To write,
 * WNew clears Data, the W methods append CRLF-ended tag and child lines, and WSave encodes Data
 * after an optional header and writes the file in one atomic step.
 */
#include "core/LibraryXML2.h"

#include "platform/FileUtil.h"

#include <QStringBuilder>
#include <QStringDecoder>
#include <QStringEncoder>

#include <climits>

namespace kestrel {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kCDataOpen = QStringLiteral("<![CDATA[");
const QString kCDataClose = QStringLiteral("]]>");
const QString kEmptyCData = QStringLiteral("<![CDATA[]]>");

// Lower case one code unit at a time, so positions in the copy match the
// original (QString::toLower may change the length).
QString lowerSameLength(const QString &s)
{
    // Every unit is written by the loop below, so the uninitialized buffer is fully filled.
    QString r(s.size(), Qt::Uninitialized);
    const QChar *in = s.constData();
    QChar *out = r.data();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = in[i].unicode();
        if (c < 0x80)
            out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        else
            out[i] = in[i].toLower();
    }
    return r;
}

// The content between "<name>" and the following "</name>", searched in
// `searchIn` (same length as `source`) and taken from `source`, with a
// CDATA wrapper removed.
QString childValue(const QString &source, const QString &searchIn, const QString &name)
{
    const QString open = QLatin1Char('<') % name % QLatin1Char('>');
    // The name must already be in the same case as searchIn, because GetItem lowers both of them.
    qsizetype from = searchIn.indexOf(open);
    if (from < 0)
        return {};
    from += open.size();
    const qsizetype to = searchIn.indexOf(QString(QLatin1String("</") % name % QLatin1Char('>')), from);
    if (to < 0)
        return {};
    QString value = source.mid(from, to - from);
    // An empty CDATA wrapper counts as no value.
    if (value == kEmptyCData)
        return {};
    // Only the first CDATA opening and the first closing are removed, so "<![CDATA[a&b]]>" gives
    // "a&b" with no unescaping.
    qsizetype at = value.indexOf(kCDataOpen);
    if (at >= 0)
        value.remove(at, kCDataOpen.size());
    at = value.indexOf(kCDataClose);
    if (at >= 0)
        value.remove(at, kCDataClose.size());
    return value;
}

} // namespace

TLibXML2::TLibXML2(const QString &fName)
{
    if (!fName.isEmpty())
        LoadFromFile(fName);
}

void TLibXML2::LoadFromFile(const QString &tf)
{
    // A failed read leaves Data empty, because everything was cleared first.
    ClearData();
    QByteArray bytes;
    if (platform::readFile(tf, &bytes))
        Data = platform::decodeText(bytes);
}

void TLibXML2::AssignTS(const QStringList &ts)
{
    Data = ts.join(kCrLf);
}

void TLibXML2::LoadFromStream(const QByteArray &st, QStringConverter::Encoding Encoding)
{
    QStringDecoder decoder(Encoding);
    Data = decoder(st);
}

void TLibXML2::ClearData()
{
    Data.clear();
    NodeData.clear();
    NodeLocsStart.clear();
    NodeLocsEnd.clear();
    Nodes = 0;
}

void TLibXML2::SetMainNode(const QString &it)
{
    // An empty Data leaves Nodes at 0 and keeps the old EntryNode, ExitNode and location lists.
    Nodes = 0;
    if (Data.isEmpty())
        return;
    EntryNode = QLatin1Char('<') % it % QLatin1Char('>');
    ExitNode = QLatin1String("</") % it % QLatin1Char('>');
    NodeLocsStart.clear();
    NodeLocsEnd.clear();
    // Each search starts where the previous element ended: one pass.
    qsizetype p = Data.indexOf(EntryNode);
    while (p >= 0) {
        const qsizetype start = p + EntryNode.size(); // 0-based
        // Start positions are stored 1-based. In "<a>xy</a>", the content starts at 0-based index
        // 3, so 4 is stored.
        NodeLocsStart.append(quint32(start + 1));
        ++Nodes;
        // The search for the closing tag starts after the opening tag, so an element with empty
        // content, such as "<a></a>", is still found.
        const qsizetype close = Data.indexOf(ExitNode, start);
        if (close < 0)
            break;                          // no end: counted, loads as empty
        // For "<a>xy</a>", the closing tag is at index 5, which is also the 1-based position of
        // the content's last character "y".
        NodeLocsEnd.append(quint32(close)); // 1-based position of the closing tag minus 1
        // The next search starts at the closing tag just found, so each element is indexed once,
        // and the loop stops at the first element that has no closing tag.
        p = Data.indexOf(EntryNode, close);
    }
}

bool TLibXML2::LoadNode(quint32 itm)
{
    m_viewFrom = -1;
    // Element numbers are 1-based, and 0 or a number above Nodes gives false.
    if (itm == 0 || itm > Nodes)
        return false;
    // The counted element without a closing tag has a start but no end, so it loads as empty and
    // still gives true.
    if (itm > quint32(NodeLocsEnd.size())) {
        NodeData.clear();
        return true;
    }
    const qsizetype start = NodeLocsStart[itm - 1];
    const qsizetype end = NodeLocsEnd[itm - 1];
    // With start 4 and end 5, mid(3, 2) gives "xy", the content without its tags.
    NodeData = Data.mid(start - 1, end - start + 1);
    return true;
}

bool TLibXML2::SelectNode(quint32 itm)
{
    m_viewFrom = -1;
    NodeData.clear();
    if (itm == 0 || itm > Nodes)
        return false;
    if (itm <= quint32(NodeLocsEnd.size())) {
        // Keeps only a 0-based offset and a length into Data, 3 and 2 for "<a>xy</a>", and leaves
        // NodeData empty.
        m_viewFrom = qsizetype(NodeLocsStart[itm - 1]) - 1;
        m_viewSize = qsizetype(NodeLocsEnd[itm - 1]) - m_viewFrom;
    }
    return true;
}

QString TLibXML2::GetItem(const QString &it, bool UnEscape) const
{
    if (Data.isEmpty())
        return {};
    // Both the node text and the child name are lowered for the search, while the value is cut
    // from the original text, so its case is kept.
    const QString value = childValue(NodeData, lowerSameLength(NodeData), lowerSameLength(it));
    return UnEscape ? TLibXML2::UnEscape(value) : value;
}

int TLibXML2::GetItemInt(const QString &it) const
{
    return ToInt(GetItem(it, false));
}

qint64 TLibXML2::GetItemInt64(const QString &it) const
{
    return ToInt64(GetItem(it, false));
}

QString TLibXML2::GetItemCase(const QString &it) const
{
    // The tag must match exactly, so "Title" does not find "<title>".
    return childValue(NodeData, NodeData, it);
}

int TLibXML2::GetItemIntCase(const QString &it) const
{
    return ToInt(GetItemCase(it));
}

qint64 TLibXML2::GetItemInt64Case(const QString &it) const
{
    return ToInt64(GetItemCase(it));
}

void TLibXML2::WNew()
{
    Data.clear();
}

void TLibXML2::WAddData(const QString &s)
{
    Data += s;
    Data += kCrLf;
}

void TLibXML2::WOpenNode(const QString &name, const QString &comment)
{
    Data += QLatin1Char('<') % name % QLatin1Char('>');
    if (!comment.isEmpty())
        Data += QLatin1String(" // ") % comment;
    Data += kCrLf;
}

void TLibXML2::WOpenSubNode(const QString &name, const QString &comment)
{
    // A sub-node line is indented two blanks, and child lines are indented four.
    Data += QLatin1String("  ");
    WOpenNode(name, comment);
}

void TLibXML2::WCloseSubNode(const QString &name)
{
    Data += QLatin1String("  </") % name % QLatin1Char('>') % kCrLf;
}

void TLibXML2::WCloseNode(const QString &name)
{
    Data += QLatin1String("</") % name % QLatin1Char('>') % kCrLf;
}

void TLibXML2::addChildLine(const QString &child, const QString &value, const QString &comment)
{
    // Built in place in Data, without a temporary string per line.
    Data += QLatin1String("    <") % child % QLatin1Char('>') % value % QLatin1String("</") % child % QLatin1Char('>');
    if (!comment.isEmpty())
        Data += QLatin1String(" // ") % comment;
    Data += kCrLf;
}

void TLibXML2::WAddChild(const QString &child, const QString &xmldata)
{
    // When SkipEmptyZeroNodes is set, empty values write no line at all.
    if (SkipEmptyZeroNodes && xmldata.isEmpty())
        return;
    addChildLine(child, xmldata, QString());
}

void TLibXML2::WAddChild(const QString &child, const QString &xmldata, bool EscapeChars, bool IncludeCData,
                         const QString &comment)
{
    if (SkipEmptyZeroNodes && xmldata.isEmpty())
        return;
    QString value = EscapeChars ? Escape(xmldata) : xmldata;
    // An empty value is never wrapped in CDATA, even when IncludeCData is requested.
    if (IncludeCData && !value.isEmpty())
        value = kCDataOpen + value + kCDataClose;
    addChildLine(child, value, comment);
}

void TLibXML2::WAddChildInt(const QString &child, int xmldata)
{
    // Goes through the 64-bit writer, so a zero is also skipped when SkipEmptyZeroNodes is set.
    WAddChildInt64(child, xmldata);
}

void TLibXML2::WAddChildInt(const QString &child, int xmldata, bool IncludeCData, const QString &comment)
{
    if (SkipEmptyZeroNodes && xmldata == 0)
        return;
    const QString value = QString::number(xmldata);
    addChildLine(child, IncludeCData ? kCDataOpen + value + kCDataClose : value, comment);
}

void TLibXML2::WAddChildInt64(const QString &child, qint64 xmldata)
{
    if (SkipEmptyZeroNodes && xmldata == 0)
        return;
    addChildLine(child, QString::number(xmldata), QString());
}

bool TLibXML2::WSave(const QString &FileName, const QString &Header, QStringConverter::Encoding Encoding,
                     QString *error) const
{
    // Every encoding other than Latin1 and System counts as Unicode and gets a byte order mark.
    const bool unicode = Encoding != QStringConverter::Latin1 && Encoding != QStringConverter::System;
    QStringEncoder encoder(Encoding, unicode ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    QByteArray bytes;
    if (Header.isEmpty()) {
        bytes = encoder(Data);
    } else {
        // The header is followed by CRLF and then by Data, and both are encoded by the same
        // encoder.
        bytes = encoder(Header + kCrLf);
        bytes += encoder(Data);
    }
    return platform::writeFileAtomic(FileName, bytes, error);
}

QString TLibXML2::Escape(const QString &s)
{
    QString r;
    // Reserves one eighth extra for the longer entities, so the buffer usually grows at most once.
    r.reserve(s.size() + s.size() / 8);
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'"': r += QLatin1String("&quot;"); break;
        case u'&': r += QLatin1String("&amp;"); break;
        case u'\'': r += QLatin1String("&apos;"); break;
        case u'<': r += QLatin1String("&lt;"); break;
        case u'>': r += QLatin1String("&gt;"); break;
        default: r += c;
        }
    }
    return r;
}

QString TLibXML2::UnEscape(const QString &s)
{
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString r = s;
    r.replace(QLatin1String("&lt;"), QLatin1String("<"));
    r.replace(QLatin1String("&gt;"), QLatin1String(">"));
    r.replace(QLatin1String("&quot;"), QLatin1String("\""));
    r.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // "&amp;" is decoded last, so "&amp;lt;" becomes "&lt;" and not "<".
    r.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return r;
}

qint64 TLibXML2::ToInt64(const QString &s)
{
    qsizetype i = 0;
    // One leading "+" or "-" is allowed. A string that is empty or holds only a sign gives 0.
    if (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+'))
        i = 1;
    if (i == s.size())
        return 0;
    for (qsizetype j = i; j < s.size(); ++j) {
        // Any character other than a digit, including a blank, makes the whole value 0, so "12a"
        // and " 12" both give 0.
        if (s[j] < u'0' || s[j] > u'9')
            return 0;
    }
    bool ok = false;
    const qint64 n = s.toLongLong(&ok, 10);
    // A value beyond the 64-bit range fails to convert and gives 0.
    return ok ? n : 0;
}

int TLibXML2::ToInt(const QString &s)
{
    const qint64 n = ToInt64(s);
    // Values outside int give 0 instead of being truncated, so "3000000000" becomes 0.
    return n < INT_MIN || n > INT_MAX ? 0 : int(n);
}

} // namespace kestrel
