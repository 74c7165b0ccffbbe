#include "core/Pictures.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>

using namespace kestrel;

TEST(Pictures, MitchellKernelValues)
{
    // Known points of the B = C = 1/3 kernel.
    EXPECT_NEAR(MitchellFilter(0.0), 8.0 / 9.0, 1e-12);
    EXPECT_NEAR(MitchellFilter(1.0), 1.0 / 18.0, 1e-12);
    EXPECT_NEAR(MitchellFilter(-1.0), 1.0 / 18.0, 1e-12);
    EXPECT_NEAR(MitchellFilter(2.0), 0.0, 1e-12);
    EXPECT_EQ(MitchellFilter(2.5), 0.0);
    // Weights at unit spacing sum to one.
    for (double f : {0.0, 0.25, 0.5}) {
        double sum = 0;
        for (int k = -3; k <= 3; ++k)
            sum += MitchellFilter(f + k);
        EXPECT_NEAR(sum, 1.0, 1e-12) << f;
    }
}

TEST(Pictures, ResamplingMatchesTheKernel)
{
    // A one-row ramp shrunk from 8 to 4 pixels: each output value is the
    // kernel-weighted sum computed here by hand from the filter.
    QImage src(8, 1, QImage::Format_ARGB32);
    const int values[8] = {0, 40, 80, 120, 160, 200, 240, 255};
    for (int x = 0; x < 8; ++x)
        src.setPixel(x, 0, qRgb(values[x], 0, 255 - values[x]));
    const QImage out = ResamplePicture(src, 4, 1);
    ASSERT_EQ(out.size(), QSize(4, 1));
    auto mirror = [](int j) { return j < 0 ? -j : (j >= 8 ? 15 - j : j); };
    for (int i = 0; i < 4; ++i) {
        const double center = i / 0.5;
        double expected = 0;
        for (int j = int(std::floor(center - 4)); j <= int(std::ceil(center + 4)); ++j)
            expected += MitchellFilter((center - j) / 2.0) / 2.0 * values[mirror(j)];
        const int e = std::clamp(int(std::lround(expected)), 0, 255);
        EXPECT_NEAR(qRed(out.pixel(i, 0)), e, 1) << "pixel " << i;
    }
    // Enlarging a flat picture keeps it flat.
    QImage flat(3, 3, QImage::Format_ARGB32);
    flat.fill(QColor(10, 100, 200));
    const QImage big = ResamplePicture(flat, 7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(big.pixel(x, y), qRgb(10, 100, 200));
}

TEST(Pictures, FitPictureCropsFromTheTopLeft)
{
    // Mark the region that must survive the crop in red, the rest in blue.
    const struct {
        int w, h, tw, th;
        QRect kept;
    } cases[] = {
        {350, 1000, 175, 230, QRect(0, 0, 350, 460)}, // too tall: cut to 350 x 460
        {800, 230, 175, 230, QRect(0, 0, 175, 230)},  // too wide: cut to 175 x 230
        {175, 230, 175, 230, QRect(0, 0, 175, 230)},  // already fits
    };
    for (const auto &c : cases) {
        QImage img(c.w, c.h, QImage::Format_ARGB32);
        img.fill(Qt::blue);
        for (int y = c.kept.top(); y <= c.kept.bottom(); ++y)
            for (int x = c.kept.left(); x <= c.kept.right(); ++x)
                img.setPixel(x, y, qRgb(255, 0, 0));
        FitPicture(img, c.tw, c.th);
        ASSERT_EQ(img.size(), QSize(c.tw, c.th));
        EXPECT_EQ(img.pixel(c.tw / 2, c.th / 2), qRgb(255, 0, 0));
        EXPECT_EQ(img.pixel(c.tw - 1, c.th - 1), qRgb(255, 0, 0)) << c.w << "x" << c.h;
    }
}

TEST(Pictures, SizeWithoutCropping)
{
    EXPECT_EQ(FitSizeWithoutCrop(300, 300, 160, 120), QSize(120, 120)); // square: 160 x 160, then limited
    EXPECT_EQ(FitSizeWithoutCrop(400, 200, 160, 120), QSize(160, 80));
    EXPECT_EQ(FitSizeWithoutCrop(200, 400, 160, 120), QSize(60, 120));
}
