// The one-pass reader of a list item's child elements reads what the
// document reader's search by name reads: texts with their CDATA wrapper
// and entities, numbers and dates, across odd items.
#include "lists/AnimeListFile.h"
#include "lists/ListNodeReader.h"
#include "service/Records.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// One item of a document, loaded.
struct Item {
    explicit Item(const QString &children)
    {
        doc.Data = u"<myanimelist>\r\n  <anime>\r\n"_qs + children + u"\r\n  </anime>\r\n</myanimelist>\r\n"_qs;
        doc.SetMainNode(u"anime"_qs);
        doc.LoadNode(1);
    }
    // What the search by name finds, unescaped.
    QString searched(const char *name) const { return TLibXML2::UnEscape(doc.GetItemCase(QLatin1String(name))); }
    TLibXML2 doc;
};

} // namespace

TEST(ListNodeReader, ReadsWhatTheSearchByNameReads)
{
    const char *const names[] = {"a", "b", "t", "n", "my_id", "missing"};
    const QString items[] = {
        u"<a>x</a><b>2</b>"_qs,
        u"    <t><![CDATA[Tom &amp; Jerry &lt;3]]></t>\r\n    <n> 42 </n>"_qs,
        u"<t><![CDATA[]]></t><a></a><n>-7</n>"_qs,
        u"<t><![CDATA[a ]]> b]]></t><n>+3</n>"_qs,
        u"<t>x]]>y</t><a><![CDATA[p]]>q<![CDATA[r]]></a>"_qs,
        u"<t><![CDATA[<i>x</i> and </t2>]]></t><n>5</n>"_qs,
        u"<a>never closed <b>2</b><n>12a</n>"_qs,
        u"<a>1</a><a>2</a><n>99999999999</n>"_qs,
        u"<my_idx>3</my_idx><my_id>4</my_id><b>&quot;q&quot; &apos;s&apos; &gt;</b>"_qs,
        u"<a>x</ab></a><b></b>stray</c><n>&#49;</n>"_qs,
        u"<!-- no comment --><a>v</a><n>"_qs,
        u""_qs,
    };
    for (const QString &children : items) {
        const Item item(children);
        // The element copied out (LoadNode) or seen in place (SelectNode).
        TLibXML2 inPlace;
        inPlace.Data = item.doc.Data;
        inPlace.SetMainNode(u"anime"_qs);
        ASSERT_TRUE(inPlace.SelectNode(1));
        EXPECT_EQ(inPlace.NodeView(), QStringView(item.doc.NodeData));
        const TLibXML2 *docs[] = {&item.doc, &inPlace};
        for (const TLibXML2 *doc : docs) {
            const TListNodeReader r(*doc, true);
            for (const char *name : names) {
                const QString expected = item.searched(name);
                const std::string where = children.toStdString() + " / " + name;
                EXPECT_EQ(r.text(name), expected) << where;
                EXPECT_EQ(r.int64(name), TLibXML2::ToInt64(expected.trimmed())) << where;
                EXPECT_EQ(r.int32(name), TLibXML2::ToInt(expected.trimmed())) << where;
            }
        }
    }
}

TEST(ListNodeReader, DatesAndServiceTexts)
{
    const Item item(u"<d0>0</d0><d1> 86400 </d1><dx>soon</dx><de></de><t>Pok&amp;eacute;mon</t>"_qs);
    const TListNodeReader cached(item.doc, true);
    EXPECT_EQ(cached.date("d0"), QDate(1970, 1, 1));
    EXPECT_EQ(cached.date("d1"), QDate(1970, 1, 2));
    EXPECT_EQ(cached.date("dx"), NoDate);
    EXPECT_EQ(cached.date("de"), NoDate);
    EXPECT_EQ(cached.date("missing"), NoDate);
    // A download's texts are decoded once more; the cache's are not.
    EXPECT_EQ(cached.serviceText("t"), u"Pok&eacute;mon"_qs);
    EXPECT_EQ(TListNodeReader(item.doc, false).serviceText("t"), u"Pokémon"_qs);
}
