// Draws the program's own sample theme "Dusk" and writes it as a theme file:
// kestrel-mktheme OUTPUT_FOLDER. Everything in it is drawn here.
#include "themes/ThemeFile.h"
#include "themes/ThemeValues.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cmath>

using namespace kestrel;

namespace {

const QColor kOrange(0xff, 0x80, 0x00);
const QColor kNight(0x1c, 0x26, 0x3a);
const QColor kSky(0x2e, 0x46, 0x6e);

QByteArray png(const QImage &img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

enum class State { Normal, Hover, Down, Selected };

QColor face(State s)
{
    switch (s) {
    case State::Hover: return kSky.lighter(140);
    case State::Down: return kOrange.darker(130);
    case State::Selected: return kOrange;
    case State::Normal: break;
    }
    return kSky;
}

// A rounded button with a caption, or a glyph when the caption is one letter.
QImage button(int w, int h, const QString &caption, State s)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the Normal state gets the dimmer outline (kOrange.darker(150)); Hover, Down and
    // Selected all get full orange, so the rim brightens as soon as the pointer arrives.
    p.setPen(QPen(s == State::Normal ? kOrange.darker(150) : kOrange, 1.5));
    p.setBrush(face(s));
    // Inset by one pixel on every side so the 1.5-wide antialiased pen is not clipped at the image
    // edge.
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 7, 7);
    QFont f;
    f.setPixelSize(caption.size() == 1 ? h * 6 / 10 : 13);
    f.setBold(true);
    p.setFont(f);
    // The Selected face is plain orange, so its caption switches to the dark night colour; every
    // other state uses white.
    p.setPen(s == State::Selected ? kNight : Qt::white);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, caption);
    return img;
}

// The window's background: an opaque body inside a soft translucent rim.
QImage mainPicture(int w, int h)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Six nested rects, each one pixel further in and alpha 30, overlap so the shadow thickens
    // inward: the outer pixel gets one layer, the sixth ring six.
    for (int i = 0; i < 6; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawRoundedRect(QRectF(i, i, w - 2 * i, h - 2 * i), 18, 18);
    }
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, kSky);
    g.setColorAt(1, kNight);
    p.setBrush(g);
    p.setPen(QPen(kOrange, 2));
    // The opaque body begins at inset 6, exactly where the shadow rings stop.
    p.drawRoundedRect(QRectF(6, 6, w - 12, h - 12), 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // Darker well from y = 70 down to h - 60; for the 880x520 picture it spans 12..868 by 70..460
    // and encloses MainAreaBounds (16, 74, 848, 366).
    p.drawRoundedRect(QRectF(12, 70, w - 24, h - 130), 6, 6);
    return img;
}

// The settings window's background: light enough for dark text, with a dusk
// band behind the page buttons on the left.
QImage settingsPicture(int w, int h)
{
    // Opaque format with no transparent fill, because the body gradient below covers every pixel.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient body(0, 0, w, h);
    body.setColorAt(0, QColor(0xfb, 0xf6, 0xf0));
    body.setColorAt(1, QColor(0xee, 0xf0, 0xf6));
    p.fillRect(img.rect(), body);
    QLinearGradient band(0, 0, 0, h);
    band.setColorAt(0, kSky);
    band.setColorAt(1, kNight);
    // The band is a fixed 146 pixels wide whatever w is, with a 3-pixel orange divider at x 146 to
    // 148.
    p.fillRect(QRect(0, 0, 146, h), band);
    p.fillRect(QRect(146, 0, 3, h), kOrange);
    return img;
}

QImage sideBar(int w, int h, const QString &text)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, kOrange);
    g.setColorAt(1, kNight);
    p.fillRect(img.rect(), g);
    QFont f;
    f.setPixelSize(w * 6 / 10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Moving the origin to three quarters across and 8 pixels above the bottom, then turning -90
    // degrees, makes the text run upward; at w = 24 the origin is x = 18 and the font 14 pixels.
    p.translate(w * 0.75, h - 8);
    p.rotate(-90);
    p.drawText(0, 0, text);
    return img;
}

