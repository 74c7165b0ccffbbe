/*
 * Reads and writes the theme file format: a little-endian 32-bit length, that many scrambled bytes
 * of text description, then the scrambled data block that holds the embedded files. The item lists
 * fix which names each text block carries and the order of the files, and TThemeDoc keeps the
 * parsed values by name and the files in data order. ReadThemeBytes checks the header line, the
 * length, every file span and every picture before it returns a document. WriteThemeBytes lays the
 * files out back to back and records each one's offset and length in the description.
 */
#include "themes/ThemeFile.h"

#include "core/LibraryXML2.h"
#include "platform/FileUtil.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringBuilder>
#include <QtEndian>

#include <algorithm>

namespace kestrel {

namespace {

// Yields the pictures of nine buttons, each as Normal, Hover and Down, with Selected before Down
// for the four tab buttons AList, MList, NowPlaying and Tools: 31 names, e.g. Button_AList_Normal,
// Button_AList_Hover, Button_AList_Selected, Button_AList_Down.
QStringList buttonPictureItems()
{
    QStringList items;
    const char *const buttons[] = {"Main",  "Refresh", "AList", "MList",   "NowPlaying",
                                   "Tools", "Mail",    "Close", "Minimize"};
    for (const char *b : buttons) {
        const QString base = QLatin1String("Button_") + QLatin1String(b) + QLatin1Char('_');
        const bool tab = qstrcmp(b, "AList") == 0 || qstrcmp(b, "MList") == 0 || qstrcmp(b, "NowPlaying") == 0
            || qstrcmp(b, "Tools") == 0;
        items << base + QLatin1String("Normal") << base + QLatin1String("Hover");
        if (tab)
            items << base + QLatin1String("Selected");
        items << base + QLatin1String("Down");
    }
    return items;
}

// "offset|length" within a data block of `size` bytes.
bool parseSpan(const QString &value, qsizetype size, qint64 *offset, qint64 *length)
{
    const qsizetype bar = value.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return false;
    bool okOffset = false, okLength = false;
    *offset = value.left(bar).trimmed().toLongLong(&okOffset);
    *length = value.mid(bar + 1).trimmed().toLongLong(&okLength);
    // Both numbers must parse and be non-negative, and the span must end inside the block; the end
    // is tested as length <= size - offset, so no sum can overflow. For size 25, "10|20" is
    // refused (20 > 15) and "10|15" is accepted.
    return okOffset && okLength && *offset >= 0 && *length >= 0 && *offset <= size && *length <= size - *offset;
}

// Empty when the bytes hold a picture of a sane size; otherwise what is wrong.
QString checkPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // size() reads only the image header, so a picture that claims huge dimensions is refused
    // before read() decodes it and allocates memory for it.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return QStringLiteral("does not decode");
    if (size.width() > kMaxThemePictureSide || size.height() > kMaxThemePictureSide)
        return QStringLiteral("is larger than %1 pixels a side").arg(kMaxThemePictureSide);
    // A header can parse while the pixel data does not, so the full decode follows the size check.
    if (reader.read().isNull())
        return QStringLiteral("does not decode");
    return {};
}

// One item a line: a blank, the opening tag, the value unescaped, the closing tag.
void writeItem(TLibXML2 &xml, const QString &item, const QString &value)
{
    xml.WAddData(QLatin1String(" <") % item % QLatin1Char('>') % value % QLatin1String("</") % item % QLatin1Char('>'));
}

void writeBlock(TLibXML2 &xml, const char *name, const QStringList &items, const TThemeDoc &doc)
{
    xml.WAddData(QLatin1String("<") + QLatin1String(name) + QLatin1Char('>'));
    // Every listed item is written, and an absent one becomes an empty element.
    for (const QString &item : items)
        writeItem(xml, item, doc.value(item));
    xml.WAddData(QLatin1String("</") + QLatin1String(name) + QLatin1Char('>'));
}

} // namespace

