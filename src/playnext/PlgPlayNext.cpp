/*
 * Connects the play-next plugin to the engine and the host. Create builds the matcher, two walk
 * workers, a progress timer and the new-episode timer, and checks the roots off the main thread;
 * Destroy cancels the work and releases them. PluginEvent routes engine events to play requests,
 * searches, folder updates, scans and timer state. PlayEpisode only sends a PlayNextSearch event,
 * which comes back through PluginEvent to RunSearch. Series folders live in the settings as
 * encoded lines per id, written by SetAnimeFolder.
 */
#include "playnext/PlgPlayNext.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "platform/Guard.h"
#include "platform/MiddleButtonWatch.h"
#include "playnext/MouseGesture.h"
#include "playnext/PlayNextFolders.h"
#include "playnext/ScanWorker.h"
#include "service/NowPlayingRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <limits>

namespace kestrel {

TPlgPlayNext::TPlgPlayNext(TPluginEngine &engine, TSettings &settings, TPlayNextHost host)
    : m_engine(engine), m_settings(settings), m_host(std::move(host))
{}

TPlgPlayNext::~TPlgPlayNext() = default;

void TPlgPlayNext::Create()
{
    // The recognition matchers, restricted by the caller to one series; this
    // instance never detects anything itself.
    m_matcher = std::make_unique<TPlgRecognition>(m_engine, m_settings, [] {
        return TDetection{DetectStatus::Nothing, kNoMedia, {}};
    });
    m_worker = std::make_unique<TScanWorker>();
    m_worker->entering = m_host.enteringFolder;
    m_folderCheck = std::make_unique<TScanWorker>();
    m_folderCheck->entering = m_host.enteringFolder;
    m_progress = std::make_unique<QTimer>();
    // While a walk runs, the status line shows the files counted so far every 300 ms, once any
    // have been seen.
    m_progress->setInterval(300);
    QObject::connect(m_progress.get(), &QTimer::timeout, guard("play next progress", [this] {
                         if (m_worker && m_worker->busy() && m_worker->filesSeen() > 0)
                             status(QStringLiteral("Searching... %1 files").arg(m_worker->filesSeen()));
                     }));
    BusySearching = false;
    StopSignal = false;
    LastHookCall = std::numeric_limits<quint64>::max(); // no release yet
    // A root on a dead network mount would hold the program: looked at off
    // the main thread.
    auto missing = std::make_shared<QStringList>();
    m_folderCheck->start(
        [roots = m_settings.PlgPlayNextRootFolders, missing](const FindFilesControl &control) {
            for (const QString &root : roots) {
                // Cancel is checked between roots, so a Destroy stops the check after the root
                // being looked at.
                if (control.cancel->load())
                    return;
                if (control.entering)
                    control.entering(root);
                if (!FolderExists(root))
                    missing->append(root);
            }
        },
        [this, missing] {
            for (const QString &root : std::as_const(*missing))
                m_engine.SendEvent(ev::InvalidFolder, 0, 0, 0, root, {}, {}, "Plug PN Invalid Folder");
        });
    rebuildRootMenu();
    ProcessFiles.clear();
    FindNewEpsTimer = std::make_unique<QTimer>();
    // Minutes from the settings, at least one: for example, 0 or 1 gives 60000 ms and 15 gives
    // 900000 ms.
    FindNewEpsTimer->setInterval(std::max(1, m_settings.PlgOpt_PlayNext_FindFilesAutoCheckTime) * 60000);
    QObject::connect(FindNewEpsTimer.get(), &QTimer::timeout, guard("play next scan timer", [this] { timerTick(); }));
    if (m_settings.PlgOpt_PlayNext_FindFilesAutoCheck && loggedIn())
        FindNewEpsTimer->start();
    if (m_settings.PlgOpt_PlayNext_HookMouse)
        ToggleMouseHook();
    qCInfo(lcPlayNext).noquote() << "play next: ready," << m_settings.PlgPlayNextRootFolders.size() << "root folders";
}

void TPlgPlayNext::Destroy()
{
    if (BusySearching) {
        // The search and any scan are ended while the workers still exist, and the busy marks they
        // took are released here.
        StopSignal = true;
        if (m_worker)
            m_worker->cancel();
        EndSearch();
    }
    if (m_scanMode) {
        m_scanMode = 0;
        m_scanItems.clear();
        busyOff();
        status({});
    }
    m_pendingScan = 0;
    m_watch.reset();
    if (FindNewEpsTimer)
        FindNewEpsTimer->stop();
    FindNewEpsTimer.reset();
    m_progress.reset();
    // Each cancels its walk and waits for it a bounded time.
    m_worker.reset();
    m_folderCheck.reset();
    ProcessFiles.clear();
    // Releases any busy marks still counted, so this plugin never leaves the shell busy.
    while (m_busyDepth > 0)
        busyOff();
}

bool TPlgPlayNext::walking() const
{
    return m_worker && m_worker->busy();
}

bool TPlgPlayNext::checkingFolders() const
{
    return m_folderCheck && m_folderCheck->busy();
}

TPlgAnimeList *TPlgPlayNext::list() const
{
    if (!m_engine.PluginActive(PlugAnimeList))
        return nullptr;
    return m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
}

bool TPlgPlayNext::listUsable() const
{
    const TPlgAnimeList *l = list();
    return l && !l->CurrentAnimes.empty();
}

void TPlgPlayNext::notify(const QString &title, const QString &text, const QString &kind)
{
    m_engine.SendEvent(ev::TrayNotify, 1, 1, 2500, title, text, kind, "Plug PN Notify");
}

void TPlgPlayNext::status(const QString &text)
{
    if (m_host.shell)
        m_host.shell->statusLine(text);
}

void TPlgPlayNext::busyOn()
{
    ++m_busyDepth;
    if (m_host.shell)
        m_host.shell->busyOn();
}

void TPlgPlayNext::busyOff()
{
    // Unmatched calls are ignored, so the shell is never told busyOff more often than busyOn.
    if (m_busyDepth == 0)
        return;
    --m_busyDepth;
    if (m_host.shell)
        m_host.shell->busyOff();
}

void TPlgPlayNext::PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2, const QString &)
{
    switch (ev) {
    case ev::MatchFound:
        // MatchFound carries the episode in v1 and the series id in v2, the reverse of
        // PlayEpisodeRequest.
        LastPlayedAnime.MyAnimeDB = v2;
        LastPlayedAnime.Ep = v1;
        if (m_host.playNextAvailable)
            m_host.playNextAvailable(true);
        break;
    case ev::PlayNextRequest:
        if (LastPlayedAnime.MyAnimeDB == 0) {
            status(QStringLiteral("Play next: nothing has been recognised yet."));
            break;
        }
        // Next is one past the last recognised episode: if episode 4 was recognised, episode 5 is
        // asked for.
        PlayEpisode(LastPlayedAnime.MyAnimeDB, LastPlayedAnime.Ep + 1);
        break;
    case ev::PlayEpisodeRequest: PlayEpisode(v1, v2); break;
    case ev::PlayNextSearch: RunSearch(v1, v2, st1, st2, v3); break;
    case ev::FolderFound: folderFound(v1, st1); break;
    case ev::SetAnimeFolder: SetAnimeFolder(v1, st1); break;
    case ev::ScanModeChanged: FindNewEpisodes(v1); break;
    case ev::AnimeListParsed:
        // Only the first list parse after login runs the startup scan, strict (1) or full (2);
        // LoggingOff clears StartUpChecked so the next login checks again.
        if (m_settings.PlgOpt_PlayNext_FindFilesCheckStartUp && !StartUpChecked)
            FindNewEpisodes(m_settings.PlgOpt_PlayNext_FindFilesStrictScan ? 1 : 2);
        StartUpChecked = true;
        break;
    case ev::SettingsSaved:
        // Toggles only when the hook's state differs from the setting, since ToggleMouseHook flips
        // it.
        if (mouseHooked() != m_settings.PlgOpt_PlayNext_HookMouse)
            ToggleMouseHook();
        rebuildRootMenu();
        if (FindNewEpsTimer) {
            // The interval is reapplied on each save; the timer stops when auto-check is off and
            // starts only when logged in.
            FindNewEpsTimer->setInterval(std::max(1, m_settings.PlgOpt_PlayNext_FindFilesAutoCheckTime) * 60000);
            if (!m_settings.PlgOpt_PlayNext_FindFilesAutoCheck)
                FindNewEpsTimer->stop();
            else if (loggedIn() && !FindNewEpsTimer->isActive())
                FindNewEpsTimer->start();
        }
        break;
    case ev::LoginComplete:
        if (FindNewEpsTimer && m_settings.PlgOpt_PlayNext_FindFilesAutoCheck && !FindNewEpsTimer->isActive())
            FindNewEpsTimer->start();
        break;
    case ev::LoggingOff:
        if (FindNewEpsTimer)
            FindNewEpsTimer->stop();
        StartUpChecked = false;
        break;
    // Restarts the timer that timerTick stopped, when auto-check is on and the user is logged in.
    case ev::NewEpisodesProcessed: armTimer(); break;
    default: break;
    }
}

