// The anime chat windows: one per request of the panels (event 8032).
#include "app/ProgramParts.h"
#include "app/ProgramWiring.h"
#include "core/Endpoints.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "gui/chat/AnimeChatWindow.h"
#include "gui/shell/AppCore.h"
#include "gui/shell/Startup.h"
#include "lists/PlgAnimeList.h"

#include <QRandomGenerator>

namespace kestrel {

namespace {

// KESTREL_CHAT_SERVER ("host" or "host:port") points the chat at another
// IRC server, e.g. a local one.
TAnimeChat::Server chatServer(const TEndpoints &endpoints)
{
    TAnimeChat::Server server;
    const QString over = qEnvironmentVariable("KESTREL_CHAT_SERVER");
    if (!over.isEmpty()) {
        const qsizetype colon = over.lastIndexOf(QLatin1Char(':'));
        server.network = QStringLiteral("a local server");
        server.host = colon > 0 ? over.left(colon) : over;
        if (colon > 0)
            server.port = quint16(over.mid(colon + 1).toUInt());
    }
    server.versionReply = endpoints.service(QStringLiteral("/clubs.php?cid=") + QString::number(ClubId)).toString();
    return server;
}

} // namespace

void WireChat(TKestrelMain &p, TProgramParts &parts)
{
    p.core()->openChatWindow = [&p, &parts](int animeId, int episode) {
        auto *list = p.engine().pluginAs<TPlgAnimeList>(PlugAnimeList);
        if (!list || !list->IsADBidValid(animeId))
            return;
        TAnimeChat::Room room;
        room.Anime = list->AnimeInfobyID_series_title(animeId);
        room.AnimeID = animeId;
        room.Episode = episode;
        room.Chan = ChatChannel(room.Anime);
        room.userName = p.settings()->Opt_System_UserBox;
        room.nick = ChatNick(episode, room.userName);
        room.score = list->AnimeInfobyID_my_score(animeId);
        const TEndpoints &endpoints = p.endpoints();
        auto chat = std::make_unique<TAnimeChat>(room, chatServer(endpoints),
                                                 endpoints.maker(QStringLiteral("/apps/stats.php?livechat")),
                                                 endpoints.maker(QStringLiteral("/")));
        TPluginEngine *engine = &p.engine();
        QObject::connect(chat.get(), &TAnimeChat::presenceFailed, [engine](const QString &message) {
            engine->SendEvent(ev::NetworkError, 0, 0, 0, message, QStringLiteral("Chat sync failed."), QString(),
                              "Anime Chat sync failed");
        });
        auto *window = new TAnimeChatWindow(std::move(chat));
        window->setObjectName(ChatWindowName(room.Anime, int(QRandomGenerator::global()->bounded(99999999))));
        window->setWindowTitle(room.Anime);
        parts.chatWindows.removeAll(nullptr);
        parts.chatWindows.append(window);
        window->show();
        window->start();
    };
}

} // namespace kestrel
