// The program's commands, built through the same wiring as main(): every
// enabled command can be reached from a menu item or a button, and nothing
// offers a feature this build lacks.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Commands.h"
#include "core/Events.h"
#include "core/SettingsBinding.h"
#include "gui/files/BatchToolOwner.h"
#include "gui/search/SearchWindowOwner.h"
#include "gui/seasons/SeasonBrowserOwner.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/settings/SettingsWizard.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "support/ProgramRunner.h"
#include "support/ScriptedDialogs.h"
#include "support/gui/WidgetApp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Clicks an item the way a user does; false for a disabled one.
bool activate(QObject *item)
{
    // An action counts as clicked only if it is enabled; a disabled one is not triggered and
    // returns false.
    if (auto *a = qobject_cast<QAction *>(item)) {
        if (!a->isEnabled())
            return false;
        a->trigger();
        return true;
    }
    if (auto *b = qobject_cast<QAbstractButton *>(item)) {
        if (!b->isEnabled())
            return false;
        b->click();
        return true;
    }
    // Any other widget gets a single left-button release at its centre, in both local and global
    // coordinates, so this reaches only widgets that act on a release. No press is sent.
    auto *w = qobject_cast<QWidget *>(item);
    if (!w || !w->isEnabled())
        return false;
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    return true;
}

// Each test gets fresh data and runtime folders, scripted dialogs and a list of the links the
// program asked to open.
class ProgramCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureWidgetApp();
        // A failed check here stops the test before the program runs.
        ASSERT_TRUE(data.isValid() && runtime.isValid());
        // The "walker" profile must exist in the data folder before run starts the program with
        // it.
        test::ProgramRunner::prepareProfile(data.path(), QStringLiteral("walker"));
    }
    // Runs the wired program; `inLoop` looks at it once the loop would start.
    void run(const std::function<void(TKestrelMain &, TProgramParts &)> &inLoop)
    {
        TStartOptions options;
        options.dataDir = data.path();
        options.profile = QStringLiteral("walker");
        // All three service addresses share one local value.
        options.noAutostart = true;
        options.serviceUrl = options.apiUrl = options.makerUrl = QStringLiteral("http://127.0.0.1:9");
        TKestrelMain program(options);
        // Dialogs are scripted and links are only recorded, so nothing waits on a user or opens a
        // browser.
        program.dialogs = &dialogs;
        program.runtimeDir = runtime.path();
        program.urlOpener = [this](const QUrl &u) {
            opened << u;
            return true;
        };
        TProgramParts parts;
        // The same wiring as main() fills parts, so each test sees the real windows and commands.
        WireProgram(program, parts);
        // Runs the check, then shuts the core down so run() returns kExitOk instead of staying in
        // the loop. parts is captured by reference and lives until run() returns.
        program.beforeLoop = [&](TKestrelMain &p) {
            inLoop(p, parts);
            p.core()->CoreShutdown();
        };
        EXPECT_EQ(program.run(), TKestrelMain::kExitOk);
    }

    QTemporaryDir data;
    QTemporaryDir runtime;
    test::ScriptedDialogs dialogs;
    QList<QUrl> opened;
};

