// The IRC announcers (video, audio, system information), their bars in the
// main window, and the cheat keys of the video announcer.
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "chat/PlgIRCAudio.h"
#include "chat/PlgIRCVideo.h"
#include "chat/PlgSysInfo.h"
#include "core/Commands.h"
#include "core/CorePlugins.h"
#include "core/Endpoints.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Startup.h"
#include "service/NowPlayingRecords.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace kestrel {

namespace {

void toClipboard(const QString &text)
{
    if (QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setText(text);
}

// The list service's web host as the lines show it: no scheme.
QString webHost(const TEndpoints &e)
{
    const QUrl u(e.serviceUrl);
    return u.port() > 0 ? u.host() + QLatin1Char(':') + QString::number(u.port()) : u.host();
}

template <class P> P *active(TPluginEngine &engine, Plugins id)
{
    return engine.PluginActive(id) ? engine.pluginAs<P>(id) : nullptr;
}

} // namespace

void WireAnnouncers(TKestrelMain &p, TProgramParts &)
{
    TSettings *settings = p.settings();
    TPluginEngine *engine = &p.engine();
    TMalMain *main = p.mainWindow();
    TAppCore *core = p.core();
    auto outlet = [settings](QString TSettings::*key) {
        return std::make_unique<TDdeIrcOutlet>([settings, key] { return settings->*key; });
    };
    const QString host = webHost(p.endpoints());
    const QString club = host + QStringLiteral("/clubs.php?cid=") + QString::number(ClubId);

    engine->setFactory(PlugIRCVideo, [=] {
        TIrcVideoHost h;
        h.webHost = host;
        h.setClipboard = toClipboard;
        h.showDelay = [main](int percent) {
            QWidget *bar = main ? main->findChild<QWidget *>(QStringLiteral("BarIRCVideo")) : nullptr;
            if (!bar)
                return;
            bar->setVisible(percent >= 0);
            if (auto *progress = bar->findChild<QProgressBar *>())
                progress->setValue(std::max(percent, 0));
        };
        return std::make_unique<TPlgIRCVideo>(*engine, *settings, outlet(&TSettings::PlgOpt_IRCVideo_IRCDDE),
                                              std::move(h));
    });
    engine->setFactory(PlugIRCAudio, [=] {
        TIrcAudioHost h;
        h.clubPage = club;
        h.lastFmUrl = LastFmUrl();
        h.players = WatchedPlayers(core->mpris());
        h.setClipboard = toClipboard;
        h.showSong = [main](const QString &song) {
            QWidget *bar = main ? main->findChild<QWidget *>(QStringLiteral("BarIRCAudio")) : nullptr;
            if (!bar)
                return;
            bar->setVisible(!song.isEmpty());
            if (auto *label = bar->findChild<QLabel *>(QStringLiteral("BarIRCAudioSong")))
                label->setText(song);
        };
        return std::make_unique<TPlgIRCAudio>(*engine, *settings, outlet(&TSettings::PlgOpt_IRCMusic_IRCDDE),
                                              std::move(h));
    });
    engine->setFactory(PlugSystemInfo, [=] {
        TSysInfoHost h;
        h.setClipboard = toClipboard;
        h.videoCard = [] {
            const QScreen *s = QGuiApplication::primaryScreen();
            return s ? (s->manufacturer() + QLatin1Char(' ') + s->model()).trimmed() : QString();
        };
        h.videoResolution = [] {
            const QScreen *s = QGuiApplication::primaryScreen();
            if (!s)
                return QString();
            const QSize px = s->size() * s->devicePixelRatio();
            return QStringLiteral("%1x%2").arg(px.width()).arg(px.height());
        };
        return std::make_unique<TPlgSysInfo>(*settings, outlet(&TSettings::PlgOpt_SysInfo_IRCDDE), std::move(h));
    });

    // The cheat keys ask about the anime playing now.
    platform::IDialogs *dialogs = p.core()->questions();
    engine->setFactory(PlugCheats, [engine, dialogs] {
        auto cheats = std::make_unique<TPlgCheats>();
        cheats->engine = engine;
        cheats->dialogs = dialogs;
        cheats->nowPlaying = [engine] {
            const auto *np = engine->pluginAs<TNowPlayingRecords>(PlugNowPlaying);
            return np ? std::make_pair(np->NowPlaySet.MyAnimeDB, np->NowPlaySet.Name) : std::make_pair(0, QString());
        };
        return cheats;
    });

    TCommands &commands = p.commands();
    commands.add(QStringLiteral("BarIRCVideoCancel"), QObject::tr("Cancel"), [engine] {
        engine->SendEvent(ev::IrcOpenChat, 0, 0, 0, QString(), QString(), QString(), "Main IRC Cancel");
    });
    commands.add(
        QStringLiteral("BarIRCAudioSend"), QObject::tr("Send to IRC"),
        [engine] {
            if (auto *a = active<TPlgIRCAudio>(*engine, PlugIRCAudio))
                a->Send(QString());
        },
        [engine] { return engine->PluginActive(PlugIRCAudio); });
    commands.add(
        QStringLiteral("BarSysInfoIRC"), QObject::tr("-> IRC"),
        [engine] {
            if (auto *s = active<TPlgSysInfo>(*engine, PlugSystemInfo))
                s->Send(QString());
        },
        [engine] { return engine->PluginActive(PlugSystemInfo); });
    TCommands *cmds = &commands;
    for (const auto &[name, page, id] : {std::tuple{"BarIRCAudio", "IRCAudio", PlugIRCAudio},
                                         std::tuple{"BarSysInfo", "SystemInfo", PlugSystemInfo}}) {
        const QString setupPage = QString::fromLatin1(page);
        const Plugins plugin = id;
        commands.add(QString::fromLatin1(name) + QStringLiteral("Setup"), QObject::tr("Setup"),
                     [cmds, setupPage] { cmds->run(QStringLiteral("Settings:") + setupPage); });
        commands.add(QString::fromLatin1(name) + QStringLiteral("UnPlug"), QObject::tr("UnPlug"),
                     [engine, plugin] { engine->SwitchPlugin(plugin); });
    }
    // The system information bar shows while its plugin is on.
    if (main) {
        QObject::connect(cmds, &TCommands::changed, main, [main, engine] {
            if (QWidget *bar = main->findChild<QWidget *>(QStringLiteral("BarSysInfo")))
                bar->setVisible(engine->PluginActive(PlugSystemInfo));
        });
    }
}

} // namespace kestrel
