/*
 * Tests TLibXML2, a text-based XML writer and reader that keeps the whole document in Data.
 * Writing appends CRLF-ended lines to Data through the W* calls, and WSave writes Data to disk in
 * a chosen encoding. Reading goes through SetMainNode, which finds every element of one name and
 * records its start and end positions, then LoadNode(n), which copies element n (counting from 1)
 * into NodeData. The GetItem family then looks up children inside NodeData.
 */
#include "core/LibraryXML2.h"

#include "platform/FileUtil.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kestrel::TLibXML2;

TEST(LibXML2Writer, LinesIndentationCDataEscapingAndComments)
{
    TLibXML2 x;
    // Stale text is put in Data first to show that WNew starts an empty document.
    x.Data = QStringLiteral("stale");
    x.WNew();
    // Top-level nodes get no indent, sub-nodes two spaces and children four. A comment becomes "
    // // text" after the line.
    x.WOpenNode(QStringLiteral("myanimelist"));
    x.WOpenNode(QStringLiteral("info"), QStringLiteral("cache 4"));
    x.WCloseNode(QStringLiteral("info"));
    x.WOpenSubNode(QStringLiteral("anime"));
    x.WAddChildInt(QStringLiteral("series_animedb_id"), 1);
    // In WAddChild the third flag escapes the value and the fourth wraps it in CDATA. So "Title"
    // gets CDATA without escaping, "a<b" with both becomes "<![CDATA[a&lt;b]]>", and with neither
    // flag "a<b" goes out raw.
    x.WAddChild(QStringLiteral("series_title"), QStringLiteral("Title"), false, true);
    x.WAddChild(QStringLiteral("n"), QStringLiteral("a<b"), true, true);
    // Escaping covers " & ' < > only; the é passes through unchanged.
    x.WAddChild(QStringLiteral("esc"), QStringLiteral("\"&'<>é"), true, false, QStringLiteral("note"));
    x.WAddChild(QStringLiteral("raw"), QStringLiteral("a<b"));
    x.WAddChild(QStringLiteral("empty"), QString());
    // An empty value gets no CDATA wrapper even when one is asked for.
    x.WAddChild(QStringLiteral("emptycdata"), QString(), true, true);
    x.WAddChildInt(QStringLiteral("zero"), 0);
    // The int version's flag is CDATA: -7 becomes "<![CDATA[-7]]>".
    x.WAddChildInt(QStringLiteral("cd"), -7, true, QStringLiteral("seven"));
    x.WAddChildInt64(QStringLiteral("big"), 5000000000LL);
    x.WCloseSubNode(QStringLiteral("anime"));
    x.WOpenSubNode(QStringLiteral("manga"), QStringLiteral("sub"));
    x.WCloseSubNode(QStringLiteral("manga"));
    // WAddData adds its text as a line of its own, with no indent.
    x.WAddData(QStringLiteral("plain line"));
    x.WCloseNode(QStringLiteral("myanimelist"));

    const QString expected = QStringLiteral("<myanimelist>\r\n"
                                            "<info> // cache 4\r\n"
                                            "</info>\r\n"
                                            "  <anime>\r\n"
                                            "    <series_animedb_id>1</series_animedb_id>\r\n"
                                            "    <series_title><![CDATA[Title]]></series_title>\r\n"
                                            "    <n><![CDATA[a&lt;b]]></n>\r\n"
                                            "    <esc>&quot;&amp;&apos;&lt;&gt;é</esc> // note\r\n"
                                            "    <raw>a<b</raw>\r\n"
                                            "    <empty></empty>\r\n"
                                            "    <emptycdata></emptycdata>\r\n"
                                            "    <zero>0</zero>\r\n"
                                            "    <cd><![CDATA[-7]]></cd> // seven\r\n"
                                            "    <big>5000000000</big>\r\n"
                                            "  </anime>\r\n"
                                            "  <manga> // sub\r\n"
                                            "  </manga>\r\n"
                                            "plain line\r\n"
                                            "</myanimelist>\r\n");
    EXPECT_EQ(x.Data, expected);

    // WSave: header line, byte-order mark, folder created, bytes as built.
    QTemporaryDir dir;
    // The a/b folders do not exist yet, so WSave must create them.
    const QString path = dir.filePath(QStringLiteral("a/b/list.xml"));
    QString error;
    ASSERT_TRUE(
        x.WSave(path, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"), QStringConverter::Utf8, &error))
        << error.toStdString();
    QByteArray bytes;
    ASSERT_TRUE(kestrel::platform::readFile(path, &bytes));
    // UTF-8 output starts with the byte-order mark, then the header line ended by CRLF, then Data
    // unchanged.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n") + expected.toUtf8());

    // Without a header, in Latin-1: no mark, one byte per character.
    ASSERT_TRUE(x.WSave(path, QString(), QStringConverter::Latin1));
    ASSERT_TRUE(kestrel::platform::readFile(path, &bytes));
    // With an empty header there is no header line. Latin-1 gets no mark, and é takes a single
    // byte.
    EXPECT_EQ(bytes, expected.toLatin1());

    // A failed save reports the reason and keeps the document.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    // The target path is an existing directory, so the write fails; WSave returns false and sets
    // the error, and Data stays unchanged.
    EXPECT_FALSE(x.WSave(dir.filePath(QStringLiteral("taken")), QString(), QStringConverter::Utf8, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(x.Data, expected);
}

// With SkipEmptyZeroNodes on, empty strings and zero numbers are dropped even with CDATA or a
// comment. The string "0" and nonzero values such as -1 are still written.
TEST(LibXML2Writer, SkipEmptyZeroNodesLeavesOutOnlyEmptyAndZeroValues)
{
    TLibXML2 x;
    EXPECT_FALSE(x.SkipEmptyZeroNodes);
    x.SkipEmptyZeroNodes = true;
    x.WAddChild(QStringLiteral("a"), QString());
    x.WAddChild(QStringLiteral("b"), QString(), true, true, QStringLiteral("c"));
    x.WAddChildInt(QStringLiteral("c"), 0);
    x.WAddChildInt(QStringLiteral("d"), 0, true, QStringLiteral("c"));
    x.WAddChildInt64(QStringLiteral("e"), 0);
    x.WAddChild(QStringLiteral("f"), QStringLiteral("0"));
    x.WAddChildInt(QStringLiteral("g"), 1);
    x.WAddChildInt64(QStringLiteral("h"), -1);
    EXPECT_EQ(x.Data, QStringLiteral("    <f>0</f>\r\n    <g>1</g>\r\n    <h>-1</h>\r\n"));
}

namespace {

// Which getter read() calls: the any-case lookups, the unescaping one, the exact-case ones, and
// their 32- and 64-bit number forms.
enum class Get { Item, ItemUnescaped, Int, Int64, Case, IntCase, Int64Case };

// One reader case: a document, the element name and index to load, the expected Nodes count and
// LoadNode result, then one child lookup and its expected text.
struct ReadCase {
    const char *what;
    const char *doc; // nullptr: load a file that does not exist
    const char *node;
    quint32 index;
    quint32 nodes; // expected Nodes
    bool loads;    // expected LoadNode result
    Get get;
    const char *item;
    const char *expected;
};

// Turns every getter's result into text so one table column can hold strings and numbers alike.
QString read(const TLibXML2 &x, Get get, const QString &item)
{
    switch (get) {
    case Get::Item: return x.GetItem(item);
    case Get::ItemUnescaped: return x.GetItem(item, true);
    case Get::Int: return QString::number(x.GetItemInt(item));
    case Get::Int64: return QString::number(x.GetItemInt64(item));
    case Get::Case: return x.GetItemCase(item);
    case Get::IntCase: return QString::number(x.GetItemIntCase(item));
    case Get::Int64Case: return QString::number(x.GetItemInt64Case(item));
    }
    return {};
}

} // namespace

// The number getters accept only plain optionally signed digits: "-", "7a", " 7" and a value
// beyond 32 bits all read 0, while the 64-bit getter takes 9000000000. The any-case GetItem
// matches "Title" to <title>, while GetItemCase does not, and it never unescapes. Elements are
// counted from 1, and an element with no closing tag is counted but reads empty. In the same-name
// nesting row, Nodes is 1 and x reads 1.
TEST(LibXML2Reader, EdgeCases)
{
    const ReadCase cases[] = {
        {"empty element", "<a></a>", "a", 1, 1, true, Get::Item, "x", ""},
        {"empty element int", "<a></a>", "a", 1, 1, true, Get::Int, "x", "0"},
        {"missing child", "<a><y>1</y></a>", "a", 1, 1, true, Get::Item, "x", ""},
        {"missing child int", "<a><y>1</y></a>", "a", 1, 1, true, Get::Int, "x", "0"},
        {"dash is 0", "<a><n>-</n></a>", "a", 1, 1, true, Get::Int, "n", "0"},
        {"7a is 0", "<a><n>7a</n></a>", "a", 1, 1, true, Get::Int, "n", "0"},
        {"7a is 0 exact", "<a><n>7a</n></a>", "a", 1, 1, true, Get::IntCase, "n", "0"},
        {"space is 0", "<a><n> 7</n></a>", "a", 1, 1, true, Get::Int, "n", "0"},
        {"signed", "<a><n>-12</n><m>+3</m></a>", "a", 1, 1, true, Get::Int, "n", "-12"},
        {"32-bit overflow is 0", "<a><n>9000000000</n></a>", "a", 1, 1, true, Get::Int, "n", "0"},
        {"64-bit", "<a><n>9000000000</n></a>", "a", 1, 1, true, Get::Int64, "n", "9000000000"},
        {"64-bit exact", "<a><n>-9000000000</n></a>", "a", 1, 1, true, Get::Int64Case, "n", "-9000000000"},
        {"any case", "<a><title>Mixed Case</title></a>", "a", 1, 1, true, Get::Item, "Title", "Mixed Case"},
        {"exact case misses", "<a><title>X</title></a>", "a", 1, 1, true, Get::Case, "Title", ""},
        {"exact case hits", "<a><Title>X</Title></a>", "a", 1, 1, true, Get::Case, "Title", "X"},
        {"cdata kept escaped", "<a><t><![CDATA[a &amp; b]]></t></a>", "a", 1, 1, true, Get::Item, "t", "a &amp; b"},
        {"cdata unescaped", "<a><t><![CDATA[a &amp; b]]></t></a>", "a", 1, 1, true, Get::ItemUnescaped, "t", "a & b"},
        {"cdata exact never unescapes", "<a><t><![CDATA[a &amp; b]]></t></a>", "a", 1, 1, true, Get::Case, "t",
         "a &amp; b"},
        {"empty cdata", "<a><t><![CDATA[]]></t></a>", "a", 1, 1, true, Get::Item, "t", ""},
        {"unescape order", "<a><t>&amp;lt; &lt;&gt;&quot;&apos;</t></a>", "a", 1, 1, true, Get::ItemUnescaped, "t",
         "&lt; <>\"'"},
        {"first child wins", "<a><x>1</x><x>2</x></a>", "a", 1, 1, true, Get::Item, "x", "1"},
        {"second element", "<a><x>1</x></a>\r\n<a><x>2</x></a>", "a", 2, 2, true, Get::Item, "x", "2"},
        {"no closing tag: counted, empty", "<a><x>1</x></a><a><x>2</x>", "a", 2, 2, true, Get::Item, "x", ""},
        {"same-name nesting", "<a><a><x>1</x></a><x>2</x></a>", "a", 1, 1, true, Get::Item, "x", "1"},
        {"element name is exact case", "<A><x>1</x></A>", "a", 1, 0, false, Get::Item, "x", ""},
        {"index 0", "<a><x>1</x></a>", "a", 0, 1, false, Get::Item, "x", ""},
        {"index past the end", "<a><x>1</x></a>", "a", 2, 1, false, Get::Item, "x", ""},
        {"missing file", nullptr, "a", 1, 0, false, Get::Int, "x", "0"},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its own file so no case reads another's document.
        const QString path = dir.filePath(QStringLiteral("doc%1.xml").arg(++n));
        // A null doc writes nothing, so the reader opens a path that does not exist and must
        // report zero elements.
        if (c.doc) {
            ASSERT_TRUE(kestrel::platform::writeFileAtomic(path, QByteArray(c.doc)));
        }
        TLibXML2 x(path);
        x.SetMainNode(QString::fromUtf8(c.node));
        EXPECT_EQ(x.Nodes, c.nodes);
        EXPECT_EQ(x.LoadNode(c.index), c.loads);
        EXPECT_EQ(read(x, c.get, QString::fromUtf8(c.item)), QString::fromUtf8(c.expected));
        // Closes the loaded element before the next case builds a fresh reader.
        x.CloseNode();
    }
}

// Positions are counted in UTF-16 units from 1: each start is the first unit after the opening
// tag, and each end is the last unit before the closing tag. In "<a>xy</a>", x is at 4 and y at 5.
// The empty second element starts at 13 and ends at 12. In the third, the line break and the
// two-unit emoji push the start to 16 + 2 + 2 + 3 + 1 = 24.
TEST(LibXML2Reader, PositionsCountUtf16UnitsFromOne)
{
    TLibXML2 x;
    // AssignTS joins its lines with CRLF, as the next check shows.
    x.AssignTS({QStringLiteral("<a>xy</a><a></a>"), QStringLiteral("\U0001F600<a>z")});
    EXPECT_EQ(x.Data, QStringLiteral("<a>xy</a><a></a>\r\n\U0001F600<a>z"));
    x.SetMainNode(QStringLiteral("a"));
    EXPECT_EQ(x.EntryNode, QStringLiteral("<a>"));
    EXPECT_EQ(x.ExitNode, QStringLiteral("</a>"));
    EXPECT_EQ(x.Nodes, 3u);
    EXPECT_EQ(x.NodeLocsStart, (QList<quint32>{4, 13, 24}));
    EXPECT_EQ(x.NodeLocsEnd, (QList<quint32>{5, 12})); // the third has no end
    ASSERT_TRUE(x.LoadNode(1));
    EXPECT_EQ(x.NodeData, QStringLiteral("xy"));
    ASSERT_TRUE(x.LoadNode(2));
    // An element with no content loads as an empty string and LoadNode still succeeds.
    EXPECT_EQ(x.NodeData, QString());

    // A stream in UTF-16 with its byte-order mark; ClearData forgets all.
    const QString doc = QStringLiteral("<r><v>\u00E9\u4E2D</v></r>");
    // A little-endian mark FF FE, then the raw UTF-16 units. LoadFromStream must drop the mark, so
    // Data equals the text without it.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(doc.utf16()), doc.size() * 2);
    x.LoadFromStream(utf16, QStringConverter::Utf16LE);
    EXPECT_EQ(x.Data, doc);
    x.SetMainNode(QStringLiteral("r"));
    ASSERT_TRUE(x.LoadNode(1));
    EXPECT_EQ(x.GetItemCase(QStringLiteral("v")), QStringLiteral("\u00E9\u4E2D"));
    // ClearData resets the text, the count and both position lists, so lookups after it find
    // nothing.
    x.ClearData();
    EXPECT_TRUE(x.Data.isEmpty());
    EXPECT_EQ(x.Nodes, 0u);
    EXPECT_TRUE(x.NodeLocsStart.isEmpty());
    EXPECT_TRUE(x.NodeLocsEnd.isEmpty());
    EXPECT_EQ(x.GetItem(QStringLiteral("v")), QString()); // nothing without a document
}