void TPlgPlayNext::armTimer()
{
    if (!FindNewEpsTimer)
        return;
    if (m_settings.PlgOpt_PlayNext_FindFilesAutoCheck && loggedIn()) {
        if (!FindNewEpsTimer->isActive())
            FindNewEpsTimer->start();
    } else {
        FindNewEpsTimer->stop();
    }
}

void TPlgPlayNext::timerTick()
{
    // Stopped so that no tick fires during the scan; armTimer starts it again on
    // NewEpisodesProcessed.
    FindNewEpsTimer->stop();
    FindNewEpisodes(m_settings.PlgOpt_PlayNext_FindFilesStrictScan ? 1 : 2);
}

void TPlgPlayNext::rebuildRootMenu()
{
    if (m_host.rootFoldersChanged)
        m_host.rootFoldersChanged(m_settings.PlgPlayNextRootFolders);
}

// Works as a switch: an active watch is dropped; otherwise a new one is kept only if it starts,
// and the reason it could not start goes to the status line.
void TPlgPlayNext::ToggleMouseHook()
{
    if (m_watch) {
        m_watch.reset();
        return;
    }
    auto watch = std::make_unique<platform::MiddleButtonWatch>();
    QString why;
    if (!watch->start(&why)) {
        status(why);
        return;
    }
    // The watch is the connection's context, so the connection goes with it.
    QObject::connect(watch.get(), &platform::MiddleButtonWatch::middleReleased, watch.get(),
                     guard("play next gesture", [this](quint64 ms) { MiddleButtonReleased(ms); }));
    m_watch = std::move(watch);
}

