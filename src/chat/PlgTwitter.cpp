/*
 * Posts to Twitter's OAuth 1.0a endpoints through one owned network manager and turns plugin
 * events into tweets. Authorize chains two posts: it gets a request token, takes the PIN from the
 * host's window, and exchanges both for an access token. That token is kept in the settings'
 * Twitter username and password fields and sets Authenticated. PluginEvent builds a text for each
 * event the settings allow and hands it to Tweet, which skips repeats and signs a status update
 * with the stored token. Every request goes through post, whose callback runs when the reply
 * finishes; failures go to failed, which reports them as events.
 */
#include "chat/PlgTwitter.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"

#include <QDateTime>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestrel {

namespace {
// post reads at most 64 * 1024 = 65536 bytes of any reply, and the callbacks parse only that much.
constexpr qint64 kMaxAnswer = 64 * 1024;
// Counted in QString units (UTF-16 code units), because TweetText compares QString::size() against
// it.
constexpr int kMaxTweet = 140;
// The leading space keeps the tag apart from the text. The tag is 9 units long.
const QString kTag = QStringLiteral(" #Kestrel");
} // namespace

// The network manager is the parent of every reply it makes, and the destructor relies on that to
// find the replies still running.
TPlgTwitter::TPlgTwitter(TPluginEngine &engine, TSettings &settings, TTwitterHost host)
    : m_engine(engine), m_settings(settings), m_host(std::move(host)), m_nam(std::make_unique<QNetworkAccessManager>())
{
    // Counts as logged in at start only when the stored flag is set and both stored token strings
    // are present, so a flag left true with a cleared token does not count.
    Authenticated = m_settings.PlgOpt_Twitter_CAuthenticated && !m_settings.PlgOpt_Twitter_Username.isEmpty()
        && !m_settings.PlgOpt_Twitter_Password.isEmpty();
}

TPlgTwitter::~TPlgTwitter()
{
    // Answers still under way go nowhere.
    for (QNetworkReply *r : m_nam->findChildren<QNetworkReply *>()) {
        // abort() emits finished. Without the disconnect, the finished lambda would run against a
        // plugin that is being destroyed: it would decrement m_pending and call done closures that
        // capture this.
        r->disconnect();
        r->abort();
    }
}

TOAuth1Credentials TPlgTwitter::app() const
{
    // Consumer key and secret with empty token fields. The request_token call uses it as is;
    // Authorize and Tweet fill in a token before signing.
    return {m_host.consumerKey, m_host.consumerSecret, {}, {}};
}

void TPlgTwitter::post(const QString &path, const TOAuthParams &form, const TOAuth1Credentials &creds,
                       const TOAuthParams &extra, Done done)
{
    const QUrl url(m_host.apiUrl + path);
    QByteArray body;
    // Joins the pairs as k=v with '&' between them, each part OAuth-encoded. An empty form gives
    // an empty body.
    for (const auto &[k, v] : form)
        body += (body.isEmpty() ? "" : "&") + OAuthEncode(k) + '=' + OAuthEncode(v);
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The form pairs go into the signature as well, since OAuth 1.0a signs form-body parameters
    // together with the extra oauth_* ones (oauth_callback, oauth_verifier). Each request gets a
    // fresh nonce and the current time.
    req.setRawHeader("Authorization",
                     OAuth1Header("POST", url, form, creds, OAuth1Nonce(), QDateTime::currentSecsSinceEpoch(), extra));
    req.setTransferTimeout(m_host.timeoutMs);
    // Redirects are not followed. A 3xx answer reaches the callback with its own status, and every
    // caller accepts only 200.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_nam->post(req, body);
    // Counts requests in flight for busy(). The finished lambda takes it back down.
    ++m_pending;
    // The reply is the connection's context, so the connection goes away with the reply.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, done = std::move(done)] {
        --m_pending;
        // deleteLater keeps the reply alive for the rest of this lambda, which still reads its
        // status, body and error.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->read(kMaxAnswer);
        // done receives the HTTP status, or 0 when the reply carried none, as with a timeout or a
        // refused connection.
        done(reply->error() == QNetworkReply::NoError ? status : (status ? status : 0), answer);
    });
}

// failed(true) reports a failed tweet and leaves the login in place. failed(false) ends a login
// attempt.
void TPlgTwitter::failed(bool tweet)
{
    if (tweet) {
        m_engine.SendEvent(ev::TwitterFailed, 0, 0, 0, QString(), QString(), QString(), "twitter failed");
        return;
    }
    Authenticated = false;
    // The persisted flag is cleared too, so the next start does not count the stored tokens as a
    // login.
    m_settings.PlgOpt_Twitter_CAuthenticated = false;
    m_engine.SendEvent(ev::TwitterLoginFailed, 0, 0, 0, QString(), QString(), QString(), "twitter login failed");
    // The host hears of a failed authorisation as well as a successful one, so its label can
    // update either way.
    if (m_host.authorisationEnded)
        m_host.authorisationEnded();
}

