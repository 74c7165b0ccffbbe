#pragma once
// Base addresses of the remote services and the client id the list service
// knows the program by. The command line and the environment
// (KESTREL_SERVICE_URL, KESTREL_API_URL, KESTREL_MAKER_URL, KESTREL_CLIENT_ID)
// may point them elsewhere, e.g. at the local list service. Kestrel's own web
// service (version check, most watched, friends, reports) has no public
// host: without an address its features say so and send nothing.
#include <QString>
#include <QUrl>

namespace kestrel {

struct TEndpoints {
    QString serviceUrl = QStringLiteral("https://myanimelist.net");
    QString apiUrl = QStringLiteral("https://api.myanimelist.net");
    QString makerUrl; // empty: not configured
    // The continuous-numbering rule file (KESTREL_RELATIONS_URL); empty: none.
    QString relationsUrl =
        QStringLiteral("https://raw.githubusercontent.com/erengy/anime-relations/master/anime-relations.txt");
    // Given on the command line or in the environment; empty: the profile's
    // setting, else the program's own id.
    QString clientId;

    // Defaults overridden by the environment.
    static TEndpoints fromEnvironment();
    // Empty when every address is usable; else what is wrong with the first
    // that is not, e.g. "The list service's address "htp:/x" is not an http or https address".
    QString check() const;
    // An http or https address with a host, nothing after its path.
    static bool isBaseAddress(const QString &url);
    // A page of the list service's web host, e.g. service("/mymessages.php").
    QUrl service(const QString &pathAndQuery) const;
    // An empty URL while the maker's service is not configured.
    QUrl maker(const QString &pathAndQuery) const;
    bool makerConfigured() const;
    // What the maker's features say instead of asking it, e.g.
    // makerNotConfigured("Version check").
    static QString makerNotConfigured(const QString &feature);
};

// The torrent index the feeds are read from and the torrent searches open.
inline constexpr char kTorrentIndexUrl[] = "https://www.tokyotosho.info";
// KESTREL_TORRENTS_URL (e.g. the local list service) without a trailing "/";
// empty when not set.
QString TorrentIndexOverride();
// The override, else kTorrentIndexUrl.
QString TorrentIndexUrl();

// Twitter's API host (KESTREL_TWITTER_URL, e.g. the local list service, may
// point it elsewhere) and the program's application keys there.
QString TwitterUrl();
inline constexpr char kTwitterConsumerKey[] = "Kx7Qm2Rt9Vb4Lp8Zn3Wd5";
inline constexpr char kTwitterConsumerSecret[] = "Hq4Tz8Nc2Rv6Xm9Bk3Pw7Ls5Fd1Gj0Ya8Ue6Ci2Ob";

// The Last.fm web site the music announcer finds songs' pages on
// (KESTREL_LASTFM_URL, e.g. the local list service, may point it elsewhere).
QString LastFmUrl();

// The program's club on the list service.
constexpr int ClubId = 70129;

// The client key: the user agent towards the maker's web service and the
// list service's older interface.
inline constexpr char ClientKey[] = "rhm-cyylznn-7C2E9A41D0B3F6587E1C4A92D5B8F036";

} // namespace kestrel