TEST_F(ProgramCommands, EveryEnabledCommandIsReachedFromItsItem)
{
    // An ASSERT failing inside the callback only leaves the callback, and a callback that never
    // ran checks nothing. The flag catches both cases at the end.
    bool walked = false;
    run([&](TKestrelMain &p, TProgramParts &) {
        TCommands &commands = p.commands();
        TMalMain &window = *p.mainWindow();
        const QStringList names = commands.names();
        ASSERT_FALSE(names.isEmpty());
        // Each command records its run instead of acting; its enabled
        // state stays its own.
        QStringList ran;
        // Each command is replaced by one that records its name, or "name:arg" when given an
        // argument, while keeping its caption and its enabled state.
        for (const QString &name : names) {
            const TCommands::Command *c = commands.find(name);
            ASSERT_TRUE(c) << name.toStdString();
            commands.add(
                name, c->caption,
                [&ran, name](const QString &arg) { ran << (arg.isEmpty() ? name : name + QLatin1Char(':') + arg); },
                c->enabled);
        }
        // An episode was recognised: play next has something to play.
        p.engine().SendEvent(ev::MatchFound, 4, 100, 0, QStringLiteral("Title"), {}, {}, "test");
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            // Login is reached through the window's own login call rather than through an item.
            if (name == QLatin1String("Login")) {
                ran.clear();
                window.login();
                EXPECT_EQ(ran, QStringList{name});
                continue;
            }
            if (name == QLatin1String("SwitchPlugin")) {
                // The plugins menu: one item per plugin of this build.
                int reached = 0;
                for (int id = 0; id < kPluginCount; ++id) {
                    // Plugins with no menu item, or whose item is hidden, are skipped.
                    const PluginMenuItem *item = TPluginEngine::MenuItem(static_cast<Plugins>(id));
                    QAction *a = item ? window.action(QString::fromLatin1(item->name)) : nullptr;
                    if (!a || !a->isVisible())
                        continue;
                    ran.clear();
                    const bool clicked = activate(a);
                    // A plugin's item takes the click exactly when that plugin is built, and its
                    // click runs the switch command for that id.
                    EXPECT_EQ(clicked, p.engine().PluginBuilt(static_cast<Plugins>(id))) << item->name;
                    if (clicked) {
                        EXPECT_EQ(ran, QStringList{TCommands::switchPlugin(id)});
                        ++reached;
                    }
                }
                // More than three plugins must be reachable this way.
                EXPECT_GT(reached, 3);
                continue;
            }
            if (name == QLatin1String("OpenFolder") || name == QLatin1String("MessagesRight"))
                continue; // one item per root folder, none here; the icon's right click, below
            // States are refreshed before the items are read, so an item's enabled state matches
            // its command.
            window.updateCommandStates();
            const QList<QObject *> items = window.commandItems(name);
            // Every item of a disabled command must refuse the click.
            if (!commands.enabled(name)) {
                for (QObject *item : items)
                    EXPECT_FALSE(activate(item)) << "an item of a disabled command takes the click";
                continue;
            }
            // An enabled command needs at least one item, and each of its items runs that command
            // once and nothing else.
            ASSERT_FALSE(items.isEmpty()) << "no menu item or button runs it";
            for (QObject *item : items) {
                ran.clear();
                EXPECT_TRUE(activate(item)) << item->objectName().toStdString();
                EXPECT_EQ(ran, QStringList{name});
            }
        }
        // The messages icon's right click.
        ran.clear();
        auto *messages = window.findChild<QWidget *>(QStringLiteral("NewMalMessages"));
        ASSERT_TRUE(messages);
        // The signal is emitted directly, since activate sends only a left release.
        emit messages->customContextMenuRequested(QPoint());
        EXPECT_EQ(ran, QStringList{QStringLiteral("MessagesRight")});
        walked = true;
    });
    EXPECT_TRUE(walked);
}

