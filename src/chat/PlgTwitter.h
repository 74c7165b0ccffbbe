#pragma once
// Twitter: authorises the program by PIN (OAuth 1.0a) and tweets what the
// user plays and changes on the lists. Requests never wait on the window.
#include "core/PluginEngine.h"
#include "service/OAuth1.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kestrel {

class TSettings;

struct TTwitterHost {
    std::function<void(const QUrl &)> openUrl;
    std::function<void(const QString &)> setClipboard;
    // The "Twitter login" window: the PIN the page showed; nothing when cancelled.
    std::function<std::optional<QString>()> askPin;
    // An authorisation ended, well or not (the settings window's label).
    std::function<void()> authorisationEnded;
    QString apiUrl;     // "https://api.twitter.com"
    QString serviceUrl; // the list service's pages: serviceUrl + "/anime/21"
    QByteArray consumerKey;
    QByteArray consumerSecret;
    int timeoutMs = 30000;
};

class TPlgTwitter : public TPlugin {
public:
    TPlgTwitter(TPluginEngine &engine, TSettings &settings, TTwitterHost host);
    ~TPlgTwitter() override;

    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // Starts the PIN authorisation.
    void Authorize();
    // Tweets text unless it repeats the last one; " #Kestrel" is added when it fits.
    void Tweet(const QString &text);
    // The text a tweet carries for `text`.
    static QString TweetText(const QString &text);

    bool Authenticated = false;
    QString LastMsg;
    bool busy() const { return m_pending > 0; }

private:
    using Done = std::function<void(int status, const QByteArray &body)>;
    void post(const QString &path, const TOAuthParams &form, const TOAuth1Credentials &creds, const TOAuthParams &extra,
              Done done);
    void failed(bool tweet);
    QString page(const char *kind, int id) const;
    TOAuth1Credentials app() const;

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TTwitterHost m_host;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    int m_pending = 0;
};

} // namespace kestrel
