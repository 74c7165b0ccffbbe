/*
 * Builds the play-next plugin's host from the shell's core, main window and app state. The login
 * check reads the state by reference, so that state must outlive the host. The window callbacks
 * hold a QPointer and do nothing once the window is gone.
 */
#include "gui/shell/PlayNextWiring.h"

#include "core/AppState.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"

#include <QAction>
#include <QPointer>

namespace kestrel {

TPlayNextHost PlayNextShellHost(TAppCore &core, TMalMain &window, const TAppState &state,
                                std::function<void()> openSettings)
{
    TPlayNextHost host;
    host.shell = &core;
    host.loggedIn = [&state] { return state.loginState == lsLoggedIn; };
    host.openPluginSettings = std::move(openSettings);
    QPointer<TMalMain> main(&window);
    // Hands new root folders to the main window's anime folders list, if the window still exists.
    host.rootFoldersChanged = [main](const QStringList &roots) {
        if (main)
            main->setAnimeFolders(roots);
    };
    // Enables or disables the window's "PlayNext" action; a missing window or action is skipped.
    host.playNextAvailable = [main](bool enabled) {
        if (QAction *a = main ? main->action(QStringLiteral("PlayNext")) : nullptr)
            a->setEnabled(enabled);
    };
    return host;
}

} // namespace kestrel
