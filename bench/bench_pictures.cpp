// FitPicture of a 225 x 350 cover into the two thumbnail sizes, and the
// whole thumbnail with its edge line.
#include "core/Pictures.h"
#include "service/Pictures.h"

#include <QImage>
#include <benchmark/benchmark.h>

namespace {

QImage cover()
{
    // Each channel is a different function of position, wrapped by & 255, so the scaler works on
    // varied pixels rather than a flat colour.
    QImage image(225, 350, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, (x + y) & 255));
    return image;
}

void BM_FitPicture(benchmark::State &state)
{
    const QImage source = cover();
    const int w = int(state.range(0)), h = int(state.range(1));
    for (auto _ : state) {
        // A copy per iteration, because FitPicture rewrites its argument and the source has to
        // stay at 225 x 350.
        QImage picture = source;
        kestrel::FitPicture(picture, w, h, true);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
// The two thumbnail sizes, as width and height.
BENCHMARK(BM_FitPicture)->Args({77, 108})->Args({175, 230})->Unit(benchmark::kMicrosecond);

void BM_PictureThumbnail(benchmark::State &state)
{
    const QImage source = cover();
    const int w = int(state.range(0)), h = int(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrel::PictureThumbnail(source, w, h, Qt::black).constBits());
}
BENCHMARK(BM_PictureThumbnail)->Args({77, 108})->Args({175, 230})->Unit(benchmark::kMicrosecond);

} // namespace
