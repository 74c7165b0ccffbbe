// OAuth 1.0a signatures against the published examples.
#include "service/OAuth1.h"

#include <gtest/gtest.h>

using namespace kestrel;

// For each case the base string is built from the method, the URL and the parameters, then signed
// with the consumer and token secrets; the result must equal the signature given.
TEST(OAuth1, PublishedSignatures)
{
    const struct {
        const char *name, *method, *url;
        TOAuthParams params; // the request's form and the protocol parameters
        const char *consumerSecret, *tokenSecret, *signature;
    } cases[] = {
        // RFC 5849's own example (section 1.2), without oauth_version.
        {"photos",
         "GET",
         "http://photos.example.net/photos?file=vacation.jpg&size=original",
         {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
          {"oauth_token", "nnpp935s01sl7vtp"},
          {"oauth_signature_method", "HMAC-SHA1"},
          {"oauth_timestamp", "137131202"},
          {"oauth_nonce", "chapoH"}},
         "kd94hf93k423kf44",
         "pfkkdhi9sl3r4s00",
         "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
        // Twitter's example of a signed status update.
        {"tweet",
         "POST",
         "https://api.twitter.com/1.1/statuses/update.json?include_entities=true",
         {{"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
          {"oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog"},
          {"oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"},
          {"oauth_signature_method", "HMAC-SHA1"},
          {"oauth_timestamp", "1318622958"},
          {"oauth_token", "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"},
          {"oauth_version", "1.0"}},
         "kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc",
         "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE",
         "hCtSmYh+iHYCEqBWrE7C7hYmtUk="},
    };
    for (const auto &c : cases) {
        // The URL keeps its query and c.params leaves those fields out, so the base string has to
        // take them from the URL.
        const QByteArray base = OAuth1BaseString(c.method, QUrl(QString::fromUtf8(c.url)), c.params);
        EXPECT_EQ(OAuth1Signature(base, c.consumerSecret, c.tokenSecret), QByteArray(c.signature)) << c.name;
    }
}

TEST(OAuth1, HeaderCarriesAVerifiableSignature)
{
    // The second case's credentials, with its nonce and timestamp passed in, so the header must
    // carry that case's signature.
    const TOAuth1Credentials creds{"xvz1evFS4wEEPTGEFPHBog", "kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc",
                                   "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd",
                                   "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"};
    const QUrl url(QStringLiteral("https://api.twitter.com/1.1/statuses/update.json?include_entities=true"));
    const TOAuthParams form{{"status", "Hello Ladies + Gentlemen, a signed OAuth request!"}};
    const QByteArray header =
        OAuth1Header("POST", url, form, creds, "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg", 1318622958);
    // Inside the header the base64 signature is percent-encoded: '+' becomes %2B and '=' becomes
    // %3D.
    EXPECT_TRUE(header.contains("oauth_signature=\"hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D\"")) << header.toStdString();
    const TOAuthParams parsed = ParseOAuthHeader(header);
    // Seven entries, with the status form field left out of the header; oauth_token comes back
    // exactly as given.
    EXPECT_EQ(parsed.size(), 7);
    EXPECT_TRUE(parsed.contains(qMakePair(QByteArray("oauth_token"), creds.token)));
    // '+' decodes to a space and %21 to '!'; a field without '=' gets an empty value.
    EXPECT_EQ(ParseOAuthForm("status=a+b%21&x"), (TOAuthParams{{"status", "a b!"}, {"x", ""}}));
    // A space becomes %20 rather than '+', '+' and '*' are escaped, and '~' is kept.
    EXPECT_EQ(OAuthEncode("a b+~*"), QByteArray("a%20b%2B~%2A"));
    // Two nonces in a row must differ.
    EXPECT_NE(OAuth1Nonce(), OAuth1Nonce());
}
