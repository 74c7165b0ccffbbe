#pragma once
// Opens URLs, files and folders with the user's programs.
#include <QUrl>
#include <functional>

namespace kestrel::platform {

// Opens a URL in the browser named by $BROWSER when set (the URL is passed as
// one argument, never through a shell), else through the desktop's handler.
bool openUrl(const QUrl &url);

// Tests and the demo install their own opener; nullptr restores the default.
using UrlOpener = std::function<bool(const QUrl &)>;
void setUrlOpener(UrlOpener opener);

} // namespace kestrel::platform
