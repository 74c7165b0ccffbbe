// The list caches and list documents (alist4.xml, mlist4.xml) over any
// bytes: read by both list plugins as a cache and as a download, then
// written back.
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"
#include "platform/FileUtil.h"
#include "FuzzSupport.h"

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static TSettings settings(dir.filePath(QStringLiteral("Settings")));
    TPluginEngine engine;
    const QString text = platform::decodeText(fuzz::bytes(data, size));
    for (bool fromCache : {true, false}) {
        TPlgAnimeList anime(engine, settings, nullptr, QString());
        anime.ParseListDocument(text, fromCache);
        (void)anime.CacheText();
        TPlgMangaList manga(engine, settings, nullptr, QString());
        manga.ParseListDocument(text, fromCache);
        (void)manga.CacheText();
    }
    return 0;
}
