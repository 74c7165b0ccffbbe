#pragma once
// The play-next plugin: finds the file of a wanted episode of a series on the
// user's disks and opens it, counts the episodes on disk for the anime list,
// and keeps one folder per series.
#include "core/PluginEngine.h"
#include "playnext/FolderWalk.h"
#include "service/Records.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace kestrel {

class IShell;
class TSettings;
class TPlgAnimeList;
class TPlgRecognition;
class TScanWorker;
namespace platform {
class MiddleButtonWatch;
}

// What the plugin asks of the program around it; unset members do nothing.
struct TPlayNextHost {
    // Busy state, status line, messages and the opener of files.
    IShell *shell = nullptr;
    std::function<bool()> loggedIn;
    // Opens the settings window on its plugins group.
    std::function<void()> openPluginSettings;
    // The main window's anime folders menu: one item per root folder.
    std::function<void(const QStringList &roots)> rootFoldersChanged;
    // The main menu's play next item.
    std::function<void(bool enabled)> playNextAvailable;
    // Starts a program with one argument list, never through a shell;
    // QProcess::startDetached when unset.
    std::function<bool(const QString &program, const QStringList &args, const QString &workDir)> startProgram;
    // Runs on a walk's thread before each folder is looked at (tests stall
    // a folder here as a dead network mount would).
    std::function<void(const QString &folder)> enteringFolder;
};

struct SearchStuff {
    TAnime TA;
    bool FromPanel = false;
    int WantedEpisode = 0;
    int AFIndex = 0;
    QString StartFolder;
    QString PlayingFile;
    int SearchType = 2; // 0 locate the playing file, 1 one folder, 2 all roots
};

class TPlgPlayNext : public TPlugin {
public:
    TPlgPlayNext(TPluginEngine &engine, TSettings &settings, TPlayNextHost host = {});
    ~TPlgPlayNext() override;

    void Create() override;
    void Destroy() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    bool SetAnimeFolder(int id, const QString &folder);
    // 1 strict, 2 full. While a walk runs the scan waits for it.
    void FindNewEpisodes(int mode);
    void PlayEpisode(int id, int episode);
    void ToggleMouseHook();
    // A middle-button release at `nowMs` (a monotonic clock): sends 12038
    // when it follows the previous one within 500 ms.
    void MiddleButtonReleased(quint64 nowMs);

    // Picks from ProcessFiles; true when a file was opened.
    bool PickEpisodeFile();

    bool busySearching() const { return BusySearching; }
    bool scanning() const { return m_scanMode != 0; }
    bool walking() const;
    // The root folders are being checked (off the main thread) since creation.
    bool checkingFolders() const;
    bool mouseHooked() const { return m_watch != nullptr; }
    QTimer *findNewEpsTimer() const { return FindNewEpsTimer.get(); }

    SearchStuff MySearch;
    QStringList ProcessFiles;
    AnimeEpSet LastPlayedAnime;
    bool StartUpChecked = false;

private:
    struct ScanItem {
        QString file;  // full path
        QString title; // CleanTitle of the parsed name
        int ep = 0;
        bool unNumbered = false;
        int maxEps = -1;
        // The second reading's titles and episode where it reads otherwise.
        QStringList releaseTitles;
        int releaseEp = 0;
        bool releaseSeason = false; // a later season: exact matches only
    };
    TPlgAnimeList *list() const;
    bool listUsable() const;
    bool loggedIn() const { return m_host.loggedIn && m_host.loggedIn(); }
    void notify(const QString &title, const QString &text, const QString &kind);
    void status(const QString &text);
    void busyOn();
    void busyOff();

    // Search steps.
    void RunSearch(int id, int episode, const QString &startFolder, const QString &playingFile, int type);
    void StartSearch(int id, int episode, const QString &startFolder, const QString &playingFile, int type);
    void phase0();
    void phase1();
    void phase2();
    void searchFailed();
    // Sends the found and launch events and opens the file.
    bool pick(const QString &path, int episode);
    void EndSearch();
    // Walks `folder` off the main thread, then calls next(files, existed).
    void walk(const QString &folder, const FindFilesOptions &opts, std::function<void(QStringList, bool)> next);
    bool openFile(const QString &path);

    // New-episode scan.
    void scanWalked(std::vector<ScanItem> items);
    void scanChunk();
    void scanEnded();

    void folderFound(int id, const QString &folder);
    void rebuildRootMenu();
    void armTimer();
    void timerTick();

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TPlayNextHost m_host;
    std::unique_ptr<TPlgRecognition> m_matcher;
    std::unique_ptr<TScanWorker> m_worker;
    std::unique_ptr<TScanWorker> m_folderCheck;
    std::unique_ptr<QTimer> FindNewEpsTimer;
    std::unique_ptr<QTimer> m_progress;
    QStringList m_searchRoots;
    bool BusySearching = false;
    bool StopSignal = false;
    std::unique_ptr<platform::MiddleButtonWatch> m_watch; // the gesture's watch while on
    quint64 LastHookCall = 0;
    int m_busyDepth = 0;
    // The new-episode scan: its mode while it runs, one waiting request.
    int m_scanMode = 0;
    int m_pendingScan = 0;
    std::vector<ScanItem> m_scanItems;
    size_t m_scanNext = 0;
};

} // namespace kestrel
