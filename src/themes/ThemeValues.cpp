/*
 * Converts a theme's comma-separated text values to bounds, fonts and colours and back. Each
 * parser reads whole numbers through number() and refuses a value by returning null. The Format
 * functions write the same comma forms that the parsers read.
 */
#include "themes/ThemeValues.h"

#include <QStringList>

namespace kestrel {

namespace {

QStringList parts(const QString &value)
{
    QStringList out;
    // Trimming runs after the split, so a part holding only spaces is dropped as well: "10,
    // 20,,30" gives three parts.
    for (const QString &p : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

std::optional<int> number(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

std::optional<TThemeBounds> ParseThemeBounds(const QString &value)
{
    const QStringList p = parts(value);
    if (p.size() < 2)
        return std::nullopt;
    const auto left = number(p[0]), top = number(p[1]);
    if (!left || !top)
        return std::nullopt;
    TThemeBounds b;
    b.left = *left;
    b.top = *top;
    // The size counts only when both numbers read and neither is negative; "5,6,-1,4" keeps left 5
    // and top 6 with hasSize false.
    if (p.size() >= 4) {
        const auto w = number(p[2]), h = number(p[3]);
        if (w && h && *w >= 0 && *h >= 0) {
            b.width = *w;
            b.height = *h;
            b.hasSize = true;
        }
    }
    return b;
}

QString FormatThemeBounds(int left, int top, int width, int height)
{
    return QStringLiteral("%1,%2,%3,%4").arg(left).arg(top).arg(width).arg(height);
}

std::optional<TThemeFont> ParseThemeFont(const QString &value)
{
    // The face name may not hold a comma; the style text is the fourth part.
    const QStringList p = value.split(QLatin1Char(','));
    if (p.size() < 3)
        return std::nullopt;
    const auto color = number(p[0].trimmed()), size = number(p[1].trimmed());
    const QString name = p[2].trimmed();
    if (!color || !size || *size < 1 || *size > 200 || name.isEmpty())
        return std::nullopt;
    TThemeFont f;
    f.Color = *color;
    f.Size = *size;
    f.Name = name;
    // Everything after the name is joined again, so "255,12,Arial,fsBold,fsItalic" gives the
    // styles "fsBold,fsItalic" and sets both flags.
    const QString styles = p.size() > 3 ? p.mid(3).join(QLatin1Char(',')) : QString();
    f.bold = styles.contains(QLatin1String("fsBold"));
    f.italic = styles.contains(QLatin1String("fsItalic"));
    f.underline = styles.contains(QLatin1String("fsUnderline"));
    f.strikeOut = styles.contains(QLatin1String("fsStrikeOut"));
    return f;
}

QString ThemeFontStyleText(const TThemeFont &font)
{
    // "#" takes the place of fsBold, so the style text is never empty; the parser only looks for
    // the words, so "#fsItalic" reads back as italic alone.
    QString s = font.bold ? QStringLiteral("fsBold") : QStringLiteral("#");
    if (font.italic)
        s += QLatin1String("fsItalic");
    if (font.underline)
        s += QLatin1String("fsUnderline");
    if (font.strikeOut)
        s += QLatin1String("fsStrikeOut");
    return s;
}

QString FormatThemeFont(const TThemeFont &font)
{
    return QStringLiteral("%1,%2,%3,%4").arg(font.Color).arg(font.Size).arg(font.Name, ThemeFontStyleText(font));
}

QColor ThemeColor(int value)
{
    // 0x123456 gives red 0x56, green 0x34 and blue 0x12; ThemeColorValue packs them back the same
    // way.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

int ThemeColorValue(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QFont ThemeQFont(const TThemeFont &font)
{
    QFont f(font.Name, font.Size);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    return f;
}

} // namespace kestrel
