// The theme file: scrambling, the writer and reader round trip, values, and
// damaged files from strangers refused with a message saying what is wrong.
#include "themes/ThemeBuild.h"
#include "themes/ThemeFile.h"
#include "themes/ThemeValues.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Encodes a w×h image filled with a single colour as PNG bytes in memory, with no file involved.
QByteArray png(int w, int h, QRgb color)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// This document has four files and one flag set. SoundLogin holds bytes that are not audio, and
// the reader still accepts them.
TThemeDoc sampleDoc()
{
    TThemeDoc doc = NewThemeDoc(QStringLiteral("Dusk"));
    doc.values[QStringLiteral("themeauthor")] = QStringLiteral("tester");
    doc.values[QStringLiteral("comments")] = QStringLiteral("Blue and orange");
    doc.values[QStringLiteral("MainButtonLoc")] = FormatThemeBounds(4, 4, 40, 40);
    doc.values[QStringLiteral("LoginLabelLoc")] = QStringLiteral("10,20,300,40");
    doc.values[QStringLiteral("LoginLabelFont")] = QStringLiteral("255,10,Tahoma,#fsItalic");
    doc.setFlag(QStringLiteral("custommainpic"), true);
    // Set out of order: the writer keeps the usual order.
    doc.setFile(QStringLiteral("MainPicture"), png(60, 40, qRgba(10, 20, 30, 128)));
    doc.setFile(QStringLiteral("Button_Main_Normal"), png(40, 40, qRgb(255, 128, 0)));
    doc.setFile(QStringLiteral("Button_Main_Hover"), png(40, 40, qRgb(255, 160, 0)));
    doc.setFile(QStringLiteral("SoundLogin"), QByteArray("ID3 not really a song"));
    return doc;
}

// A theme file made of a plain description and data block.
QByteArray rawTheme(const QByteArray &description, const QByteArray &data)
{
    // The layout is a 4-byte little-endian length of the scrambled description, then the
    // description, then the scrambled data block.
    const QByteArray d = ScrambleTheme(description);
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(qint32(d.size()), out.data());
    return out + d + ScrambleTheme(data);
}

// Overwrites only the 4-byte length prefix, so the rest of a valid file stays intact. The input
// needs at least 4 bytes.
QByteArray withLength(QByteArray bytes, qint32 n)
{
    qToLittleEndian<qint32>(n, bytes.data());
    return bytes;
}

// Produces a header line, an empty themedata section, and a files section containing the given
// items. The closing themedata2 tag is left out, and the reader accepts a file without it.
QByteArray describe(const QByteArray &files)
{
    return QByteArray(kThemeHeader) + "\r\n<themedata>\r\n</themedata>\r\n<files>\r\n" + files + "</files>\r\n";
}

} // namespace

TEST(ThemeFile, ScramblingTurnsEachByteAndBack)
{
    // A single byte scrambles to a single byte, and 255 turns into kThemeKey.
    EXPECT_EQ(ScrambleTheme(QByteArray(1, char(255))), QByteArray(1, char(kThemeKey)));
    EXPECT_EQ(UnscrambleTheme(QByteArray(1, char(kThemeKey))), QByteArray(1, char(255)));
    EXPECT_TRUE(ScrambleTheme({}).isEmpty());
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    // All 256 byte values go through scrambling and come back unchanged.
    EXPECT_NE(ScrambleTheme(all), all);
    EXPECT_EQ(UnscrambleTheme(ScrambleTheme(all)), all);
}

TEST(ThemeFile, WrittenThemeReadsBackAndRebuildsToTheSameBytes)
{
    // Writing, reading and writing again must give identical bytes, so the values, the flags and
    // the file order all survive a round trip.
    const QByteArray bytes = WriteThemeBytes(sampleDoc());
    const TThemeReadResult read = ReadThemeBytes(bytes);
    ASSERT_TRUE(read.doc) << read.error.toStdString();
    const TThemeDoc &doc = *read.doc;
    EXPECT_EQ(doc.value(QStringLiteral("themeauthor")), QStringLiteral("tester"));
    EXPECT_EQ(doc.integer(QStringLiteral("themetype")), 1);
    EXPECT_EQ(doc.integer(QStringLiteral("AlphaColor")), 8421504);
    EXPECT_TRUE(doc.flag(QStringLiteral("custommainpic")));
    EXPECT_FALSE(doc.flag(QStringLiteral("customtraypic")));
    // The files come back in the writer's fixed order, Normal, Hover, MainPicture, SoundLogin,
    // even though MainPicture was set first.
    ASSERT_EQ(doc.files.size(), 4);
    EXPECT_EQ(doc.files[0].name, QStringLiteral("Button_Main_Normal"));
    EXPECT_EQ(doc.files[2].name, QStringLiteral("MainPicture"));
    EXPECT_EQ(doc.files[3].name, QStringLiteral("SoundLogin"));
    EXPECT_EQ(*doc.file(QStringLiteral("SoundLogin")), QByteArray("ID3 not really a song"));
    EXPECT_EQ(WriteThemeBytes(doc), bytes);

    // The description as written: header, one item a line, offsets without gaps.
    const qint32 n = qFromLittleEndian<qint32>(bytes.constData());
    const QString text = QString::fromUtf8(UnscrambleTheme(bytes.mid(4, n)));
    EXPECT_TRUE(text.startsWith(QLatin1String(kThemeHeader) + QLatin1String("\r\n<themedata>\r\n")));
    const qsizetype normal = doc.file(QStringLiteral("Button_Main_Normal"))->size();
    const qsizetype hover = doc.file(QStringLiteral("Button_Main_Hover"))->size();
    // Each item is written as "offset|length". Normal starts at 0, so Hover starts at Normal's
    // size. If Normal were 120 bytes, Hover would read "120|<its size>".
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n <Button_Main_Normal>0|%1</Button_Main_Normal>\r\n").arg(normal)));
    EXPECT_TRUE(text.contains(QStringLiteral(" <Button_Main_Hover>%1|%2</Button_Main_Hover>").arg(normal).arg(hover)));
    EXPECT_TRUE(text.contains(QStringLiteral(" <custommainpic>True</custommainpic>\r\n")));
    EXPECT_TRUE(text.endsWith(QLatin1String("</themedata2>\r\n")));
}

