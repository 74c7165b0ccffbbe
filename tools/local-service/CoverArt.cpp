/*
 * Draws a fixed placeholder cover for a title id and encodes it as a JPEG. The bytes for each
 * combination of id, manga and large are stored in a table local to this function. The picture has
 * a gradient whose hue comes from the id, five see-through circles placed by the id, and a dark
 * band at the foot with one bar per decimal digit.
 */
#include "CoverArt.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

namespace kestrel::localservice {

QByteArray coverJpeg(bool manga, int id, bool large)
{
    static QHash<qint64, QByteArray> cache;
    // The id is shifted two bits so the low bits hold the two flags. For example, id 7 with manga
    // and large gives 28 | 2 | 1 = 31, which no other combination produces.
    const qint64 key = (qint64(id) << 2) | (manga ? 2 : 0) | (large ? 1 : 0);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();

    const int w = large ? 450 : 225;
    const int h = large ? 640 : 320;
    QImage img(w, h, QImage::Format_RGB32);
    // Text needs a GUI application; shapes do not, so the picture is shapes only.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplying by a large odd constant in 32-bit arithmetic spreads neighbouring ids across the
    // 0 to 359 hue range.
    const int hue = int((quint32(id) * 2654435761u) % 360);
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor::fromHsv(hue, 140, 230));
    bg.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, manga ? 90 : 130));
    p.fillRect(img.rect(), bg);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        const int r = w / 6 + (id * (i + 3)) % (w / 3);
        const int x = (id * (i + 7) * 37) % w;
        const int y = (id * (i + 5) * 53) % h;
        p.setBrush(QColor::fromHsv((hue + 60 * i) % 360, 120, 250, 110));
        p.drawEllipse(QPoint(x, y), r, r);
    }
    // A band at the foot, striped by the id's digits.
    p.fillRect(QRect(0, h * 4 / 5, w, h / 5), QColor(20, 20, 30, 170));
    const QString digits = QString::number(id);
    // Bars and gaps alternate, with a gap at each end, so n digits need 2n + 1 slots. Id 123 on a
    // small cover gives 225 / 7 = 32-pixel stripes.
    const int stripe = w / (digits.size() * 2 + 1);
    for (int i = 0; i < digits.size(); ++i) {
        const int d = digits[i].digitValue();
        p.fillRect(QRect(stripe * (2 * i + 1), h * 4 / 5 + h / 40 + (9 - d) * h / 600, stripe, h / 10 + d * h / 400),
                   QColor::fromHsv(d * 36, 180, 240));
    }
    p.end();

    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(85);
    writer.write(img);
    cache.insert(key, jpeg);
    return jpeg;
}

} // namespace kestrel::localservice