TEST_F(ProgramCommands, NothingOffersAFeatureThisBuildLacks)
{
    bool walked = false;
    run([&](TKestrelMain &p, TProgramParts &parts) {
        TCommands &commands = p.commands();
        TMalMain &window = *p.mainWindow();
        // States are refreshed first so disabled items are already disabled when checked.
        window.updateCommandStates();
        // Items of features not built: disabled, and they say why.
        for (const char *name : {"ExportAnimeList", "ExportMangaList"}) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(commands.enabled(QString::fromLatin1(name)));
            const QList<QObject *> items = window.commandItems(QString::fromLatin1(name));
            ASSERT_FALSE(items.isEmpty());
            for (QObject *item : items) {
                EXPECT_FALSE(activate(item));
                // Each such item explains itself through its tool tip.
                EXPECT_EQ(item->property("toolTip").toString(), TMalMain::kNotInThisVersion);
            }
        }
        EXPECT_FALSE(window.statusLine().contains(QLatin1String("not available")));
        // The announcers' and Twitter's items are this build's.
        for (const char *name : {"SendTwitter", "BarIRCVideoCancel", "BarSysInfoUnPlug", "BarIRCAudioSend"})
            EXPECT_TRUE(commands.registered(QString::fromLatin1(name))) << name;

        // The plugin switches: the plugins menu, the settings window's
        // buttons and the wizard's boxes.
        ASSERT_TRUE(commands.run(QStringLiteral("PluginSettings")));
        TSettingsWindow *settings = parts.settingsWindow->window();
        ASSERT_TRUE(settings);
        // The wizard is built on its own, with the program's settings and engine.
        TSettingsWizard wizard(*p.settings(), p.engine(), {});
        int missing = 0;
        for (int i = 0; i < kPluginCount; ++i) {
            const auto id = static_cast<Plugins>(i);
            const bool built = p.engine().PluginBuilt(id);
            SCOPED_TRACE(i);
            // A plugin's switch command is enabled exactly when the plugin is built.
            EXPECT_EQ(commands.enabled(TCommands::switchPlugin(i)), built);
            if (const PluginMenuItem *item = TPluginEngine::MenuItem(id)) {
                if (QAction *a = window.action(QString::fromLatin1(item->name)); a && a->isVisible())
                    EXPECT_EQ(a->isEnabled(), built);
            }
            if (QToolButton *button = settings->pluginButton(id)) {
                EXPECT_EQ(button->isEnabled(), built);
                // Releasing a disabled plugin's button must leave that plugin as active or
                // inactive as it was.
                if (!built) {
                    const bool wasActive = p.engine().PluginActive(id);
                    settings->pluginButtonReleased(id, Qt::LeftButton);
                    EXPECT_EQ(p.engine().PluginActive(id), wasActive);
                }
            }
            // Wizard boxes are found by name, "PluginBox" followed by the plugin's index.
            if (auto *box = wizard.findChild<QAbstractButton *>(QStringLiteral("PluginBox%1").arg(i)))
                EXPECT_EQ(box->isEnabled(), built);
            missing += built ? 0 : 1;
        }
        // Without at least one plugin that is not built, the disabled paths above would go
        // untested.
        EXPECT_GT(missing, 0); // the walk saw features this build lacks
        // The wizard's mIRC and MSN boxes in particular.
        for (Plugins id : {PlugIRCVideo, PlugMSNVideo})
            if (!p.engine().PluginBuilt(id)) {
                auto *box = wizard.findChild<QAbstractButton *>(QStringLiteral("PluginBox%1").arg(int(id)));
                ASSERT_TRUE(box);
                EXPECT_FALSE(box->isEnabled());
            }
        walked = true;
    });
    EXPECT_TRUE(walked);
}

// The commands that send an event to a plugin send the one it reads.
TEST_F(ProgramCommands, CommandsSendTheirEvents)
{
    bool walked = false;
    run([&](TKestrelMain &p, TProgramParts &) {
        QStringList sent;
        // Records each event as its code and v1. StrictScan and FullScan share one code and differ
        // only in v1, 1 against 2.
        p.engine().onEventSent = [&sent](const TPluginEngine::SentEvent &e) {
            sent << QStringLiteral("%1 v1=%2").arg(e.code).arg(e.v1);
        };
        // A recognised episode gives PlayNext something to act on, as in the first test.
        p.engine().SendEvent(ev::MatchFound, 4, 100, 0, QStringLiteral("Title"), {}, {}, "test");
        const struct {
            const char *command;
            const char *event;
        } cases[] = {
            {"BarMALUpdatesNow", "6047 v1=0"}, {"BarMALUpdatesCancel", "6046 v1=0"}, {"PlayNext", "12038 v1=0"},
            {"StrictScan", "12039 v1=1"},      {"FullScan", "12039 v1=2"},           {"MessagesLeft", "18034 v1=0"},
        };
        for (const auto &c : cases) {
            sent.clear();
            EXPECT_TRUE(p.commands().run(QString::fromLatin1(c.command))) << c.command;
            ASSERT_FALSE(sent.isEmpty()) << c.command;
            // Only the first event each command sends is compared; any later events are ignored.
            EXPECT_EQ(sent.first(), QString::fromLatin1(c.event)) << c.command;
        }
        // Cleared so that no later event, during shutdown for one, writes to sent once this
        // callback has returned.
        p.engine().onEventSent = nullptr;
        walked = true;
    });
    EXPECT_TRUE(walked);
}

} // namespace