TEST(ThemeFile, DamagedFilesAreRefusedWithWhatIsWrong)
{
    const QByteArray good = WriteThemeBytes(sampleDoc());
    const QByteArray pic = png(8, 8, qRgb(1, 2, 3));
    // Each case must produce no document and exactly this error text.
    const struct {
        const char *what;
        QByteArray bytes;
        const char *error;
    } cases[] = {
        {"empty file", QByteArray(), "the file is too short"},
        {"three bytes", QByteArray("abc"), "the file is too short"},
        {"zero length", withLength(good, 0), "the description is empty"},
        {"negative length", withLength(good, -12), "the description length is negative"},
        {"length past the end", withLength(good, good.size()), "the description runs past the end of the file"},
        {"largest length", withLength(good, std::numeric_limits<qint32>::max()),
         "the description runs past the end of the file"},
        {"header in other case", rawTheme("// #KESTREL 2 Theme File#\r\n<files>\r\n</files>\r\n", {}),
         "the first line is not the theme header"},
        {"no header", rawTheme("<themedata>\r\n</themedata>\r\n", {}), "the first line is not the theme header"},
        {"offset past the data", rawTheme(describe("<MainPicture>9|1</MainPicture>\r\n"), QByteArray(8, 'x')),
         "the item MainPicture lies outside the data block"},
        {"length past the data", rawTheme(describe("<TrayPicture>2|7</TrayPicture>\r\n"), QByteArray(8, 'x')),
         "the item TrayPicture lies outside the data block"},
        {"negative offset", rawTheme(describe("<SoundError>-4|2</SoundError>\r\n"), QByteArray(8, 'x')),
         "the item SoundError lies outside the data block"},
        {"negative length", rawTheme(describe("<SoundError>0|-2</SoundError>\r\n"), QByteArray(8, 'x')),
         "the item SoundError lies outside the data block"},
        {"offset beyond 64 bits",
         rawTheme(describe("<SoundError>99999999999999999999999|1</SoundError>\r\n"), QByteArray(8, 'x')),
         "the item SoundError lies outside the data block"},
        {"offset not a number", rawTheme(describe("<SoundError>a|1</SoundError>\r\n"), QByteArray(8, 'x')),
         "the item SoundError lies outside the data block"},
        {"picture that does not decode",
         rawTheme(describe("<Button_Close_Down>0|8</Button_Close_Down>\r\n"), QByteArray("notapng!")),
         "the picture Button_Close_Down does not decode"},
        {"truncated picture",
         rawTheme(describe(QStringLiteral("<MainPicture>0|%1</MainPicture>\r\n").arg(pic.size() / 2).toUtf8()),
                  pic.left(pic.size() / 2)),
         "the picture MainPicture does not decode"},
        {"file over the size cap", good + QByteArray(kMaxThemeFileSize, '\0'), "the file is larger than 64 MB"},
    };
    // A bad length can never be accepted. Zero, negative, good.size() and the largest qint32 are
    // each too big or too small once the 4-byte prefix is counted. In the data cases there are 8
    // bytes, so 9|1 and 2|7 both end past byte 8. Text or numbers beyond 64 bits also count as
    // outside the block. A header in a different case is refused, and pictures are decoded while
    // the file is read.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TThemeReadResult r = ReadThemeBytes(c.bytes);
        EXPECT_FALSE(r.doc);
        EXPECT_EQ(r.error, QLatin1String(c.error));
    }
    // The message takes the form "Theme Loading Failed: <name> (<reason>)".
    EXPECT_EQ(ThemeLoadingFailedMessage(QStringLiteral("Dusk"), QStringLiteral("the file is too short")),
              QStringLiteral("Theme Loading Failed: Dusk (the file is too short)"));
}

