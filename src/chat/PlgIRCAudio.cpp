/*
 * The music announcer. A 5-second timer calls Poll, which takes the first playing music track from
 * m_host.players and shows it; on a new title it starts a Last.fm lookup and may auto-send. Send
 * builds the line from the settings and the stored song (ws, myplayer) and posts it through the
 * outlet. While a lookup is busy, targets queue in m_waitingTargets, and lookedUp sends to them
 * once the answer is in. Login and logoff start and stop the timer.
 */
#include "chat/PlgIRCAudio.h"

#include "chat/MusicPlayers.h"
#include "chat/PlgSysInfo.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "service/Proxy.h"

#include <utility>

namespace kestrel {

std::function<QList<platform::TMprisPlayer>()> WatchedPlayers(platform::TMprisWatch &watch)
{
    // Only the address of watch is captured, so watch must outlive the returned function.
    return [w = &watch] { return w->Players(); };
}

TPlgIRCAudio::TPlgIRCAudio(TPluginEngine &engine, TSettings &settings, std::unique_ptr<IIrcOutlet> outlet,
                           TIrcAudioHost host)
    : m_engine(engine), m_settings(settings), m_outlet(std::move(outlet)), m_host(std::move(host)),
      m_lastFm(m_host.lastFmUrl)
{
    ApplyProxySettings(m_lastFm.network(), m_settings);
    WinampTimer.setInterval(5000);
    QObject::connect(&WinampTimer, &QTimer::timeout, [this] { Poll(); });
    WinampTimer.start();
}

QString TPlgIRCAudio::Poll()
{
    // Any music player when the general option is on; Spotify alone with its own.
    const bool any = m_settings.PlgOpt_IRCMusic_IRCWinamp;
    const bool spotify = m_settings.PlgOpt_IRCMusic_IRCSpotify;
    QString text, name;
    if ((any || spotify) && m_host.players) {
        for (const platform::TMprisPlayer &p : m_host.players()) {
            const QString n = platform::MprisPlayerName(p.Service);
            if (p.Status != QLatin1String("Playing") || p.Title.isEmpty() || !PlaysMusic(p))
                continue;
            if (!any && !n.startsWith(QLatin1String("spotify"), Qt::CaseInsensitive))
                continue;
            text = AnnounceValue(p.Title);
            // The first letter is capitalised: "rhythmbox" becomes "Rhythmbox".
            name = n.left(1).toUpper() + n.mid(1);
            break;
        }
    }
    // With no song, the shown text is cleared but ws and WinampLastString keep their values, so
    // the same song resuming is not fresh.
    if (text.isEmpty()) {
        if (m_host.showSong)
            m_host.showSong(QString());
        return {};
    }
    // Compared with the last song seen, so a song polled every 5 seconds counts as new only once.
    const bool fresh = text != WinampLastString;
    WinampLastString = text;
    ws = text;
    myplayer = name;
    if (m_host.showSong)
        m_host.showSong(QStringLiteral(" - ") + text);
    if (fresh) {
        // Cleared so an old address is not used while the new lookup runs; Line then falls back to
        // the club page.
        m_trackUrl.clear();
        if (m_settings.PlgOpt_IRCMusic_IRCLastFM && !m_host.lastFmUrl.isEmpty())
            lookUp(text);
        // The lookup starts first, so this Send finds it busy and queues the default target until
        // the answer arrives.
        if (m_settings.PlgOpt_IRCMusic_IRCAutoSend)
            Send(QString());
    }
    return text;
}

void TPlgIRCAudio::lookUp(const QString &track)
{
    m_lastFm.Find(track, [this](const TLastFmAnswer &answer) { lookedUp(answer); });
}

void TPlgIRCAudio::lookedUp(const TLastFmAnswer &answer)
{
    if (answer.ok) {
        m_lookupFailing = false;
        // A page address that the line would cut is no use.
        m_trackUrl = answer.url.size() <= 200 ? answer.url : QString();
    } else if (!m_lookupFailing) {
        m_lookupFailing = true;
        m_engine.SendEvent(ev::NetworkError, 0, 1, 0, answer.error, QStringLiteral("Error loading Last.fm data"),
                           QString(), "Plug IRC Audio Net Error Last Fm");
    }
    // The queue is taken and emptied before sending.
    const QStringList waiting = std::exchange(m_waitingTargets, {});
    for (const QString &target : waiting)
        Send(target);
}

QString TPlgIRCAudio::Line() const
{
    TAnnounceStyle style;
    style.templ = m_settings.PlgOpt_IRCMusic_IRCString;
    style.trailer = QStringLiteral("- Kestrel 2");
    style.useMe = m_settings.PlgOpt_IRCMusic_UseMe;
    const bool lastFm = m_settings.PlgOpt_IRCMusic_IRCLastFM && !m_trackUrl.isEmpty();
    // %URL% is the track page when Last.fm is on and found one, and the club page otherwise.
    const TPlaceholders values = {
        {QStringLiteral("%LISTENING%"), QStringLiteral("Listening to:")},
        {QStringLiteral("%SONG%"), ws},
        {QStringLiteral("%PLAYER%"), myplayer},
        {QStringLiteral("%URL%"), lastFm ? m_trackUrl : m_host.clubPage},
    };
    return AnnounceLine(style, values);
}

QStringList TPlgIRCAudio::Send(const QString &target)
{
    if (ws.isEmpty())
        return {};
    // Each target is queued once; an empty target stands for the default channels.
    if (m_lastFm.busy()) {
        if (!m_waitingTargets.contains(target))
            m_waitingTargets.append(target);
        return {};
    }
    TAnnounceStyle style;
    style.customChannels = m_settings.PlgOpt_IRCMusic_SendToCustomChannels;
    style.channelSetting = m_settings.PlgOpt_IRCMusic_IRCAudioChannels;
    style.multiServer = m_settings.PlgOpt_IRCMusic_IRCMultiServer;
    style.multiServerCount = m_settings.PlgOpt_IRCMusic_IRCMultiServerCount;
    // Only an empty target without custom channels asks the outlet for the client's channels.
    const QStringList channels = AnnounceChannels(
        target, style, target.isEmpty() && !style.customChannels ? m_outlet->channels() : QStringList());
    const QStringList commands = AnnounceCommands(style, Line(), channels);
    SendToOutlet(*m_outlet, commands);
    // The commands sent; empty when no song is known or sending is deferred.
    return commands;
}

void TPlgIRCAudio::CopyToClipboard()
{
    if (!ws.isEmpty() && m_host.setClipboard)
        m_host.setClipboard(AnnounceClipboardText(Line()));
}

void TPlgIRCAudio::PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &)
{
    switch (ev) {
    case ev::LoginComplete: WinampTimer.start(); break;
    case ev::LoggingOff: WinampTimer.stop(); break;
    // A save polls again, so changed player options take effect at once.
    case ev::SettingsSaved: Poll(); break;
    case ev::ProxySettingsChanged: ApplyProxySettings(m_lastFm.network(), m_settings); break;
    default: break;
    }
}

} // namespace kestrel