void TPlgTwitter::Authorize()
{
    // Step one: an empty form signed with the app credentials only. oauth_callback "oob" selects
    // the PIN (out-of-band) flow.
    post(QStringLiteral("/oauth/request_token"), {}, app(), {{"oauth_callback", "oob"}},
         [this](int status, const QByteArray &body) {
             const TOAuthParams answer = ParseOAuthForm(body);
             QByteArray token, secret;
             for (const auto &[k, v] : answer) {
                 if (k == "oauth_token")
                     token = v;
                 else if (k == "oauth_token_secret")
                     secret = v;
             }
             // A non-200 status, or a missing token or secret, ends the attempt as a failed login.
             if (status != 200 || token.isEmpty() || secret.isEmpty())
                 return failed(false);
             const QUrl page(m_host.apiUrl + QStringLiteral("/oauth/authorize?oauth_token=")
                             + QString::fromLatin1(OAuthEncode(token)));
             // The clipboard is set before the page is opened, so the address stays available if
             // the browser does not open.
             if (m_host.setClipboard)
                 m_host.setClipboard(page.toString());
             m_engine.SendEvent(ev::TrayNotify, 1, 0, 5000, QStringLiteral("Twitter"),
                                QStringLiteral("Allow Kestrel on the page that opened (its address is on the "
                                               "clipboard), then type the PIN it shows."),
                                QStringLiteral("btInfo"), "from twitter.pinrequest");
             if (m_host.openUrl)
                 m_host.openUrl(page);
             // With no askPin hook the PIN counts as cancelled. A PIN that is empty after trimming
             // also fails the login.
             const std::optional<QString> pin = m_host.askPin ? m_host.askPin() : std::nullopt;
             if (!pin || pin->trimmed().isEmpty())
                 return failed(false);
             // Step two is signed with the request token and its secret from step one.
             TOAuth1Credentials creds = app();
             creds.token = token;
             creds.tokenSecret = secret;
             post(QStringLiteral("/oauth/access_token"), {}, creds, {{"oauth_verifier", pin->trimmed().toUtf8()}},
                  [this](int status, const QByteArray &body) {
                      QByteArray access, accessSecret;
                      for (const auto &[k, v] : ParseOAuthForm(body)) {
                          if (k == "oauth_token")
                              access = v;
                          else if (k == "oauth_token_secret")
                              accessSecret = v;
                      }
                      if (status != 200 || access.isEmpty() || accessSecret.isEmpty())
                          return failed(false);
                      // The access token is kept in the username field and its secret in the
                      // password field. Tweet and the constructor read them back from there.
                      m_settings.PlgOpt_Twitter_Username = QString::fromUtf8(access);
                      m_settings.PlgOpt_Twitter_Password = QString::fromUtf8(accessSecret);
                      m_settings.PlgOpt_Twitter_CAuthenticated = true;
                      Authenticated = true;
                      m_engine.SendEvent(ev::TwitterLoggedIn, 0, 0, 0, QString(), QString(), QString(),
                                         "twitter logged in");
                      // The host is told only after the settings and Authenticated are updated, so
                      // its label reads the new state.
                      if (m_host.authorisationEnded)
                          m_host.authorisationEnded();
                  });
         });
}

QString TPlgTwitter::TweetText(const QString &text)
{
    // Example: 130 + 9 = 139 ≤ 140, so the tag is added. With 132 units, 141 > 140, so the text is
    // sent unchanged.
    return text.size() + kTag.size() <= kMaxTweet ? text + kTag : text;
}

void TPlgTwitter::Tweet(const QString &text)
{
    // PluginEvent calls this with an empty text whenever no event applies, so empty input is the
    // common no-op case.
    if (text.isEmpty() || text == LastMsg || !Authenticated)
        return;
    // LastMsg is set before the post completes. A tweet that fails is therefore not resent for the
    // same text.
    LastMsg = text;
    TOAuth1Credentials creds = app();
    creds.token = m_settings.PlgOpt_Twitter_Username.toUtf8();
    creds.tokenSecret = m_settings.PlgOpt_Twitter_Password.toUtf8();
    post(QStringLiteral("/1.1/statuses/update.json"), {{"status", TweetText(text).toUtf8()}}, creds, {},
         [this](int status, const QByteArray &) {
             // Any status but 200, including 0 for no answer, is reported as a failed tweet. The
             // login is kept.
             if (status != 200)
                 return failed(true);
             m_engine.SendEvent(ev::TwitterUpdated, 0, 0, 0, QString(), QString(), QString(), "twitter updated");
         });
}

QString TPlgTwitter::page(const char *kind, int id) const
{
    // For example, kind "anime" and id 21 give serviceUrl + "/anime/21".
    return m_host.serviceUrl + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + QString::number(id);
}

