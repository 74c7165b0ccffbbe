// Forum comments: each request of the anime panels opens a window of its own.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "gui/forum/ForumComments.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/Startup.h"

namespace kestrel {

void WireForumComments(TKestrelMain &p, TProgramParts &parts)
{
    TAppCore *core = p.core();
    core->openForumComments = [&p, &parts, core](int animeId, int watched, int episodes, const QString &title) {
        TForumCommentsHost host;
        host.shell = core;
        host.endpoints = p.endpoints();
        auto *window = new TForumComments(std::move(host), animeId, watched, episodes, title);
        window->setAttribute(Qt::WA_DeleteOnClose);
        parts.forumWindows.removeAll(nullptr);
        parts.forumWindows.append(window);
        window->show();
        window->raise();
    };
}

} // namespace kestrel