void TPlgPlayNext::MiddleButtonReleased(quint64 nowMs)
{
    // Every release becomes the previous one for the next check, whether or not it completed a
    // gesture.
    const bool gesture = IsPlayNextGesture(LastHookCall, nowMs);
    LastHookCall = nowMs;
    if (gesture)
        m_engine.SendSimpleEvent(ev::PlayNextRequest, "Plug PN Mouse Hook");
}

void TPlgPlayNext::PlayEpisode(int id, int episode)
{
    qCInfo(lcPlayNext).noquote() << "play next: episode" << episode << "of" << id << "asked for";
    // Episode 0 is refused with a warning; PickEpisodeFile also refuses any episode below 1.
    if (episode == 0) {
        notify(QStringLiteral("Search Failed"), QStringLiteral("Invalid Episode (0)"), QStringLiteral("btWarning"));
        return;
    }
    TPlgAnimeList *l = list();
    TAnime a;
    if (!l || id == 0 || !l->FillTAnime(a, id))
        return;
    // Never an episode past the end of a series of known length.
    if (a.series_episodes > 0 && !a.data_UnknownEps && episode > a.series_episodes)
        return;
    if (a.series_airingstatus == 3) {
        m_engine.SendEvent(ev::PlayNextSearchFailed, id, episode, 0, {}, {}, {}, "Plug PN Search Failed");
        return;
    }
    QString playingFolder, playingFile;
    // The now-playing folder and file are used only when that plugin is active, is playing this
    // same series and its live state is above 1.
    if (const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
        np && m_engine.PluginActive(PlugNowPlaying) && np->NowPlaySet.MyAnimeDB == id && np->NowLivePlayStat > 1) {
        playingFolder = np->NowPlaySet.PlayingFolder;
        playingFile = np->NowPlaySet.PlayingFile;
    }
    QString folder, file;
    // With auto-set on, the stored series folder comes first and the playing folder and file are
    // the fallback; with it off, the playing ones come first and the stored folder is the
    // fallback.
    if (m_settings.PlgOpt_PlayNext_AutoSetFileFolder) {
        folder = a.pd_AnimeFolder;
        if (folder.isEmpty()) {
            folder = playingFolder;
            file = playingFile;
        }
    } else {
        folder = playingFolder;
        file = playingFile;
        if (folder.isEmpty())
            folder = a.pd_AnimeFolder;
    }
    // Type 1 when a folder is known, else 0 when only a file is, else 2; for example, no stored
    // folder and nothing playing gives 2, a walk of every root.
    const int type = !folder.isEmpty() ? 1 : !file.isEmpty() ? 0 : 2;
    m_engine.SendEvent(ev::PlayNextSearch, id, episode, type, folder, file, {}, "Plug PN PlayNext");
}

