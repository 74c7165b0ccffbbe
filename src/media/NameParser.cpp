#include "media/NameParser.h"

#include "core/Settings.h"

namespace kestrel {

namespace {

constexpr auto CI = Qt::CaseInsensitive;

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Removes `what` until it no longer occurs (a removal can join a new one), in
// one pass: each character goes to the output, and the output loses its tail
// whenever that tail is `what`. The words removed never overlap themselves,
// so this ends where removing them over and over would.
void removeAll(QString &text, QStringView what, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    const qsizetype n = what.size();
    if (n == 0 || !text.contains(what, cs))
        return;
    QString out;
    out.reserve(text.size());
    for (QChar c : std::as_const(text)) {
        out.append(c);
        if (out.size() >= n && QStringView(out).right(n).compare(what, cs) == 0)
            out.chop(n);
    }
    text = out;
}

void trimLeft(QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    text.remove(0, i);
}

void trimSpaces(QString &text)
{
    trimLeft(text);
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    text.truncate(n);
}

void collapseSpaces(QString &text)
{
    const qsizetype first = text.indexOf(u"  ");
    if (first < 0)
        return;
    QChar *d = text.data();
    qsizetype out = first + 1;
    for (qsizetype i = first + 1; i < text.size(); ++i)
        if (d[i] != u' ' || d[out - 1] != u' ')
            d[out++] = d[i];
    text.truncate(out);
}

// An unmatched opener: when the other kind of closer occurs, delete from the
// opener as many characters as that closer's 1-based position plus one;
// otherwise the opener alone.
void dropUnmatched(QString &text, QChar open, QChar close, QChar otherClose)
{
    const qsizetype o = text.indexOf(open);
    if (o < 0 || text.contains(close))
        return;
    const qsizetype c = text.indexOf(otherClose);
    text.remove(o, c >= 0 ? c + 2 : 1);
}

// Deletes "open ... close" groups while the first opener lies before the
// first closer. Stops as soon as either is missing, so a stray closer
// cannot keep it going. Nothing before a deleted group holds an opener or a
// closer, so the search goes on after it, in one pass.
void removeGroups(QString &text, QChar open, QChar close)
{
    qsizetype o = text.indexOf(open);
    qsizetype c = text.indexOf(close);
    if (o < 0 || c < 0 || c - o < 2)
        return;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (o >= 0 && c >= 0 && o < c) {
        out.append(QStringView(text).mid(from, o - from));
        from = c + 1;
        o = text.indexOf(open, from);
        c = text.indexOf(close, from);
    }
    out.append(QStringView(text).mid(from));
    text = out;
}

// "[05 of 12]": places the episode at the end and reads the series length.
void statedLength(QString &text, NameEpSet &set)
{
    const qsizetype firstOpen = text.indexOf(u'[');
    const qsizetype firstClose = text.indexOf(u']');
    if (firstOpen < 0 || firstClose < 0)
        return;
    const qsizetype of = text.indexOf(u" of ", firstOpen, CI);
    if (of < 0 || of >= firstClose)
        return;
    const qsizetype open = text.lastIndexOf(u'[', of);
    const QString group = text.mid(open + 1, firstClose - open); // without "[", with "]"
    const QString number = group.left(group.indexOf(u' '));
    if (!allDigits(number))
        return;
    text += u' ' + number;
    set.Ep = QStringLiteral("0");
    QString length = group.mid(group.indexOf(u" of ", 0, CI) + 4);
    length.chop(1);
    if (allDigits(length)) {
        bool ok = false;
        const int n = length.toInt(&ok);
        if (ok)
            set.MaxEps = n;
    }
}

// The text with its case-folded copy, so that each case-insensitive search
// for a lower-case word is a plain search of the copy. Folding keeps lengths,
// so positions in the copy are positions in the text.
class Folded {
public:
    explicit Folded(QString &text) : m_text(text) { fold(); }
    // removeAll(text, word, CI) for a lower-case ASCII word.
    void removeAll(QStringView word)
    {
        if (!mayHold(word) || !m_low.contains(word))
            return;
        kestrel::removeAll(m_text, word, CI);
        fold();
    }
    // Deletes count characters at offset from the first word (lower case).
    void deleteFirst(QStringView word, qsizetype offset, qsizetype count)
    {
        const qsizetype i = mayHold(word) ? m_low.indexOf(word) : -1;
        if (i < 0)
            return;
        m_text.remove(i + offset, count);
        fold();
    }

private:
    void fold()
    {
        m_low = m_text.toCaseFolded();
        m_ascii[0] = m_ascii[1] = 0;
        for (QChar c : std::as_const(m_low))
            if (c.unicode() < 128)
                m_ascii[c.unicode() >> 6] |= quint64(1) << (c.unicode() & 63);
    }
    // False when a character of word is missing from the text: most names
    // hold none of the words searched, and this says so without a search.
    bool mayHold(QStringView word) const
    {
        for (QChar c : word)
            if (c.unicode() >= 128 || !(m_ascii[c.unicode() >> 6] & (quint64(1) << (c.unicode() & 63))))
                return c.unicode() >= 128;
        return true;
    }

