#pragma once
// The update engine: decides when a recognised episode is written to the
// user's anime list, and carries out the list changes other parts request
// by event (episodes, score, status, additions and deletions). Updates the
// service does not take are kept in a queue file and sent again later.
#include "core/PluginEngine.h"
#include "service/ListRequests.h"
#include "service/Records.h"
#include "updates/UpdateQueue.h"

#include <QDate>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace kestrel {

class TSettings;
class TMALApi;
class TPlgAnimeList;
class TNowPlayingRecords;
class TPlgMALUpdates_Manga;

// What the engine asks of the program around it; unset members do nothing.
struct TMALUpdatesHost {
    std::function<void(const QString &)> statusLine;
    std::function<void(int icon, const QString &hint)> trayIcon;
    // The application is in its offline state.
    std::function<bool()> offline;
    // The main window's update bar, with its progress in percent.
    std::function<void(int percent)> showCountdown;
    std::function<void()> hideCountdown;
    // The taskbar's progress indicator.
    std::function<void(int percent)> taskbarProgress;
    std::function<void()> taskbarOff;
    // The list service client; null when there is none.
    std::function<TMALApi *()> api;
    // The login is complete: waiting updates are sent only then.
    std::function<bool()> loggedIn;
    // The manga list item of an id; false when not on the list.
    std::function<bool(int id, TManga &item)> fillManga;
    // The program is ending: a pending update is kept, not sent.
    std::function<bool()> closing;
    // The stuck updates changed (the menu item, a dialog).
    std::function<void()> queueChanged;
};

class TPlgMALUpdates : public TPlugin {
public:
    // profileDir holds the queue file.
    TPlgMALUpdates(TPluginEngine &engine, TSettings &settings, QString profileDir);
    ~TPlgMALUpdates() override;

    void Create() override;
    void Destroy() override;
    void PluginSignal(int ev, Plugins plug) override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    void RedoScheduleLabelAndIcon();
    void RequestEpisodeUpdate(int AnID, int Ep, const QString &Title);
    void UpdateEpisode(int AnID, const QString &Title, int Ep);
    void UpdateScore(int AnID, const QString &Title, int Score);
    void UpdateStatus(int AnID, const QString &Title, int Status);
    // Tags: the whole text, "," between the tags; empty clears them.
    void UpdateTags(int AnID, const QString &Title, const QString &Tags);
    // Stops the countdown and drops the pending update.
    void CancelUpdate();
    // One step of the countdown (the timer's tick).
    void CountdownTick();
    bool UpdatePending() const { return UpdateSet.ScheduledUpdate; }

    // The queue of updates waiting for the service.
    const QList<TQueuedUpdate> &QueuedUpdates() const { return m_queue.entries(); }
    QString QueueFilePath() const { return m_queue.filePath(); }
    // Tries the waiting updates now: those due, or all that are not stuck.
    void RetryQueue(bool all);
    // The user gives up a waiting update.
    void DropQueuedUpdate(int AnID, ListKind kind = ListKind::Anime);
    // The user asks a stuck update to be tried again.
    void RetryStuckUpdate(int AnID, ListKind kind = ListKind::Anime);

    TMALUpdatesHost host;
    AnimeEpSet UpdateSet;
    QTimer *TimerUpdateProgress = nullptr;
    int Counter = 0;
    int Percent = 0;
    // The wait before the next try of a failed update grows from the first
    // to the second value.
    qint64 retryBaseMs = 2000;
    qint64 retryMaxMs = 10 * 60 * 1000;
    // The pause before the pending texts come back after a manual update.
    int redoDelayMs = 1000;
    // "Today" for dates: the user's local date, as for manga; replaceable in tests.
    std::function<QDate()> today;

    TPlgMALUpdates_Manga *Manga() const { return m_manga.get(); }
    TPluginEngine &engine() const { return m_engine; }
    TSettings &settings() const { return m_settings; }
    TMALApi *api() const;
    void statusLine(const QString &text) const;

private:
    friend class TPlgMALUpdates_Manga;
    enum class Mode { Never, Direct, Scheduled, Smart };
    Mode mode() const;
    int delayMinutes() const;
    TPlgAnimeList *animeList() const;
    TNowPlayingRecords *nowPlaying() const;
    void setScheduled(bool on);
    void playbackChanged();
    void matchFound(int Ep, int AnID, bool raw, const QString &Title, const QString &File);
    void startCountdown();
    void showPendingTexts(bool redo);
    void afterManualUpdate();
    void notice(const QString &title, const QString &text, const QString &kind, int ms, int forced, const char *label);
    void scoreNotice(const QString &title);

    // The fields an episode update sets on the list item.
    AnimeUpdateType episodeFields(const TAnime &item, int AnID, const QString &Title, int Ep);
    // The pending update goes into the queue (the program ends, the user
    // logs off): the episode was watched.
    void keepPendingUpdate();
    // ---- the one road of list changes, anime and manga alike (ListChanges.cpp)
    // One change of an entry: while a request of the engine waits for its
    // answer it goes into the queue (sent now, it could cross the waiting
    // one); a failure is told (status line, the kind's failure event with
    // failLabel) and kept in the queue. True once the service took it; tags
    // then holds the tags the service kept.
    bool submit(const TQueuedUpdate &change, const char *failLabel, QString *tags = nullptr);
    // One request (action as RequestListUpdate's); httpStatus and error
    // describe a failure. The client's copy of the list follows what the
    // service took.
    bool send(const TQueuedUpdate &change, int action, int *httpStatus, QString *error, QString *tags = nullptr);
    // Additions and deletions; a deleted entry's waiting update goes with it.
    void addEntry(ListKind kind, int id, int status, int v3, const QString &st1, const QString &st2);
    void deleteEntry(ListKind kind, int id, const QString &title);
    // The events of a waiting update the service took.
    void announce(const TQueuedUpdate &sent, const QString &tags);
    // The client holds the list of kind as the service had it at the login.
    bool listFresh(ListKind kind) const;
    bool listPluginActive(ListKind kind) const;
    // The confirmations of an episode update, in their order; tags as the
    // service kept them.
    void announceEpisodeUpdate(int AnID, const QString &Title, const AnimeUpdateType &u, const QString &tags = {});
    // Files a failed update in the queue.
    // reason, when given, replaces the description of the failure.
    void queueFailure(TQueuedUpdate &e, int httpStatus, const QString &error, const QString &reason = {});
    void saveQueue();
    // Once every update that waited for the service went through, says so.
    void tellWhenSent();
    void scheduleQueue();
    // fetchLists: a list the queue waits for is downloaded here, else only
    // when its list plugin does not run (which downloads it at the login).
    void replayQueue(bool all, bool fetchLists);
    // A waiting episode (chapter) below the service's, on an entry not
    // re-watched, is not sent: it leaves the queue with what it derived, and
    // the user is told. True when it did.
    bool dropOvertaken(TQueuedUpdate &e);

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TUpdateQueue m_queue;
    std::unique_ptr<TPlgMALUpdates_Manga> m_manga;
    std::unique_ptr<QObject> m_context; // owns the timers; gone with Destroy
    QTimer *m_queueTimer = nullptr;
    bool m_retrying = false;
    bool m_toldWaiting = false; // an update waits for the service to answer again
    int m_waiting = 0;          // requests of the engine waiting for their answer
    // Cleared when the plugin goes: a request's wait runs the event loop,
    // in which the user may unload the plugin.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The global references the program keeps.
extern TPlgMALUpdates *MALUpdates;
extern TPlgMALUpdates_Manga *MALUpdatesManga;
extern bool MALUpdatesLoaded;

} // namespace kestrel
