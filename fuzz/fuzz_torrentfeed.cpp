// Torrent feeds in both dialects, the downloaded torrent check, and the
// torrents log file.
#include "torrents/TorrentFeed.h"
#include "torrents/TorrentHandOver.h"
#include "torrents/TorrentLog.h"
#include "FuzzSupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    QStringList seen;
    for (int source : {1, 2})
        for (const TTRSS &t : ParseFeed(body, {QStringLiteral("https://x/"), QStringLiteral("Anime"), source}, seen))
            SafeTorrentFileName(t.TorrentFilename);
    IsBencodedTorrent(body);
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("TorrentsLog2.log"));
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(body);
        f.close();
        LoadTorrentLog(file);
    }
    return 0;
}
