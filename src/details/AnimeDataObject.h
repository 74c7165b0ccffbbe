#pragma once
// One anime detail panel: what it shows (ThisPlaySet, LiveInfo), its display
// modes, the refresh cycle with the cover picture and the service's web
// data, and the actions of its buttons.
#include "core/Endpoints.h"
#include "lists/PlgAnimeList.h"
#include "service/HttpClient.h"
#include "service/NowPlayingRecords.h"

#include <QImage>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace kestrel {

class TAnimeDataWindow;
class TPlgAnimeList;
class TPluginEngine;
class TSettings;

enum LiveImageType { itJpeg, itPng, itBmp };

// What a panel asks of the program around it; unset members do nothing.
struct TAnimeDataHost {
    std::function<bool()> busy;
    std::function<void()> busyOn;
    std::function<void()> busyOff;
    std::function<bool()> shuttingDown;
    // The application data folder + "AnimePics/".
    QString pictureFolder;
    TEndpoints endpoints;
    // Downloads url into folder for the id (both picture variants); true on success.
    std::function<bool(const QString &folder, const QString &url, int id)> downloadPicture;
    // The now-playing plugin's last reported folder and its anime id.
    std::function<QPair<QString, int>()> folderCache;
    // Reads of the web site: a timeout and a cap on the answer.
    int webTimeoutMs = 15000;
    qint64 webMaxBytes = 512 * 1024;
};

// The service's web data of an anime, cut from its information fragment;
// nothing when the page says "Not enough votes".
std::optional<LiveInfoSet> ParseLiveInfo(const QString &page);
// The fansub group of a file name: the text of its leading "[...]".
QString SubGroupOfFile(const QString &fileName);

// Display names by code; code 0 and unknown codes give an empty text.
QString ListStatusDisplayName(int status);
QString MediaTypeDisplayName(int type);

class TAnimeDataObject : public QObject {
    Q_OBJECT
public:
    static constexpr int RefreshInterval = 300000;
    static constexpr int BusyRetryInterval = 4000;

    TAnimeDataObject(int ADBid, bool NowPl, TPluginEngine &engine, TSettings &settings, TAnimeDataHost host,
                     QObject *parent = nullptr);
    ~TAnimeDataObject() override;

    int AnimeID = 0;
    TAnimeDataWindow *ADataWindow = nullptr;
    AnimeEpSet ThisPlaySet;
    LivePlayStates LivePlayStat = lpsNoMedia;
    LiveImageType LiveImageMode = itJpeg;
    QString LastLiveRequest;
    LiveInfoSet LiveInfo;
    int LiveStep = -1;
    bool IsNowPlay = false;

    // The now-playing plugin's ADataObjectUpdated.
    std::function<void()> onUpdated;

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
    void AdjustNameCaptionLength();
    // The web client asks for gzip while the site answers with it.
    bool gzipAvailable() const { return IsGzipAvail; }

    // Actions of the window's elements.
    void TitleClick();
    void ScoreClick();
    void SendScore();
    void PlayNext(bool previous);
    void SearchTorrents();
    void AddBookmark();
    void OpenFolder();
    void ShowIRCMenu();
    void RebuildIRCMenu();
    // Shows the now-playing window (the "Now Playing" button, and on a match).
    void ShowWindow();

    // The refresh timer's tick (public for tests).
    void RefreshTimerTick();

private:
    TPlgAnimeList *animeList() const;
    bool pluginActive(int id) const;
    bool shuttingDown() const { return m_host.shuttingDown && m_host.shuttingDown(); }
    void notifyUpdated();
    void setTitle(const QString &text, int size);
    void hideAllElements();
    void relayout();
    void showAllElements();
    void setPicture(const QString &file);
    void stopAnimation();
    void requestClose();
    QString animeFolder() const;
    QUrl animePage() const;
    QStringList ircChannels() const;

    QImage LiveInfoPic;
    QMenu *LinksPopup = nullptr;
    QTimer NPLiveTimerRefresh;
    bool IsGzipAvail = true;

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TAnimeDataHost m_host;
    std::unique_ptr<THttpClient> m_web;
    std::unique_ptr<TAnimeDataWindow> m_window;
};

// A details window opened from the anime list (event 6030): shown, loaded
// once, in full mode, refreshing every five minutes.
class TAnimeDetailPanel : public IAnimeDetailPanel {
public:
    TAnimeDetailPanel(int id, TPluginEngine &engine, TSettings &settings, const TAnimeDataHost &host);
    int animeId() const override { return m_object.AnimeID; }
    void showPanel() override;
    void dataUpdated() override { m_object.DataUpdated(); }
    TAnimeDataObject &object() { return m_object; }

private:
    TAnimeDataObject m_object;
};

} // namespace kestrel
