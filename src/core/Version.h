#pragma once
#include <QString>

namespace kestrel {
inline const QString kProductName = QStringLiteral("Kestrel");
inline const QString kVersionText = QStringLiteral(KESTREL_VERSION_TEXT);
// Compared with the maker's version file; any difference means an update.
inline constexpr int kBuildNumber = 29017;
} // namespace kestrel
