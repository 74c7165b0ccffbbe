/*
 * Announces the episode being watched on IRC. VideoLine fills the settings' template from the
 * anime list, the now-playing records and any cheat values, and Send turns that line into client
 * commands for one target or for the client's channels. An announcement request either sends at
 * once (v3 == 1) or starts a countdown that TimerIRCV runs down once a second; the countdown sends
 * only if the anime still playing is the one stored in CurrentSet. Media events stop the countdown
 * and put back a nick that a match changed.
 */
#include "chat/PlgIRCVideo.h"

#include "chat/NowPlayingTrigger.h"
#include "chat/PlgSysInfo.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "service/NowPlayingRecords.h"

namespace kestrel {

TPlgIRCVideo::TPlgIRCVideo(TPluginEngine &engine, TSettings &settings, std::unique_ptr<IIrcOutlet> outlet,
                           TIrcVideoHost host)
    : m_engine(engine), m_settings(settings), m_outlet(std::move(outlet)), m_host(std::move(host))
{
    // One timeout a second, and tick() lowers m_counter by one on each, so a delay setting of N
    // sends after N seconds.
    TimerIRCV.setInterval(1000);
    QObject::connect(&TimerIRCV, &QTimer::timeout, [this] { tick(); });
}

TPlgIRCVideo::~TPlgIRCVideo()
{
    // Hides the countdown bar if a delay was still running when the plugin goes.
    stopDelay();
}

// Built again on each call, so a changed setting takes effect on the next line or send.
TAnnounceStyle TPlgIRCVideo::style() const
{
    TAnnounceStyle s;
    s.templ = m_settings.PlgOpt_IRCVideo_IRCString4;
    s.trailer = QStringLiteral("Kestrel 2");
    s.customChannels = m_settings.PlgOpt_IRCVideo_SendToCustomChannels;
    s.channelSetting = m_settings.PlgOpt_IRCVideo_IRCVideoChannels;
    s.useMe = m_settings.PlgOpt_IRCVideo_IRCUseMe;
    s.multiServer = m_settings.PlgOpt_IRCVideo_IRCMultiServer;
    s.multiServerCount = m_settings.PlgOpt_IRCVideo_IRCMultiServerCount;
    return s;
}

// Returns 0 when the now-playing plugin isn't loaded; the countdown compares this id with
// CurrentSet.id before sending.
int TPlgIRCVideo::nowPlayingId() const
{
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    return np ? np->NowPlaySet.MyAnimeDB : 0;
}

QString TPlgIRCVideo::VideoLine(int animeId, int episode) const
{
    const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    TAnime a;
    // With no list plugin, or an anime the list doesn't hold, the line is empty, and Send and
    // CopyToClipboard then do nothing.
    if (!list || !list->FillTAnime(a, animeId))
        return {};
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    const bool playing = np && np->NowPlaySet.MyAnimeDB == animeId;
    // A completed anime (status 2) reads as rewatching when the setting asks, except the anime
    // named by the last StatusUpdated event with v2 == 2.
    const bool rewatching = a.my_rewatching
        || (m_settings.PlgOpt_IRCVideo_ShowCompletedAsRewatching && a.my_status == 2 && animeId != LastUpdatedID);
    // Cheat values apply only to CheatID, and id 0 never matches, so cheats that were never set
    // change nothing.
    const bool cheat = CheatID == animeId && animeId != 0;
    // The counts are shown only for the anime now playing, and only when the records hold at least
    // one play. Example: TotalPlays 0 with Viewers 5 still prints "?" for %VIEWERS%.
    const bool stats = playing && np->NowPlaySet.TotalPlays != 0;
    const QString unknown = QStringLiteral("?");
    auto number = [&](int n) { return stats ? QString::number(n) : unknown; };
    const QString global = playing ? np->NowPlayLiveInfo.GlobalScore : QString();
    // The score cheat wins unless it is empty or "0" (its initial value); otherwise the list score
    // is used, and a score of 0 prints "?". A total of 0 or less also prints "?".
    const TPlaceholders values = {
        {QStringLiteral("%WATCHING%"),
         rewatching ? m_settings.PlgOpt_IRCVideo_IRCRewatching : m_settings.PlgOpt_IRCVideo_IRCWatching},
        {QStringLiteral("%SUBNAME%"), playing ? np->NowPlaySet.SubGroup : QString()},
        {QStringLiteral("%GLOBALSCORE%"), global.isEmpty() ? unknown : global},
        {QStringLiteral("%ANIME%"),
         cheat && !CheatName.isEmpty() ? CheatName : TPlgAnimeList::DisplayTitle(a)},
        {QStringLiteral("%SCORE%"),
         cheat && !CheatScore.isEmpty() && CheatScore != QLatin1String("0")
             ? CheatScore
             : (a.my_score == 0 ? unknown : QString::number(a.my_score))},
        {QStringLiteral("%EPTOTAL%"), a.series_episodes > 0 ? QString::number(a.series_episodes) : unknown},
        {QStringLiteral("%EP%"), QString::number(episode)},
        {QStringLiteral("%VIEWERS%"), number(stats ? np->NowPlaySet.Viewers : 0)},
        {QStringLiteral("%TOTALPLAYS%"), number(stats ? np->NowPlaySet.TotalPlays : 0)},
        {QStringLiteral("%CHATTERS%"), number(stats ? np->NowPlaySet.Chatters : 0)},
        {QStringLiteral("%URL%"), m_host.webHost + QStringLiteral("/anime/") + QString::number(animeId)},
    };
    return AnnounceLine(style(), values);
}

QStringList TPlgIRCVideo::Send(int animeId, int episode, const QString &target)
{
    const QString line = VideoLine(animeId, episode);
    if (line.isEmpty())
        return {};
    const TAnnounceStyle s = style();
    // With no target and custom channels off, the client's own channel list is handed to
    // AnnounceChannels; otherwise it gets an empty list.
    const QStringList channels =
        AnnounceChannels(target, s, target.isEmpty() && !s.customChannels ? m_outlet->channels() : QStringList());
    const QStringList commands = AnnounceCommands(s, line, channels);
    // SendToOutlet stops at the first command the client refuses, but the returned list still
    // holds every command built.
    SendToOutlet(*m_outlet, commands);
    return commands;
}

void TPlgIRCVideo::CopyToClipboard(int animeId, int episode)
{
    const QString line = VideoLine(animeId, episode);
    // Without a clipboard callback in the host, nothing is copied.
    if (!line.isEmpty() && m_host.setClipboard)
        m_host.setClipboard(AnnounceClipboardText(line));
}

void TPlgIRCVideo::SetNameCheat(int animeId, const QString &name)
{
    CheatID = animeId;
    CheatName = AnnounceValue(name);
}

void TPlgIRCVideo::SetScoreCheat(int animeId, const QString &score)
{
    CheatID = animeId;
    // Cut to 10 characters after AnnounceValue has processed it.
    CheatScore = AnnounceValue(score).left(10);
}

void TPlgIRCVideo::startDelay()
{
    const int delay = m_settings.PlgOpt_IRCVideo_IRCVBroadcastDelay;
    // A delay of 0 or less sends at once, but only if CurrentSet is still the anime playing.
    if (delay <= 0) {
        if (CurrentSet.id == nowPlayingId())
            Send(CurrentSet.id, CurrentSet.ep, QString());
        return;
    }
    m_counter = delay;
    // The bar starts full, and tick() lowers it step by step.
    if (m_host.showDelay)
        m_host.showDelay(100);
    TimerIRCV.start();
}

void TPlgIRCVideo::stopDelay()
{
    // Only a running countdown hides the bar, so the many events that call this send -1 just once.
    if (!TimerIRCV.isActive())
        return;
    TimerIRCV.stop();
    if (m_host.showDelay)
        m_host.showDelay(-1);
}

void TPlgIRCVideo::tick()
{
    // The delay is read again on each tick and floored at 1, so a setting changed to 0
    // mid-countdown can't divide by zero. Example: delay 5 shows 80% after the first tick, and at
    // the fifth the counter reaches 0 and the line is sent.
    const int delay = std::max(1, int(m_settings.PlgOpt_IRCVideo_IRCVBroadcastDelay));
    --m_counter;
    const int percent = std::max(0, m_counter * 100 / delay);
    if (percent > 0) {
        if (m_host.showDelay)
            m_host.showDelay(percent);
        return;
    }
    stopDelay();
    // If a different anime started during the countdown, nothing is sent.
    if (CurrentSet.id == nowPlayingId())
        Send(CurrentSet.id, CurrentSet.ep, QString());
}

void TPlgIRCVideo::autoAnnounce(int animeId)
{
    // The gates run in order: auto-announce setting, list active, both plugins present, raws,
    // hentai, known anime, then the episode rules.
    if (!m_settings.PlgOpt_IRCVideo_IRCOpt || !m_engine.PluginActive(PlugAnimeList))
        return;
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    TAnime a;
    if (!np || !list)
        return;
    if (m_settings.PlgOpt_IRCVideo_DisableRaws && np->NowPlaySet.IsRaw)
        return;
    const bool known = list->FillTAnime(a, animeId);
    if (m_settings.PlgOpt_IRCVideo_IRCDisableHentai && !NotHentai(m_engine, animeId))
        return;
    if (!known)
        return;
    const int ep = np->NowPlaySet.Ep;
    // Example: with 3 episodes watched, only-new skips episodes up to 3 and out-of-range skips 5
    // and above, so with both settings on only episode 4 passes.
    if (m_settings.PlgOpt_IRCVideo_IRCOnlyNewEps2 && ep <= a.my_watched_episodes)
        return;
    if (m_settings.PlgOpt_IRCVideo_DontUpdateOutofRange && ep > a.my_watched_episodes + 1)
        return;
    // Routed through PluginEvent with v3 0, so the repeat check and the countdown apply as they do
    // for any other request.
    PluginEvent(ev::IrcSendAnnouncement, animeId, ep, 0, QString(), QString(), QString());
}

void TPlgIRCVideo::changeNick(int episode, const QString &title)
{
    if (!m_settings.PlgOpt_IRCVideo_IRCChangeNick)
        return;
    // The client's nick is read once per match; later episodes build from it, not from the changed
    // nick.
    if (OriginalMircNick.isEmpty())
        OriginalMircNick = AnnounceValue(m_outlet->nickname());
    if (OriginalMircNick.isEmpty())
        return; // no client to ask
    // Example: template "%NICK%|ep%EP%" with stored nick "nick" and episode 5 gives "nick|ep5"
    // before IrcSafeNick.
    QString nick = m_settings.PlgOpt_IRCVideo_IRCChangeNickEp;
    nick.replace(QStringLiteral("%NICK%"), OriginalMircNick)
        .replace(QStringLiteral("%EP%"), QString::number(episode))
        .replace(QStringLiteral("%ANIME%"), AnnounceValue(title));
    m_outlet->command(QStringLiteral("/nick ") + IrcSafeNick(nick));
}

void TPlgIRCVideo::restoreNick()
{
    // Nothing is restored unless changeNick stored a nick; clearing it makes the next match read
    // the client's nick again.
    if (!m_settings.PlgOpt_IRCVideo_IRCChangeNick || OriginalMircNick.isEmpty())
        return;
    m_outlet->command(QStringLiteral("/nick ") + OriginalMircNick);
    OriginalMircNick.clear();
}

void TPlgIRCVideo::PluginSignal(int ev, Plugins plug)
{
    // Without the list the line can't be built, so a pending countdown is dropped.
    if (ev == ev::PluginUnloaded && plug == PlugAnimeList)
        stopDelay();
}

void TPlgIRCVideo::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                               const QString &)
{
    switch (ev) {
    case ev::LoggingOff:
    case ev::NewMedia:
    case ev::IrcOpenChat: stopDelay(); break;
    case ev::IrcSendAnnouncement:
        // Stored even for a direct send, so a countdown already running checks this anime when it
        // ends.
        CurrentSet = {v1, v2};
        // v3 == 1 is a direct request, sent at once to st1 with no delay or repeat check.
        if (v3 == 1) {
            Send(v1, v2, st1);
            break;
        }
        // A repeat of the last announcement would be skipped here; nothing
        // records one, so playing an episode again announces it again.
        if (CurrentSet == LastSet && LastSet.id != 0)
            break;
        // Stopping first restarts the countdown at full for the new episode.
        stopDelay();
        startDelay();
        break;
    case ev::IrcCopyToClipboard: CopyToClipboard(v1, v2); break;
    case ev::FullMediaLoaded:
    case ev::LivePlayGathered:
        // NowPlayingTrigger returns the anime id to announce, or 0 for none.
        if (const int id = NowPlayingTrigger(m_engine, m_settings, ev, v1, v2, st1, st2))
            autoAnnounce(id);
        break;
    case ev::MatchFound: changeNick(v1, st1); break;
    case ev::NoMedia:
    case ev::MediaNotRecognized:
    case ev::MediaNotInList:
        restoreNick();
        stopDelay();
        break;
    case ev::StatusUpdated:
        // Remembered for the rewatching rule in VideoLine.
        if (v2 == 2)
            LastUpdatedID = v1;
        break;
    default: break;
    }
}

} // namespace kestrel
