#pragma once
// Opens URLs, files and folders with the user's programs.
#include <QUrl>
#include <functional>

namespace kestrel::platform {

// Something that opens pages, files and folders; the shell owns the one in use.
using UrlOpener = std::function<bool(const QUrl &)>;

// Opens a URL in the browser named by $BROWSER when set (the URL is passed as
// one argument, never through a shell), else through the desktop's handler.
// Local files and folders always go to the desktop's handler.
bool openUrlInBrowser(const QUrl &url);

// For machines without a browser (the demo under Xvfb): pages on this
// machine's loopback addresses are fetched by the program itself, following
// redirects that stay on loopback, as a browser would; other pages go to the
// browser as usual. Needs the application object.
UrlOpener LoopbackBrowser();

} // namespace kestrel::platform
