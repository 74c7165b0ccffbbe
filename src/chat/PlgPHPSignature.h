#pragma once
// The web signature: posts what the user watches to a script of the user's
// choice (for forum signature pictures), and a clearing body when it stops.
#include "chat/NowPlayingTrigger.h"
#include "core/PluginEngine.h"

#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace kestrel {

class TSettings;

class TPlgPHPSignature : public TPlugin {
public:
    // referer: the maker's web site.
    TPlgPHPSignature(TPluginEngine &engine, TSettings &settings, QUrl referer);
    ~TPlgPHPSignature() override;

    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // The bodies; withList: the list's data of the now-playing anime.
    QByteArray FullBody(bool withList) const;
    QByteArray ClearingBody() const;
    // Posts a full body unless it repeats the last one.
    void PostFull(bool withList);
    void PostClearing();

    QByteArray LastPHPSigURL;
    int posted() const { return m_posted; }

private:
    void post(const QByteArray &body);
    QByteArray custom() const;

    TPluginEngine &m_engine;
    TSettings &m_settings;
    QUrl m_referer;
    std::unique_ptr<QNetworkAccessManager> PHPSigSocket;
    int m_posted = 0;
};

} // namespace kestrel
