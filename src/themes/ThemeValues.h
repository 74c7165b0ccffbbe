#pragma once
// The layout values of a theme: bounds "left,top,width,height" and fonts
// "color,size,name,styles".
#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace kestrel {

struct TThemeBounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool hasSize = false; // the value held a width and a height
    bool operator==(const TThemeBounds &) const = default;
};

struct TThemeFont {
    QString Name;
    int Size = 0;
    int Color = 0; // red in the low byte, then green, then blue
    bool bold = false, italic = false, underline = false, strikeOut = false;
    bool operator==(const TThemeFont &) const = default;
};

// Null when the value does not start with two whole numbers; a third and
// fourth number give the size. Parts are split at commas, empty parts skipped.
std::optional<TThemeBounds> ParseThemeBounds(const QString &value);
QString FormatThemeBounds(int left, int top, int width, int height);

// Null unless colour and size are whole numbers (size 1 to 200) and a face
// name is given.
std::optional<TThemeFont> ParseThemeFont(const QString &value);
QString FormatThemeFont(const TThemeFont &font);
// "fsBold" or "#", then "fsItalic", "fsUnderline", "fsStrikeOut" as set.
QString ThemeFontStyleText(const TThemeFont &font);

// Colours are stored red in the low byte.
QColor ThemeColor(int value);
int ThemeColorValue(const QColor &color);
QFont ThemeQFont(const TThemeFont &font);

} // namespace kestrel
