#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/AppState.h"
#include "files/PlgFileProcessing.h"
#include "files/PlgNetworkPlayer.h"
#include "core/Commands.h"
#include "gui/files/BatchToolOwner.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"

namespace kestrel {

// File processing after watching, the network player, and the batch window
// ("File Rename Tool" in the menus; its button stays off while it is open).
void WireFiles(TKestrelMain &p, TProgramParts &parts)
{
    p.engine().setFactory(PlugFileProcessing, [&p] {
        TFileProcessingHost host;
        host.shell = p.core();
        const TAppState *state = &p.state();
        host.shuttingDown = [state] { return state->shuttingDown; };
        return std::make_unique<TPlgFileProcessing>(p.engine(), *p.settings(), host);
    });
    p.engine().setFactory(PlugNetworkPlayer,
                          [&p] { return std::make_unique<TPlgNetworkPlayer>(p.engine(), *p.settings()); });
    TMalMain *window = p.mainWindow();
    parts.batchTool =
        std::make_unique<TBatchToolOwner>(p.engine(), *p.settings(), *p.core(), p.endpoints().serviceUrl,
                                          [window] { return bool(window->windowFlags() & Qt::WindowStaysOnTopHint); });
    TBatchToolOwner *owner = parts.batchTool.get();
    TCommands *commands = &p.commands();
    commands->add(
        QStringLiteral("FileRenameTool"), QObject::tr("File Rename Tool"), [owner] { owner->show(); },
        [owner] { return !owner->window(); });
    owner->onOpenChanged = [commands](bool) { commands->refresh(); };
}

} // namespace kestrel
