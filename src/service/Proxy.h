#pragma once
// The proxy settings applied to a connection when it is made and again when
// the settings change (event 18029).
#include <QNetworkProxy>

class QAbstractSocket;
class QNetworkAccessManager;

namespace kestrel {

class TSettings;
class THttpClient;

// HTTP clients: an HTTP proxy, with Basic credentials when the user name is
// not empty. With the proxy off the connection goes direct again.
void ApplyProxySettings(QNetworkAccessManager &nam, const TSettings &settings);
void ApplyProxySettings(THttpClient &client, const TSettings &settings);

// Sockets: a SOCKS5 proxy with user name authentication when the user name
// is not empty.
QNetworkProxy SocksProxyFromSettings(const TSettings &settings);
void ApplyProxySettings(QAbstractSocket &socket, const TSettings &settings);

} // namespace kestrel
