// The tags editor: the lists' tags in one table, sent by the update engine.
// The main menu's item stays off while it is open; the engine's shutdown
// closes it.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "gui/tags/TagsEditorOwner.h"

namespace kestrel {

void WireTagsEditor(TKestrelMain &p, TProgramParts &parts)
{
    TMalMain *window = p.mainWindow();
    parts.tagsEditor = std::make_unique<TTagsEditorOwner>(p.engine(), *p.core(), p.endpoints().serviceUrl, [window] {
        return bool(window->windowFlags() & Qt::WindowStaysOnTopHint);
    });
    TTagsEditorOwner *owner = parts.tagsEditor.get();
    TCommands *commands = &p.commands();
    commands->add(
        QStringLiteral("TagsEditor"), QObject::tr("Tags Editor"), [owner] { owner->show(); },
        [owner] { return !owner->window(); });
    owner->onOpenChanged = [commands](bool) { commands->refresh(); };
    p.core()->onCloseTagsEditor = [owner] { owner->close(); };
}

} // namespace kestrel
