#pragma once
// One anime detail panel: what it shows (ThisPlaySet, LiveInfo), its display
// modes, the refresh cycle with the cover picture and the service's web
// data, and the actions of its buttons. Its view, when it has one, renders
// the display record.
#include "core/Endpoints.h"
#include "details/AnimeDataView.h"
#include "details/AnimePicture.h"
#include "details/AnimeWebData.h"
#include "lists/PlgAnimeList.h"
#include "service/NowPlayingRecords.h"

#include <QObject>
#include <QPair>
#include <QTimer>
#include <functional>
#include <memory>

namespace kestrel {

class IShell;
class TAnimeDataObject;
class TPlgAnimeList;
class TPluginEngine;
class TSettings;

enum LiveImageType { itJpeg, itPng, itBmp };

// Makes the view of a panel; it calls the panel's actions.
using AnimeDataViewFactory = std::function<std::unique_ptr<IAnimeDataView>(TAnimeDataObject &)>;

// What a panel asks of the program around it; unset members do nothing.
struct TAnimeDataHost {
    std::function<bool()> busy;
    std::function<void()> busyOn;
    std::function<void()> busyOff;
    std::function<bool()> shuttingDown;
    // Messages to the user and the pages the actions open.
    IShell *shell = nullptr;
    // No view: the panel runs alone (its record still changes).
    AnimeDataViewFactory makeView;
    // The application data folder + "AnimePics/".
    QString pictureFolder;
    TEndpoints endpoints;
    PictureDownload downloadPicture;
    // The now-playing plugin's last reported folder and its anime id.
    std::function<QPair<QString, int>()> folderCache;
    // Reads of the web site: a timeout and a cap on the answer.
    int webTimeoutMs = 15000;
    qint64 webMaxBytes = 512 * 1024;
};

// The fansub group of a file name: the text of its leading "[...]".
QString SubGroupOfFile(const QString &fileName);

// Display names by code; code 0 and unknown codes give an empty text.
QString ListStatusDisplayName(int status);
QString MediaTypeDisplayName(int type);

// "[ep] name", or "[ep][Raw] name".
QString EpisodeTitle(const QString &ep, const QString &name, bool raw);

class TAnimeDataObject : public QObject {
    Q_OBJECT
public:
    static constexpr int RefreshInterval = 300000;
    static constexpr int BusyRetryInterval = 4000;

    TAnimeDataObject(int ADBid, bool NowPl, TPluginEngine &engine, TSettings &settings, TAnimeDataHost host,
                     QObject *parent = nullptr);
    ~TAnimeDataObject() override;

    int AnimeID = 0;
    AnimeEpSet ThisPlaySet;
    LivePlayStates LivePlayStat = lpsNoMedia;
    LiveImageType LiveImageMode = itJpeg;
    QString LastLiveRequest;
    LiveInfoSet LiveInfo;
    int LiveStep = -1;
    bool IsNowPlay = false;

    // The now-playing plugin's ADataObjectUpdated.
    std::function<void()> onUpdated;

    const RAnimeDataDisplay &display() const { return m_display; }
    // Changes the record and shows it.
    void UpdateDisplay(const std::function<void(RAnimeDataDisplay &)> &change);
    IAnimeDataView *view() const { return m_view.get(); }

    void SetNowPlaySet(int AnID, const QString &AName, const QString &FlName, bool Raw, bool Full, int Aep);
    void SetModeNoMedia();
    void SetModeMediaNotFound();
    void SetModeMediaNotRecognized();
    void SetModeMediaBasic();
    void SetModeMediaFull();
    void SetModeMediaLoading();
    void ProcessLivePlay();
    void UpdateBasicInfo();
    void UpdateFullInfo();
    void SetMyInfo();
    void LoadPlayingPicture();
    void LoadPlayingInfo();
    void LoadExtendedInfo();
    void DataUpdated();
    void StartTimer();
    void StopTimer();
    bool timerActive() const { return NPLiveTimerRefresh.isActive(); }
    int timerInterval() const { return NPLiveTimerRefresh.interval(); }
    void ClearNPEData();
    void SetRavo(bool faded);
    // The title, its size following its length.
    void SetTitle(const QString &text);
    // The web client asks for gzip while the site answers with it.
    bool gzipAvailable() const { return m_web.gzipAvailable(); }

    // Actions of the view's elements.
    void TitleClick();
    void ScoreClick();
    void SendScore(int score);
    void PlayNext(bool previous);
    void SearchTorrents();
    void AddBookmark();
    void OpenFolder();
    // The close box: the now-playing window hides, a detail window asks the
    // anime list to free it.
    void CloseClicked();
    QStringList IrcChannels() const;
    void CopyIrcInfo();
    void SendIrcToListedChannels();
    void SendIrcToEachChannel();
    void SendIrcTo(const QString &channel);
    void ShowIRCMenu();
    void RebuildIRCMenu();
    // Shows the window (the "Now Playing" button, and on a match).
    void ShowWindow(bool activate = false);
    void HideWindow();

    // The refresh timer's tick (public for tests).
    void RefreshTimerTick();

private:
    TPlgAnimeList *animeList() const;
    bool pluginActive(int id) const;
    bool shuttingDown() const { return m_host.shuttingDown && m_host.shuttingDown(); }
    void notifyUpdated();
    void render();
    void hideAllElements();
    void showAllElements();
    void requestClose();
    void sendIrc(const QString &channel, const char *label);
    QString animeFolder() const;
    QUrl animePage() const;

    QTimer NPLiveTimerRefresh;
    TPluginEngine &m_engine;
    TSettings &m_settings;
    TAnimeDataHost m_host;
    TAnimeWebReader m_web;
    RAnimeDataDisplay m_display;
    std::unique_ptr<IAnimeDataView> m_view;
};

// A details window opened from the anime list (event 6030): shown, loaded
// once, in full mode, refreshing every five minutes.
class TAnimeDetailPanel : public IAnimeDetailPanel {
public:
    TAnimeDetailPanel(int id, TPluginEngine &engine, TSettings &settings, const TAnimeDataHost &host);
    int animeId() const override { return m_object.AnimeID; }
    void showPanel() override { m_object.ShowWindow(true); }
    void dataUpdated() override { m_object.DataUpdated(); }
    TAnimeDataObject &object() { return m_object; }

private:
    TAnimeDataObject m_object;
};

} // namespace kestrel
