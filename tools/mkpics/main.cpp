// Draws the program's own pictures and writes the .qrc that packs them.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

namespace {

void drawBird(QPainter &p, QRectF r, QColor body)
{
    // A stylised falcon: two swept wings and a body.
    QPainterPath path;
    const qreal w = r.width(), h = r.height(), x = r.left(), y = r.top();
    // Every coordinate is a fraction of r, so the shape scales into any rectangle. The outline
    // runs from the head at (50%, 20%) out to the right wing tip (100%, 45%), back into the body,
    // and down a tail notched at 82%. It ends with the mirrored left wing.
    path.moveTo(x + 0.50 * w, y + 0.20 * h);
    path.cubicTo(x + 0.70 * w, y + 0.25 * h, x + 0.85 * w, y + 0.30 * h, x + 1.00 * w, y + 0.45 * h);
    path.cubicTo(x + 0.80 * w, y + 0.42 * h, x + 0.65 * w, y + 0.45 * h, x + 0.56 * w, y + 0.55 * h);
    path.lineTo(x + 0.60 * w, y + 0.95 * h);
    path.lineTo(x + 0.50 * w, y + 0.82 * h);
    path.lineTo(x + 0.40 * w, y + 0.95 * h);
    path.lineTo(x + 0.44 * w, y + 0.55 * h);
    path.cubicTo(x + 0.35 * w, y + 0.45 * h, x + 0.20 * w, y + 0.42 * h, x + 0.00 * w, y + 0.45 * h);
    path.cubicTo(x + 0.15 * w, y + 0.30 * h, x + 0.30 * w, y + 0.25 * h, x + 0.50 * w, y + 0.20 * h);
    // The pen is turned off, so only the fill is painted and no stroke width spills past r.
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(path);
}

QImage canvas(int w, int h)
{
    // Premultiplied ARGB is filled with transparency, so any pixel left unpainted stays
    // see-through in the saved PNG.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage splash()
{
    QImage img = canvas(420, 260);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 260);
    g.setColorAt(0, QColor(0x2b, 0x3a, 0x55));
    g.setColorAt(1, QColor(0x10, 0x16, 0x22));
    // Opaque to the corners: without a compositor, transparent pixels show black.
    p.fillRect(img.rect(), g);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xff, 0x80, 0x00), 3));
    // A 3-pixel pen is centred on the path. With a 1.5 inset and a width of 417, the stroke spans
    // exactly 0 to 420 across and 0 to 260 down, wholly inside the image.
    p.drawRect(QRectF(1.5, 1.5, 417, 257));
    // The bird's rectangle is centred horizontally: 150 + 120 / 2 = 210, which is half of 420.
    drawBird(p, QRectF(150, 30, 120, 110), QColor(0xff, 0x80, 0x00));
    QFont f;
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 150, 420, 50), Qt::AlignCenter, QStringLiteral("Kestrel"));
    f.setPixelSize(16);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(0xc8, 0xd0, 0xe0));
    p.drawText(QRectF(0, 200, 420, 30), Qt::AlignCenter, QStringLiteral("keeps your list in step"));
    return img;
}

QImage icon(int size, QColor bg, QColor fg)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    // The 0.5 inset and the diameter of size - 1 keep the antialiased edge of the disc inside the
    // image.
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    // The bird is inset by 12% on each side; at 128 pixels its rectangle runs from about 15.4 to
    // 112.6.
    drawBird(p, QRectF(size * 0.12, size * 0.12, size * 0.76, size * 0.76), fg);
    return img;
}

QImage sideBar()
{
    QImage img = canvas(24, 256);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 256);
    g.setColorAt(0, QColor(0xff, 0x80, 0x00));
    g.setColorAt(1, QColor(0x2b, 0x3a, 0x55));
    p.fillRect(img.rect(), g);
    // The translation moves the origin to x 17, 10 pixels above the bottom, and the -90 degree
    // turn then makes the text run upward from there.
    p.translate(17, 246);
    p.rotate(-90);
    QFont f;
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(0, 0, QStringLiteral("Kestrel"));
    return img;
}

QImage labelled(int w, int h, const QString &text, QColor bg)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(bg);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    QFont f;
    // The font grows with the height but never drops below 10 pixels; a 120-pixel-high picture
    // gets 15.
    f.setPixelSize(qMax(10, h / 8));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter | Qt::TextWordWrap, text);
    return img;
}

