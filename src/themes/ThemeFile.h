#pragma once
// The theme file: a length-prefixed scrambled description (four blocks of
// items) followed by the scrambled data block that holds the embedded files.
// The reader trusts nothing in the file: lengths, offsets and pictures are
// checked before anything is used.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrel {

inline constexpr char kThemeExtension[] = ".kestrel2theme";
inline constexpr char kThemeHeader[] = "// #Kestrel 2 Theme File#";
inline constexpr quint8 kThemeKey = 0x5A;
// Larger files are refused unread.
inline constexpr qint64 kMaxThemeFileSize = 64ll * 1024 * 1024;
// Embedded pictures wider or taller than this are refused.
inline constexpr int kMaxThemePictureSide = 8192;
inline constexpr int kMakerVersion = 29017;

// Scrambling of the description and of the data block, each from its first byte.
QByteArray ScrambleTheme(const QByteArray &plain);
QByteArray UnscrambleTheme(const QByteArray &scrambled);

// Item names of the four blocks, in the order the writer puts them.
const QStringList &ThemeDataItems();     // themedata
const QStringList &ThemeSettingsItems(); // themesettings
const QStringList &ThemeLayoutItems();   // themedata2
// Embedded files in data block order: the button pictures, the four window
// pictures, the sounds.
const QStringList &ThemeFileItems();
const QStringList &ThemeButtonPictureItems();
const QStringList &ThemeSoundItems();
bool IsThemePictureItem(const QString &item);

struct TThemeItem {
    QString name;
    QByteArray data;
};

// One theme file's content. Values of the three text blocks by item name
// (themedata, themesettings and themedata2 share no names); embedded files in
// data block order.
struct TThemeDoc {
    QMap<QString, QString> values;
    QList<TThemeItem> files;

    QString value(const QString &item) const { return values.value(item); }
    bool flag(const QString &item) const { return values.value(item) == QLatin1String("True"); }
    int integer(const QString &item) const;
    void setFlag(const QString &item, bool on);
    // An embedded file, or null when the theme has none of that name (or an empty one).
    const QByteArray *file(const QString &item) const;
    void setFile(const QString &item, const QByteArray &data);
    void removeFile(const QString &item);
};

// The writer's defaults of a new theme (type 1, alpha 128, grey key colour).
TThemeDoc NewThemeDoc(const QString &name);

struct TThemeReadResult {
    std::optional<TThemeDoc> doc;
    QString error; // what is wrong, for "Theme Loading Failed: NAME (error)"
};

// Reads a whole theme file held in memory.
TThemeReadResult ReadThemeBytes(const QByteArray &bytes);
// Reads the file at `path`; refuses files over the size cap unread.
TThemeReadResult ReadThemeFile(const QString &path);

// The bytes of a theme file; files keep the order of doc.files.
QByteArray WriteThemeBytes(const TThemeDoc &doc);

// The message shown when a theme is refused.
QString ThemeLoadingFailedMessage(const QString &name, const QString &error);

} // namespace kestrel
