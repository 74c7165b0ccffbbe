#pragma once
// OAuth 1.0a request signing with HMAC-SHA1: the signature base string, the
// signature and the Authorization header of a request.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace kestrel {

using TOAuthParams = QList<QPair<QByteArray, QByteArray>>; // decoded names and values

struct TOAuth1Credentials {
    QByteArray consumerKey;
    QByteArray consumerSecret;
    QByteArray token;       // empty while requesting a token
    QByteArray tokenSecret; // empty while requesting a token
};

// Percent-encoding of the protocol: everything but letters, digits and "-._~".
QByteArray OAuthEncode(const QByteArray &value);
// "GET&http%3A%2F%2Fhost%2Fpath&a%3D1%26b%3D2": the method, the URL without
// query (scheme and host in lower case, default port left out) and every
// parameter (the URL's query, the form body, the oauth_ ones) sorted.
QByteArray OAuth1BaseString(const QByteArray &method, const QUrl &url, const TOAuthParams &params);
// Base64 of HMAC-SHA1 over the base string, keyed with both secrets.
QByteArray OAuth1Signature(const QByteArray &baseString, const QByteArray &consumerSecret,
                           const QByteArray &tokenSecret);

// The oauth_ parameters of one request: key, token (when there is one),
// method, timestamp, nonce, version "1.0", and extra ones (oauth_callback,
// oauth_verifier).
TOAuthParams OAuth1Protocol(const TOAuth1Credentials &c, const QByteArray &nonce, qint64 timestamp,
                            const TOAuthParams &extra = {});
// "OAuth k="v", ...": the protocol parameters with their signature over the
// request (its form parameters included).
QByteArray OAuth1Header(const QByteArray &method, const QUrl &url, const TOAuthParams &form,
                        const TOAuth1Credentials &c, const QByteArray &nonce, qint64 timestamp,
                        const TOAuthParams &extra = {});
// A random nonce of letters and digits.
QByteArray OAuth1Nonce();

// The parameters of an Authorization header "OAuth ..."; nothing when it is
// not one.
TOAuthParams ParseOAuthHeader(const QByteArray &header);
// A form body or query: "a=1&b=%20".
TOAuthParams ParseOAuthForm(const QByteArray &body);

} // namespace kestrel
