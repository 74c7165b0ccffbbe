#pragma once
// The update engine with the real plugin engine, the anime list plugin
// loaded from the local list service and a now-playing stand-in; the events
// it sends and the status lines and countdown it shows are recorded.
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "service/NowPlayingRecords.h"
#include "support/LocalServiceFixture.h"
#include "updates/ListsServiceHost.h"
#include "updates/MangaUpdates.h"
#include "updates/PlgMALUpdates.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestrel::test {

// What the now-playing plugin does with the recognition events, as far as
// the update engine reads it.
class NowPlayingStandIn : public TPlugin, public TNowPlayingRecords {
public:
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override
    {
        auto set = [this](int id, const QString &name, const QString &file, bool raw, int ep, LivePlayStates st) {
            NowPlaySet = AnimeEpSet();
            NowPlaySet.MyAnimeDB = id;
            NowPlaySet.Name = name;
            NowPlaySet.PlayingFile = file;
            NowPlaySet.IsRaw = raw;
            NowPlaySet.Ep = ep;
            NowLivePlayStat = st;
        };
        switch (ev) {
        case ev::NewMedia:
            LastPlaySet = NowPlaySet;
            set(0, st1, st3, v3 == 1, st2.toInt(), lpsMediaNotFound);
            break;
        case ev::NoMedia:
            LastPlaySet = NowPlaySet;
            set(0, {}, {}, false, 0, lpsNoMedia);
            break;
        case ev::MatchFound: set(v2, st1, st3, v3 == 1, v1, lpsMediaFull); break;
        default: break;
        }
    }
};

struct Ev {
    int code, v1, v2;
    QString st1;
    std::string label;
    bool operator==(const Ev &) const = default;
};

inline void PrintTo(const Ev &e, std::ostream *os)
{
    *os << '{' << e.code << ", " << e.v1 << ", " << e.v2 << ", \"" << e.st1.toStdString() << "\", \"" << e.label
        << "\"}";
}

inline QString today()
{
    return FormatApiDate(QDate::currentDate());
}

inline QStringList todayParts()
{
    return today().split(QLatin1Char('-'));
}

constexpr int kCartographer = 14301; // watching, 4 of 25 watched, score 7
constexpr int kSnowfield = 51522;    // plan to watch, 0 of 25
constexpr int kPaperMoon = 9177;     // watching, 25 of 26, not scored
constexpr int kIronMeadow = 3032;    // watching, 11 of 13, score 8
constexpr int kNeonDrift = 16178;    // completed, 12 of 12, score 9

class UpdateEngine : public LocalServiceTest {
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        grantTokens();
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        setMode(Direct);
        servicesHost = std::make_unique<TListsServiceHost>(engine);
        servicesHost->fillManga = [this](int id, TManga &m) { return MangaFromServiceList(*client(), id, m); };
        api->Host = servicesHost.get();
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            sent.append({e.code, e.v1, e.v2, e.st1, e.label});
        };
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, *settings, client(), dir.path()); });
        engine.setFactory(PlugNowPlaying, [] { return std::make_unique<NowPlayingStandIn>(); });
        engine.setFactory(PlugMALUpdates, [this] {
            auto p = std::make_unique<TPlgMALUpdates>(engine, *settings, dir.path());
            p->host.api = [this] { return client(); };
            p->host.loggedIn = loggedIn;
            p->host.statusLine = [this](const QString &t) { statusLines.append(t); };
            p->host.showCountdown = [this](int percent) { bar = percent; };
            p->host.hideCountdown = [this] { bar = -1; };
            p->host.fillManga = [this](int id, TManga &m) { return MangaFromServiceList(*client(), id, m); };
            p->retryBaseMs = 50;
            p->retryMaxMs = 200;
            return p;
        });
    }

    enum Mode { Never, Direct, Scheduled, Smart };
    void setMode(Mode m)
    {
        settings->PlgOpt_MALUpdates_NeverUpdate = m == Never;
        settings->PlgOpt_MALUpdates_DirectUpdate = m == Direct;
        settings->PlgOpt_MALUpdates_ScheduledUpdate = m == Scheduled;
        settings->PlgOpt_MALUpdates_SmartUpdate = m == Smart;
    }

    QJsonObject &serviceItem(int id) { return svc.state().list(localservice::Kind::Anime, svc.userName())[id]; }

    // The list from the service, then the other plugins.
    void start()
    {
        engine.LoadPlugin(PlugAnimeList);
        list()->RetrieveAnimeList2();
        list()->WaitForRefresh();
        ASSERT_FALSE(list()->CurrentAnimes.empty());
        engine.LoadPlugin(PlugNowPlaying);
        engine.LoadPlugin(PlugMALUpdates);
        sent.clear();
        svc.clearRequests();
    }
    // Every plugin, the now-playing one too (the program frees it last).
    void stop()
    {
        engine.FreePlugins();
        engine.UnloadPlugin(PlugNowPlaying);
    }
    void restartEngine()
    {
        engine.UnloadPlugin(PlugMALUpdates);
        engine.LoadPlugin(PlugMALUpdates);
    }
    TPlgAnimeList *list() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }
    TPlgMALUpdates *updates() { return engine.pluginAs<TPlgMALUpdates>(PlugMALUpdates); }
    TNowPlayingRecords *nowPlaying() { return engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying); }

    // Recognition's events for a file of the list.
    void play(int id, int ep, bool raw = false)
    {
        const QString title = list()->AnimeInfobyID_series_title(id);
        const QString file = QStringLiteral("[Group] %1 - %2 [720p].mkv").arg(title).arg(ep, 2, 10, QLatin1Char('0'));
        engine.SendEvent(ev::NewMedia, 0, 0, raw, title, QString::number(ep), file, "test");
        engine.SendEvent(ev::MatchFound, ep, id, raw, title, {}, file, "test");
    }
    // The events the engine sent, without the test's own.
    QList<Ev> engineEvents() const
    {
        QList<Ev> out;
        for (const Ev &e : sent)
            if (e.label != "test")
                out.append(e);
        return out;
    }
    QJsonObject queueFile() const
    {
        QFile f(dir.filePath(QStringLiteral("UpdateQueue.json")));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }

    // The list service client of the plugins: the fixture's, or the one a
    // test puts in its place (the program's, after a restart).
    TMALApi *client() const { return otherClient ? otherClient : api.get(); }
    TMALApi *otherClient = nullptr;
    // The engine's view of the login; unset: logged in.
    std::function<bool()> loggedIn;

    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    std::unique_ptr<TListsServiceHost> servicesHost;
    TPluginEngine engine;
    QList<Ev> sent;
    QStringList statusLines;
    int bar = -1;
};

} // namespace kestrel::test
