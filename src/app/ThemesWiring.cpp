// Themes: the application core's theme manager puts themes on the main window
// through the applier; whether a compositor runs decides how the background
// shows its alpha.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Settings.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/Startup.h"
#include "core/Commands.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/shell/MainWindow.h"
#include "gui/themes/ThemeApplier.h"
#include "gui/themes/ThemeCenter.h"
#include "gui/themes/ThemeEditor.h"
#include "platform/Compositor.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <memory>

namespace kestrel {

void WireThemes(TKestrelMain &p, TProgramParts &parts)
{
    TSettings *settings = p.settings();
    parts.themeApplier = std::make_unique<gui::TThemeApplier>(
        *p.mainWindow(), [settings] { return settings->Opt_Visual_TrackBarMainAlpha2; },
        [settings] { return settings->PlgOpt_AnimePanels_TrackBarAnimeAlpha2; });
    parts.themeApplier->compositing = platform::compositorRunning();
    gui::TThemeApplier *applier = parts.themeApplier.get();
    p.core()->noticeCenter().schedulePicture = [applier] { return applier->schedulePicture(); };
    // A theme sets the settings window's background, now or when it is made.
    if (TSettingsWindowOwner *owner = parts.settingsWindow.get()) {
        owner->backgroundPicture = [applier] { return applier->settingsPicture(); };
        applier->onSettingsPicture = [owner](const QPixmap &picture) {
            if (TSettingsWindow *window = owner->window())
                window->setBackgroundPicture(picture);
        };
    }
    TThemeManager *themes = &p.core()->themes();
    themes->host.screenDepth = [] {
        return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->depth() : 32;
    };
    themes->host.apply = [applier](const QString &name, const TThemeDoc &doc) { applier->apply(name, doc); };

    // The Theme Center exists at most once; asking again raises it.
    auto center = std::make_shared<QPointer<gui::TThemesCenter>>();
    TMalMain *main = p.mainWindow();
    p.commands().add(QStringLiteral("ThemeCenter"), QObject::tr("Theme Center"), [themes, center, main] {
        if (!*center) {
            *center = new gui::TThemesCenter(
                *themes,
                [themes](const QString &text) {
                    if (themes->host.showMessage)
                        themes->host.showMessage(text, true);
                },
                main);
            (*center)->setAttribute(Qt::WA_DeleteOnClose);
            (*center)->setWindowFlag(Qt::WindowStaysOnTopHint, bool(main->windowFlags() & Qt::WindowStaysOnTopHint));
            (*center)->show();
        } else {
            (*center)->showNormal();
            (*center)->raise();
            (*center)->activateWindow();
            (*center)->startFill();
        }
    });

    // The editor is made anew each time it is opened.
    auto editor = std::make_shared<QPointer<gui::TMalThemes>>();
    TAppCore *core = p.core();
    p.commands().add(QStringLiteral("ThemeMaker"), QObject::tr("Theme Maker"), [themes, editor, main, core, settings] {
        delete editor->data();
        *editor = new gui::TMalThemes(*themes, *core, settings->Opt_System_UserBox, main);
        (*editor)->setAttribute(Qt::WA_DeleteOnClose);
        (*editor)->show();
    });
}

} // namespace kestrel
