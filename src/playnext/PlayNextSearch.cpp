// The episode search: from the most likely folder out to every root folder,
// each folder walked off the main thread, the candidates judged on it.
#include "playnext/PlgPlayNext.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "lists/PlgAnimeList.h"
#include "lists/PlgRecognition.h"
#include "media/NameParser.h"
#include "media/ReleaseName.h"
#include "platform/Guard.h"
#include "playnext/PlayNextFolders.h"
#include "playnext/ScanWorker.h"

#include <QFileInfo>
#include <QTimer>
#include <memory>

namespace kestrel {

// Refuses while a search, a new-episode scan or any walk is running, before touching any search
// state. An id the anime list rejects fails at once with PlayNextSearchFailed. Otherwise the
// search type picks the first phase, and each phase hands on to the next through walk callbacks.
void TPlgPlayNext::RunSearch(int id, int episode, const QString &startFolder, const QString &playingFile, int type)
{
    if (BusySearching || m_scanMode || walking()) {
        notify(QStringLiteral("Search Plugin is Busy"), QStringLiteral("Search Cancelled"), QStringLiteral("btError"));
        return;
    }
    TPlgAnimeList *l = list();
    // An absent or empty anime list ends here silently, with no failure event and no busy mark.
    if (!l || l->CurrentAnimes.empty())
        return;
    if (!l->IsADBidValid(id)) {
        m_engine.SendEvent(ev::PlayNextSearchFailed, id, episode, 0, {}, {}, {}, "Plug PN Search Failed");
        return;
    }
    StartSearch(id, episode, startFolder, playingFile, type);
    qCInfo(lcPlayNext).noquote() << "play next: searching episode" << episode << "of" << id << "type" << type;
    if (m_searchRoots.isEmpty()) {
        if (m_host.shell)
            m_host.shell->message(QStringLiteral("Please add anime root folders in the PlayNext Plugin Settings"));
        if (m_host.openPluginSettings)
            m_host.openPluginSettings();
        EndSearch();
        return;
    }
    // Type 0 first finds the playing file's name under the roots, type 1 reads one folder, and any
    // other value goes straight to the walk of every root; phases 0 and 1 fall through to phase2
    // when they find nothing.
    switch (MySearch.SearchType) {
    case 0: phase0(); break;
    case 1: phase1(); break;
    default: phase2(); break;
    }
}

void TPlgPlayNext::StartSearch(int id, int episode, const QString &startFolder, const QString &playingFile, int type)
{
    // Cleared first, so nothing of an earlier search, such as FromPanel, is carried over.
    MySearch = {};
    list()->FillTAnime(MySearch.TA, id);
    MySearch.WantedEpisode = episode;
    MySearch.AFIndex = 0;
    MySearch.StartFolder = startFolder;
    MySearch.PlayingFile = playingFile;
    MySearch.SearchType = type;
    // Settings changed during the search do not move its place in the roots.
    m_searchRoots = m_settings.PlgPlayNextRootFolders;
    BusySearching = true;
    StopSignal = false;
    status(QStringLiteral("Searching episodes.."));
    busyOn();
}

void TPlgPlayNext::walk(const QString &folder, const FindFilesOptions &opts,
                        std::function<void(QStringList, bool)> next)
{
    // The body fills this on the worker's thread and the completion callback reads it; the
    // shared_ptr keeps it alive for whichever of the two runs last.
    struct Result {
        QStringList files;
        bool existed = false;
    };
    auto result = std::make_shared<Result>();
    const bool started = m_worker->start(
        [result, folder, opts](const FindFilesControl &control) {
            result->existed = FindFiles(result->files, folder, opts, control);
        },
        [this, result, next = std::move(next)] {
            m_progress->stop();
            next(std::move(result->files), result->existed);
        });
    // The progress timer runs only while a walk is under way; a walk that cannot start ends the
    // search as failed.
    if (started)
        m_progress->start();
    else
        searchFailed();
}

void TPlgPlayNext::phase0()
{
    if (StopSignal)
        return searchFailed();
    const QString name = QFileInfo(MySearch.PlayingFile).fileName();
    // With no playing file name, or all roots tried without finding it, the full walk starts over
    // from the first root.
    if (name.isEmpty() || MySearch.AFIndex >= m_searchRoots.size()) {
        MySearch.AFIndex = 0;
        return phase2();
    }
    const QString root = m_searchRoots[MySearch.AFIndex];
    FindFilesOptions opts;
    opts.mask = name;
    opts.stopAtFirst = true;
    walk(root, opts, [this, root](QStringList files, bool existed) {
        if (!existed)
            m_engine.SendEvent(ev::InvalidFolder, 0, 0, 0, root, {}, {}, "Plug PN Invalid Folder 2");
        if (files.isEmpty()) {
            ++MySearch.AFIndex;
            return phase0();
        }
        if (m_settings.PlgOpt_PlayNext_DontPlayRaws)
            DropRaws(files);
        // Exactly one file fixes the start folder for phase1; none left after dropping raws, or
        // more than one, sends the search to the full walk from root 0.
        if (files.size() == 1) {
            MySearch.StartFolder = QFileInfo(files.front()).absolutePath();
            return phase1();
        }
        MySearch.AFIndex = 0;
        phase2();
    });
}

void TPlgPlayNext::phase1()
{
    if (StopSignal)
        return searchFailed();
    // A start folder that is gone sends the search to the roots.
    FindFilesOptions opts;
    opts.noRecursion = true;
    walk(MySearch.StartFolder, opts, [this](QStringList files, bool) {
        ProcessFiles = std::move(files);
        if (m_settings.PlgOpt_PlayNext_DontPlayRaws)
            DropRaws(ProcessFiles);
        if (PickEpisodeFile())
            return EndSearch();
        MySearch.AFIndex = 0;
        phase2();
    });
}

void TPlgPlayNext::phase2()
{
    // Running past the last root is the failure; the root list is the copy taken at StartSearch.
    if (StopSignal || MySearch.AFIndex >= m_searchRoots.size())
        return searchFailed();
    const QString root = m_searchRoots[MySearch.AFIndex];
    walk(root, {}, [this, root](QStringList files, bool existed) {
        ProcessFiles = std::move(files);
        // A missing root is reported and the search goes on with the next.
        if (!existed)
            m_engine.SendEvent(ev::InvalidFolder, 0, 0, 0, root, {}, {}, "Plug PN Invalid Folder 3");
        if (m_settings.PlgOpt_PlayNext_DontPlayRaws)
            DropRaws(ProcessFiles);
        if (PickEpisodeFile())
            return EndSearch();
        ++MySearch.AFIndex;
        phase2();
    });
}

void TPlgPlayNext::searchFailed()
{
    // Logs and sends the series id and episode still held in MySearch, so it must run before
    // EndSearch clears them.
    qCInfo(lcPlayNext).noquote() << "play next: episode" << MySearch.WantedEpisode << "of"
                                 << MySearch.TA.series_animedb_id << "not found";
    m_engine.SendEvent(ev::PlayNextSearchFailed, MySearch.TA.series_animedb_id, MySearch.WantedEpisode, 0, {}, {}, {},
                       "Plug PN Search Failed 3");
    EndSearch();
}

void TPlgPlayNext::EndSearch()
{
    MySearch = {};
    m_searchRoots.clear();
    BusySearching = false;
    StopSignal = false;
    status({});
    ProcessFiles.clear();
    busyOff();
    // A new-episode scan asked for during the search runs now.
    if (m_pendingScan && m_worker)
        QTimer::singleShot(0, m_worker.get(), guard("play next pending scan", [this] {
                               // Read and cleared inside the callback, so a Destroy in between,
                               // which zeroes m_pendingScan, cancels the scan too.
                               const int mode = m_pendingScan;
                               m_pendingScan = 0;
                               if (mode)
                                   FindNewEpisodes(mode);
                           }));
}

// Narrows ProcessFiles in three stages and opens the first file that survives them through pick:
// tags with read episode numbers, then tags alone, then title matching against this one series.
// Files are removed from ProcessFiles as it goes.
bool TPlgPlayNext::PickEpisodeFile()
{
    if (ProcessFiles.isEmpty() || StopSignal)
        return false;
    const TAnime &ta = MySearch.TA;
    const int id = ta.series_animedb_id;
    const int wanted = MySearch.WantedEpisode;
    // A series of known length has no episode past its end: a stray
    // "Title - 13" of a 12-episode series is never opened.
    const bool knownLength = ta.series_episodes > 0 && !ta.data_UnknownEps;
    if (id <= 0 || wanted <= 0 || (knownLength && wanted > ta.series_episodes))
        return false;
    const NameParserOptions parser = NameParserOptions::FromSettings(m_settings);
    auto fileName = [](const QString &path) { return QFileInfo(path).fileName(); };
    // tagId is 0 when the name has no tag id, and tagEp is -1 when its episode is not a number;
    // the result is true only for a positive tag id.
    auto tagOf = [](const QString &name, int &tagId, int &tagEp) {
        const NameEpSet tag = ParseMalTag(name);
        tagId = tag.TagID.isEmpty() ? 0 : tag.AnimeID;
        bool ok = false;
        tagEp = tag.Ep.toInt(&ok);
        if (!ok)
            tagEp = -1;
        return tagId > 0;
    };

    // Backward pass: a tag for this series and episode wins at once; the
    // names of other episodes leave.
    for (qsizetype i = ProcessFiles.size() - 1; i >= 0; --i) {
        // The loop runs backward so that removeAt(i) below never shifts a file not yet looked at.
        const QString name = fileName(ProcessFiles[i]);
        int tagId = 0, tagEp = -1;
        if (tagOf(name, tagId, tagEp) && tagId == id && tagEp == wanted)
            return pick(ProcessFiles[i], wanted);
        const NameEpSet set = ParseMediaName(name, parser);
        // An unnumbered name fits only a series of exactly one episode, and even then its read
        // episode must equal the wanted one.
        const bool firstFits = !(set.UnNumbered && ta.series_episodes != 1) && set.Ep.toInt() == wanted;
        // The second reading knows release names ("Title.S01E05.1080p.x265").
        if (!firstFits && SeriesEpisode(ParseReleaseName(name)) != wanted)
            ProcessFiles.removeAt(i);
    }
    // Forward pass: a tag for this series wins, a tag for another excludes.
    for (qsizetype i = 0; i < ProcessFiles.size();) {
        int tagId = 0, tagEp = -1;
        if (tagOf(fileName(ProcessFiles[i]), tagId, tagEp)) {
            // A tag for this series wins even when its episode differs or is not a number (-1),
            // unless it lies past a known last episode. The name already fitted the wanted episode
            // in the backward pass.
            if (tagId == id && (!knownLength || tagEp <= ta.series_episodes))
                return pick(ProcessFiles[i], wanted);
            // A file tagged for another series leaves; i is not advanced because removeAt moved
            // the next file into i.
            ProcessFiles.removeAt(i);
            continue;
        }
        ++i;
    }
    if (m_settings.PlgOpt_Recognition_UseOnlyMALTAGIDs || ProcessFiles.isEmpty())
        return false;

    // One reading of a file name: the cleaned title, its significant words (kept only when both
    // title and words reach four characters), and the read episode data.
    struct Candidate {
        QString path, title, words;
        bool unNumbered = false;
        int maxEps = -1, ep = 0;
    };
    std::vector<Candidate> cands, released;
    for (const QString &path : std::as_const(ProcessFiles)) {
        const NameEpSet set = ParseMediaName(fileName(path), parser);
        Candidate c{path, CleanTitle(set.Name), {}, set.UnNumbered, set.MaxEps, set.Ep.toInt()};
        const QString low = c.title.toLower();
        const QString words = TPlgRecognition::SignificantWords(low);
        if (low.size() >= 4 && words.size() >= 4)
            c.words = words;
        // The second reading's titles come after every first reading; a later
        // season is matched by its whole title only.
        const ReleaseName release = ParseReleaseName(fileName(path));
        // A release reading is added only when it gives the wanted episode and differs from the
        // first reading in title or episode, so one pair is not tried twice.
        if (SeriesEpisode(release) == wanted)
            for (const QString &title : TPlgRecognition::ReleaseTitles(release))
                if (title != c.title || release.episode != c.ep)
                    released.push_back({path, title, {}, false, -1, release.episode});
        cands.push_back(std::move(c));
    }
    cands.insert(cands.end(), released.begin(), released.end());
    using M = int (TPlgRecognition::*)(const QString &, int, int, bool, bool, bool, int, int);
    struct Step {
        M matcher;
        bool words;
    };
    // Each matcher is tried over every candidate before the next, so an earlier matcher's hit on
    // any file beats any later matcher. The two word steps skip candidates without significant
    // words.
    static const Step steps[] = {{&TPlgRecognition::Match1, false}, {&TPlgRecognition::Match2, false},
                                 {&TPlgRecognition::Match5, false}, {&TPlgRecognition::Match6, false},
                                 {&TPlgRecognition::Match3, true},  {&TPlgRecognition::Match4, true},
                                 {&TPlgRecognition::Match7, false}};
    for (const Step &step : steps)
        for (const Candidate &c : cands) {
            const QString &name = step.words ? c.words : c.title;
            if (name.isEmpty())
                continue;
            // A hit counts only when the matcher returns this series' id.
            if ((m_matcher.get()->*step.matcher)(name, -1, id, true, false, c.unNumbered, c.maxEps, c.ep) == id)
                return pick(c.path, wanted);
        }
    return false;
}

// Returns true once a file is chosen, even when opening it fails, so the search ends rather than
// trying another file; a failed open only notifies.
bool TPlgPlayNext::pick(const QString &path, int episode)
{
    if (StopSignal)
        return false;
    const int id = MySearch.TA.series_animedb_id;
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + u'/';
    // PluginEvent answers FolderFound with folderFound, which may keep this folder, with its
    // trailing slash, as the series folder.
    m_engine.SendEvent(ev::FolderFound, id, 0, 0, folder, {}, {}, "Plug PN Folder Found 2");
    m_engine.SendEvent(ev::EpisodeLaunched, id, episode, 0, info.fileName(), folder, {}, "Plug PN Lanch Ep");
    qCInfo(lcPlayNext).noquote() << "play next: opening" << path;
    if (!openFile(path))
        notify(QStringLiteral("Play Next"), QStringLiteral("Could not open ") + info.fileName(),
               QStringLiteral("btError"));
    return true;
}

} // namespace kestrel
