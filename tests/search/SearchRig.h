/*
 * A gtest fixture that runs the search against the real list plugins over the local list service.
 * SetUp writes settings into a temporary folder with demo credentials and direct update on, and
 * hands them to the service client. It then registers factories for the anime list, manga list,
 * updates and recognition plugins; each factory captures this, so a plugin uses the fixture's
 * settings and client when it is loaded. Each test calls start() to load the plugins, with both
 * lists downloaded before the others, then drives search and reads back what the engine sent
 * through sent and trays(). TearDown drops the search first, then frees the plugins, and only then
 * stops the base fixture.
 */
#pragma once
// The search with the real plugins over the local list service: both list
// plugins loaded from it, the update engine and recognition.
#include "core/Events.h"
#include "core/Settings.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgMangaList.h"
#include "lists/PlgRecognition.h"
#include "search/MalSearch.h"
#include "support/EventRecorder.h"
#include "support/LocalServiceFixture.h"
#include "updates/ListsServiceHost.h"
#include "updates/MangaUpdates.h"
#include "updates/PlgMALUpdates.h"

namespace kestrel::test {

class SearchRig : public LocalServiceTest {
protected:
    void SetUp() override
    {
        LocalServiceTest::SetUp();
        // Stops here after a fatal failure in the base setup, since everything below builds on it.
        if (HasFatalFailure())
            return;
        grantTokens();
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        settings->Opt_System_UserBox = QStringLiteral("demo");
        settings->PasswordBox_Text = QStringLiteral("demo");
        settings->PlgOpt_MALUpdates_DirectUpdate = true;
        api->ApplySettings(*settings);
        servicesHost = std::make_unique<TListsServiceHost>(engine);
        servicesHost->fillManga = [this](int id, TManga &m) { return MangaFromServiceList(*api, id, m); };
        api->Host = servicesHost.get();
        // Copies every event the engine sends into sent, in order, so tests can compare whole
        // events.
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            sent.append(TCoreEvent(e.code, e.v1, e.v2, e.v3, e.st1, e.st2, e.st3));
        };
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, *settings, api.get(), dir.path()); });
        engine.setFactory(PlugMangaList,
                          [this] { return std::make_unique<TPlgMangaList>(engine, *settings, api.get(), dir.path()); });
        engine.setFactory(PlugMALUpdates, [this] {
            auto p = std::make_unique<TPlgMALUpdates>(engine, *settings, dir.path());
            // The client is looked up each time the plugin calls this, not when the plugin is
            // made.
            p->host.api = [this] { return api.get(); };
            p->host.fillManga = [this](int id, TManga &m) { return MangaFromServiceList(*api, id, m); };
            return p;
        });
        engine.setFactory(PlugRecognition, [this] {
            return std::make_unique<TPlgRecognition>(
                engine, *settings,
                [] {
                    // This detector reports no detection on every call, so recognition finds
                    // nothing during these tests.
                    return TDetection{DetectStatus::Nothing, kNoMedia, {}};
                },
                recognitionHost);
        });
        search = std::make_unique<TMalSearch>(engine, [this] { return api.get(); });
    }

    void TearDown() override
    {
        search.reset();
        engine.FreePlugins();
        LocalServiceTest::TearDown();
    }

    void start()
    {
        engine.LoadPlugin(PlugAnimeList);
        anime()->RetrieveAnimeList2();
        anime()->WaitForRefresh();
        // Only the anime list is required to be non-empty; a fatal failure here returns from
        // start() alone, not from the calling test.
        ASSERT_FALSE(anime()->CurrentAnimes.empty());
        engine.LoadPlugin(PlugMangaList);
        manga()->RetrieveMangaList2();
        manga()->WaitForRefresh();
        engine.LoadPlugin(PlugMALUpdates);
        engine.LoadPlugin(PlugRecognition);
        // Events and requests caused by loading are cleared, so each test sees only what it
        // triggers itself.
        sent.clear();
        svc.clearRequests();
    }

    TPlgAnimeList *anime() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }
    TPlgMangaList *manga() { return engine.pluginAs<TPlgMangaList>(PlugMangaList); }

    // Keeps only tray notifications, in the order they were sent.
    QList<TCoreEvent> trays() const
    {
        QList<TCoreEvent> out;
        for (const TCoreEvent &e : sent)
            if (e.code == ev::TrayNotify)
                out.append(e);
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    std::unique_ptr<TListsServiceHost> servicesHost;
    TPluginEngine engine;
    TRecognitionHost recognitionHost;
    std::unique_ptr<TMalSearch> search;
    QList<TCoreEvent> sent;
};

} // namespace kestrel::test
