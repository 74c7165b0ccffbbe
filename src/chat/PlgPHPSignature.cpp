/*
 * Posts form-encoded now-playing data to a URL the user sets. FullBody builds the body from the
 * now-playing records and, if asked, the anime list. PostFull skips a body equal to the last one
 * sent, while PostClearing sends an empty name and forgets the last body. Replies are never read:
 * each is deleted when finished, and the destructor aborts any still open. Proxy settings are
 * applied at start and again on ProxySettingsChanged, even while the feature is off.
 */
#include "chat/PlgPHPSignature.h"

#include "core/Endpoints.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "service/NowPlayingRecords.h"
#include "service/Proxy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestrel {

TPlgPHPSignature::TPlgPHPSignature(TPluginEngine &engine, TSettings &settings, QUrl referer)
    : m_engine(engine), m_settings(settings), m_referer(std::move(referer)),
      PHPSigSocket(std::make_unique<QNetworkAccessManager>())
{
    ApplyProxySettings(*PHPSigSocket, m_settings);
}

TPlgPHPSignature::~TPlgPHPSignature()
{
    // Replies are children of the manager, so findChildren finds the open ones; disconnecting
    // first means the finished signal that abort emits runs no handler.
    for (QNetworkReply *r : PHPSigSocket->findChildren<QNetworkReply *>()) {
        r->disconnect();
        r->abort();
    }
}

QByteArray TPlgPHPSignature::custom() const
{
    const QString text = m_settings.PlgOpt_PHPSignature_PHPSigCustomCodeText;
    if (!m_settings.PlgOpt_PHPSignature_PHPSigCustomCode || text.isEmpty())
        return {};
    // One line of form text; line breaks cannot reach the body.
    QString one = text;
    // The text is appended after a '&' as extra fields, sent as typed in Latin-1 with no
    // percent-encoding.
    one.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return '&' + one.toLatin1();
}

QByteArray TPlgPHPSignature::FullBody(bool withList) const
{
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    // Without the records, a default set is posted.
    const AnimeEpSet set = np ? np->NowPlaySet : AnimeEpSet{};
    const auto *list = withList ? m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList) : nullptr;
    // The episode total is sent only with list data, FullData, a known count and a value above 0;
    // otherwise it is "?". Example: for MediaNotInList withList is false, so eptotal is "?", score
    // 0 and picurl empty.
    const bool full = withList && set.FullData;
    const QString picture = list ? list->AnimeInfobyID_series_imageurl(set.MyAnimeDB, false) : QString();
    auto enc = [](const QString &s) { return QUrl::toPercentEncoding(s); };
    return "user=" + enc(m_settings.Opt_System_UserBox) + "&name=" + enc(set.Name) + "&ep="
        + QByteArray::number(set.Ep) + "&eptotal="
        + (full && set.EpTotal > 0 && !set.UnknownEps ? QByteArray::number(set.EpTotal) : QByteArray("?"))
        + "&score=" + QByteArray::number(withList ? set.Score : 0) + "&picurl=" + enc(picture)
        + "&viewers=" + QByteArray::number(set.Viewers) + "&totalplays=" + QByteArray::number(set.TotalPlays)
        + custom();
}

QByteArray TPlgPHPSignature::ClearingBody() const
{
    return "name=&user=" + QUrl::toPercentEncoding(m_settings.Opt_System_UserBox) + custom();
}

void TPlgPHPSignature::PostFull(bool withList)
{
    const QByteArray body = FullBody(withList);
    // The whole body is compared, so a change in viewers or plays alone posts again.
    if (body == LastPHPSigURL)
        return; // already there
    LastPHPSigURL = body;
    post(body);
}

void TPlgPHPSignature::PostClearing()
{
    // Forgetting the last body makes the next full body go out even if it matches the one before.
    LastPHPSigURL.clear();
    post(ClearingBody());
}

void TPlgPHPSignature::post(const QByteArray &body)
{
    const QUrl url(m_settings.PlgOpt_PHPSignature_PHPSigURL.trimmed());
    const QString scheme = url.scheme();
    // An empty or non-http(s) setting gives up silently, and m_posted stays unchanged.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(ClientKey));
    req.setRawHeader("Referer", m_referer.toEncoded());
    // 30-second transfer timeout.
    req.setTransferTimeout(30000);
    QNetworkReply *reply = PHPSigSocket->post(req, body);
    // Counts posts issued, not posts that succeeded.
    ++m_posted;
    // The reply is the context, so the connection goes away with it.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void TPlgPHPSignature::PluginEvent(int ev, int v1, int v2, int, const QString &st1, const QString &st2,
                                   const QString &)
{
    if (ev == ev::ProxySettingsChanged) {
        ApplyProxySettings(*PHPSigSocket, m_settings);
        return;
    }
    if (!m_settings.PlgOpt_PHPSignature_UsePHPSig)
        return;
    switch (ev) {
    case ev::NoMedia:
    case ev::MediaNotRecognized: PostClearing(); break;
    case ev::MediaNotInList:
        if (m_settings.PlgOpt_PHPSignature_OnlyListMatches)
            PostClearing();
        else
            PostFull(false);
        break;
    default: {
        // For all other events, NowPlayingTrigger picks the anime, and 0 or an inactive list posts
        // nothing.
        const int id = NowPlayingTrigger(m_engine, m_settings, ev, v1, v2, st1, st2);
        if (id == 0 || !m_engine.PluginActive(PlugAnimeList))
            return;
        if (m_settings.PlgOpt_PHPSignature_DisableHentai && !NotHentai(m_engine, id))
            return;
        PostFull(true);
    }
    }
}

} // namespace kestrel