QImage panel(int w, int h)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, kNight);
    g.setColorAt(1, kSky);
    p.fillRect(img.rect(), g);
    p.setPen(QPen(kOrange, 2));
    // Drawn at inset 1 so the 2-pixel frame stays inside the image.
    p.drawRect(QRectF(1, 1, w - 2, h - 2));
    return img;
}

// A short rising chime as 16-bit mono WAV.
QByteArray chime(double from, double to)
{
    // A quarter second: 22050 / 4 = 5512 samples, 11024 bytes of PCM.
    const int rate = 22050, samples = rate / 4;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // The frequency moves linearly from `from` at the first sample toward `to`, reaching it
        // only just past the last one.
        const double t = double(i) / rate, f = from + (to - from) * i / samples;
        // The exponential fade leaves about exp(-1.5) ≈ 0.22 of the 9000 peak at the end, so
        // samples stay well inside qint16.
        const double envelope = std::exp(-6.0 * t);
        qToLittleEndian<qint16>(qint16(9000 * envelope * std::sin(2 * M_PI * f * t)), pcm.data() + 2 * i);
    }
    // 44-byte RIFF/WAVE header; every numeric field is written little-endian by the two helpers.
    QByteArray h(44, '\0');
    auto u32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, h.data() + at); };
    auto u16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, h.data() + at); };
    memcpy(h.data(), "RIFF", 4);
    // The RIFF size counts everything after its own field: 36 more header bytes plus the data.
    u32(4, 36 + pcm.size());
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    // 16-byte fmt chunk: format 1 (PCM), one channel, the rate, byte rate rate * 2, block align 2
    // and 16 bits, all consistent with one 2-byte sample per frame.
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, rate);
    u32(28, rate * 2);
    u16(32, 2);
    u16(34, 16);
    memcpy(h.data() + 36, "data", 4);
    u32(40, pcm.size());
    return h + pcm;
}

void setBounds(TThemeDoc &doc, const char *item, int l, int t, int w, int h)
{
    doc.values[QLatin1String(item)] = FormatThemeBounds(l, t, w, h);
}

