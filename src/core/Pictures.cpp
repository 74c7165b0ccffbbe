/*
 * Resizes pictures with a separable Mitchell-Netravali filter. contributions lists, for each
 * destination index, the mirrored source indices and their weights. ResamplePicture applies these
 * across each row into a per-channel double buffer, then down each column into an ARGB32 image.
 * FitPicture picks the target size, either cutting the top-left part to the target's aspect or
 * using FitSizeWithoutCrop, and replaces the picture only when resampling gives a result.
 */
#include "core/Pictures.h"

#include <cmath>
#include <vector>

namespace kestrel {

namespace {

// B and C shape the cubic; kSupport is its radius in source pixels when the picture is not shrunk.
constexpr double kB = 1.0 / 3.0;
constexpr double kC = 1.0 / 3.0;
constexpr double kSupport = 2.0;

struct Contribution {
    int pixel;
    double weight;
};

// Source index with the edges mirrored, as the filter reaches past them.
int mirror(int j, int size)
{
    // A one-pixel source maps every index to 0.
    if (size == 1)
        return 0;
    // Reflects until the index is inside. With size 4, -2 gives 2 and 5 gives 2*4-5-1 = 2. The
    // left side skips the edge pixel (-1 gives 1), while the right repeats it (4 gives 3).
    while (j < 0 || j >= size) {
        if (j < 0)
            j = -j;
        if (j >= size)
            j = 2 * size - j - 1;
    }
    return j;
}

// For every destination index, the source pixels and their weights.
std::vector<std::vector<Contribution>> contributions(int srcSize, int dstSize)
{
    std::vector<std::vector<Contribution>> out(dstSize);
    // Shrinking 400 to 100 gives scale 0.25, width 8 and fscale 4. The kernel is stretched four
    // times and its weights are divided by 4, so more source pixels are averaged. Enlarging keeps
    // width 2 and fscale 1.
    const double scale = double(dstSize) / double(srcSize);
    const bool shrink = scale < 1.0;
    const double width = shrink ? kSupport / scale : kSupport;
    const double fscale = shrink ? 1.0 / scale : 1.0;
    for (int i = 0; i < dstSize; ++i) {
        // There is no half-pixel offset, so destination 0 lies on source 0. With scale 0.25,
        // destination 3 lies on source 12.
        const double center = double(i) / scale;
        // With center 12 and width 8, taps run from 4 to 20, which is 17 source pixels before zero
        // weights are dropped.
        const int left = int(std::floor(center - width));
        const int right = int(std::ceil(center + width));
        for (int j = left; j <= right; ++j) {
            const double w = MitchellFilter((center - double(j)) / fscale) / fscale;
            // Taps exactly at the kernel's edge, such as distance 2 at scale 1, weigh 0 and are
            // left out.
            if (w == 0.0)
                continue;
            out[i].push_back({mirror(j, srcSize), w});
        }
    }
    return out;
}

// Sums can leave 0..255 because the kernel has negative lobes. Values are clamped there and
// otherwise rounded half up, e.g. 254.6 gives 255 and -3.2 gives 0.
inline int clampChannel(double v)
{
    if (v <= 0.0)
        return 0;
    if (v >= 255.0)
        return 255;
    return int(v + 0.5);
}

} // namespace

double MitchellFilter(double x)
{
    // Piecewise cubic in |x|. At 0 it is (6-2/3)/6, about 0.889, and from |x| = 2 on it is 0.
    const double t = std::fabs(x);
    if (t < 1.0)
        return ((12.0 - 9.0 * kB - 6.0 * kC) * t * t * t + (-18.0 + 12.0 * kB + 6.0 * kC) * t * t + (6.0 - 2.0 * kB))
            / 6.0;
    if (t < 2.0)
        return ((-kB - 6.0 * kC) * t * t * t + (6.0 * kB + 30.0 * kC) * t * t + (-12.0 * kB - 48.0 * kC) * t
                + (8.0 * kB + 24.0 * kC))
            / 6.0;
    return 0.0;
}

QImage ResamplePicture(const QImage &source, int w, int h)
{
    // A null image here makes FitPicture keep the original picture.
    if (source.isNull() || w <= 0 || h <= 0)
        return {};
    // ARGB32 lets each scan line be read as QRgb words with straight, not premultiplied, alpha.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    const int sw = src.width(), sh = src.height();

    // Horizontal pass: sw x sh -> w x sh, kept in doubles per channel.
    const auto cx = contributions(sw, w);
    // Layout: row y, column x, then four doubles in the order a, r, g, b.
    std::vector<double> tmp(size_t(w) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            double a = 0, r = 0, g = 0, b = 0;
            for (const Contribution &c : cx[x]) {
                const QRgb p = line[c.pixel];
                a += qAlpha(p) * c.weight;
                r += qRed(p) * c.weight;
                g += qGreen(p) * c.weight;
                b += qBlue(p) * c.weight;
            }
            double *t = &tmp[(size_t(y) * w + x) * 4];
            // The intermediate image holds whole pixels, as a bitmap would.
            t[0] = clampChannel(a);
            t[1] = clampChannel(r);
            t[2] = clampChannel(g);
            t[3] = clampChannel(b);
        }
    }

    // Vertical pass: w x sh -> w x h.
    const auto cy = contributions(sh, h);
    QImage dst(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double a = 0, r = 0, g = 0, b = 0;
            for (const Contribution &c : cy[y]) {
                // c.pixel is a source row, 0..sh-1, of the buffer built above.
                const double *t = &tmp[(size_t(c.pixel) * w + x) * 4];
                a += t[0] * c.weight;
                r += t[1] * c.weight;
                g += t[2] * c.weight;
                b += t[3] * c.weight;
            }
            // qRgba takes r, g, b, a, while the buffer stores alpha first.
            line[x] = qRgba(clampChannel(r), clampChannel(g), clampChannel(b), clampChannel(a));
        }
    }
    return dst;
}

QSize FitSizeWithoutCrop(int w, int h, int tw, int th)
{
    if (w <= 0 || h <= 0)
        return {};
    int width = tw;
    // For 800x600 into 200x100, height is 600*200/800 = 150, which is over 100. Width becomes
    // 100*200/150 = 133, giving 133x100. qMax keeps each side at least 1 for extreme shapes.
    int height = (w == h) ? tw : h * tw / w;
    if (height > th) {
        width = th * width / height;
        height = th;
    }
    return {qMax(1, width), qMax(1, height)};
}

void FitPicture(QImage &picture, int tw, int th, bool crop)
{
    if (picture.isNull() || tw <= 0 || th <= 0)
        return;
    const int w = picture.width(), h = picture.height();
    QImage result;
    if (crop) {
        // fitH is the source height with the target's aspect. For 800x600 into 200x100 it is 400,
        // so the top 800x400 is kept. For 600x800 into 100x200 it is 1200, over 800, so the left
        // 400x800 is kept instead.
        const int fitH = w * th / tw;
        QImage cut = picture;
        if (fitH < h)
            cut = picture.copy(0, 0, w, qMax(1, fitH));
        else if (fitH > h)
            cut = picture.copy(0, 0, qMax(1, h * tw / th), h);
        result = ResamplePicture(cut, tw, th);
    } else {
        const QSize size = FitSizeWithoutCrop(w, h, tw, th);
        result = ResamplePicture(picture, size.width(), size.height());
    }
    // A failed resampling leaves the picture as it was.
    if (!result.isNull())
        picture = result;
}

} // namespace kestrel