void TPlgTwitter::PluginEvent(int ev, int v1, int v2, int, const QString &st1, const QString &, const QString &st3)
{
    // Handled even when not logged in. Authenticated is cleared first, so no tweets go out while
    // the new authorisation runs.
    if (ev == ev::TwitterAuthorize) {
        m_engine.SendEvent(ev::StatusWindowText, 0, 0, 0, QStringLiteral("Initiating Twitter authentication"),
                           QString(), QString(), "twitter authorize");
        Authenticated = false;
        Authorize();
        return;
    }
    // Every other event is ignored until an authorisation succeeds.
    if (!Authenticated)
        return;
    const TSettings &s = m_settings;
    const bool anime = s.PlgOpt_Twitter_Anime;
    const bool manga = s.PlgOpt_Twitter_Manga;
    // Gives lead + title + " ( " + page + " )", with v1 as the entry id.
    auto titled = [&](const char *lead, const char *kind) {
        return QLatin1String(lead) + st1 + QStringLiteral(" ( ") + page(kind, v1) + QStringLiteral(" )");
    };
    // v2 is the number and v1 the id. For example: "Anime episode updated: Title # 5 (
    // serviceUrl/anime/21 )".
    auto numbered = [&](const char *lead, const char *kind) {
        return QLatin1String(lead) + st1 + QStringLiteral(" # ") + QString::number(v2) + QStringLiteral(" ( ")
            + page(kind, v1) + QStringLiteral(" )");
    };
    QString text;
    switch (ev) {
    case ev::TwitterSend: text = st1; break;
    case ev::MatchFound: {
        if (!anime || !s.PlgOpt_Twitter_SendNowPlaying)
            break;
        // Here v1 is the episode and v2 the anime id. Without the list plugin, watched is -1, so
        // any episode number of 0 or more passes.
        const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
        const int watched = list ? list->AnimeInfobyID_my_watched_episodes(v2) : -1;
        // Example: with 4 episodes watched, episode 5 is tweeted. Episode 3 is tweeted only when
        // SendOlderEp is set.
        if (v1 > watched || s.PlgOpt_Twitter_SendOlderEp)
            text = QStringLiteral("Watching ") + st1 + QStringLiteral(" # ") + QString::number(v1)
                + QStringLiteral(" ( ") + page("anime", v2) + QStringLiteral(" )");
        break;
    }
    case ev::AnimeAdded:
        if (anime && s.PlgOpt_Twitter_SendAdd)
            text = titled("Anime added to my list: ", "anime");
        break;
    case ev::AnimeDeleted:
        if (anime && s.PlgOpt_Twitter_SendDroppedDeleted)
            text = titled("Anime deleted from my list: ", "anime");
        break;
    case ev::StatusUpdated:
        // A v2 of 4 gives the dropped text and 2 the completed text. Any other status tweets
        // nothing.
        if (anime && v2 == 4 && s.PlgOpt_Twitter_SendDroppedDeleted)
            text = titled("Anime dropped: ", "anime");
        else if (anime && v2 == 2 && s.PlgOpt_Twitter_SendComplete)
            text = titled("Anime completed: ", "anime");
        break;
    case ev::EpisodeUpdated:
        if (anime && s.PlgOpt_Twitter_SendEpUpdates)
            text = numbered("Anime episode updated: ", "anime");
        break;
    case ev::MediaNotRecognized:
        if (s.PlgOpt_Twitter_SendAnyMedia)
            text = QStringLiteral("Watching ") + QFileInfo(st1).fileName();
        break;
    case ev::MediaNotInList:
        if (s.PlgOpt_Twitter_SendAnyMedia)
            text = QStringLiteral("Watching ") + st1 + QStringLiteral(" # ") + QString::number(v1)
                + QStringLiteral(" ( ") + QFileInfo(st3).fileName() + QStringLiteral(" )");
        break;
    case ev::MangaAdded:
        if (manga && s.PlgOpt_Twitter_SendAdd)
            text = titled("Manga added to my list: ", "manga");
        break;
    case ev::MangaDeleted:
        if (manga && s.PlgOpt_Twitter_SendDroppedDeleted && s.PlgOpt_Twitter_SendAdd)
            text = titled("Manga deleted from my list: ", "manga");
        break;
    case ev::MangaStatusUpdated:
        if (manga && v2 == 4 && s.PlgOpt_Twitter_SendDroppedDeleted)
            text = titled("Manga dropped: ", "manga");
        else if (manga && v2 == 2 && s.PlgOpt_Twitter_SendComplete)
            text = titled("Manga completed: ", "manga");
        break;
    case ev::ChapterUpdated:
        if (manga && s.PlgOpt_Twitter_SendEpUpdates)
            text = numbered("Manga chapter updated: ", "manga");
        break;
    case ev::VolumeUpdated:
        if (manga && s.PlgOpt_Twitter_SendEpUpdates)
            text = numbered("Manga volume updated: ", "manga");
        break;
    default: break;
    }
    // Called for every event. An empty text, left when no case applied, returns at Tweet's first
    // check.
    Tweet(text);
}

} // namespace kestrel
