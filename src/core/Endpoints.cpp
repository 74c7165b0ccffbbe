/*
 * Builds the service addresses from built-in defaults and environment variables, checks that each
 * one can serve as a base address, and joins a base with a page path. fromEnvironment replaces a
 * default only when its variable is set, and check then reports the first required, or non-blank
 * optional, address that isBaseAddress rejects. service and maker strip trailing slashes from the
 * base before appending the path. The torrent, Twitter and Last.fm hosts are read from the
 * environment on each call and are not stored in TEndpoints.
 */
#include "core/Endpoints.h"

namespace kestrel {

namespace {
QString trimmedBase(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}
} // namespace

TEndpoints TEndpoints::fromEnvironment()
{
    TEndpoints e;
    // A variable that is set but empty still replaces the default. check() then rejects an empty
    // service or API address, while an empty optional address means the feature is off.
    if (qEnvironmentVariableIsSet("KESTREL_SERVICE_URL"))
        e.serviceUrl = qEnvironmentVariable("KESTREL_SERVICE_URL");
    if (qEnvironmentVariableIsSet("KESTREL_API_URL"))
        e.apiUrl = qEnvironmentVariable("KESTREL_API_URL");
    if (qEnvironmentVariableIsSet("KESTREL_MAKER_URL"))
        e.makerUrl = qEnvironmentVariable("KESTREL_MAKER_URL");
    if (qEnvironmentVariableIsSet("KESTREL_RELATIONS_URL"))
        e.relationsUrl = qEnvironmentVariable("KESTREL_RELATIONS_URL");
    // The client id is always taken from the environment, trimmed, and is empty when the variable
    // is unset.
    e.clientId = qEnvironmentVariable("KESTREL_CLIENT_ID").trimmed();
    return e;
}

QString TorrentIndexOverride()
{
    return trimmedBase(qEnvironmentVariable("KESTREL_TORRENTS_URL").trimmed());
}

QString TorrentIndexUrl()
{
    const QString url = TorrentIndexOverride();
    return url.isEmpty() ? QString::fromLatin1(kTorrentIndexUrl) : url;
}

bool TEndpoints::isBaseAddress(const QString &url)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty()
        && !u.hasQuery() && !u.hasFragment() && u.userInfo().isEmpty();
}

QString TEndpoints::check() const
{
    // Holds references to this object's members, so the table is only valid during this call.
    const struct {
        const char *what;
        const QString &url;
        bool optional;
    } addresses[] = {
        {"the list service's web site (--service-url, KESTREL_SERVICE_URL)", serviceUrl, false},
        {"the list service's API (--api-url, KESTREL_API_URL)", apiUrl, false},
        {"Kestrel's web service (--maker-url, KESTREL_MAKER_URL)", makerUrl, true},
        {"the continuous-numbering rules (KESTREL_RELATIONS_URL)", relationsUrl, true},
    };
    for (const auto &a : addresses) {
        // Optional addresses that are left blank are not checked, while required ones must always
        // pass.
        if (a.optional && a.url.trimmed().isEmpty())
            continue;
        if (!isBaseAddress(a.url))
            return QStringLiteral("The address of %1 is not usable: \"%2\". Give an http:// or https:// address "
                                  "with a host name, such as https://example.org.")
                .arg(QString::fromLatin1(a.what), a.url);
    }
    return {};
}

QUrl TEndpoints::service(const QString &pathAndQuery) const
{
    return QUrl(trimmedBase(serviceUrl) + pathAndQuery);
}

QUrl TEndpoints::maker(const QString &pathAndQuery) const
{
    // Returns an empty URL instead of a relative one, so callers can check isEmpty() before
    // sending anything.
    if (!makerConfigured())
        return {};
    return QUrl(trimmedBase(makerUrl) + pathAndQuery);
}

bool TEndpoints::makerConfigured() const
{
    return !makerUrl.trimmed().isEmpty();
}

QString TEndpoints::makerNotConfigured(const QString &feature)
{
    return feature + QStringLiteral(": Kestrel's web service is not configured (start with --maker-url URL).");
}

QString TwitterUrl()
{
    QString url = qEnvironmentVariable("KESTREL_TWITTER_URL", QStringLiteral("https://api.twitter.com"));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString LastFmUrl()
{
    QString url = qEnvironmentVariable("KESTREL_LASTFM_URL", QStringLiteral("https://www.last.fm"));
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace kestrel
