/*
 * Chooses a release title from the words the reader left for it. When a lone slash or a word
 * mixing scripts across a slash is present, the words are cut into parts at the slashes and the
 * part with the best Latin score wins. Around a Latin title of two or more words, non-Latin words
 * are trimmed from both ends. Leading separators, trailing kind words and a closing "The Movie"
 * are then dropped, and the rest is joined with single spaces.
 */
#include "media/ReleaseTitle.h"

#include "media/ReleaseTokens.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace kestrel::release {

namespace {
constexpr auto CI = Qt::CaseInsensitive;
} // namespace

// Takes the list by value because it is swapped and trimmed in place.
QString titleOf(QStringList words)
{
    const auto dropsAtEnd = [](const QString &w) {
        if (isSeparator(w) || w == u"+")
            return true;
        for (const char16_t *k : {u"ova", u"oad", u"ona", u"sp", u"sps", u"specials"})
            if (w.compare(QStringView(k), CI) == 0)
                return true;
        return false;
    };
    // "中文/English" in one word splits where the script changes.
    bool slashes = false;
    for (const QString &w : std::as_const(words))
        slashes = slashes || w.contains(u'/') || w.contains(u'\uff0f');
    QList<QStringList> parts{{}};
    // With no slash anywhere, swapping leaves words empty, so the loop below adds nothing and the
    // single part holds every word.
    if (!slashes)
        parts.back().swap(words);
    for (const QString &w : std::as_const(words)) {
        if (w == u"/" || w == u"\uff0f") {
            parts.append(QStringList());
            continue;
        }
        if (!w.contains(u'/') && !w.contains(u'\uff0f')) {
            parts.back().append(w);
            continue;
        }
        static const QRegularExpression slash(QStringLiteral("[/\uff0f]"));
        const QStringList pieces = w.split(slash);
        bool mixed = false;
        for (const QString &p : pieces)
            mixed = mixed || (hasLetter(p) && asciiLetters(p) == 0);
        if (pieces.size() < 2 || !mixed) {
            parts.back().append(w);
            continue;
        }
        // An empty piece ("中文/") still opens a new part, so the slash keeps cutting even with
        // nothing after it.
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            if (k > 0)
                parts.append(QStringList());
            if (!pieces[k].isEmpty())
                parts.back().append(pieces[k]);
        }
    }
    // The part most in Latin letters.
    const auto score = [](const QStringList &part) {
        int n = 0;
        for (const QString &w : part)
            for (QChar c : w)
                n += c.unicode() < 128 ? (c.isLetter() ? 1 : 0) : (c.isLetter() ? -1 : 0);
        return n;
    };
    qsizetype best = 0;
    for (qsizetype k = 1; k < parts.size(); ++k)
        if (score(parts[k]) >= score(parts[best]))
            best = k;
    words.swap(parts[best]);
    // Roman numerals (Ⅱ) belong to a Latin title.
    const auto latin = [](const QString &w) {
        return asciiLetters(w) > 0
            || (!w.isEmpty()
                && (isDigit(w.front()) || (w.front().unicode() >= 0x2160 && w.front().unicode() <= 0x217f)));
    };
    // The trim runs only when at least two words carry ASCII letters, so a one-word Latin title
    // keeps its translation beside it.
    if (std::count_if(words.begin(), words.end(), [](const QString &w) { return asciiLetters(w) > 0; }) >= 2) {
        while (!words.isEmpty() && !latin(words.front()))
            words.removeFirst();
        while (!words.isEmpty() && !latin(words.back()))
            words.removeLast();
    }
    while (!words.isEmpty() && isSeparator(words.front()))
        words.removeFirst();
    // At least one word is always kept, so a title that is only "OVA" survives.
    while (words.size() > 1 && dropsAtEnd(words.back()))
        words.removeLast();
    // Needs more than two words, so "Title The Movie" becomes "Title" while a bare "The Movie"
    // stays.
    if (words.size() > 2 && words.back().compare(u"movie", CI) == 0 && words[words.size() - 2].compare(u"the", CI) == 0)
        words.resize(words.size() - 2);
    return words.join(u' ');
}

} // namespace kestrel::release