// The schedule status window: a light card of 340 x 200 with the well of the
// player's live picture in its top left corner (192 x 142), the bird beside
// it, and room for one line of black text along the bottom.
// The settings window's background, stretched over it: light for dark text,
// a pale band behind the page buttons and the bird faintly in a corner.
QImage settings()
{
    // RGB32 has no alpha channel, so this picture is opaque everywhere and starts white.
    QImage img(800, 500, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, 500);
    band.setColorAt(0, QColor(0xe8, 0xee, 0xf7));
    band.setColorAt(1, QColor(0xdc, 0xe4, 0xf0));
    // The left band is 146 pixels wide, followed by a 2-pixel orange separator at alpha 90.
    p.fillRect(QRect(0, 0, 146, 500), band);
    p.fillRect(QRect(146, 0, 2, 500), QColor(0xff, 0x80, 0x00, 90));
    // The opacity applies to everything painted afterwards, so only the bird in the lower right is
    // faint.
    p.setOpacity(0.08);
    drawBird(p, QRectF(630, 330, 160, 150), QColor(0x3a, 0x4a, 0x6a));
    return img;
}

QImage schedule()
{
    // The card is filled at alpha 245, so it is almost opaque, and its corners outside the rounded
    // rectangle stay transparent.
    QImage img = canvas(340, 200);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2b, 0x3a, 0x55), 2));
    p.setBrush(QColor(0xf4, 0xf1, 0xea, 245));
    p.drawRoundedRect(QRectF(1, 1, 338, 198), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x24, 0x2c));
    // The dark well is painted after the card from the origin, so it covers the card's border at
    // the top left.
    p.drawRoundedRect(QRectF(0, 0, 192, 142), 8, 8);
    drawBird(p, QRectF(214, 14, 104, 104), QColor(0xff, 0x80, 0x00));
    QFont f;
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x2b, 0x3a, 0x55));
    // The label sits just under the bird, whose rectangle ends at y 118.
    p.drawText(QRectF(200, 118, 130, 20), Qt::AlignCenter, QStringLiteral("Scheduled update"));
    return img;
}

// The tray icon in one of its states: the bird on its disc, greyed when
// logged out, with a badge in the lower right corner for the others.
enum class TrayBadge { None, Busy, Idle, Loading, Scheduled, Error };

