#pragma once
// Picture fitting for covers and thumbnails: cropping to the target's aspect
// and two-pass filtered rescaling with the Mitchell-Netravali filter.
#include <QImage>

namespace kestrel {

// The Mitchell-Netravali kernel with B = C = 1/3; support radius 2.
double MitchellFilter(double x);

// Resamples src to exactly w x h pixels: a horizontal pass into a temporary
// image, then a vertical pass. Returns a null image on bad sizes.
QImage ResamplePicture(const QImage &src, int w, int h);

// Fits the picture into tw x th. With crop, the source is first cut to the
// target's aspect from its top-left corner and then resampled to tw x th;
// without, it is scaled to width tw (height limited to th) keeping its aspect.
void FitPicture(QImage &picture, int tw, int th, bool crop = true);

// The size a picture of w x h gets without cropping.
QSize FitSizeWithoutCrop(int w, int h, int tw, int th);

} // namespace kestrel
