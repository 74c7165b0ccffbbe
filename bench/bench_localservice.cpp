// The local list service serving one 1,000-entry list page, with every field
// the program asks for, to network access over loopback.
#include "LocalListService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kestrel::localservice;

namespace {

// Creates the application only when none exists yet, so both arguments of the benchmark share one
// instance. The argument count and vector are static because the application keeps referring to
// them for as long as it lives, and it is never deleted.
void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// The comma-separated value of the fields query parameter; my_list_status appears twice, once bare
// and once with its own braced list of subfields.
const char *const listFields =
    "id,title,main_picture,alternative_titles,start_date,end_date,synopsis,mean,rank,popularity,num_list_users,"
    "num_scoring_users,nsfw,genres,created_at,updated_at,media_type,status,my_list_status,num_episodes,start_season,"
    "broadcast,source,average_episode_duration,rating,studios,favorites_info,my_list_status{status,score,"
    "num_watched_episodes,is_rewatching,start_date,finish_date,priority,num_times_rewatched,rewatch_value,tags,"
    "comments,updated_at}";

// Argument: 1 asks for gzip, 0 does not.
void BM_ServeListPage(benchmark::State &state)
{
    ensureApp();
    LocalListService svc;
    svc.loadSample();
    // A thousand anime entries, matching limit=1000 below, so the single page carries the whole
    // list.
    svc.fillList(Kind::Anime, 1000);
    if (!svc.start()) {
        state.SkipWithError("cannot listen");
        return;
    }
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(svc.baseUrl().toString()
                             + "/v2/users/@me/animelist?nsfw=1&limit=1000&fields=" + QLatin1String(listFields)));
    // The token the service itself grants, so every request is authorised.
    req.setRawHeader("Authorization", "Bearer " + svc.grantTokens().access.toLatin1());
    // With argument 0 the body is asked for uncompressed. With 1 the header is left out, so
    // QNetworkAccessManager asks for gzip on its own and inflates the body before readAll.
    if (!state.range(0))
        req.setRawHeader("Accept-Encoding", "identity");
    qint64 bytes = 0;
    for (auto _ : state) {
        // Owning the reply deletes it at the end of each iteration; the local event loop runs
        // until the reply reports finished.
        std::unique_ptr<QNetworkReply> reply(nam.get(req));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            state.SkipWithError("request failed");
            break;
        }
        bytes += reply->readAll().size();
        svc.clearRequests();
    }
    // Summed over all iterations. In both runs readAll returns the decoded body, so the gzip run
    // also counts uncompressed bytes.
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ServeListPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
