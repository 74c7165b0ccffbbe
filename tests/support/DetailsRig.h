/*
 * Builds the fixture for detail-panel tests on top of the local service base. Each SetUp makes
 * fresh settings in a temporary folder, a picture downloader that reports to an EventRecorder, and
 * a TAnimeDataHost wired to the service endpoints, the scripted shell and the fixture's busy flag.
 * The engine loads the anime list, which is fed a three-entry document, and the recording plugin
 * is loaded last. Tests check results through eventsOf() and through the RecordingDataView that
 * each panel gets when views is recordingViews().
 */
#pragma once
// The parts around the detail panels and the now-playing plugin: the local
// list service, settings in a temporary profile, a plugin engine with the
// anime list holding a small list, a plugin that records every event, a
// scripted shell, and no widget: panels get the views that `views` makes.
#include "core/Events.h"
#include "core/PluginEngine.h"
#include "core/Settings.h"
#include "details/AnimeDataObject.h"
#include "lists/PlgAnimeList.h"
#include "service/EventSink.h"
#include "service/Pictures.h"
#include "support/EventRecorder.h"
#include "support/EventWait.h"
#include "support/LocalServiceFixture.h"
#include "support/ScriptedDialogs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestrel::test {

// Every event it receives, in order.
class RecordingPlugin : public TPlugin {
public:
    // Only the pointer is kept, so the list must outlive the plugin; in DetailsTest the list is a
    // member, and TearDown frees the plugins first.
    explicit RecordingPlugin(QList<TCoreEvent> *out) : m_out(out) {}
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override
    {
        m_out->append(TCoreEvent(ev, v1, v2, v3, st1, st2, st3));
    }

private:
    QList<TCoreEvent> *m_out;
};

// A panel view that keeps what it was told.
class RecordingDataView : public IAnimeDataView {
public:
    // Counts renders without keeping the display data, so tests can check only how often a panel
    // redrew.
    void render(const RAnimeDataDisplay &) override { ++renders; }
    // The flag is ignored: any showWindow call marks the window as shown, and only hideWindow
    // clears it.
    void showWindow(bool) override { windowShown = true; }
    void hideWindow() override { windowShown = false; }
    // Every score passed in is appended, so repeated toggles show up as repeated entries in
    // chooserScores.
    void toggleScoreChooser(int score) override { chooserScores << score; }
    void closeScoreChooser() override {}
    void setIrcChannels(const QStringList &channels) override { ircChannels = channels; }
    void popupIrcMenu() override {}

    int renders = 0;
    bool windowShown = false;
    QList<int> chooserScores;
    QStringList ircChannels;
};

inline AnimeDataViewFactory recordingViews()
{
    // Each panel gets a new view of its own; the factory ignores the panel it is made for.
    return [](TAnimeDataObject &) { return std::make_unique<RecordingDataView>(); };
}

inline RecordingDataView *recordingViewOf(const TAnimeDataObject *panel)
{
    // Null when the panel's view is of another type.
    return dynamic_cast<RecordingDataView *>(panel->view());
}

class DetailsTest : public LocalServiceBase {
protected:
    void SetUp() override
    {
        // The base starts the local service and fills endpoints first; everything below depends on
        // them.
        LocalServiceBase::SetUp();
        ASSERT_TRUE(dir.isValid());
        settings = std::make_unique<TSettings>(dir.filePath(QStringLiteral("Settings")));
        pictures = std::make_unique<TPictureDownloader>(sink.sink(), *settings, endpoints);
        panelHost.endpoints = endpoints;
        panelHost.pictureFolder = dir.filePath(QStringLiteral("AnimePics/"));
        // The lambdas reach busy and pictures through this, so a test can flip busy partway
        // through and the host sees the new value on its next call.
        panelHost.busy = [this] { return busy; };
        panelHost.shell = &shell;
        panelHost.makeView = views;
        panelHost.downloadPicture = [this](const QString &folder, const QString &url, int id) {
            return pictures->DownloadPicture(folder, url, id);
        };
        engine.setFactory(PlugAnimeList,
                          [this] { return std::make_unique<TPlgAnimeList>(engine, *settings, nullptr, dir.path()); });
        engine.setFactory(PlugLogging, [this] { return std::make_unique<RecordingPlugin>(&got); });
        engine.LoadPlugin(PlugAnimeList);
        // The list must be loaded first, because list() looks the plugin up in the engine.
        list()->ParseListDocument(listDocument(), false);
        engine.LoadPlugin(PlugLogging);
    }

    void TearDown() override { engine.FreePlugins(); }

    // Starlight Courier (1217, 26 episodes, 5 watched), Iron Meadow (3032,
    // 13 episodes, 13 watched), Paper Moon Radio (9177, unknown total).
    QString listDocument() const
    {
        // The id fills the series id, the list id and the picture path. For example, 1217 gives
        // <service>/images/anime/1217l.jpg, so picture downloads go to the local service.
        auto entry = [this](int id, const QString &title, int eps, int watched, int status, int score) {
            return QStringLiteral("<anime><series_animedb_id>%1</series_animedb_id><series_title>%2</series_title>"
                                  "<series_type>1</series_type><series_episodes>%3</series_episodes>"
                                  "<series_status>1</series_status><series_image>%4/images/anime/%1l.jpg</series_image>"
                                  "<my_id>%1</my_id><my_watched_episodes>%5</my_watched_episodes>"
                                  "<my_status>%6</my_status><my_score>%7</my_score></anime>")
                .arg(id)
                .arg(title)
                .arg(eps)
                .arg(svc.baseUrl().toString())
                .arg(watched)
                .arg(status)
                .arg(score);
        };
        // Paper Moon Radio has 0 as its episode count, which the comment above calls an unknown
        // total, yet 4 of its episodes are marked watched.
        return QStringLiteral("<myanimelist>") + entry(1217, QStringLiteral("Starlight Courier"), 26, 5, 1, 0)
            + entry(3032, QStringLiteral("Iron Meadow"), 13, 13, 2, 8)
            + entry(9177, QStringLiteral("Paper Moon Radio"), 0, 4, 1, 7) + QStringLiteral("</myanimelist>");
    }

    TPlgAnimeList *list() { return engine.pluginAs<TPlgAnimeList>(PlugAnimeList); }

    // Keeps only the events with the given code, in the order they arrived.
    QList<TCoreEvent> eventsOf(int code) const
    {
        QList<TCoreEvent> out;
        for (const TCoreEvent &e : got)
            if (e.code == code)
                out.append(e);
        return out;
    }

    AnimeDataViewFactory views;
    ScriptedDialogs shell;
    // Declared before settings, pictures and engine, so those are destroyed before the folder they
    // use, since members are destroyed in reverse order.
    QTemporaryDir dir;
    std::unique_ptr<TSettings> settings;
    EventRecorder sink;
    std::unique_ptr<TPictureDownloader> pictures;
    TAnimeDataHost panelHost;
    TPluginEngine engine;
    QList<TCoreEvent> got;
    // Read through panelHost.busy each time the host calls it.
    bool busy = false;
};

} // namespace kestrel::test
