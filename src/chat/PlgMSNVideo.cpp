/*
 * Shows the playing anime in a messenger's personal message. Events decide what to show,
 * SetMSNInfo2 skips repeats by title and episode, and Line fills the template from the values
 * given plus the now-playing sub group. Payload wraps the line, and MessengerClient sends it under
 * kDataId. Clear sends a hidden message only when something was shown, and the destructor calls it
 * on the way out. While the setting is off, every event is ignored.
 */
#include "chat/PlgMSNVideo.h"

#include "chat/AnnounceLine.h"
#include "chat/NowPlayingTrigger.h"
#include "core/Endpoints.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "service/NowPlayingRecords.h"

namespace kestrel {

TPlgMSNVideo::TPlgMSNVideo(TPluginEngine &engine, TSettings &settings, QString webHost,
                           platform::MessengerClient messenger)
    : m_engine(engine), m_settings(settings), m_webHost(std::move(webHost)), m_messenger(std::move(messenger))
{}

TPlgMSNVideo::~TPlgMSNVideo()
{
    Clear();
}

QString TPlgMSNVideo::Payload(bool show, const QString &line)
{
    const QString msg = QStringLiteral("\\0Music\\0") + (show ? QLatin1Char('1') : QLatin1Char('0'))
        + QStringLiteral("\\0{0}\\0") + line + QStringLiteral("\\0\\0\\0WMContentID");
    // The whole message is cut to 127 characters, on top of the kMaxLine cut already applied to
    // the line.
    return msg.left(127);
}

QString TPlgMSNVideo::Line(const QString &title, int episode, int animeId, int score, int total) const
{
    const QString unknown = QStringLiteral("?");
    // The club link is used as the URL when there is no anime id or the score is negative.
    const QString club = m_webHost + QStringLiteral("/clubs.php?cid=") + QString::number(ClubId);
    QString totalText, url;
    if (animeId == 0) {
        // Example: MediaNotInList passes total -1, so %EPTOTAL% prints "?".
        totalText = total <= 0 ? unknown : QString::number(total);
        url = QStringLiteral("\x03" "2") + club;
    } else {
        const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
        // For a listed anime, the list decides whether the episode count is unknown; otherwise the
        // total is printed as given, even 0.
        totalText = list && list->AnimeInfobyID_data_UnknownEps(animeId) ? unknown : QString::number(total);
        url = score < 0 ? club : m_webHost + QStringLiteral("/anime/") + QString::number(animeId);
    }
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    // A negative score also drops the sub group.
    const QString group = np && score >= 0 ? np->NowPlaySet.SubGroup : QString();
    TAnnounceStyle style;
    style.templ = m_settings.PlgOpt_MSNVideo_MSNCustomString;
    style.trailer = QStringLiteral("Kestrel");
    const TPlaceholders values = {
        {QStringLiteral("%SUBNAME%"), group},
        {QStringLiteral("%ANIME%"), title},
        {QStringLiteral("%EPTOTAL%"), totalText},
        {QStringLiteral("%EP%"), QString::number(episode)},
        {QStringLiteral("%SCORE%"), score <= 0 ? unknown : QString::number(score)},
        {QStringLiteral("%URL%"), url},
    };
    // The announcers' line without their command and colours.
    QString line = AnnounceClipboardText(AnnounceLine(style, values));
    const QString colouredTrailer = QStringLiteral(" \x03" "2\x02Kestrel");
    // The trailer that AnnounceClipboardText leaves at the end is swapped for a plain " ~ Kestrel"
    // before the cut to kMaxLine.
    if (line.endsWith(colouredTrailer))
        line = line.chopped(colouredTrailer.size()) + QStringLiteral(" ~ Kestrel");
    return line.left(kMaxLine);
}

void TPlgMSNVideo::SetMSNInfo2(const QString &title, int episode, int animeId, int score, int total)
{
    if (!m_settings.PlgOpt_MSNVideo_MSNInfo || title.isEmpty())
        return;
    // Only the title and episode are compared, so a change of score or total alone does not
    // resend.
    const QString key = title + QString::number(episode);
    if (key == MsnLastString)
        return;
    MsnLastString = key;
    m_messenger.send(kDataId, Payload(true, Line(title, episode, animeId, score, total)));
}

void TPlgMSNVideo::Clear()
{
    if (MsnLastString.isEmpty())
        return;
    MsnLastString.clear();
    m_messenger.send(kDataId, Payload(false, QString()));
}

void TPlgMSNVideo::PluginEvent(int ev, int v1, int v2, int, const QString &st1, const QString &st2,
                               const QString &)
{
    if (!m_settings.PlgOpt_MSNVideo_MSNInfo)
        return;
    switch (ev) {
    case ev::NoMedia:
    case ev::MediaNotRecognized:
    case ev::LoggingOff: Clear(); break;
    case ev::MediaNotInList:
        if (m_settings.PlgOpt_MSNVideo_MSNOnlyMatch)
            Clear();
        else
            SetMSNInfo2(st1, v1, 0, 0, -1);
        break;
    default: {
        // Every other event goes to NowPlayingTrigger; id 0, an inactive list or an id the list
        // rejects leaves the message as it is.
        const int id = NowPlayingTrigger(m_engine, m_settings, ev, v1, v2, st1, st2);
        const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
        if (id == 0 || !m_engine.PluginActive(PlugAnimeList) || !list || !list->IsADBidValid(id))
            return;
        if (m_settings.PlgOpt_MSNVideo_MSNDisableHentai && !NotHentai(m_engine, id))
            return;
        const AnimeEpSet &set = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying)->NowPlaySet;
        SetMSNInfo2(set.Name, set.Ep, id, set.Score, set.EpTotal);
    }
    }
}

} // namespace kestrel
