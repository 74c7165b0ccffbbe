/*
 * Text helpers for list titles and downloaded data: HTML reference decoding, splitting and
 * trimming of separated text, digit and date checks, image-name extraction, and the title keys
 * used to match names. ComputeTitleKeys runs ComputeNameKeys on the title, then builds clean,
 * four-character, word and alphanumeric forms for each synonym. Forms that equal one another share
 * one string through sharedForm and sharedForms. Every word list is interned in a process-wide
 * pool under a mutex, so entries with similar titles hold few copies. Each key computation takes a
 * new stamp from an atomic counter.
 */
#include "lists/AnimeListText.h"

#include "media/NameParser.h"
#include "service/Records.h"

#include <QSet>

#include <atomic>
#include <mutex>

namespace kestrel {

namespace {

// One named reference as written in text, with the code point that replaces it.
struct NamedRef {
    const char16_t *name;
    char32_t code;
};

// The named references of HTML 4.01 after the five basic ones.
// clang-format off
const NamedRef kNamedRefs[] = {
    {u"&AElig;", 0x00C6},
    {u"&Aacute;", 0x00C1},
    {u"&Acirc;", 0x00C2},
    {u"&Agrave;", 0x00C0},
    {u"&Alpha;", 0x0391},
    {u"&Aring;", 0x00C5},
    {u"&Atilde;", 0x00C3},
    {u"&Auml;", 0x00C4},
    {u"&Beta;", 0x0392},
    {u"&Ccedil;", 0x00C7},
    {u"&Chi;", 0x03A7},
    {u"&Dagger;", 0x2021},
    {u"&Delta;", 0x0394},
    {u"&ETH;", 0x00D0},
    {u"&Eacute;", 0x00C9},
    {u"&Ecirc;", 0x00CA},
    {u"&Egrave;", 0x00C8},
    {u"&Epsilon;", 0x0395},
    {u"&Eta;", 0x0397},
    {u"&Euml;", 0x00CB},
    {u"&Gamma;", 0x0393},
    {u"&Iacute;", 0x00CD},
    {u"&Icirc;", 0x00CE},
    {u"&Igrave;", 0x00CC},
    {u"&Iota;", 0x0399},
    {u"&Iuml;", 0x00CF},
    {u"&Kappa;", 0x039A},
    {u"&Lambda;", 0x039B},
    {u"&Mu;", 0x039C},
    {u"&Ntilde;", 0x00D1},
    {u"&Nu;", 0x039D},
    {u"&OElig;", 0x0152},
    {u"&Oacute;", 0x00D3},
    {u"&Ocirc;", 0x00D4},
    {u"&Ograve;", 0x00D2},
    {u"&Omega;", 0x03A9},
    {u"&Omicron;", 0x039F},
    {u"&Oslash;", 0x00D8},
    {u"&Otilde;", 0x00D5},
    {u"&Ouml;", 0x00D6},
    {u"&Phi;", 0x03A6},
    {u"&Pi;", 0x03A0},
    {u"&Prime;", 0x2033},
    {u"&Psi;", 0x03A8},
    {u"&Rho;", 0x03A1},
    {u"&Scaron;", 0x0160},
    {u"&Sigma;", 0x03A3},
    {u"&THORN;", 0x00DE},
    {u"&Tau;", 0x03A4},
    {u"&Theta;", 0x0398},
    {u"&Uacute;", 0x00DA},
    {u"&Ucirc;", 0x00DB},
    {u"&Ugrave;", 0x00D9},
    {u"&Upsilon;", 0x03A5},
    {u"&Uuml;", 0x00DC},
    {u"&Xi;", 0x039E},
    {u"&Yacute;", 0x00DD},
    {u"&Yuml;", 0x0178},
    {u"&Zeta;", 0x0396},
    {u"&aacute;", 0x00E1},
    {u"&acirc;", 0x00E2},
    {u"&acute;", 0x00B4},
    {u"&aelig;", 0x00E6},
    {u"&agrave;", 0x00E0},
    {u"&alefsym;", 0x2135},
    {u"&alpha;", 0x03B1},
    {u"&and;", 0x2227},
    {u"&ang;", 0x2220},
    {u"&aring;", 0x00E5},
    {u"&asymp;", 0x2248},
    {u"&atilde;", 0x00E3},
    {u"&auml;", 0x00E4},
    {u"&bdquo;", 0x201E},
    {u"&beta;", 0x03B2},
    {u"&brvbar;", 0x00A6},
    {u"&bull;", 0x2022},
    {u"&cap;", 0x2229},
    {u"&ccedil;", 0x00E7},
    {u"&cedil;", 0x00B8},
    {u"&cent;", 0x00A2},
    {u"&chi;", 0x03C7},
    {u"&circ;", 0x02C6},
    {u"&clubs;", 0x2663},
    {u"&cong;", 0x2245},
    {u"&copy;", 0x00A9},
    {u"&crarr;", 0x21B5},
    {u"&cup;", 0x222A},
    {u"&curren;", 0x00A4},
    {u"&dArr;", 0x21D3},
    {u"&dagger;", 0x2020},
    {u"&darr;", 0x2193},
    {u"&deg;", 0x00B0},
    {u"&delta;", 0x03B4},
    {u"&diams;", 0x2666},
    {u"&divide;", 0x00F7},
    {u"&eacute;", 0x00E9},
    {u"&ecirc;", 0x00EA},
    {u"&egrave;", 0x00E8},
    {u"&empty;", 0x2205},
    {u"&emsp;", 0x2003},
    {u"&ensp;", 0x2002},
    {u"&epsilon;", 0x03B5},
    {u"&equiv;", 0x2261},
    {u"&eta;", 0x03B7},
    {u"&eth;", 0x00F0},
    {u"&euml;", 0x00EB},
    {u"&euro;", 0x20AC},
    {u"&exist;", 0x2203},
    {u"&fnof;", 0x0192},
    {u"&forall;", 0x2200},
    {u"&frac12;", 0x00BD},
    {u"&frac14;", 0x00BC},
    {u"&frac34;", 0x00BE},
    {u"&frasl;", 0x2044},
    {u"&gamma;", 0x03B3},
    {u"&ge;", 0x2265},
    {u"&hArr;", 0x21D4},
    {u"&harr;", 0x2194},
    {u"&hearts;", 0x2665},
    {u"&hellip;", 0x2026},
    {u"&iacute;", 0x00ED},
    {u"&icirc;", 0x00EE},
    {u"&iexcl;", 0x00A1},
    {u"&igrave;", 0x00EC},
    {u"&image;", 0x2111},
    {u"&infin;", 0x221E},
    {u"&int;", 0x222B},
    {u"&iota;", 0x03B9},
    {u"&iquest;", 0x00BF},
    {u"&isin;", 0x2208},
    {u"&iuml;", 0x00EF},
    {u"&kappa;", 0x03BA},
    {u"&lArr;", 0x21D0},
    {u"&lambda;", 0x03BB},
    {u"&lang;", 0x2329},
    {u"&laquo;", 0x00AB},
    {u"&larr;", 0x2190},
    {u"&lceil;", 0x2308},
    {u"&ldquo;", 0x201C},
    {u"&le;", 0x2264},
    {u"&lfloor;", 0x230A},
    {u"&lowast;", 0x2217},
    {u"&loz;", 0x25CA},
    {u"&lrm;", 0x200E},
    {u"&lsaquo;", 0x2039},
    {u"&lsquo;", 0x2018},
    {u"&macr;", 0x00AF},
    {u"&mdash;", 0x2014},
    {u"&micro;", 0x00B5},
    {u"&middot;", 0x00B7},
    {u"&minus;", 0x2212},
    {u"&mu;", 0x03BC},
    {u"&nabla;", 0x2207},
    {u"&nbsp;", 0x00A0},
    {u"&ndash;", 0x2013},
    {u"&ne;", 0x2260},
    {u"&ni;", 0x220B},
    {u"&not;", 0x00AC},
    {u"&notin;", 0x2209},
    {u"&nsub;", 0x2284},
    {u"&ntilde;", 0x00F1},
    {u"&nu;", 0x03BD},
    {u"&oacute;", 0x00F3},
    {u"&ocirc;", 0x00F4},
    {u"&oelig;", 0x0153},
    {u"&ograve;", 0x00F2},
    {u"&oline;", 0x203E},
    {u"&omega;", 0x03C9},
    {u"&omicron;", 0x03BF},
    {u"&oplus;", 0x2295},
    {u"&or;", 0x2228},
    {u"&ordf;", 0x00AA},
    {u"&ordm;", 0x00BA},
    {u"&oslash;", 0x00F8},
    {u"&otilde;", 0x00F5},
    {u"&otimes;", 0x2297},
    {u"&ouml;", 0x00F6},
    {u"&para;", 0x00B6},
    {u"&part;", 0x2202},
    {u"&permil;", 0x2030},
    {u"&perp;", 0x22A5},
    {u"&phi;", 0x03C6},
    {u"&pi;", 0x03C0},
    {u"&piv;", 0x03D6},
    {u"&plusmn;", 0x00B1},
    {u"&pound;", 0x00A3},
    {u"&prime;", 0x2032},
    {u"&prod;", 0x220F},
    {u"&prop;", 0x221D},
    {u"&psi;", 0x03C8},
    {u"&rArr;", 0x21D2},
    {u"&radic;", 0x221A},
    {u"&rang;", 0x232A},
    {u"&raquo;", 0x00BB},
    {u"&rarr;", 0x2192},
    {u"&rceil;", 0x2309},
    {u"&rdquo;", 0x201D},
    {u"&real;", 0x211C},
    {u"&reg;", 0x00AE},
    {u"&rfloor;", 0x230B},
    {u"&rho;", 0x03C1},
    {u"&rlm;", 0x200F},
    {u"&rsaquo;", 0x203A},
    {u"&rsquo;", 0x2019},
    {u"&sbquo;", 0x201A},
    {u"&scaron;", 0x0161},
    {u"&sdot;", 0x22C5},
    {u"&sect;", 0x00A7},
    {u"&shy;", 0x00AD},
    {u"&sigma;", 0x03C3},
    {u"&sigmaf;", 0x03C2},
    {u"&sim;", 0x223C},
    {u"&spades;", 0x2660},
    {u"&sub;", 0x2282},
    {u"&sube;", 0x2286},
    {u"&sum;", 0x2211},
    {u"&sup;", 0x2283},
    {u"&sup1;", 0x00B9},
    {u"&sup2;", 0x00B2},
    {u"&sup3;", 0x00B3},
    {u"&supe;", 0x2287},
    {u"&szlig;", 0x00DF},
    {u"&tau;", 0x03C4},
    {u"&there4;", 0x2234},
    {u"&theta;", 0x03B8},
    {u"&thetasym;", 0x03D1},
    {u"&thinsp;", 0x2009},
    {u"&thorn;", 0x00FE},
    {u"&tilde;", 0x02DC},
    {u"&times;", 0x00D7},
    {u"&trade;", 0x2122},
    {u"&uArr;", 0x21D1},
    {u"&uacute;", 0x00FA},
    {u"&uarr;", 0x2191},
    {u"&ucirc;", 0x00FB},
    {u"&ugrave;", 0x00F9},
    {u"&uml;", 0x00A8},
    {u"&upsih;", 0x03D2},
    {u"&upsilon;", 0x03C5},
    {u"&uuml;", 0x00FC},
    {u"&weierp;", 0x2118},
    {u"&xi;", 0x03BE},
    {u"&yacute;", 0x00FD},
    {u"&yen;", 0x00A5},
    {u"&yuml;", 0x00FF},
    {u"&zeta;", 0x03B6},
    {u"&zwj;", 0x200D},
    {u"&zwnj;", 0x200C},
};
// clang-format on

bool isAboveLatin1(QStringView word)
{
    // Any UTF-16 unit above 0xFF counts, so words in scripts beyond Latin-1 are kept by
    // FourCharWords whatever their length.
    for (QChar c : word)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

} // namespace

// Keeps the blank-separated words of at least four characters, or with a character above Latin-1,
// joined by single blanks: "to be a Hero" gives "Hero". Empty when no word is kept.
QString FourCharWords(const QString &text)
{
    // Run twice with different sinks, once to measure and once to build, so the output is reserved
    // at its exact length.
    const auto keptWords = [&text](auto &&take) {
        for (QStringView w : QStringView(text).tokenize(u' ', Qt::SkipEmptyParts))
            if (w.size() >= 4 || isAboveLatin1(w))
                take(w);
    };
    // Starts at -1 because n kept words need n-1 blanks: "Great Hero" gives -1 + 6 + 5 = 10.
    qsizetype size = -1;
    keptWords([&size](QStringView w) { size += w.size() + 1; });
    if (size <= 0)
        return {};
    // Equal lengths mean no word was dropped and no blank was doubled or at an end, so the input
    // is returned itself, with no copy.
    if (size == text.size())
        return text; // every word kept, single blanks between them
    QString out;
    out.reserve(size);
    keptWords([&out](QStringView w) {
        if (!out.isEmpty())
            out.append(u' ');
        out.append(w);
    });
    return out;
}

QString DecodeHtmlEntities(const QString &text)
{
    // Text with neither '&' nor '<' holds no reference and no line break tag, so it comes back
    // unchanged.
    if (!text.contains(QLatin1Char('&')) && !text.contains(QLatin1Char('<')))
        return text;
    QString s = text;
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // The named table is tried only if an '&' is still left after the five basic references, and
    // each name is searched for before it is replaced.
    if (s.contains(QLatin1Char('&'))) {
        for (const NamedRef &r : kNamedRefs) {
            const QString name = QString::fromUtf16(r.name);
            if (s.contains(name))
                s.replace(name, QString::fromUcs4(&r.code, 1));
        }
    }
    // Only this exact spelling of the tag becomes a line break; other spellings stay as written.
    s.replace(QLatin1String("<br />"), QLatin1String("\r\n"));

    // Numeric references, left to right; malformed ones stay as written.
    QString out;
    out.reserve(s.size());
    qsizetype pos = 0;
    while (pos < s.size()) {
        // Only decimal references are converted: "&#65;" becomes "A", and the text between
        // references is copied as is.
        const qsizetype amp = s.indexOf(QLatin1String("&#"), pos);
        if (amp < 0)
            break;
        out.append(QStringView(s).mid(pos, amp - pos));
        const qsizetype semi = s.indexOf(QLatin1Char(';'), amp + 2);
        const QStringView digits = semi < 0 ? QStringView() : QStringView(s).mid(amp + 2, semi - amp - 2);
        // At most seven digits, so the number cannot overflow before the range test; IsDigits
        // rejects signs and hex forms such as "&#x41;".
        bool ok = !digits.isEmpty() && digits.size() <= 7 && IsDigits(digits.toString());
        const uint code = ok ? digits.toUInt(&ok) : 0;
        // Zero, values past the last code point and surrogate halves are rejected, since none can
        // stand alone as a character.
        ok = ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!ok) {
            // Only the "&#" is copied and the scan resumes right after it, so the rest of a bad
            // reference goes out with the following text.
            out.append(QLatin1String("&#"));
            pos = amp + 2;
            continue;
        }
        const char32_t c = code;
        out.append(QString::fromUcs4(&c, 1));
        pos = semi + 1;
    }
    out.append(QStringView(s).mid(pos));
    return out;
}

// Appends to list, without clearing it, the trimmed non-empty pieces between separators, leaving
// out any equal to exclude ignoring case; an empty exclude drops nothing. "a; b ;;c" with exclude
// "B" adds "a" and "c".
void SplitTrimmed(QStringList &list, QChar separator, const QString &text, const QString &exclude)
{
    // Counted first: the list is kept, so it gets room for just its pieces.
    const auto pieces = [&](auto &&take) {
        for (QStringView piece : QStringView(text).tokenize(separator)) {
            const QStringView t = piece.trimmed();
            if (t.isEmpty())
                continue;
            if (!exclude.isEmpty() && t.compare(exclude, Qt::CaseInsensitive) == 0)
                continue;
            take(t);
        }
    };
    qsizetype count = 0;
    pieces([&count](QStringView) { ++count; });
    if (count == 0)
        return;
    list.reserve(list.size() + count);
    // A piece as long as the whole text is the whole text, so the input itself is added and its
    // data shared instead of copied.
    pieces([&](QStringView t) { list.append(t.size() == text.size() ? text : t.toString()); });
}

// Empty text is not digits; only ASCII '0' to '9' count, so signs, blanks and other scripts'
// digits fail.
bool IsDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QDate DateFromTexts(const QString &y, const QString &m, const QString &d)
{
    // The length limits keep toInt in range; digits that make no real date, such as month "13",
    // give QDate's invalid date, and any failed check gives a null date.
    if (!IsDigits(y) || !IsDigits(m) || !IsDigits(d) || y.size() > 4 || m.size() > 2 || d.size() > 2)
        return {};
    return QDate(y.toInt(), m.toInt(), d.toInt());
}

QString ImageUrlSimple(const QString &url)
{
    // The last path part up to its first dot: "img/123.large.jpg" gives "123"; empty when there is
    // no slash or no dot after the last one.
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString rest = url.mid(slash + 1);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : rest.left(dot);
}

QString AsciiAlnum(const QString &s)
{
    // Keeps only ASCII letters, digits and blanks: "Re:Zero 2" gives "ReZero 2".
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ')
            out += c;
    return out;
}

namespace {
quint64 NextKeysStamp()
{
    // Atomic so entries keyed on several threads never get the same stamp; the first is 1 and each
    // call returns more than the one before.
    static std::atomic<quint64> last{0};
    return ++last;
}
} // namespace

namespace {

// made, or the text it equals, so equal forms share one copy.
QString sharedForm(const QString &made, const QString &same)
{
    // Comparing first lets made's buffer go when the two are equal, leaving one shared string.
    return made == same ? same : made;
}

// A form kept for as long as its item: no room to grow.
QString kept(QString form)
{
    // squeeze drops the spare capacity left by the building steps.
    form.squeeze();
    return form;
}

// Titles repeat their words from item to item: every item's word lists hold
// one shared copy of each word.
void shareWords(QStringList &words)
{
    // Never destroyed: a list read on another thread may still be at work
    // while the program ends.
    static std::mutex &lock = *new std::mutex;
    static QSet<QString> &pool = *new QSet<QString>;
    // One lock for the whole list, so a word's look-up and insert cannot interleave with another
    // thread's.
    const std::lock_guard hold(lock);
    for (QString &w : words) {
        // A found word is replaced by the pooled string; a new one becomes the pooled copy for
        // later lists, so the pool only grows.
        const auto it = pool.constFind(w);
        if (it != pool.constEnd())
            w = *it;
        else
            pool.insert(w);
    }
}

// The four-character form of a clean title and its words (trimmed ones for
// the name, as the blanks split them for a synonym).
void fourCharForms(const QString &clean, QString &four, QStringList &words, bool trimmedWords)
{
    four = FourCharWords(clean).toLower();
    while (four.endsWith(QLatin1Char(' ')))
        four.chop(1);
    four = sharedForm(four, clean);
    words.clear();
    if (trimmedWords) {
        SplitTrimmed(words, QLatin1Char(' '), four);
    } else {
        const auto pieces = QStringView(four).tokenize(u' ', Qt::SkipEmptyParts);
        qsizetype count = 0;
        // SkipEmptyParts already drops empty pieces, so this counts every piece, and the count
        // reserves the list exactly.
        for (QStringView piece : pieces)
            count += !piece.isEmpty();
        if (count > 0)
            words.reserve(count);
        for (QStringView piece : pieces)
            words.append(piece.size() == four.size() ? four : piece.toString());
    }
    shareWords(words);
    // With one word the form and that word are the same text, so four takes the pooled copy.
    if (words.size() == 1)
        four = sharedForm(four, words.first());
}

// list, or same when every form of it equals same's.
QStringList sharedForms(const QStringList &list, const QStringList &same)
{
    return list == same ? same : list;
}

} // namespace

void ComputeNameKeys(TTitleKeys &k, const QString &title)
{
    // Each computation gets a fresh stamp, even when the title has not changed.
    k.process_keys_stamp = NextKeysStamp();
    k.process_name_CleanW = kept(CleanTitle(title).toLower());
    fourCharForms(k.process_name_CleanW, k.process_name_4chars, k.process_name_4chars_delimited, true);
    // Done after the four-character form exists, so a clean title whose words all have four or
    // more characters shares one string with it: clean "great hero" gives four "great hero", alnum
    // the same and spaceless "greathero".
    k.process_name_CleanW = sharedForm(k.process_name_CleanW, k.process_name_4chars);
    k.process_name_alnum = sharedForm(kept(AsciiAlnum(k.process_name_CleanW)), k.process_name_CleanW);
    // A title without blanks is its own spaceless form, with no copy.
    k.process_name_spaceless = k.process_name_CleanW.contains(QLatin1Char(' '))
        ? kept(QString(k.process_name_CleanW).remove(QLatin1Char(' ')))
        : k.process_name_CleanW;
}

void ComputeTitleKeys(TTitleKeys &k, const QString &title, const QStringList &synonyms)
{
    ComputeNameKeys(k, title);
    // Cleared first so that an entry with no synonyms ends with all four lists empty rather than
    // keeping earlier forms.
    k.process_series_synonym_CleanW.clear();
    k.process_series_synonym_4chars.clear();
    k.process_series_synonym_4chars_delimited.clear();
    k.process_series_synonym_alnum.clear();
    const qsizetype n = synonyms.size();
    if (n == 0)
        return;
    QStringList cleans, fours, alnums;
    QList<QStringList> words;
    cleans.reserve(n);
    fours.reserve(n);
    alnums.reserve(n);
    words.reserve(n);
    for (const QString &syn : synonyms) {
        QString clean = kept(CleanTitle(syn).toLower());
        QString four;
        QStringList formWords;
        fourCharForms(clean, four, formWords, false);
        clean = sharedForm(clean, four);
        alnums.append(sharedForm(kept(AsciiAlnum(clean)), clean));
        cleans.append(clean);
        fours.append(four);
        words.append(formWords);
    }
    k.process_series_synonym_CleanW = cleans;
    // When each synonym's alphanumeric form equals its clean form the whole list shares cleans'
    // data; the same is tried for the four-character forms.
    k.process_series_synonym_alnum = sharedForms(alnums, cleans);
    k.process_series_synonym_4chars = sharedForms(fours, cleans);
    k.process_series_synonym_4chars_delimited = words;
}

} // namespace kestrel
