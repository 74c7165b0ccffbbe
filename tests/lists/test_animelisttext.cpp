// The list text helpers and the title keys of a list item.
#include "lists/AnimeListText.h"
#include "lists/PlgAnimeList.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrel;

// Each row pairs an input with the text the decoder must give back. The rows cover named entities
// and a double-escaped "&amp;lt;" that must come out as "<b>". A line break tag must become CR LF.
// Decimal references include one above the basic plane. Some references must stay exactly as
// written: non-digits, an overflowing number, values past U+10FFFF, a surrogate, zero, and an
// empty or unterminated "&#".
TEST(AnimeListText, DecodeHtmlEntities)
{
    const struct {
        QString in;
        QString out;
    } rows[] = {
        {u"Tom &amp; Jerry"_qs, u"Tom & Jerry"_qs},
        {u"&amp;lt;b&amp;gt;"_qs, u"<b>"_qs},
        {u"&quot;Q&quot; &apos;A&apos;"_qs, u"\"Q\" 'A'"_qs},
        {u"Pok&eacute;mon &hearts;"_qs, u"Pokémon ♥"_qs},
        {u"a<br />b"_qs, u"a\r\nb"_qs},
        {u"&#65;&#233;"_qs, u"Aé"_qs},
        {u"&#128512; smile"_qs, QString::fromUcs4(U"\U0001F600 smile")},
        {u"&#12x; &#66;"_qs, u"&#12x; B"_qs},
        {u"&#99999999999999999999; &#67;"_qs, u"&#99999999999999999999; C"_qs},
        {u"&#1114112; &#55296; &#0;"_qs, u"&#1114112; &#55296; &#0;"_qs},
        {u"&#; end &#"_qs, u"&#; end &#"_qs},
        {u"plain"_qs, u"plain"_qs},
    };
    // The input goes into the failure message so a failing row can be told apart.
    for (const auto &r : rows)
        EXPECT_EQ(DecodeHtmlEntities(r.in), r.out) << r.in.toStdString();
}

TEST(AnimeListText, SplitTrimmedAndIsDigits)
{
    // "kept" shows that SplitTrimmed appends to the list instead of replacing it.
    QStringList l{u"kept"_qs};
    // Traced: the pieces are trimmed and the empty one is dropped. "ONE PIECE" is dropped because
    // it matches the last argument apart from case, while "One" stays.
    SplitTrimmed(l, u';', u" One ; ;two;ONE PIECE ; three "_qs, u"one piece"_qs);
    EXPECT_EQ(l, (QStringList{u"kept"_qs, u"One"_qs, u"two"_qs, u"three"_qs}));
    EXPECT_TRUE(IsDigits(u"0123"_qs));
    // An empty string is not digits, and neither is a sign.
    EXPECT_FALSE(IsDigits(QString()));
    EXPECT_FALSE(IsDigits(u"12a"_qs));
    EXPECT_FALSE(IsDigits(u"-1"_qs));
}

// The title also goes in as the only synonym, so the synonym keys must equal the title keys. Words
// under four letters ("re", "tv", "the") drop out of the four-letter keys. "K-On!" keeps none of
// its words, so its key and word list come out empty.
TEST(AnimeListText, TitleKeys)
{
    const struct {
        QString title;
        QString clean;
        QString four;
        QStringList words;
    } rows[] = {
        {u"Re:Zero (TV)"_qs, u"re zero tv"_qs, u"zero"_qs, {u"zero"_qs}},
        {u"Cowboy Bebop: The Movie"_qs,
         u"cowboy bebop the movie"_qs,
         u"cowboy bebop movie"_qs,
         {u"cowboy"_qs, u"bebop"_qs, u"movie"_qs}},
        {u"進撃の巨人 第2期"_qs, u"進撃の巨人 第2期"_qs, u"進撃の巨人 第2期"_qs, {u"進撃の巨人"_qs, u"第2期"_qs}},
        {u"K-On!"_qs, u"k on!"_qs, QString(), {}},
    };
    // A fresh TAnime per row keeps keys from one row out of the next.
    for (const auto &r : rows) {
        TAnime a;
        a.show_title = r.title;
        a.series_synonym = {r.title};
        TPlgAnimeList::ComputeTitleKeys(a);
        EXPECT_EQ(a.process_name_CleanW, r.clean) << r.title.toStdString();
        EXPECT_EQ(a.process_name_4chars, r.four) << r.title.toStdString();
        EXPECT_EQ(a.process_name_4chars_delimited, r.words) << r.title.toStdString();
        EXPECT_EQ(a.process_series_synonym_CleanW, QStringList{r.clean});
        // value(0) gives an empty list when no synonym word list exists, which matches the "K-On!"
        // row.
        EXPECT_EQ(a.process_series_synonym_4chars_delimited.value(0), r.words);
    }
}
