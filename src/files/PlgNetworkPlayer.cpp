/*
 * Sends and receives the network player's UDP datagrams. m_send connects to the configured peer,
 * and each announcement is encoded into m_pending and written once that socket is connected.
 * m_receive is bound to the configured port. Received datagrams pass the sender filter, a
 * per-second cap and decoding, and the result ends up in m_networkFilename. Settings events
 * rebuild the filter and rebind the receiver.
 */
#include "files/PlgNetworkPlayer.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "files/NetworkPacket.h"
#include "service/NowPlayingRecords.h"
#include "service/Proxy.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>

Q_LOGGING_CATEGORY(lcNetworkPlayer, "kestrel.networkplayer")

namespace kestrel {

TSenderFilter::TSenderFilter(const QString &allowed)
{
    const QStringList parts = allowed.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const auto subnet = QHostAddress::parseSubnet(part);
        if (!subnet.first.isNull()) {
            m_subnets.append(subnet);
            continue;
        }
        const QHostAddress address(part);
        if (!address.isNull())
            m_subnets.append({address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32});
    }
}

bool TSenderFilter::accepts(const QHostAddress &sender) const
{
    QHostAddress address = sender;
    bool mapped = false;
    // An IPv4-mapped IPv6 sender (::ffff:a.b.c.d) becomes plain IPv4, so IPv4 subnets and the
    // private ranges match it.
    const quint32 v4 = sender.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    if (m_subnets.isEmpty()) {
        static const QList<QPair<QHostAddress, int>> local = {
            QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
            QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        };
        if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast())
            return true;
        for (const auto &subnet : local)
            if (address.isInSubnet(subnet))
                return true;
        return false;
    }
    for (const auto &subnet : m_subnets)
        if (address.isInSubnet(subnet))
            return true;
    return false;
}

TPlgNetworkPlayer::TPlgNetworkPlayer(TPluginEngine &engine, TSettings &settings)
    : m_engine(engine), m_settings(settings)
{}

TPlgNetworkPlayer::~TPlgNetworkPlayer() = default;

void TPlgNetworkPlayer::Create()
{
    m_send = std::make_unique<QUdpSocket>();
    m_receive = std::make_unique<QUdpSocket>();
    // Pending data is written once the connection forms. Errors are logged, but the same text only
    // once in a row.
    QObject::connect(m_send.get(), &QUdpSocket::connected, m_send.get(), [this] { sendPending(); });
    QObject::connect(m_send.get(), &QUdpSocket::errorOccurred, m_send.get(),
                     [this] { warnOnce(QStringLiteral("Network player: cannot send: ") + m_send->errorString()); });
    QObject::connect(m_receive.get(), &QUdpSocket::readyRead, m_receive.get(), [this] { readPending(); });
    m_networkFilename.clear();
    applySettings();
    const QString playing = currentPlayingFile();
    // If sending is on and something is already playing, the peer learns of it at load.
    if (m_settings.PlgOpt_NetworkPlayer_TCPIPSend && !playing.isEmpty())
        Announce(playing);
    m_engine.BroadcastSignal(ev::PluginLoaded, PlugNetworkPlayer);
}

void TPlgNetworkPlayer::Destroy()
{
    // Destroy announces a stop. The sockets are destroyed right after, so it waits up to a second
    // each for the connection and for the write instead of relying on the connected signal.
    if (m_settings.PlgOpt_NetworkPlayer_TCPIPSend && !currentPlayingFile().isEmpty()) {
        Announce(kNetworkStop);
        // Let the stop leave before the socket goes.
        if (m_send->state() != QAbstractSocket::ConnectedState && m_send->waitForConnected(1000))
            sendPending();
        m_send->waitForBytesWritten(1000);
    }
    m_send.reset();
    m_receive.reset();
    m_networkFilename.clear();
    m_engine.BroadcastSignal(ev::PluginUnloaded, PlugNetworkPlayer);
}

QString TPlgNetworkPlayer::currentPlayingFile() const
{
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    return np ? np->NowPlaySet.PlayingFile : QString();
}

void TPlgNetworkPlayer::warnOnce(const QString &text)
{
    if (text == m_lastWarning)
        return;
    m_lastWarning = text;
    qCWarning(lcNetworkPlayer).noquote() << text;
}

