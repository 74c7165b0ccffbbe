/*
 * Applies the proxy from ProxyFromSettings to network access managers, the HTTP client and
 * sockets. Sockets get the same proxy with its type switched to SOCKS5.
 */
#include "service/Proxy.h"

#include "core/Settings.h"
#include "service/HttpClient.h"

#include <QAbstractSocket>
#include <QNetworkAccessManager>

namespace kestrel {

void ApplyProxySettings(QNetworkAccessManager &nam, const TSettings &settings)
{
    nam.setProxy(ProxyFromSettings(settings));
}

void ApplyProxySettings(THttpClient &client, const TSettings &settings)
{
    client.setProxy(ProxyFromSettings(settings));
}

QNetworkProxy SocksProxyFromSettings(const TSettings &settings)
{
    QNetworkProxy proxy = ProxyFromSettings(settings);
    // NoProxy is left unchanged, so a socket connects directly while the proxy is off.
    if (proxy.type() != QNetworkProxy::NoProxy)
        proxy.setType(QNetworkProxy::Socks5Proxy);
    return proxy;
}

void ApplyProxySettings(QAbstractSocket &socket, const TSettings &settings)
{
    socket.setProxy(SocksProxyFromSettings(settings));
}

} // namespace kestrel
