#pragma once
// The logging plugin: keeps the journal of what was played, matched,
// updated, failed and downloaded, writes it at a quiet moment and at exit,
// and owns the model its window shows.
#include "core/PluginEngine.h"
#include "notify/Journal.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace kestrel {

class TJournalModel;
class TPlgLogging;

// What the plugin asks of the shell; unset members do nothing.
struct TLoggingHost {
    // The log window: made hidden when the plugin starts, shown on request,
    // freed when it ends (the window keeps its notes then).
    std::function<void(TPlgLogging &)> createWindow;
    std::function<void()> showWindow;
    std::function<void()> destroyWindow;
    // One line in the program's log.
    std::function<void(const QString &)> logLine;
};

class TPlgLogging : public TPlugin {
public:
    static constexpr const char *kJournalFile = "AnimeLog2.log";
    static constexpr const char *kNotesFile = "AnimeLogNotes.log";

    TPlgLogging(TPluginEngine &engine, QString profileDir, TLoggingHost host);
    ~TPlgLogging() override;

    void Create() override;
    void Destroy() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // Adds an entry unless it repeats the last one. id -1: none, 0: a played
    // file; episode -1: none.
    void AddLog(int id, const QString &action, int episode, const QString &subject);
    void LoadLogs();
    // Writes the journal now; false when it could not (said once in the log).
    bool SaveLogs();
    void ShowLogsWindow();
    void DoTrayWarning();
    // The window was closed (hidden): the journal keeps running.
    void windowClosed();

    const TJournal &logs() const { return Logs; }
    TJournalModel *model() const { return m_model.get(); }
    QString notesPath() const;
    bool unsaved() const { return m_unsaved; }

    bool LogsShuttingDown = false;
    // A write waits for this long without new entries, but never longer
    // than maxWaitMs after the first unsaved one.
    int quietMs = 2000;
    int maxWaitMs = 30000;

private:
    void entryAdded();

    TPluginEngine &m_engine;
    QString m_profileDir;
    TLoggingHost m_host;
    TJournal Logs;
    TJournalFile m_file;
    std::unique_ptr<TJournalModel> m_model;
    QTimer m_quiet;
    QElapsedTimer m_unsavedSince;
    bool m_unsaved = false;
    bool m_saveFailed = false; // the failure is told once, until a write works
};

} // namespace kestrel
