#pragma once
// The file processing plugin: once an episode ended, renames its file after
// the user's pattern or with the anime's tag and moves it into the anime's
// folder. A file that is no longer where it was played is looked for among
// the player's open files, then (off the main thread) in the root folders.
#include "core/PluginEngine.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

namespace kestrel {

class IShell;
class TSettings;
class TScanWorker;

// What the plugin asks of the program around it; unset members do nothing.
struct TFileProcessingHost {
    IShell *shell = nullptr; // busy state and status line
    std::function<bool()> shuttingDown;
    // The files the current player holds open (full paths); unset: the open
    // files of the recognition plugin's current player, read from /proc.
    std::function<QStringList()> playerOpenFiles;
};

class TPlgFileProcessing : public TPlugin {
public:
    TPlgFileProcessing(TPluginEngine &engine, TSettings &settings, TFileProcessingHost host = {});
    ~TPlgFileProcessing() override;

    void Create() override;
    void Destroy() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // The full path of the open file of the current player with that bare
    // name; empty when none.
    QString LocateOpenFile(const QString &name) const;
    // True while the root folders are being searched for a file.
    bool locating() const;

private:
    // The media that ended, as it stood when the event came.
    struct Job {
        int id = 0;
        int ep = 0;
        int epTotal = 0;
        QString name;
        QString folder;
        QString file;
    };
    void process(Job job, bool located);
    bool startLocate(const Job &job);
    void renameAfterWatch(Job &job);
    void moveAfterWatch(Job &job);
    // Writes the job's new file and folder back when the record still
    // describes the same media.
    void writeBack(const Job &before, const Job &after);
    void next();
    void busyOn();
    void busyOff();
    void status(const QString &text);

    TPluginEngine &m_engine;
    TSettings &m_settings;
    TFileProcessingHost m_host;
    std::unique_ptr<TScanWorker> m_worker;
    std::deque<Job> m_waiting; // jobs behind a running search
};

} // namespace kestrel