QImage trayIcon(bool loggedOut, TrayBadge badge)
{
    // At 44 pixels the disc and the bird use the same inset scheme as icon(). loggedOut swaps both
    // colours for greys.
    const int size = 44;
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(loggedOut ? QColor(0x70, 0x70, 0x70) : QColor(0x2b, 0x3a, 0x55));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    drawBird(p, QRectF(size * 0.10, size * 0.08, size * 0.72, size * 0.72),
             loggedOut ? QColor(0xc8, 0xc8, 0xc8) : QColor(0xff, 0x80, 0x00));
    if (badge == TrayBadge::None)
        return img;

    // The badge fills the lower-right quarter: at 44 pixels it spans 22 to 43.5 in both
    // directions, giving r = 10.75.
    const QRectF b(size * 0.50, size * 0.50, size * 0.50 - 0.5, size * 0.50 - 0.5);
    // Scheduled falls through to purple. None never reaches this point because of the early return
    // above.
    const QColor fill = badge == TrayBadge::Error ? QColor(0xd0, 0x20, 0x20)
        : badge == TrayBadge::Idle                ? QColor(0x2e, 0xa0, 0x43)
        : badge == TrayBadge::Busy                ? QColor(0xf0, 0xb0, 0x00)
        : badge == TrayBadge::Loading             ? QColor(0x20, 0x78, 0xd0)
                                                  : QColor(0x80, 0x40, 0xc0);
    p.setBrush(fill);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(b);
    // Round caps make each drawPoint a round dot 2.6 pixels across, which gives the dot of "!" and
    // the busy dots.
    QPen mark(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(mark);
    p.setBrush(Qt::NoBrush);
    const QPointF c = b.center();
    const qreal r = b.width() / 2;
    switch (badge) {
    case TrayBadge::Error: // "!"
        p.drawLine(QPointF(c.x(), c.y() - r * 0.55), QPointF(c.x(), c.y() + r * 0.12));
        p.drawPoint(QPointF(c.x(), c.y() + r * 0.50));
        break;
    case TrayBadge::Idle: // a tick
        p.drawPolyline(QPolygonF({QPointF(c.x() - r * 0.50, c.y()), QPointF(c.x() - r * 0.12, c.y() + r * 0.40),
                                  QPointF(c.x() + r * 0.52, c.y() - r * 0.40)}));
        break;
    case TrayBadge::Busy: // three dots
        // The three dots sit half a radius apart, about 5.4 pixels at this size.
        for (int i = -1; i <= 1; ++i)
            p.drawPoint(QPointF(c.x() + i * r * 0.50, c.y()));
        break;
    case TrayBadge::Loading: // an arrow down
        p.drawLine(QPointF(c.x(), c.y() - r * 0.55), QPointF(c.x(), c.y() + r * 0.45));
        p.drawPolyline(QPolygonF({QPointF(c.x() - r * 0.42, c.y() + r * 0.05), QPointF(c.x(), c.y() + r * 0.47),
                                  QPointF(c.x() + r * 0.42, c.y() + r * 0.05)}));
        break;
    case TrayBadge::Scheduled: // a clock's hands
        p.drawPolyline(QPolygonF({QPointF(c.x(), c.y() - r * 0.58), c, QPointF(c.x() + r * 0.45, c.y() + r * 0.20)}));
        break;
    case TrayBadge::None: break;
    }
    return img;
}

QImage cursor()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x60, 0xc0), 4));
    // Qt arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock.
    // The arc therefore stops at six o'clock and leaves the lower-right quarter open.
    p.drawArc(QRectF(4, 4, 24, 24), 0, 270 * 16);
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    // The QGuiApplication is created before any painting because drawing text needs the GUI font
    // system.
    QGuiApplication app(argc, argv);
    // The output directory is the only argument. Without it the program exits with 2 before
    // drawing anything.
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Each name serves as the PNG file name and as the alias in the .qrc.
    const QList<QPair<QString, QImage>> pics = {
        {QStringLiteral("FATEPIC"), splash()},
        {QStringLiteral("TRAY"), sideBar()},
        {QStringLiteral("SETTINGS"), settings()},
        {QStringLiteral("SCHEDULE"), schedule()},
        {QStringLiteral("FOXYALPHA"), icon(128, QColor(0, 0, 0, 0), QColor(0xff, 0x80, 0x00, 200))},
        {QStringLiteral("FOXYFULL"), icon(128, QColor(0x2b, 0x3a, 0x55), QColor(0xff, 0x80, 0x00))},
        {QStringLiteral("THUMBNOTAVAIL"), labelled(160, 120, QStringLiteral("No preview"), QColor(0x55, 0x55, 0x55))},
        {QStringLiteral("VISTACURSOR"), cursor()},
        {QStringLiteral("KESTREL"), icon(64, QColor(0x2b, 0x3a, 0x55), QColor(0xff, 0x80, 0x00))},
        {QStringLiteral("TRAYICON"), icon(22, QColor(0x2b, 0x3a, 0x55), QColor(0xff, 0x80, 0x00))},
        // The tray's pictures by state, in the order of their numbers.
        {QStringLiteral("TRAYOFFLINE"), trayIcon(true, TrayBadge::None)},
        {QStringLiteral("TRAYLOGGINGIN"), trayIcon(false, TrayBadge::Busy)},
        {QStringLiteral("TRAYIDLE"), trayIcon(false, TrayBadge::Idle)},
        {QStringLiteral("TRAYLOADING"), trayIcon(false, TrayBadge::Loading)},
        {QStringLiteral("TRAYSCHEDULED"), trayIcon(false, TrayBadge::Scheduled)},
        {QStringLiteral("TRAYERROR"), trayIcon(true, TrayBadge::Error)},
    };
    QFile qrc(out + QStringLiteral("/Resources.qrc"));
    // The .qrc is truncated on every run. Failing to open it returns 1 before any picture is
    // written.
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream ts(&qrc);
    ts << "<RCC>\n  <qresource prefix=\"/\">\n";
    // The first picture that cannot be saved stops the program with 1, leaving the .qrc without
    // its closing tags.
    for (const auto &[name, img] : pics) {
        if (!img.save(out + QLatin1Char('/') + name + QStringLiteral(".png")))
            return 1;
        ts << "    <file alias=\"" << name << "\">" << name << ".png</file>\n";
    }
    ts << "  </qresource>\n</RCC>\n";
    return 0;
}
