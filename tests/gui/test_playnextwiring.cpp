// The play-next plugin in the main window: one anime folders item per root
// folder that opens it, and the play next item once something was recognised.
#include "core/Events.h"
#include "core/Settings.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "app/PlayNextWiring.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

// Builds a whole app core with scripted dialogs and a play-next factory. It then checks the folder
// menu, opening a folder, enabling play next, and rebuilding the menu after a settings save.
TEST(PlayNextWiring, RootFolderMenuAndPlayNextItem)
{
    test::ensureWidgetApp();
    QTemporaryDir dir;
    test::ScriptedDialogs dialogs;
    TAppState state;
    TPluginEngine engine;
    TSettings settings(dir.filePath(QStringLiteral("Settings")));
    settings.SetDefaults();
    const QStringList roots{dir.filePath(QStringLiteral("Anime")), dir.filePath(QStringLiteral("More Anime"))};
    settings.PlgPlayNextRootFolders = roots;
    TMalMain window;
    TCommands commands;
    TAppCore core(state, engine, settings, window, commands, TEndpoints{}, &dialogs);
    QList<QUrl> opened;
    // Records each URL and reports success, so triggering a folder item opens nothing and can be
    // compared.
    core.urlOpener = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    engine.setFactory(PlugPlayNext, [&] {
        return std::make_unique<TPlgPlayNext>(engine, settings, PlayNextShellHost(core, window, state, {}));
    });
    // Commands are registered before StartCore; the assert then requires the play-next plugin to
    // be active.
    RegisterPlayNextCommands(commands, engine);
    core.StartCore();
    ASSERT_TRUE(engine.PluginActive(PlugPlayNext));

    auto *menu = window.findChild<QMenu *>(QStringLiteral("AnimeFolders"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    // One item per root, in settings order, with the full path as both text and tooltip.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(menu->actions()[i]->text(), roots[i]);
        EXPECT_EQ(menu->actions()[i]->toolTip(), roots[i]);
    }
    menu->actions()[1]->trigger();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(roots[1])});

    QAction *playNext = window.action(QStringLiteral("PlayNext"));
    ASSERT_NE(playNext, nullptr);
    // Play next starts disabled and is expected to turn on once a MatchFound event arrives.
    EXPECT_FALSE(playNext->isEnabled());
    engine.SendEvent(ev::MatchFound, 4, 100, 0, QStringLiteral("Title"), {}, {}, "test");
    EXPECT_TRUE(playNext->isEnabled());

    // A root folder taken out in the settings leaves the menu once they are applied.
    settings.PlgPlayNextRootFolders.removeFirst();
    // The menu is only checked after SettingsSaved is sent, the event on which the test expects
    // the change to be applied.
    engine.SendEvent(ev::SettingsSaved, 0, 0, 0, {}, {}, {}, "test");
    ASSERT_EQ(menu->actions().size(), 1);
    // removeFirst dropped roots[0], so the one remaining item is roots[1].
    EXPECT_EQ(menu->actions()[0]->text(), roots[1]);
    core.CoreShutdown();
}
