// Torrents: the feeds' new episodes of the list, in a window of their own.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Settings.h"
#include "gui/settings/SettingsWindowOwner.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/Startup.h"
#include "gui/torrents/TorrentsWindow.h"
#include "torrents/PlgTorrents.h"
#include "torrents/TorrentFeed.h"

namespace kestrel {

void WireTorrents(TKestrelMain &p, TProgramParts &parts)
{
    // The lambdas capture p and parts by reference, so both must outlive the plugin and every host
    // callback it keeps.
    p.engine().setFactory(PlugTorrents, [&p, &parts] {
        TAppCore *core = p.core();
        TTorrentsHost host;
        host.loggedIn = [&p] { return p.state().loginState == lsLoggedIn; };
        host.busyOn = [core] { core->BusyOn(); };
        host.busyOff = [core] { core->BusyOff(); };
        host.statusLine = [core](const QString &text) { core->SetStatusLine(text); };
        host.saveSettings = [&p] { p.settings()->SaveSettings(); };
        host.openUrl = [core](const QUrl &url) { core->openUrl(url); };
        host.showMessage = [core](const QString &text) { core->message(text, platform::MsgKind::Error); };
        host.serviceUrl = p.endpoints().serviceUrl;
        // The referrer is the service's root address as text.
        host.referrer = p.endpoints().maker(QStringLiteral("/")).toString();
        host.hosts = TorrentHostsFromEnvironment();
        host.userFolder = p.paths().profile;
        // Runs once the plugin exists: the window is built over it and starts minimized, and its
        // settings link opens the settings window on the Torrents page through the settings owner
        // as it stood at that moment.
        host.created = [&parts](TPlgTorrents &plugin) {
            parts.torrentsWindow = std::make_unique<TTorrentsWindow>(plugin);
            TSettingsWindowOwner *settings = parts.settingsWindow.get();
            parts.torrentsWindow->openSettings = [settings] { settings->show(QStringLiteral("Torrents")); };
            parts.torrentsWindow->showMinimized();
        };
        // Dropping the window here keeps it from outliving the plugin it was built on.
        host.destroyed = [&parts] { parts.torrentsWindow.reset(); };
        // fill true rebuilds the filters view and false empties it; nothing happens while the
        // settings window or its view has not been made.
        host.filterList = [&parts](bool fill) {
            TSettingsWindow *w = parts.settingsWindow ? parts.settingsWindow->window() : nullptr;
            if (TTorrentFiltersView *view = w ? w->torrentFilters() : nullptr)
                fill ? view->rebuild() : view->clear();
        };
        // The text of the notice now shown, or an empty string when none is.
        host.lastNotice = [core] {
            const auto &shown = core->notices().current();
            return shown ? shown->text : QString();
        };
        // Does nothing before the window is created or after it is destroyed.
        host.bringForward = [&parts] {
            if (parts.torrentsWindow)
                parts.torrentsWindow->restore();
        };
        return std::make_unique<TPlgTorrents>(p.engine(), *p.settings(), host);
    });
}

} // namespace kestrel
