#include "chat/PlgIRCAudio.h"

#include "chat/PlgSysInfo.h"
#include "core/Events.h"
#include "core/Settings.h"

namespace kestrel {

TPlgIRCAudio::TPlgIRCAudio(TSettings &settings, std::unique_ptr<IIrcOutlet> outlet, TIrcAudioHost host)
    : m_settings(settings), m_outlet(std::move(outlet)), m_host(std::move(host))
{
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
    if (any || spotify) {
        for (const platform::TMprisPlayer &p : m_host.players()) {
            const QString n = platform::MprisPlayerName(p.Service);
            if (p.Status != QLatin1String("Playing") || p.Title.isEmpty())
                continue;
            if (!any && !n.startsWith(QLatin1String("spotify"), Qt::CaseInsensitive))
                continue;
            text = AnnounceValue(p.Title);
            name = n.left(1).toUpper() + n.mid(1);
            break;
        }
    }
    if (text.isEmpty()) {
        if (m_host.showSong)
            m_host.showSong(QString());
        return {};
    }
    const bool fresh = text != WinampLastString;
    WinampLastString = text;
    ws = text;
    myplayer = name;
    if (m_host.showSong)
        m_host.showSong(QStringLiteral(" - ") + text);
    if (fresh && m_settings.PlgOpt_IRCMusic_IRCAutoSend)
        Send(QString());
    return text;
}

QString TPlgIRCAudio::Line() const
{
    TAnnounceStyle style;
    style.templ = m_settings.PlgOpt_IRCMusic_IRCString;
    style.trailer = QStringLiteral("- Kestrel 2");
    style.useMe = m_settings.PlgOpt_IRCMusic_UseMe;
    const TPlaceholders values = {
        {QStringLiteral("%LISTENING%"), QStringLiteral("Listening to:")},
        {QStringLiteral("%SONG%"), ws},
        {QStringLiteral("%PLAYER%"), myplayer},
        {QStringLiteral("%URL%"), m_host.clubPage},
    };
    return AnnounceLine(style, values);
}

QStringList TPlgIRCAudio::Send(const QString &target)
{
    if (ws.isEmpty())
        return {};
    TAnnounceStyle style;
    style.customChannels = m_settings.PlgOpt_IRCMusic_SendToCustomChannels;
    style.channelSetting = m_settings.PlgOpt_IRCMusic_IRCAudioChannels;
    style.multiServer = m_settings.PlgOpt_IRCMusic_IRCMultiServer;
    style.multiServerCount = m_settings.PlgOpt_IRCMusic_IRCMultiServerCount;
    const QStringList channels = AnnounceChannels(
        target, style, target.isEmpty() && !style.customChannels ? m_outlet->channels() : QStringList());
    const QStringList commands = AnnounceCommands(style, Line(), channels);
    SendToOutlet(*m_outlet, commands);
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
    case ev::SettingsSaved: Poll(); break;
    default: break;
    }
}

} // namespace kestrel
