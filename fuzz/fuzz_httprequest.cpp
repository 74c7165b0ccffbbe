// The loopback server's request reader: the first byte is the size of the
// pieces the rest arrives in, under small limits.
#include "platform/HttpRequestReader.h"
#include "FuzzSupport.h"

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] % 32 + 1;
    const QByteArray in = fuzz::bytes(data + 1, size - 1);
    platform::HttpRequestReader reader(1024, 1024);
    for (qsizetype i = 0; i < in.size(); i += piece)
        if (reader.feed(in.mid(i, piece)) != platform::HttpRequestReader::State::NeedMore)
            break;
    if (reader.state() == platform::HttpRequestReader::State::Complete) {
        (void)reader.request().form();
        (void)reader.request().queryValue(QStringLiteral("code"));
    }
    return 0;
}