QByteArray ScrambleTheme(const QByteArray &plain)
{
    // Each byte is transformed on its own: one is added, wrapping within eight bits, and the
    // result is XORed with kThemeKey. The output is as long as the input.
    QByteArray out(plain.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < plain.size(); ++i)
        out[i] = char(quint8(quint8(plain[i]) + 1) ^ kThemeKey);
    return out;
}

QByteArray UnscrambleTheme(const QByteArray &scrambled)
{
    QByteArray out(scrambled.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < scrambled.size(); ++i)
        out[i] = char(quint8((quint8(scrambled[i]) ^ kThemeKey) - 1));
    return out;
}

const QStringList &ThemeDataItems()
{
    static const QStringList items = {QStringLiteral("themefilename"), QStringLiteral("themeversion"),
                                      QStringLiteral("themeauthor"),   QStringLiteral("themeauthorID"),
                                      QStringLiteral("comments"),      QStringLiteral("makerversion")};
    return items;
}

const QStringList &ThemeSettingsItems()
{
    static const QStringList items = {
        QStringLiteral("themetype"),     QStringLiteral("forcetransparentlist"), QStringLiteral("listalpha"),
        QStringLiteral("custommainpic"), QStringLiteral("customsettingspic"),    QStringLiteral("customschedulepic"),
        QStringLiteral("customtraypic"), QStringLiteral("AlphaColor"),           QStringLiteral("DisableGlowingText")};
    return items;
}

const QStringList &ThemeLayoutItems()
{
    static const QStringList items = {
        QStringLiteral("MainButtonLoc"),    QStringLiteral("LoginButtonLoc"),   QStringLiteral("AnimeButtonLoc"),
        QStringLiteral("MangaButtonLoc"),   QStringLiteral("NowPlayButtonLoc"), QStringLiteral("ToolsButtonLoc"),
        QStringLiteral("NewMailButtonLoc"), QStringLiteral("CloseButtonLoc"),   QStringLiteral("MinimizeButtonLoc"),
        QStringLiteral("MainAreaBounds"),   QStringLiteral("FiltersSearchBox"), QStringLiteral("ScheduleAreaBounds"),
        QStringLiteral("cheight"),          QStringLiteral("cwidth"),           QStringLiteral("LoginLabelLoc"),
        QStringLiteral("ButtonsLabelLoc"),  QStringLiteral("StatusLabelLoc"),   QStringLiteral("ScheduleLabelLoc"),
        QStringLiteral("LoginLabelFont"),   QStringLiteral("ButtonsLabelFont"), QStringLiteral("StatusLabelFont"),
        QStringLiteral("ScheduleLabelFont")};
    return items;
}

const QStringList &ThemeButtonPictureItems()
{
    static const QStringList items = buttonPictureItems();
    return items;
}

const QStringList &ThemeSoundItems()
{
    static const QStringList items = {
        QStringLiteral("SoundLogin"),       QStringLiteral("SoundTorrent"),      QStringLiteral("SoundError"),
        QStringLiteral("SoundUpdRequired"), QStringLiteral("SoundFileNotFound"), QStringLiteral("SoundStartUp"),
        QStringLiteral("SoundThemeError"),  QStringLiteral("SoundNewTheme"),     QStringLiteral("SoundMediaNotFound")};
    return items;
}

const QStringList &ThemeFileItems()
{
    // The list is built once, on first use. An item's index here is its rank for
    // TThemeDoc::setFile: the 31 button pictures come first, then MainPicture, SettingsPicture,
    // SchedulePicture and TrayPicture, then the sounds.
    static const QStringList items = ThemeButtonPictureItems()
        + QStringList{QStringLiteral("MainPicture"), QStringLiteral("SettingsPicture"),
                      QStringLiteral("SchedulePicture"), QStringLiteral("TrayPicture")}
        + ThemeSoundItems();
    return items;
}

bool IsThemePictureItem(const QString &item)
{
    // True for the button pictures and the four window pictures; these are the only embedded files
    // that ReadThemeBytes decodes as images.
    return !item.startsWith(QLatin1String("Sound")) && ThemeFileItems().contains(item);
}