// The data block is empty here. Even so, an item with no "|" and an item of length 0 are both
// skipped without error.
TEST(ThemeFile, ItemsWithoutSpanAreLeftOut)
{
    // No "|": the picture stays as it was, the file is no less usable.
    const TThemeReadResult r =
        ReadThemeBytes(rawTheme(describe("<MainPicture>none</MainPicture>\r\n<SoundLogin>0|0</SoundLogin>\r\n"), {}));
    ASSERT_TRUE(r.doc) << r.error.toStdString();
    EXPECT_EQ(r.doc->file(QStringLiteral("MainPicture")), nullptr);
    EXPECT_EQ(r.doc->file(QStringLiteral("SoundLogin")), nullptr);
}

TEST(ThemeValues, BoundsAndFonts)
{
    // Spaces are trimmed and an empty part is skipped, so " 10 ,, 20 " gives 10 and 20. With fewer
    // than four numbers the last field is false, and a single number gives no result.
    EXPECT_EQ(ParseThemeBounds(QStringLiteral("10,20,300,40")), (TThemeBounds{10, 20, 300, 40, true}));
    EXPECT_EQ(ParseThemeBounds(QStringLiteral(" 10 ,, 20 ")), (TThemeBounds{10, 20, 0, 0, false}));
    EXPECT_FALSE(ParseThemeBounds(QStringLiteral("10")));
    EXPECT_FALSE(ParseThemeBounds(QStringLiteral("a,b,c,d")));
    EXPECT_FALSE(ParseThemeBounds(QString()));

    // The fields come in the order colour, size, name, styles. A non-numeric first field, a size
    // of 0, or too few fields all give no font.
    const auto red = ParseThemeFont(QStringLiteral("255,10,Tahoma,#fsItalic"));
    ASSERT_TRUE(red);
    EXPECT_EQ(*red, (TThemeFont{QStringLiteral("Tahoma"), 10, 255, false, true, false, false}));
    const auto bold = ParseThemeFont(QStringLiteral("0,9,Arial,fsBoldfsUnderline"));
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->bold && bold->underline && !bold->italic && !bold->strikeOut);
    // Formatting reproduces each input exactly, with the "#" before the styles or without it.
    EXPECT_EQ(FormatThemeFont(*bold), QStringLiteral("0,9,Arial,fsBoldfsUnderline"));
    EXPECT_EQ(FormatThemeFont(*red), QStringLiteral("255,10,Tahoma,#fsItalic"));
    EXPECT_FALSE(ParseThemeFont(QStringLiteral("x,9,Arial,#")));
    EXPECT_FALSE(ParseThemeFont(QStringLiteral("0,0,Arial,#")));
    EXPECT_FALSE(ParseThemeFont(QStringLiteral("0,9")));
}

TEST(ThemeBuild, NamesPicturesAndSounds)
{
    // A space and brackets give kForbiddenThemeName, a path part gives some other message, and an
    // empty string means the name is accepted.
    EXPECT_EQ(CheckBuildName(QStringLiteral("My Theme")), QLatin1String(kForbiddenThemeName));
    EXPECT_EQ(CheckBuildName(QStringLiteral("Dark[1]")), QLatin1String(kForbiddenThemeName));
    EXPECT_FALSE(CheckBuildName(QStringLiteral("../Dark")).isEmpty());
    EXPECT_TRUE(CheckBuildName(QStringLiteral("Dark")).isEmpty());

    TThemeDoc design = sampleDoc();
    // With themetype 0, ComposeTheme leaves out MainPicture even though its flag is set.
    // TrayPicture is dropped because its flag is off. A sound whose path does not exist becomes no
    // item rather than an error.
    design.values[QStringLiteral("themetype")] = QStringLiteral("0");
    design.setFile(QStringLiteral("TrayPicture"), png(4, 4, qRgb(0, 0, 0))); // its box unchecked
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("login.mp3"));
    QFile f(song);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a song");
    f.close();
    const TThemeDoc built = ComposeTheme(design,
                                         {{QStringLiteral("SoundLogin"), song},
                                          {QStringLiteral("SoundError"), dir.filePath(QStringLiteral("gone.mp3"))}});
    // Type 0 carries no main picture although its box is checked.
    EXPECT_TRUE(built.flag(QStringLiteral("custommainpic")));
    EXPECT_EQ(built.file(QStringLiteral("MainPicture")), nullptr);
    EXPECT_EQ(built.file(QStringLiteral("TrayPicture")), nullptr);
    ASSERT_TRUE(built.file(QStringLiteral("SoundLogin")));
    EXPECT_EQ(*built.file(QStringLiteral("SoundLogin")), QByteArray("a song"));
    EXPECT_EQ(built.file(QStringLiteral("SoundError")), nullptr);

    QString error;
    // The file is written as "<name>.kestrel2theme" in the folder. Reading it back must give every
    // value and the same number of files.
    ASSERT_TRUE(WriteThemeFile(built, dir.path(), QStringLiteral("Dark"), &error)) << error.toStdString();
    const TThemeReadResult back = ReadThemeFile(dir.filePath(QStringLiteral("Dark.kestrel2theme")));
    ASSERT_TRUE(back.doc) << back.error.toStdString();
    for (auto it = built.values.cbegin(); it != built.values.cend(); ++it)
        EXPECT_EQ(back.doc->value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(back.doc->files.size(), built.files.size());
}