void TPlgNetworkPlayer::PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &st3)
{
    switch (ev) {
    case ev::ProxySettingsChanged:
    // Settings events are handled even when sending is off.
    case ev::SettingsSaved: applySettings(); return;
    default: break;
    }
    if (!m_settings.PlgOpt_NetworkPlayer_TCPIPSend)
        return;
    switch (ev) {
    case ev::NewMedia:
    case ev::MediaNotInList: {
        QString file = currentPlayingFile();
        if (file.isEmpty())
            file = st3;
        if (!file.isEmpty())
            Announce(file);
        break;
    }
    case ev::NoMedia:
    case ev::MediaNotRecognized: Announce(kNetworkStop); break;
    default: break;
    }
}

void TPlgNetworkPlayer::applySettings()
{
    if (!m_receive)
        return;
    m_filter = TSenderFilter(m_settings.PlgOpt_NetworkPlayer_TCPReceiveFrom);
    // abort closes the old binding, so a changed port or switch takes effect on rebinding.
    m_receive->abort();
    if (m_settings.PlgOpt_NetworkPlayer_TCPIPReceive)
        startListening();
    else
        m_networkFilename.clear();
}

void TPlgNetworkPlayer::startListening()
{
    bool ok = false;
    const uint port = m_settings.PlgOpt_NetworkPlayer_TCPReceivePort.trimmed().toUInt(&ok);
    // The port comes from text; non-numeric values, 0, or values above 65535 are rejected.
    if (!ok || port == 0 || port > 65535)
        return warnOnce(QStringLiteral("Network player: no valid port to listen on"));
    // Received datagrams never go through a proxy.
    m_receive->setProxy(QNetworkProxy::NoProxy);
    // Binds on IPv4 addresses only.
    if (!m_receive->bind(QHostAddress::AnyIPv4, quint16(port)))
        warnOnce(
            QStringLiteral("Network player: cannot listen on port %1: %2").arg(port).arg(m_receive->errorString()));
}

quint16 TPlgNetworkPlayer::listeningPort() const
{
    return m_receive && m_receive->state() == QAbstractSocket::BoundState ? m_receive->localPort() : 0;
}

void TPlgNetworkPlayer::Announce(const QString &mediaText)
{
    if (!m_send)
        return;
    bool ok = false;
    const uint port = m_settings.PlgOpt_NetworkPlayer_TCPSendPort.trimmed().toUInt(&ok);
    const QString host = m_settings.PlgOpt_NetworkPlayer_TCPSendHost.trimmed();
    if (!ok || port == 0 || port > 65535 || host.isEmpty())
        return warnOnce(QStringLiteral("Network player: no valid address to send to"));
    // Each announcement drops the previous connection and overwrites any unsent m_pending, so only
    // the latest text is sent.
    m_send->abort();
    ApplyProxySettings(*m_send, m_settings);
    m_pending = EncodeAnnouncement(mediaText);
    m_send->connectToHost(host, quint16(port), QIODevice::WriteOnly);
    // If the socket is already connected the data goes now; otherwise the connected signal sends
    // it.
    if (m_send->state() == QAbstractSocket::ConnectedState)
        sendPending();
}

void TPlgNetworkPlayer::sendPending()
{
    if (m_pending.isEmpty() || !m_send)
        return;
    if (m_send->write(m_pending) < 0)
        warnOnce(QStringLiteral("Network player: cannot send: ") + m_send->errorString());
    // Cleared even after a failed write, so each announcement gets one attempt.
    m_pending.clear();
}

void TPlgNetworkPlayer::readPending()
{
    while (m_receive && m_receive->hasPendingDatagrams()) {
        // Asking for one byte more than the limit lets an oversized datagram arrive larger than
        // kMaxNetworkDatagram, so ReadNetworkDatagram rejects it.
        const QNetworkDatagram datagram = m_receive->receiveDatagram(kMaxNetworkDatagram + 1);
        // With receiving off, datagrams are still drained, so none accumulate.
        if (!m_settings.PlgOpt_NetworkPlayer_TCPIPReceive) {
            m_networkFilename.clear();
            continue;
        }
        if (!m_filter.accepts(datagram.senderAddress()))
            continue;
        // Windows are fixed seconds that start at the first datagram after the previous window
        // expired. With 25 datagrams in one window, 20 are read and 5 are counted as dropped.
        if (!m_window.isValid() || m_window.elapsed() >= 1000) {
            m_window.start();
            m_inWindow = 0;
        }
        if (++m_inWindow > kMaxDatagramsPerSecond) {
            ++m_dropped;
            continue;
        }
        const auto message = ReadNetworkDatagram(datagram.data());
        if (message)
            m_networkFilename = NetworkFileFromMessage(*message);
    }
}

} // namespace kestrel