int TThemeDoc::integer(const QString &item) const
{
    return TLibXML2::ToInt(values.value(item).trimmed());
}

void TThemeDoc::setFlag(const QString &item, bool on)
{
    // flag() compares case-sensitively with "True", so any other spelling in a file that was read
    // counts as off.
    values[item] = on ? QStringLiteral("True") : QStringLiteral("False");
}

const QByteArray *TThemeDoc::file(const QString &item) const
{
    for (const TThemeItem &f : files)
        if (f.name == item)
            return f.data.isEmpty() ? nullptr : &f.data;
    return nullptr;
}

void TThemeDoc::setFile(const QString &item, const QByteArray &data)
{
    for (TThemeItem &f : files)
        if (f.name == item) {
            f.data = data;
            return;
        }
    // New files go to their place in the usual order.
    const qsizetype rank = ThemeFileItems().indexOf(item);
    auto at = std::find_if(files.begin(), files.end(),
                           [&](const TThemeItem &f) { return ThemeFileItems().indexOf(f.name) > rank; });
    files.insert(at, TThemeItem{item, data});
}

void TThemeDoc::removeFile(const QString &item)
{
    // Removes every file of that name, not just the first one.
    files.removeIf([&](const TThemeItem &f) { return f.name == item; });
}

TThemeDoc NewThemeDoc(const QString &name)
{
    TThemeDoc doc;
    doc.values[QStringLiteral("themefilename")] = name;
    doc.values[QStringLiteral("themeversion")] = QStringLiteral("1");
    doc.values[QStringLiteral("themeauthorID")] = QStringLiteral("0");
    doc.values[QStringLiteral("comments")] = QStringLiteral("Comments");
    doc.values[QStringLiteral("makerversion")] = QString::number(kMakerVersion);
    doc.values[QStringLiteral("themetype")] = QStringLiteral("1");
    doc.values[QStringLiteral("listalpha")] = QStringLiteral("128");
    doc.values[QStringLiteral("AlphaColor")] = QStringLiteral("8421504");
    for (const char *flag : {"forcetransparentlist", "custommainpic", "customsettingspic", "customschedulepic",
                             "customtraypic", "DisableGlowingText"})
        doc.setFlag(QLatin1String(flag), false);
    return doc;
}

