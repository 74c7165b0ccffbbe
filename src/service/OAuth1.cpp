/*
 * Signs OAuth 1.0a requests with HMAC-SHA1 and reads the parameter lists the protocol uses.
 * OAuth1Header gets the protocol parameters from OAuth1Protocol, adds the form parameters and
 * passes them to OAuth1BaseString, which merges in the URL's query and builds the normalised base
 * string. OAuth1Signature signs that string, and the result is appended as oauth_signature before
 * the header is written. Names and values pass through OAuthEncode both in the base string and in
 * the header. ParseOAuthForm also serves as the query parser inside OAuth1BaseString. The caller
 * supplies the nonce and timestamp, so the same inputs give the same header.
 */
#include "service/OAuth1.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <algorithm>

namespace kestrel {

QByteArray OAuthEncode(const QByteArray &value)
{
    // Only letters, digits and "-._~" stay as they are; everything else, spaces included, becomes
    // %XX, e.g. "a b&c" gives "a%20b%26c".
    return value.toPercentEncoding(QByteArrayLiteral("-._~"));
}

QByteArray OAuth1BaseString(const QByteArray &method, const QUrl &url, const TOAuthParams &params)
{
    TOAuthParams all = params;
    // The query is decoded here so that its values are encoded again below the same way as every
    // other parameter.
    all += ParseOAuthForm(url.query(QUrl::FullyEncoded).toUtf8());
    QList<QPair<QByteArray, QByteArray>> encoded;
    // oauth_signature and realm never enter the base string, so a list that already carries them
    // signs the same.
    for (const auto &[k, v] : std::as_const(all))
        if (k != "oauth_signature" && k != "realm")
            encoded.append({OAuthEncode(k), OAuthEncode(v)});
    // Sorting the encoded pairs orders by name, then by value for repeated names, e.g. a=2, b=0,
    // a=1 give a=1&a=2&b=0.
    std::sort(encoded.begin(), encoded.end());
    QByteArray joined;
    for (const auto &[k, v] : std::as_const(encoded)) {
        if (!joined.isEmpty())
            joined += '&';
        joined += k + '=' + v;
    }
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    QString base = scheme + QStringLiteral("://") + url.host().toLower();
    if (url.port() > 0 && url.port() != defaultPort)
        base += QLatin1Char(':') + QString::number(url.port());
    base += url.path(QUrl::FullyEncoded).isEmpty() ? QStringLiteral("/") : url.path(QUrl::FullyEncoded);
    // The URL is decoded and then encoded with OAuthEncode so that its escapes end up in the
    // protocol's form. The joined list is encoded once more as a whole, so its "=" and "&" appear
    // as %3D and %26.
    return method.toUpper() + '&' + OAuthEncode(QUrl::fromPercentEncoding(base.toUtf8()).toUtf8()) + '&'
        + OAuthEncode(joined);
}

QByteArray OAuth1Signature(const QByteArray &baseString, const QByteArray &consumerSecret,
                           const QByteArray &tokenSecret)
{
    // The "&" stays even when the token secret is empty, as it is while a token is being
    // requested.
    const QByteArray key = OAuthEncode(consumerSecret) + '&' + OAuthEncode(tokenSecret);
    return QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64();
}

TOAuthParams OAuth1Protocol(const TOAuth1Credentials &c, const QByteArray &nonce, qint64 timestamp,
                            const TOAuthParams &extra)
{
    TOAuthParams p{{"oauth_consumer_key", c.consumerKey}, {"oauth_nonce", nonce},
                   {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", QByteArray::number(timestamp)}};
    if (!c.token.isEmpty())
        p.append(qMakePair(QByteArray("oauth_token"), c.token));
    p.append(qMakePair(QByteArray("oauth_version"), QByteArray("1.0")));
    // The extra parameters follow in the given order, and the header keeps this order; only the
    // base string sorts.
    p += extra;
    return p;
}

QByteArray OAuth1Header(const QByteArray &method, const QUrl &url, const TOAuthParams &form,
                        const TOAuth1Credentials &c, const QByteArray &nonce, qint64 timestamp,
                        const TOAuthParams &extra)
{
    TOAuthParams protocol = OAuth1Protocol(c, nonce, timestamp, extra);
    const QByteArray signature =
        OAuth1Signature(OAuth1BaseString(method, url, protocol + form), c.consumerSecret, c.tokenSecret);
    protocol.append(qMakePair(QByteArray("oauth_signature"), signature));
    QByteArray header = "OAuth ";
    for (qsizetype i = 0; i < protocol.size(); ++i) {
        if (i)
            header += ", ";
        header += OAuthEncode(protocol[i].first) + "=\"" + OAuthEncode(protocol[i].second) + '"';
    }
    return header;
}

QByteArray OAuth1Nonce()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray n(32, '0');
    for (char &ch : n)
        ch = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return n;
}

TOAuthParams ParseOAuthHeader(const QByteArray &header)
{
    if (!header.startsWith("OAuth "))
        return {};
    TOAuthParams out;
    for (const QByteArray &part : header.mid(6).split(',')) {
        const QByteArray p = part.trimmed();
        const qsizetype eq = p.indexOf('=');
        // Parts without "=" or with an empty name are skipped.
        if (eq <= 0)
            continue;
        QByteArray v = p.mid(eq + 1);
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        out.append({QByteArray::fromPercentEncoding(p.left(eq)), QByteArray::fromPercentEncoding(v)});
    }
    return out;
}

TOAuthParams ParseOAuthForm(const QByteArray &body)
{
    TOAuthParams out;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // The "+" is turned into a space before percent-decoding, so an encoded %2B still yields a
        // literal "+".
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.append({QByteArray::fromPercentEncoding(k), QByteArray::fromPercentEncoding(v)});
    }
    return out;
}

} // namespace kestrel
