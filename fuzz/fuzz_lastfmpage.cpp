// Last.fm's search page as the music announcer reads it for a song's page.
#include "chat/LastFmLookup.h"
#include "FuzzSupport.h"

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = fuzz::bytes(data, size);
    const QString path = LastFmTrackPath(in);
    if (!path.isEmpty() && (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//"))))
        __builtin_trap();
    (void)LastFmSearchUrl(QStringLiteral("https://www.last.fm"), QString::fromUtf8(in));
    return 0;
}
