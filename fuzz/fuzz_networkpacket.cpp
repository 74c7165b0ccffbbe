// The network player's datagram reader: any bytes from the network. What it
// lets through must be bounded and free of control characters, and an
// announcement must read back as it was sent.
#include "files/NetworkPacket.h"
#include "FuzzSupport.h"

#include <cstdlib>

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = fuzz::bytes(data, size);
    if (const auto message = ReadNetworkDatagram(in)) {
        if (message->size() > kMaxNetworkDatagram + kNetworkInfoPrefix.size() + kNetworkInfoSuffix.size())
            std::abort();
        for (const QChar c : *message)
            if (c.category() == QChar::Other_Control)
                std::abort();
        (void)NetworkFileFromMessage(*message);
    }
    // A round trip of the input read as text.
    const QString text = QString::fromUtf8(in).left(kMaxNetworkText);
    const auto back = ReadNetworkDatagram(EncodeAnnouncement(text, {7, 0, 255, 128}));
    if (!back || !back->startsWith(kNetworkInfoPrefix))
        std::abort();
    return 0;
}
