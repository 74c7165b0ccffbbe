#pragma once
#include <QByteArray>

namespace kestrel::localservice {

// A cover picture for a title, drawn once and kept: a JPEG of 225 x 320
// pixels, or 450 x 640 when large. The same id always gives the same picture.
QByteArray coverJpeg(bool manga, int id, bool large);

} // namespace kestrel::localservice
