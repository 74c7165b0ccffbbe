#pragma once
#include <QString>

namespace kestrel {
inline const QString kProductName = QStringLiteral("Kestrel");
inline const QString kVersionText = QStringLiteral(KESTREL_VERSION_TEXT);
} // namespace kestrel
