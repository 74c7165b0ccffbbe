#pragma once
// The season browser's logic over the local list service, with the anime
// list and the update engine loaded from it and the picture cache in a
// temporary folder.
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "seasons/SeasonBrowser.h"
#include "service/EventSink.h"
#include "support/LocalServiceFixture.h"
#include "support/ScriptedDialogs.h"
#include "updates/ListsServiceHost.h"
#include "updates/PlgMALUpdates.h"

namespace kestrel::test {

constexpr char kSummer2021[] = "Summer 2021"; // two anime, neither in the sample list
constexpr int kKumo = 39947;                  // one of them

class SeasonRig : public LocalServiceTest {
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        grantTokens();
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        settings->Opt_System_UserBox = QStringLiteral("demo");
        settings->PlgOpt_MALUpdates_DirectUpdate = true;
        api->ApplySettings(*settings);
        servicesHost = std::make_unique<TListsServiceHost>(engine);
        api->Host = servicesHost.get();
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            sent.append(TCoreEvent(e.code, e.v1, e.v2, e.v3, e.st1, e.st2, e.st3));
        };
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, *settings, api.get(), dir.path()); });
        engine.setFactory(PlugMALUpdates, [this] {
            auto p = std::make_unique<TPlgMALUpdates>(engine, *settings, dir.path());
            p->host.api = [this] { return api.get(); };
            return p;
        });
        host.endpoints = endpoints;
        host.shell = &shell;
        host.cacheFolder = dir.filePath(QStringLiteral("SeasonData"));
        host.userName = [] { return QStringLiteral("demo"); };
        host.timeoutMs = 10000;
    }

    void TearDown() override
    {
        browser.reset();
        engine.FreePlugins();
        LocalServiceTest::TearDown();
    }

    // The list plugins loaded, the browser open with its index.
    void start(bool plugins = true)
    {
        if (plugins) {
            engine.LoadPlugin(PlugAnimeList);
            anime()->RetrieveAnimeList2();
            anime()->WaitForRefresh();
            ASSERT_FALSE(anime()->CurrentAnimes.empty());
            engine.LoadPlugin(PlugMALUpdates);
        }
        browser = std::make_unique<TSeasonBrowser>(engine, host);
        browser->open();
        browser->LoadSeasonIndex();
        ASSERT_TRUE(waitUntil([this] { return !browser->loading(); }));
        sent.clear();
        svc.clearRequests();
    }

    // Loads a season and waits until the browser is done with it.
    void load(const QString &season, const QString &filter = {})
    {
        browser->LoadSeason(season, filter);
        ASSERT_TRUE(waitUntil([this] { return !browser->loading() && !browser->waiting(); }, 20000));
    }

    QList<TCoreEvent> eventsOf(int code) const
    {
        QList<TCoreEvent> out;
        for (const TCoreEvent &e : sent)
            if (e.code == code)
                out.append(e);
        return out;
    }

    TPlgAnimeList *anime() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }

    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    std::unique_ptr<TListsServiceHost> servicesHost;
    TPluginEngine engine;
    ScriptedDialogs shell;
    TSeasonBrowserHost host;
    std::unique_ptr<TSeasonBrowser> browser;
    QList<TCoreEvent> sent;
};

} // namespace kestrel::test
