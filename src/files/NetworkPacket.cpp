/*
 * Builds and reads the network player's datagrams. An announcement is a 4-byte key followed by
 * every UTF-16 code unit of the message, low byte first. Each byte is increased by one and XORed
 * with the key byte at its position modulo 4. Reading first bounds the size, then takes either the
 * plain marker form or reverses that encoding, and filters both through printable.
 * NetworkFileFromMessage then reduces the message text to what the row offers.
 */
#include "files/NetworkPacket.h"

#include <QRandomGenerator>

namespace kestrel {

namespace {

// Printable text only: control characters and lone surrogates go.
QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.isSurrogate() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar(0xfffd))
            continue;
        out += c;
    }
    return out;
}

} // namespace

QByteArray EncodeAnnouncement(const QString &mediaText, const std::array<quint8, 4> &key)
{
    // Only mediaText is cut to kMaxNetworkText; the prefix and suffix are added on top. The
    // datagram is 4 + 2 × message length bytes.
    const QString message = kNetworkInfoPrefix + mediaText.left(kMaxNetworkText) + kNetworkInfoSuffix;
    QByteArray out(reinterpret_cast<const char *>(key.data()), 4);
    out.reserve(4 + message.size() * 2);
    qsizetype i = 0;
    for (const QChar c : message) {
        // Example: 'A' (0x0041) as the first unit yields the bytes 0x41^key[0]+… more exactly
        // (0x41+1)^key[0] and (0x00+1)^key[1]. The counter i counts message bytes, so datagram
        // byte 4+i uses key[i % 4].
        for (const quint8 b : {quint8(c.unicode() & 0xff), quint8(c.unicode() >> 8)}) {
            out += char(quint8(b + 1) ^ key[i % 4]);
            ++i;
        }
    }
    return out;
}

QByteArray EncodeAnnouncement(const QString &mediaText)
{
    std::array<quint8, 4> key{};
    // One 32-bit draw gives the four key bytes, lowest byte first.
    const quint32 r = QRandomGenerator::system()->generate();
    for (int i = 0; i < 4; ++i)
        key[i] = quint8(r >> (8 * i));
    return EncodeAnnouncement(mediaText, key);
}

std::optional<QString> ReadNetworkDatagram(const QByteArray &datagram)
{
    // At least 6 bytes are needed: the key plus one code unit.
    if (datagram.size() <= 5 || datagram.size() > kMaxNetworkDatagram)
        return std::nullopt;
    const qsizetype marker = datagram.indexOf(kPlainMarker);
    // A datagram that is nothing but the marker fails the size test and is decoded as an
    // announcement instead.
    if (marker >= 0 && datagram.size() > kPlainMarker.size()) {
        // Invalid UTF-8 becomes U+FFFD, which printable then removes.
        QString text = printable(QString::fromUtf8(datagram.mid(marker + kPlainMarker.size())));
        // Only the file name counts, from a path of either kind.
        const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
        if (cut >= 0)
            text = text.mid(cut + 1);
        return kNetworkInfoPrefix + text.trimmed() + kNetworkInfoSuffix;
    }
    // n is the even count of bytes after the key, so an odd trailing byte is ignored. An 11-byte
    // datagram gives n = 6, which is 3 characters.
    const qsizetype n = (datagram.size() - 4) & ~qsizetype(1);
    QString text(n / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; i += 2) {
        // This reverses the encoding: XOR with the same key byte, then subtract one, wrapping in 8
        // bits.
        const quint8 lo = quint8(quint8(datagram[4 + i]) ^ quint8(datagram[i % 4])) - 1;
        const quint8 hi = quint8(quint8(datagram[4 + i + 1]) ^ quint8(datagram[(i + 1) % 4])) - 1;
        text[i / 2] = QChar(char16_t(lo | (hi << 8)));
    }
    return printable(text);
}

QString NetworkFileFromMessage(const QString &message)
{
    // A stop anywhere in the text yields empty, even when a prefix is also present.
    if (message.contains(kNetworkStop))
        return {};
    const qsizetype at = message.indexOf(kNetworkInfoPrefix);
    if (at < 0 || !message.contains(kNetworkInfoSuffix))
        return {};
    // rest keeps the suffix. "KestrelNetworkInfo:ep01.mkv - Kestrel Network Player" returns
    // "ep01.mkv - Kestrel Network Player".
    QString rest = message.mid(at + kNetworkInfoPrefix.size());
    // A file name is there only when more than the suffix is left.
    if (rest.size() <= kNetworkInfoSuffix.size())
        return {};
    return rest;
}

} // namespace kestrel
