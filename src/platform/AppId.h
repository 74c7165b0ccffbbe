#pragma once
// The program's desktop id: the name of its desktop entry, icon, AppStream
// and file type files, the autostart entry and the launcher's application URI.
#include <QString>

namespace kestrel::platform {

inline constexpr const char *kAppId = "io.github.kestrel.Kestrel";

inline QString appDesktopFileName()
{
    return QString::fromLatin1(kAppId) + QStringLiteral(".desktop");
}

} // namespace kestrel::platform
