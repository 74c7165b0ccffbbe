// The XML text helper over any bytes: load, walk every node, read items.
#include "core/LibraryXML2.h"
#include "FuzzSupport.h"

#include <algorithm>

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = fuzz::bytes(data, size);
    TLibXML2 xml;
    xml.LoadFromStream(in, QStringConverter::Utf8);
    for (const char *node : {"anime", "entry", "myinfo", "a"}) {
        xml.SetMainNode(QString::fromLatin1(node));
        // Node indices start at 1, and at most 64 nodes are visited per main node, which keeps
        // each input's run short however many nodes it holds.
        for (quint32 i = 1; i <= std::min<quint32>(xml.Nodes, 64); ++i) {
            // Indices that fail to load are skipped, so the item reads run only on nodes that
            // loaded.
            if (!xml.LoadNode(i))
                continue;
            (void)xml.GetItem(QStringLiteral("series_title"), true);
            (void)xml.GetItemInt(QStringLiteral("my_watched_episodes"));
            (void)xml.GetItemInt64Case(QStringLiteral("b"));
        }
    }
    return 0;
}
