// Recognition: every five seconds, what the enabled players play; the
// continuous numbering rules it maps episodes with; and the report of a
// wrong recognition.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "files/PlgNetworkPlayer.h"
#include "core/Commands.h"
#include "gui/lists/AnimeDBReport.h"
#include "gui/search/SearchWindowOwner.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "lists/PlgRecognition.h"
#include "media/PlayerDetection.h"
#include "nowplaying/PlgNowPlaying.h"
#include "lists/RelationsSource.h"
#include "platform/Guard.h"
#include "service/NowPlayingRecords.h"

#include <QNetworkInformation>
#include <QScreen>
#include <QTimer>

namespace kestrel {

namespace {

void wireRelations(TKestrelMain &p, TProgramParts &parts)
{
    // Continuous numbering rules, refreshed at most once a day; read and
    // fetched once the window is up.
    parts.relations = std::make_unique<TRelationsSource>(p.paths().appData, QUrl(p.endpoints().relationsUrl));
    // A fetch that failed offline goes again once the desktop is online. The
    // desktop's network state is watched from the first failure on: its
    // backends bring their own libraries, which a program whose fetches
    // succeed never needs. They are loaded a little later, not while the
    // start may still be placing the list (the next try waits minutes).
    parts.relations->retryWaits = [&p, &parts, watching = false]() mutable {
        if (watching)
            return;
        watching = true;
        constexpr int kWatchAfterMs = 3000;
        QTimer::singleShot(
            kWatchAfterMs, p.mainWindow(), guard("network reachability", [&p, &parts] {
                if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
                    return;
                QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged,
                                 p.mainWindow(),
                                 guard("network reachability", [&parts](QNetworkInformation::Reachability r) {
                                     if (r == QNetworkInformation::Reachability::Online && parts.relations)
                                         parts.relations->NetworkBack();
                                 }));
            }));
    };
    p.afterStart(nullptr, [&parts] {
        if (parts.relations)
            parts.relations->Start();
    });
}

} // namespace

void WireRecognition(TKestrelMain &p, TProgramParts &parts)
{
    TMalMain *window = p.mainWindow();
    p.commands().add(QStringLiteral("WrongRecognition"), QObject::tr("Wrong recognition? You can help"),
                     [&p, &parts, window] {
                         auto *report = new TAnimeDB(parts.reportClient, p.endpoints(), window);
                         report->show();
                         report->move(report->screen()->availableGeometry().center() - report->rect().center());
                     });
    wireRelations(p, parts);
    p.engine().setFactory(PlugRecognition, [&p, &parts] {
        TAppCore *core = p.core();
        const TAppState *state = &p.state();
        TRecognitionHost host;
        host.busy = [state] { return state->busy; };
        host.busyOn = [core] { core->BusyOn(); };
        host.busyOff = [core] { core->BusyOff(); };
        host.statusLine = [core](const QString &text) { core->SetStatusLine(text); };
        host.nowPlayingKey = [&p] { return NowPlayingKey(p.engine()); };
        host.nowLivePlayStat = [&p] {
            const auto *np = p.engine().pluginAs<TNowPlayingRecords>(PlugNowPlaying);
            return np ? int(np->NowLivePlayStat) : 0;
        };
        host.openSearch = [&parts](const QString &title) {
            if (parts.searchWindow)
                parts.searchWindow->show(1, title);
        };
        host.relation = [&parts](int id, int ep) {
            return parts.relations ? parts.relations->Map(id, ep) : std::nullopt;
        };
        // The status window's live picture shows the detected player's window.
        TDetectionHooks hooks = ShellHooks(*core);
        // The row "17# < Network Player >": what another installation plays.
        hooks.networkPlayerText = [&p] {
            const auto *net = p.engine().pluginAs<TPlgNetworkPlayer>(PlugNetworkPlayer);
            return net ? net->NetworkFilename() : QString();
        };
        return std::make_unique<TPlgRecognition>(
            p.engine(), *p.settings(),
            LiveDetectionSource(*p.settings(), std::move(hooks), &core->noticeCenter().playerWindow, &core->mpris()),
            host);
    });
}

} // namespace kestrel