TThemeDoc dusk()
{
    TThemeDoc doc = NewThemeDoc(QStringLiteral("Dusk"));
    doc.values[QStringLiteral("themeauthor")] = QStringLiteral("Kestrel");
    doc.values[QStringLiteral("comments")] =
        QStringLiteral("Dusk: Kestrel's own sample theme, drawn by kestrel-mktheme.");
    doc.values[QStringLiteral("AlphaColor")] = QString::number(0xFF00FF); // magenta key
    for (const char *flag : {"custommainpic", "customsettingspic", "customschedulepic", "customtraypic"})
        doc.setFlag(QLatin1String(flag), true);

    // Each row pairs an image name prefix and a bounds key with the caption and rectangle; tab
    // rows also get a Selected image.
    const struct {
        const char *button, *loc, *caption;
        int l, t, w, h;
        bool tab;
    } buttons[] = {
        {"Main", "MainButtonLoc", "K", 14, 12, 48, 48, false},
        {"Refresh", "LoginButtonLoc", "\u21bb", 68, 12, 48, 48, false},
        {"AList", "AnimeButtonLoc", "Anime", 130, 18, 96, 36, true},
        {"MList", "MangaButtonLoc", "Manga", 232, 18, 96, 36, true},
        {"NowPlaying", "NowPlayButtonLoc", "Playing", 334, 18, 96, 36, true},
        {"Tools", "ToolsButtonLoc", "Tools", 436, 18, 96, 36, true},
        {"Mail", "NewMailButtonLoc", "@", 784, 22, 28, 28, false},
        {"Minimize", "MinimizeButtonLoc", "_", 820, 14, 24, 24, false},
        {"Close", "CloseButtonLoc", "x", 848, 14, 24, 24, false},
    };
    for (const auto &b : buttons) {
        // For example "Button_AList_", to which each state name is appended.
        const QString base = QLatin1String("Button_") + QLatin1String(b.button) + QLatin1Char('_');
        const QString caption = QString::fromUtf8(b.caption);
        doc.setFile(base + QLatin1String("Normal"), png(button(b.w, b.h, caption, State::Normal)));
        doc.setFile(base + QLatin1String("Hover"), png(button(b.w, b.h, caption, State::Hover)));
        // Only tab buttons get a Selected image; the others get Normal, Hover and Down.
        if (b.tab)
            doc.setFile(base + QLatin1String("Selected"), png(button(b.w, b.h, caption, State::Selected)));
        doc.setFile(base + QLatin1String("Down"), png(button(b.w, b.h, caption, State::Down)));
        setBounds(doc, b.loc, b.l, b.t, b.w, b.h);
    }
    // Wide enough for the list page's filter rows.
    setBounds(doc, "MainAreaBounds", 16, 74, 848, 366);
    setBounds(doc, "FiltersSearchBox", 676, 470, 188, 24);
    setBounds(doc, "ScheduleAreaBounds", 10, 10, 160, 90);
    // These match the 880x520 MainPicture drawn below.
    doc.values[QStringLiteral("cheight")] = QStringLiteral("520");
    doc.values[QStringLiteral("cwidth")] = QStringLiteral("880");
    setBounds(doc, "LoginLabelLoc", 20, 470, 200, 18);
    setBounds(doc, "ButtonsLabelLoc", 132, 56, 300, 16);
    setBounds(doc, "StatusLabelLoc", 20, 490, 600, 18);
    setBounds(doc, "ScheduleLabelLoc", 180, 20, 110, 80);
    const TThemeFont orange{QStringLiteral("DejaVu Sans"), 9, 0x0080FF, true, false, false, false};
    const TThemeFont pale{QStringLiteral("DejaVu Sans"), 9, 0xF0E0D0, false, false, false, false};
    doc.values[QStringLiteral("LoginLabelFont")] = FormatThemeFont(orange);
    doc.values[QStringLiteral("ButtonsLabelFont")] = FormatThemeFont(orange);
    doc.values[QStringLiteral("StatusLabelFont")] = FormatThemeFont(pale);
    doc.values[QStringLiteral("ScheduleLabelFont")] = FormatThemeFont(pale);

    doc.setFile(QStringLiteral("MainPicture"), png(mainPicture(880, 520)));
    doc.setFile(QStringLiteral("SettingsPicture"), png(settingsPicture(800, 500)));
    doc.setFile(QStringLiteral("SchedulePicture"), png(panel(300, 110)));
    doc.setFile(QStringLiteral("TrayPicture"), png(sideBar(24, 300, QStringLiteral("Kestrel Dusk"))));
    // The new-theme chime rises an octave, 440 to 880 Hz; the error one falls an octave, 440 to
    // 220 Hz.
    doc.setFile(QStringLiteral("SoundNewTheme"), chime(440, 880));
    doc.setFile(QStringLiteral("SoundError"), chime(440, 220));
    return doc;
}

} // namespace

int main(int argc, char **argv)
{
    // The GUI application object is created before any QFont or text painting, which need it.
    QGuiApplication app(argc, argv);
    // Exit code 2 means no output folder was given; 1 means the file could not be opened or fully
    // written.
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The result is not checked; if the folder could not be made, the open below fails and returns
    // 1.
    QDir().mkpath(out);
    QFile f(QDir(out).filePath(QStringLiteral("Dusk") + QLatin1String(kThemeExtension)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const QByteArray bytes = WriteThemeBytes(dusk());
    // Succeeds only when every byte was written and the flush went through.
    return f.write(bytes) == bytes.size() && f.flush() ? 0 : 1;
}