bool TPlgPlayNext::openFile(const QString &path)
{
    // A custom player gets the path as its one argument and starts in the player's own folder;
    // without one the file goes to the shell's opener, and the result is false when there is no
    // shell.
    if (m_settings.PlgOpt_PlayNext_CustomPlayNextPlayer) {
        const QString player = m_settings.PlgOpt_PlayNext_CustomPlayNextPlayerPath;
        const QFileInfo info(player);
        if (player.isEmpty() || !info.isFile()) {
            notify(QStringLiteral("Custom player not found"), player, QStringLiteral("btError"));
            return false;
        }
        const QString dir = info.absolutePath();
        const QStringList args{path};
        if (m_host.startProgram)
            return m_host.startProgram(info.absoluteFilePath(), args, dir);
        return QProcess::startDetached(info.absoluteFilePath(), args, dir);
    }
    return m_host.shell && m_host.shell->openUrl(QUrl::fromLocalFile(path));
}

// ---- series folders

void TPlgPlayNext::folderFound(int id, const QString &folder)
{
    // A found folder becomes the series folder only with auto-set on, a loaded list and a folder
    // that exists.
    if (!m_settings.PlgOpt_PlayNext_AutoSetFileFolder || !listUsable() || !FolderExists(folder))
        return;
    const QString stored = list()->AnimeInfobyID_AnimeFolder(id);
    if (SameFolder(stored, folder))
        return;
    // A root folder holds many series: it is never one series' folder.
    if (m_settings.PlgOpt_PlayNext_SkipRootFolders && IsRootFolder(m_settings.PlgPlayNextRootFolders, folder))
        return;
    // With auto-fix on, a stored folder that still exists is kept; with it off, the found folder
    // replaces it.
    if (!stored.isEmpty() && FolderExists(stored) && m_settings.PlgOpt_PlayNext_AutoFixFolder)
        return;
    // Settings are saved only when SetAnimeFolder reports a change.
    if (SetAnimeFolder(id, folder))
        m_settings.SaveSettings(true, 7);
}

// Updates the first folder line for the id: an existing folder adds or replaces it, and a missing
// folder removes it. A missing folder with no line returns false without an event. FolderUpdated
// carries the folder, or an empty string after a removal.
bool TPlgPlayNext::SetAnimeFolder(int id, const QString &folder)
{
    TPlgAnimeList *l = list();
    if (!l || !l->IsADBidValid(id))
        return false;
    const bool exists = FolderExists(folder);
    const QString line = TPlgAnimeList::EncodePlayNextFolder(id, folder);
    // An existing folder whose line cannot be encoded is refused, and the old line stays.
    if (exists && line.isEmpty()) {
        status(QStringLiteral("Folder not stored, its name cannot be kept in the folder list: ") + folder);
        return false;
    }
    QStringList &lines = m_settings.PlgPlayNextFolders;
    const qsizetype at = FolderLineIndex(lines, id);
    if (at < 0) {
        if (!exists)
            return false;
        lines.append(line);
    } else if (exists) {
        lines[at] = line;
    } else {
        lines.removeAt(at);
    }
    m_engine.SendEvent(ev::FolderUpdated, id, 0, 0, exists ? folder : QString(), {}, {}, "Plug PN Folder Updated");
    return true;
}

} // namespace kestrel