    QString &m_text;
    QString m_low;
    quint64 m_ascii[2] = {0, 0};
};

// Rewrites the name to "<title> <episode>"; may set Ep, MaxEps, UnNumbered.
QString normalizeMediaName(const QString &input, NameEpSet &set, const NameParserOptions &opt)
{
    QString text = input;

    if (opt.UsePlayer) {
        const qsizetype dot = text.lastIndexOf(u'.');
        if (dot >= 0)
            text.truncate(dot);
    }

    dropUnmatched(text, u'(', u')', u']');
    dropUnmatched(text, u'[', u']', u')');

    if (text.contains(u'%')) {
        text.replace(QStringLiteral("%5B"), QStringLiteral("["));
        text.replace(QStringLiteral("%5D"), QStringLiteral("]"));
        text.replace(QStringLiteral("%28"), QStringLiteral("("));
        text.replace(QStringLiteral("%29"), QStringLiteral(")"));
    }

    const qsizetype oav = text.indexOf(u"oav", 0, CI);
    if (oav >= 0 && oav + 3 < text.size() && isDigit(text.at(oav + 3)))
        text.insert(oav + 3, u' ');

    text.replace(u'_', u' ');
    text.replace(u'-', u' ');

    statedLength(text, set);

    removeGroups(text, u'[', u']');
    removeGroups(text, u'(', u')');
    removeGroups(text, u'{', u'}');
    for (QChar c : {u'(', u')', u'[', u']'})
        text.remove(c);

    static const char16_t *const noise[] = {
        u"ver1",    u"ver2",    u"ver3",    u"ver4",    u"v1",      u"v2",        u"v3",    u"v4",
        u"h264",    u"x264",    u"h.264",   u"x.264",   u"480p",    u"720p",      u"1080p", u"1280x720",
        u"704x400", u"704x396", u"704x480", u"848x480", u"880x496", u"1920x1080",
    };
    {
        Folded folded(text);
        for (const char16_t *w : noise)
            folded.removeAll(QStringView(w));
    }

    if (opt.UseWeb) {
        const qsizetype part = text.indexOf(u" part ", 0, CI);
        if (part >= 0)
            text.truncate(part + 1);
        if (opt.WebStreamingSite == 0 || opt.WebStreamingSite == 3)
            removeAll(text, u"Watch ");
        if (opt.WebBrowser == 4)
            removeAll(text, u"Loading ");
        text.remove(QChar(0x201C));
        text.remove(QChar(0x201D));
        if (opt.WebStreamingSite == 2)
            Folded(text).removeAll(u"broadcast yourself");
        removeGroups(text, QChar(0x3010), QChar(0x3011));
    }

    for (QChar c : {u'.', u'?', u':'})
        text.replace(c, u' ');

    const qsizetype episode = text.indexOf(u"episode", 0, CI);
    if (episode >= 0)
        text.replace(episode, 7, u' ');

    trimLeft(text);
    if (text.isEmpty())
        return text;

    // "05 Title" -> "Title 05"
    if (set.Ep == u"-1" && isDigit(text.at(0))) {
        qsizetype run = 0;
        while (run < text.size() && isDigit(text.at(run)))
            ++run;
        bool digitAfter = false;
        for (qsizetype i = run; i < text.size() && !digitAfter; ++i)
            digitAfter = isDigit(text.at(i));
        if (run < text.size() && !digitAfter)
            text = text.mid(run) + u' ' + text.left(run);
    }

    trimSpaces(text);
    if (text.isEmpty())
        return text;

    text.remove(u';');
    {
        Folded folded(text);
        for (const char16_t *w : {u"mp3", u"divx5", u"xvid", u"dvdrip", u"episode"})
            folded.removeAll(QStringView(w));
    }
    text.remove(u'~');
    text.remove(u'!');

    {
        Folded folded(text);
        folded.deleteFirst(u" ep ", 0, 3);
        folded.deleteFirst(u" s1 ", 0, 3);
        folded.deleteFirst(u" rs2", 1, 3);
        folded.deleteFirst(u" 5ch", 1, 3);
        folded.deleteFirst(u" part 1", 1, 6);
        folded.deleteFirst(u" part 2", 1, 6);
        folded.deleteFirst(u" part 3", 1, 6);
        folded.deleteFirst(u" 16 9 ", 0, 6);
        folded.deleteFirst(u" vol ", 0, 5);
        folded.deleteFirst(u" dl ", 0, 4);
        folded.deleteFirst(u" ver ", 0, 5);
    }

    collapseSpaces(text);

    // Trailing episode number.
    if (set.Ep == u"-1" && !text.isEmpty()) {
        const QString remembered = text;
        qsizetype n = text.size();
        while (n > 0 && !isDigit(text.at(n - 1)))
            --n;
        text.truncate(n);
        if (text.isEmpty() && !opt.UseWeb) {
            const int bracket = FirstBracketNumber(input);
            text = remembered + u' ' + (bracket != 0 ? QString::number(bracket) : QStringLiteral("01"));
            set.UnNumbered = true;
        }
    }

    // "Title05" -> "Title 05"
    if (set.Ep == u"-1" && !text.isEmpty() && isDigit(text.back())) {
        qsizetype start = text.size();
        while (start > 0 && isDigit(text.at(start - 1)))
            --start;
        if (start > 0 && text.at(start - 1) != u' ') {
            text.insert(start, u' ');
            Folded(text).deleteFirst(u" ep ", 0, 3);
        }
    }
    return text;
}

} // namespace

NameParserOptions NameParserOptions::FromSettings(const TSettings &s)
{
    NameParserOptions o;
    o.UsePlayer = s.PlgOpt_Recognition_UsePlayer;
    o.UseWeb = s.PlgOpt_Recognition_UseWeb;
    o.WebStreamingSite = s.PlgOpt_Recognition_WebStreamingSite;
    o.WebBrowser = s.PlgOpt_Recognition_WebBrowser;
    return o;
}

NameEpSet ParseMediaName(const QString &text, const NameParserOptions &opt)
{
    NameEpSet set;
    if (text.size() > kMaxMediaNameLength) {
        set.Ep = QStringLiteral("0"); // as for an empty name
        return set;
    }
    set.IsRaw = IsRawRelease(text);
    const QString normalized = normalizeMediaName(text, set, opt);

    const qsizetype space = normalized.lastIndexOf(u' ');
    if (space >= 0)
        set.Name = CleanTitle(normalized.left(space));
    QString ep;
    for (QChar c : QStringView(normalized).mid(space + 1))
        if (isDigit(c))
            ep.append(c);
    set.Ep = ep.isEmpty() || ep.size() > 4 ? QStringLiteral("0") : ep;
    return set;
}

QString CleanTitle(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 256 && !isLetter(c) && !isDigit(c) && c != u'&' && c != u'!')
            c = u' ';
    trimSpaces(out);
    collapseSpaces(out);
    return out;
}