TThemeReadResult ReadThemeBytes(const QByteArray &bytes)
{
    if (bytes.size() > kMaxThemeFileSize)
        return {{}, QStringLiteral("the file is larger than %1 MB").arg(kMaxThemeFileSize / (1024 * 1024))};
    if (bytes.size() < 4)
        return {{}, QStringLiteral("the file is too short")};
    // The first four bytes give the description's length n, and the data block is everything after
    // the description. For a 100-byte file with n = 90, the description is bytes 4 to 93 and the
    // data block is bytes 94 to 99; n = 97 is refused because only 96 bytes follow the prefix.
    const qint32 n = qFromLittleEndian<qint32>(bytes.constData());
    if (n == 0)
        return {{}, QStringLiteral("the description is empty")};
    if (n < 0)
        return {{}, QStringLiteral("the description length is negative")};
    if (n > bytes.size() - 4)
        return {{}, QStringLiteral("the description runs past the end of the file")};
    const QByteArray description = UnscrambleTheme(bytes.mid(4, n));
    const QByteArray data = UnscrambleTheme(bytes.mid(4 + qsizetype(n)));

    QString text = platform::decodeText(description);
    const qsizetype eol = text.indexOf(QLatin1Char('\n'));
    QString first = text.left(eol < 0 ? text.size() : eol);
    // A file with CRLF line ends is accepted: one trailing carriage return is dropped before the
    // exact header comparison.
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    if (first != QLatin1String(kThemeHeader))
        return {{}, QStringLiteral("the first line is not the theme header")};
    // The XML helper parses only the text after the header line. With no newline, nothing remains
    // and no values are read.
    text = eol < 0 ? QString() : text.mid(eol + 1);

    TLibXML2 xml;
    xml.Data = text;
    TThemeDoc doc;
    auto readBlock = [&](const char *block, const QStringList &items) {
        xml.SetMainNode(QLatin1String(block));
        if (!xml.LoadNode(1))
            return;
        for (const QString &item : items)
            if (xml.NodeData.contains(QLatin1Char('<') + item + QLatin1Char('>'), Qt::CaseInsensitive))
                doc.values[item] = xml.GetItem(item).trimmed();
    };
    readBlock("themedata", ThemeDataItems());
    readBlock("themesettings", ThemeSettingsItems());
    readBlock("themedata2", ThemeLayoutItems());

    xml.SetMainNode(QStringLiteral("files"));
    struct Span {
        QString name;
        qint64 offset, length;
    };
    QList<Span> spans;
    if (xml.LoadNode(1)) {
        for (const QString &item : ThemeFileItems()) {
            const QString value = xml.GetItem(item);
            if (!value.contains(QLatin1Char('|')))
                continue; // missing: that picture stays as it was
            qint64 offset = 0, length = 0;
            // One bad span refuses the whole file, even when the other items are fine.
            if (!parseSpan(value, data.size(), &offset, &length))
                return {{}, QStringLiteral("the item %1 lies outside the data block").arg(item)};
            spans.append({item, offset, length});
        }
    }
    // Files end up in data block order, and the stable sort keeps ThemeFileItems order among spans
    // that share an offset.
    std::stable_sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.offset < b.offset; });
    for (const Span &s : spans) {
        const QByteArray part = data.mid(s.offset, s.length);
        // Empty parts skip the picture check but are still kept; file() reports them as absent.
        if (!part.isEmpty() && IsThemePictureItem(s.name)) {
            const QString wrong = checkPicture(part);
            if (!wrong.isEmpty())
                return {{}, QStringLiteral("the picture %1 %2").arg(s.name, wrong)};
        }
        doc.files.append({s.name, part});
    }
    return {std::move(doc), {}};
}

TThemeReadResult ReadThemeFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {{}, QStringLiteral("the file is missing")};
    // The size is checked on disk before reading, so an oversized file is never loaded into
    // memory.
    if (info.size() > kMaxThemeFileSize)
        return {{}, QStringLiteral("the file is larger than %1 MB").arg(kMaxThemeFileSize / (1024 * 1024))};
    QByteArray bytes;
    QString error;
    if (!platform::readFile(path, &bytes, &error))
        return {{}, QStringLiteral("the file cannot be read: %1").arg(error)};
    return ReadThemeBytes(bytes);
}

QByteArray WriteThemeBytes(const TThemeDoc &doc)
{
    TLibXML2 xml;
    xml.WNew();
    xml.WAddData(QLatin1String(kThemeHeader));
    writeBlock(xml, "themedata", ThemeDataItems(), doc);
    QByteArray data;
    xml.WAddData(QStringLiteral("<files>"));
    for (const TThemeItem &f : doc.files) {
        // Each offset is the running total of the earlier files, so files of 5 and 3 bytes are
        // recorded as "0|5" and "5|3".
        writeItem(xml, f.name, QString::number(data.size()) + QLatin1Char('|') + QString::number(f.data.size()));
        data += f.data;
    }
    xml.WAddData(QStringLiteral("</files>"));
    writeBlock(xml, "themesettings", ThemeSettingsItems(), doc);
    writeBlock(xml, "themedata2", ThemeLayoutItems(), doc);

    const QByteArray description = ScrambleTheme(platform::encodeText(xml.Data));
    QByteArray out(4, Qt::Uninitialized);
    // Scrambling keeps the length, so the prefix is the byte count of the encoded description that
    // ReadThemeBytes will unscramble.
    qToLittleEndian<qint32>(qint32(description.size()), out.data());
    return out + description + ScrambleTheme(data);
}

QString ThemeLoadingFailedMessage(const QString &name, const QString &error)
{
    // Gives, for example, "Theme Loading Failed: Dark (the file is too short)"; with an empty
    // error the parentheses are left out.
    return QStringLiteral("Theme Loading Failed: ") + name
        + (error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')'));
}

} // namespace kestrel