// The batch window opens from the menus' command and from the file
// processing page of the settings; its item stays off while it is open.
TEST_F(ProgramCommands, TheBatchWindowOpensFromTheMenuAndTheSettings)
{
    bool walked = false;
    run([&](TKestrelMain &p, TProgramParts &parts) {
        TCommands &commands = p.commands();
        ASSERT_TRUE(commands.enabled(QStringLiteral("FileRenameTool")));
        ASSERT_TRUE(commands.run(QStringLiteral("FileRenameTool")));
        TBatchToolWindow *w = parts.batchTool->window();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Batch tool: Rename/Set Folder/Add ID tags"));
        // The command stays disabled while its window is open and becomes enabled again once the
        // window is deleted.
        EXPECT_FALSE(commands.enabled(QStringLiteral("FileRenameTool")));
        w->close();
        // The deferred delete must run before the owner reports no window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(parts.batchTool->window());
        EXPECT_TRUE(commands.enabled(QStringLiteral("FileRenameTool")));

        parts.settingsWindow->show();
        TSettingsWindow *settings = parts.settingsWindow->window();
        ASSERT_TRUE(settings);
        auto *button = settings->findChild<QPushButton *>(QStringLiteral("BatchToolButton"));
        ASSERT_TRUE(button);
        button->click();
        EXPECT_TRUE(parts.batchTool->window());
        walked = true;
    });
    EXPECT_TRUE(walked);
}

// The settings window, the search window and the season browser open
// centred on the main window, wholly on its screen.
TEST_F(ProgramCommands, WindowsOpenCentredOnTheMainWindow)
{
    run([](TKestrelMain &p, TProgramParts &parts) {
        TMalMain *main = p.mainWindow();
        // The window is made normal first so the geometry set next is the one used.
        main->showNormal();
        main->setGeometry(QRect(QPoint(240, 180), QSize(530, 300)));
        // Processing events lets the new geometry take effect before it is read.
        QCoreApplication::processEvents();
        const QRect area = main->screen()->availableGeometry();
        const QPoint centre = main->frameGeometry().center();
        // The settings owner's show does not return the window, so the comma expression shows it
        // and then reads it back.
        const QList<std::pair<const char *, QWidget *>> windows = {
            {"settings", (parts.settingsWindow->show(), parts.settingsWindow->window())},
            {"search", parts.searchWindow->show(1)},
            {"seasons", parts.seasonBrowser->show()},
        };
        for (const auto &[name, w] : windows) {
            ASSERT_TRUE(w) << name;
            QCoreApplication::processEvents();
            const QRect g = w->frameGeometry();
            EXPECT_TRUE(area.contains(g))
                << name << " at " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
            // Centred, unless that would cross the screen's edge.
            const int x = qBound(area.left(), centre.x() - g.width() / 2, area.right() + 1 - g.width());
            const int y = qBound(area.top(), centre.y() - g.height() / 2, area.bottom() + 1 - g.height());
            // A tolerance of 1 allows for halving an odd width or height.
            EXPECT_NEAR(g.x(), x, 1) << name;
            EXPECT_NEAR(g.y(), y, 1) << name;
            w->close();
        }
    });
}