bool IsRawRelease(const QString &text)
{
    if (!text.contains(u"raw", CI))
        return false;
    for (const char16_t *w : {u"[Raw", u"Raw]", u"Raws]", u" Raw "})
        if (text.contains(QStringView(w), CI))
            return true;
    return false;
}

int FirstBracketNumber(const QString &text)
{
    QStringView rest(text);
    for (;;) {
        const qsizetype open = rest.indexOf(u'[');
        const qsizetype close = rest.indexOf(u']');
        if (open < 0 || close < 0 || open > close)
            return 0;
        rest = rest.mid(open + 1);
        const qsizetype end = rest.indexOf(u']');
        const QStringView group = rest.left(end);
        rest = rest.mid(end + 1);
        if (allDigits(group)) {
            bool ok = false;
            const int n = group.toInt(&ok);
            if (ok && n < 500)
                return n;
        }
    }
}

NameEpSet ParseMalTag(const QString &text)
{
    NameEpSet set;
    const qsizetype start = text.indexOf(u"[MID#", 0, CI);
    const qsizetype firstEnd = text.indexOf(u"#]");
    if (start < 0 || firstEnd < 0 || firstEnd < start)
        return set;

    QStringView rest = QStringView(text).mid(start + 1);
    const qsizetype end = rest.indexOf(u"#]");
    set.TagID = u'[' + rest.left(end + 2).toString();
    rest = rest.left(end).mid(4);

    // Each field runs to the next "#", or to the end when none follows.
    const qsizetype idEnd = rest.indexOf(u'#');
    bool ok = false;
    const int id = rest.left(idEnd).toInt(&ok);
    if (!ok)
        return set;
    set.AnimeID = id;
    rest = idEnd < 0 ? QStringView() : rest.mid(idEnd + 1);
    const QStringView ep = rest.left(rest.indexOf(u'#'));
    if (allDigits(ep))
        set.Ep = ep.toString();
    return set;
}

QString LeadingGroup(const QString &text)
{
    if (!text.startsWith(u'['))
        return {};
    const qsizetype close = text.indexOf(u']');
    return close < 0 ? QString() : text.mid(1, close - 1);
}

namespace {

void appendJsonString(QByteArray &out, const QString &s)
{
    QString escaped;
    escaped.reserve(s.size() + 2);
    escaped += u'"';
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\')
            escaped += u'\\' + QString(c);
        else if (u < 0x20)
            escaped += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar(u'0'));
        else
            escaped += c;
    }
    escaped += u'"';
    out += escaped.toUtf8();
}

} // namespace

QByteArray NameEpSetToJson(const NameEpSet &set)
{
    QByteArray out = "{\"Name\":";
    appendJsonString(out, set.Name);
    out += ",\"Ep\":";
    appendJsonString(out, set.Ep);
    out += ",\"IsRaw\":";
    out += set.IsRaw ? "true" : "false";
    out += ",\"UnNumbered\":";
    out += set.UnNumbered ? "true" : "false";
    out += ",\"MaxEps\":" + QByteArray::number(set.MaxEps);
    if (!set.TagID.isEmpty()) {
        out += ",\"TagID\":";
        appendJsonString(out, set.TagID);
        out += ",\"AnimeID\":" + QByteArray::number(set.AnimeID);
    }
    out += '}';
    return out;
}

} // namespace kestrel
