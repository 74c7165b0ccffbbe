#pragma once
// The network player plugin: tells another installation over UDP which file
// this one plays (and when it stopped), and keeps what another one told it
// for the detection row "17# < Network Player >".
#include "core/PluginEngine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class QUdpSocket;

namespace kestrel {

class TSettings;

// The senders a receiver accepts: a list of addresses and subnets
// ("192.168.1.20, 10.0.0.0/8"), or, when empty, the local network only
// (loopback, private and link-local addresses).
class TSenderFilter {
public:
    explicit TSenderFilter(const QString &allowed = {});
    bool accepts(const QHostAddress &sender) const;

private:
    QList<QPair<QHostAddress, int>> m_subnets;
};

class TPlgNetworkPlayer : public TPlugin {
public:
    // At most this many datagrams a second are read; the rest are dropped.
    static constexpr int kMaxDatagramsPerSecond = 20;

    TPlgNetworkPlayer(TPluginEngine &engine, TSettings &settings);
    ~TPlgNetworkPlayer() override;

    void Create() override;
    void Destroy() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // Sends `mediaText` (a file name, or "%STOP%") to the configured peer.
    void Announce(const QString &mediaText);
    // The last received file name with its suffix; empty when none.
    QString NetworkFilename() const { return m_networkFilename; }
    // The port the receiver listens on; 0 when it does not.
    quint16 listeningPort() const;
    int droppedDatagrams() const { return m_dropped; }

private:
    void applySettings();
    void startListening();
    void readPending();
    void sendPending();
    QString currentPlayingFile() const;
    void warnOnce(const QString &text);

    TPluginEngine &m_engine;
    TSettings &m_settings;
    std::unique_ptr<QUdpSocket> m_send;
    std::unique_ptr<QUdpSocket> m_receive;
    QByteArray m_pending; // waiting for the send socket to connect
    QString m_networkFilename;
    TSenderFilter m_filter;
    QElapsedTimer m_window; // the current second of the rate cap
    int m_inWindow = 0;
    int m_dropped = 0;
    QString m_lastWarning;
};

} // namespace kestrel
