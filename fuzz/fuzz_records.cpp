// The service's JSON: list pages of both kinds, and the same body as a
// detailed node with its list status.
#include "service/MalApi.h"
#include "FuzzSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    QSet<QString> seen;
    QString next;
    TAnimeDict anime;
    ReadAnimeListPage(body, anime, seen, next);
    TMangaDict manga;
    ReadMangaListPage(body, manga, seen, next);
    const QJsonObject node = QJsonDocument::fromJson(body).object();
    TAnimeEntry a;
    ReadAnimeNode(QStringLiteral("1"), a, node, true);
    ReadAnimeListStatus(a.User, ListStatusOf(node));
    TMangaEntry m;
    ReadMangaNode(QStringLiteral("1"), m, node, true);
    ReadMangaListStatus(m.User, ListStatusOf(node));
    return 0;
}
