/*
 * Reacts to the end of an episode by turning the now-playing plugin's last record into a Job,
 * renaming and/or moving its file, and writing the new place back into the now-playing records. A
 * file that is missing where it was played is first sought among the player's open files, then in
 * the play-next roots through the scan worker. That worker's completion callback re-enters process
 * with located set, so a second miss ends the job. While a search runs, new jobs wait in
 * m_waiting, and each finished job calls next to take the following one.
 */
#include "files/PlgFileProcessing.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "files/EpisodeRename.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "platform/FileOps.h"
#include "platform/Processes.h"
#include "playnext/FolderWalk.h"
#include "playnext/ScanWorker.h"
#include "service/NowPlayingRecords.h"

#include <QDir>
#include <QFileInfo>

namespace kestrel {

namespace {

// Empty without a folder: a bare name must never resolve against the
// program's working folder.
QString joinPath(const QString &folder, const QString &file)
{
    // A relative folder also yields empty. QFileInfo of an empty path is never a file, so process
    // treats the file as missing.
    return folder.isEmpty() || QDir::isRelativePath(folder) ? QString() : QDir(folder).filePath(file);
}

bool sameFolder(const QString &a, const QString &b)
{
    // cleanPath makes "a/b/" and "a//b" both "a/b". Links are not resolved and case is not folded.
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

TPlgFileProcessing::TPlgFileProcessing(TPluginEngine &engine, TSettings &settings, TFileProcessingHost host)
    : m_engine(engine), m_settings(settings), m_host(std::move(host))
{}

TPlgFileProcessing::~TPlgFileProcessing() = default;

void TPlgFileProcessing::Create()
{
    // Without a worker, startLocate refuses, so Create must come before any search.
    m_worker = std::make_unique<TScanWorker>();
    m_engine.BroadcastSignal(ev::PluginLoaded, PlugFileProcessing);
}

void TPlgFileProcessing::Destroy()
{
    // A running search switched the busy state on in startLocate; it is switched off here before
    // the worker goes.
    if (m_worker && m_worker->busy())
        busyOff();
    m_worker.reset();
    m_waiting.clear();
    m_engine.BroadcastSignal(ev::PluginUnloaded, PlugFileProcessing);
}

bool TPlgFileProcessing::locating() const
{
    return m_worker && m_worker->busy();
}

void TPlgFileProcessing::busyOn()
{
    if (m_host.shell)
        m_host.shell->busyOn();
}

void TPlgFileProcessing::busyOff()
{
    if (m_host.shell)
        m_host.shell->busyOff();
}

void TPlgFileProcessing::status(const QString &text)
{
    if (m_host.shell)
        m_host.shell->statusLine(text);
}

void TPlgFileProcessing::PluginEvent(int ev, int, int, int, const QString &, const QString &, const QString &)
{
    if (ev != ev::NewMedia && ev != ev::NoMedia && ev != ev::MediaNotRecognized)
        return;
    // Browser titles have no file.
    if (m_settings.PlgOpt_Recognition_UseWeb || (m_host.shuttingDown && m_host.shuttingDown()))
        return;
    // With neither rename nor move enabled there is nothing to do.
    if (!m_settings.PlgOpt_FileProcessing_RenameFileAfterWatch && !m_settings.PlgOpt_FileProcessing_MoveFileAfterWatch)
        return;
    // The now-playing plugin had the event first: the last record is the
    // media that just ended.
    const auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    if (!np || !m_engine.PluginActive(PlugAnimeList))
        return;
    const AnimeEpSet &last = np->LastPlaySet;
    if (!last.FullData || last.PlayingFile.isEmpty())
        return;
    // The job is a copy, so later changes to the record do not alter it.
    Job job{last.MyAnimeDB, last.Ep, last.EpTotal, last.Name, last.PlayingFolder, last.PlayingFile};
    if (locating()) {
        m_waiting.push_back(std::move(job));
        return;
    }
    process(std::move(job), false);
}

void TPlgFileProcessing::process(Job job, bool located)
{
    // Only a missing file leads into the lookup branch.
    if (!QFileInfo(joinPath(job.folder, job.file)).isFile()) {
        // A job whose file a search already placed, or one with lookup disabled, is dropped, and
        // the queue moves on.
        if (located || !m_settings.PlgOpt_FileProcessing_LookForTheFile)
            return next();
        const QString open = LocateOpenFile(job.file);
        if (open.isEmpty()) {
            // When no search can start, the job is dropped. When one starts, its callback
            // continues the queue.
            if (!startLocate(job))
                next();
            return;
        }
        job.folder = QFileInfo(open).path();
    }
    busyOn();
    // The unchanged job is kept so writeBack can find records that still name the old file.
    const Job before = job;
    // Rename runs before move, so the move uses the renamed job.file.
    if (m_settings.PlgOpt_FileProcessing_RenameFileAfterWatch)
        renameAfterWatch(job);
    if (m_settings.PlgOpt_FileProcessing_MoveFileAfterWatch)
        moveAfterWatch(job);
    writeBack(before, job);
    busyOff();
    next();
}

void TPlgFileProcessing::next()
{
    // During a search the search's completion callback drives the queue, so nothing starts here.
    if (locating() || m_waiting.empty())
        return;
    Job job = std::move(m_waiting.front());
    m_waiting.pop_front();
    process(std::move(job), false);
}

QString TPlgFileProcessing::LocateOpenFile(const QString &name) const
{
    QStringList files;
    // A host-supplied list takes precedence. Otherwise the recognition plugin's current player
    // executable is asked for its open files.
    if (m_host.playerOpenFiles) {
        files = m_host.playerOpenFiles();
    } else if (const auto *rec = m_engine.pluginAs<TPlgRecognition>(PlugRecognition)) {
        if (!rec->CurrentPlayerExe().isEmpty())
            files = platform::ListOpenFiles(rec->CurrentPlayerExe());
    }
    for (const QString &path : files) {
        // Exact, case-sensitive comparison of bare names; the first entry that is a regular file
        // wins.
        if (QFileInfo(path).fileName() == name && QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool TPlgFileProcessing::startLocate(const Job &job)
{
    if (!m_engine.PluginActive(PlugPlayNext) || !IsVideoFile(job.file) || !m_worker)
        return false;
    const QStringList roots = m_settings.PlgPlayNextRootFolders;
    if (roots.isEmpty())
        return false;
    // found is shared by the search and completion callbacks; the shared_ptr keeps it alive for
    // both.
    auto found = std::make_shared<QStringList>();
    const QString name = job.file;
    const bool started = m_worker->start(
        [roots, name, found](const FindFilesControl &control) {
            FindFilesOptions opts;
            opts.mask = name;
            opts.stopAtFirst = true;
            for (const QString &root : roots) {
                FindFiles(*found, root, opts, control);
                // Roots are tried in order, stopping at the first root with a hit or on cancel.
                if (!found->isEmpty() || (control.cancel && *control.cancel))
                    break;
            }
        },
        [this, job, found] {
            status(QString());
            busyOff();
            Job moved = job;
            if (found->isEmpty())
                return next();
            moved.folder = QFileInfo(found->first()).path();
            process(std::move(moved), true);
        });
    // busyOn only happens after a successful start, so the callback's busyOff always has a
    // partner.
    if (!started)
        return false;
    busyOn();
    status(QStringLiteral("Searching..."));
    return true;
}

void TPlgFileProcessing::renameAfterWatch(Job &job)
{
    if (m_settings.PlgOpt_FileProcessing_RenameFilePattern.isEmpty())
        return;
    // step returns whether to go on. RenameEpisodeFile updates path in place to the new name.
    auto step = [&](bool tagOnly, const char *done, const char *failed) {
        QString path = joinPath(job.folder, job.file);
        const QString old = path;
        QString error;
        const TEpisodeName name{job.name,    job.ep,  job.id,
                                job.epTotal, tagOnly, m_settings.PlgOpt_FileProcessing_RenameFilePattern};
        switch (RenameEpisodeFile(path, name, &error)) {
        case RenameResult::Renamed:
            m_engine.SendEvent(ev::FileRenamed, job.id, job.ep, 0, old, path, {}, done);
            // Updating job.file lets the tag pass and the move work on the renamed file.
            job.file = QFileInfo(path).fileName();
            return true;
        case RenameResult::Failed:
            status(error);
            m_engine.SendEvent(ev::FileRenameFailed, job.id, job.ep, 0, old, path, {}, failed);
            return false;
        case RenameResult::NothingToDo: return true;
        }
        return true;
    };
    bool ok = true;
    if (m_settings.PlgOpt_FileProcessing_RenameUsePattern)
        ok = step(false, "Plug FileProcessing File Renamed", "Plug FileProcessing File Rename Failed");
    // The tag-only pass runs after the pattern pass and only when that pass did not fail. With
    // both enabled, the file can be renamed twice.
    if (ok && m_settings.PlgOpt_FileProcessing_RenameUseOnlyTag)
        step(true, "Plug FileProcessing File Renamed 2", "Plug FileProcessing File Rename Failed 2");
}

void TPlgFileProcessing::moveAfterWatch(Job &job)
{
    const auto *list = m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
    if (!list)
        return;
    const QString target = list->AnimeInfobyID_AnimeFolder(job.id);
    // The target must be an existing directory different from the current folder.
    if (target.isEmpty() || !QFileInfo(target).isDir() || sameFolder(job.folder, target))
        return;
    const QString from = joinPath(job.folder, job.file);
    if (!QFileInfo(from).isFile())
        return;
    const QString to = joinPath(target, job.file);
    QString error;
    // On failure job.folder keeps its value, so writeBack records the file where it still is.
    if (platform::moveFileNoReplace(from, to, &error)) {
        m_engine.SendEvent(ev::FileMoved, job.id, 0, 0, from, to, job.name, "Plug FileProcessing File Moved");
        job.folder = target;
    } else {
        status(error);
        m_engine.SendEvent(ev::FileMoveFailed, job.id, 0, 0, from, to, job.name,
                           "Plug FileProcessing File Move Failed");
    }
}

void TPlgFileProcessing::writeBack(const Job &before, const Job &after)
{
    auto *np = m_engine.pluginAs<TNowPlayingRecords>(PlugNowPlaying);
    if (!np)
        return;
    // Each record is updated only when it still names the same id and old file name.
    for (AnimeEpSet *set : {&np->LastPlaySet, &np->NowPlaySet}) {
        // The same episode replayed, or the record as it was when it ended.
        if (set->MyAnimeDB == before.id && set->PlayingFile == before.file) {
            set->PlayingFile = after.file;
            set->PlayingFolder = after.folder;
        }
    }
}

} // namespace kestrel
