#pragma once
// The network player's datagrams: announcements between two installations
// (a random key per datagram) and the plain form other programs send. The
// reader takes untrusted bytes: it bounds them and keeps only printable text.
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace kestrel {

inline const QString kNetworkInfoPrefix = QStringLiteral("KestrelNetworkInfo:");
inline const QString kNetworkInfoSuffix = QStringLiteral(" - Kestrel Network Player");
inline const QString kNetworkStop = QStringLiteral("%STOP%");
inline const QByteArray kPlainMarker = QByteArrayLiteral("KESTREL#VPLAYER#");

// Datagrams above this size are dropped unread; media texts above
// kMaxNetworkText characters are not sent.
constexpr qsizetype kMaxNetworkDatagram = 4096;
constexpr qsizetype kMaxNetworkText = 1024;

// The datagram announcing `mediaText` (a file name, or kNetworkStop).
QByteArray EncodeAnnouncement(const QString &mediaText, const std::array<quint8, 4> &key);
QByteArray EncodeAnnouncement(const QString &mediaText); // fresh random key

// The message text of a datagram: the plain form when it holds the marker,
// else the decoded announcement. Control characters are removed. Nothing for
// datagrams of 5 bytes or fewer and for ones above kMaxNetworkDatagram.
std::optional<QString> ReadNetworkDatagram(const QByteArray &datagram);

// What the network player row offers for a message text: the file name
// followed by kNetworkInfoSuffix, or empty (a stop, or anything else).
QString NetworkFileFromMessage(const QString &message);

} // namespace kestrel
