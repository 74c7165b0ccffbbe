// The new-episode scan: every video file under the root folders, matched
// against the whole list, tells the anime list how far each series lies on
// disk. The walk and the parsing run off the main thread; the matching runs
// on it in small slices so the window stays alive.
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

namespace {
constexpr size_t kSlice = 200; // files matched per turn of the event loop
constexpr int kIndexWait = 20; // ms between looks at the title index's build
} // namespace

void TPlgPlayNext::FindNewEpisodes(int mode)
{
    if (!listUsable() || !m_worker)
        return;
    if (m_settings.PlgPlayNextRootFolders.isEmpty()) {
        if (m_host.shell)
            m_host.shell->message(
                QStringLiteral("There are no root Anime folders setup to search. Add them in PlayNext plugin."));
        return;
    }
    // One walk at a time: the scan waits for a search or scan under way.
    if (m_scanMode || BusySearching || walking()) {
        m_pendingScan = mode;
        return;
    }
    m_scanMode = mode == 1 ? 1 : 2;
    m_matcher->TitleIndexPending(); // built while the folders are walked
    busyOn();
    status(QStringLiteral("Searching..."));
    auto items = std::make_shared<std::vector<ScanItem>>();
    const QStringList roots = m_settings.PlgPlayNextRootFolders;
    const bool dropRaws = m_settings.PlgOpt_PlayNext_DontPlayRaws;
    const NameParserOptions parser = NameParserOptions::FromSettings(m_settings);
    const bool started = m_worker->start(
        [items, roots, dropRaws, parser](const FindFilesControl &control) {
            QStringList files;
            for (const QString &root : roots)
                FindFiles(files, root, {}, control);
            if (dropRaws)
                DropRaws(files);
            items->reserve(size_t(files.size()));
            for (const QString &path : std::as_const(files)) {
                if (control.cancel && control.cancel->load())
                    return;
                const QString name = QFileInfo(path).fileName();
                const NameEpSet set = ParseMediaName(name, parser);
                ScanItem item{path, CleanTitle(set.Name), set.Ep.toInt(), set.UnNumbered, set.MaxEps};
                const ReleaseName release = ParseReleaseName(name);
                if (SeriesEpisode(release) > 0) {
                    item.releaseTitles = TPlgRecognition::ReleaseTitles(release);
                    item.releaseEp = release.episode;
                    item.releaseSeason = release.season > 1;
                    if (item.releaseTitles == QStringList{item.title} && item.releaseEp == item.ep)
                        item.releaseTitles.clear(); // nothing new
                }
                if (!item.title.isEmpty() || !item.releaseTitles.isEmpty())
                    items->push_back(std::move(item));
            }
        },
        [this, items] {
            m_progress->stop();
            scanWalked(std::move(*items));
        });
    if (started)
        m_progress->start();
    else
        scanEnded();
}

void TPlgPlayNext::scanWalked(std::vector<ScanItem> items)
{
    status(QStringLiteral("Clearing..."));
    m_engine.SendSimpleEvent(ev::NewEpisodesPre, "Plug PN New Eps Pre");
    m_scanItems = std::move(items);
    m_scanNext = 0;
    scanChunk();
}

void TPlgPlayNext::scanChunk()
{
    if (!m_scanMode)
        return;
    // Matching without the title index walks the list for every file.
    if (m_matcher->TitleIndexPending()) {
        QTimer::singleShot(kIndexWait, m_worker.get(), guard("play next scan", [this] { scanChunk(); }));
        return;
    }
    const TPlgAnimeList *l = list();
    const size_t end = std::min(m_scanItems.size(), m_scanNext + kSlice);
    const bool onlyTags = m_settings.PlgOpt_Recognition_UseOnlyMALTAGIDs;
    using M = int (TPlgRecognition::*)(const QString &, int, int, bool, bool, bool, int, int);
    for (; l && m_scanNext < end; ++m_scanNext) {
        const ScanItem &item = m_scanItems[m_scanNext];
        if (m_scanNext % 100 == 0)
            status(QStringLiteral("Checking %1...")
                       .arg(qint64(l->CurrentAnimes.size()) * qint64(m_scanItems.size() - m_scanNext)));
        int ep = item.ep;
        int tagEp = -1;
        int id = m_matcher->MatchID(QFileInfo(item.file).fileName(), -1, &tagEp);
        if (id == -2 || (id == -1 && onlyTags))
            continue;
        if (id > 0) {
            ep = tagEp;
        } else {
            for (M m : {&TPlgRecognition::Match1, &TPlgRecognition::Match2, &TPlgRecognition::Match5,
                        &TPlgRecognition::Match6}) {
                id = (m_matcher.get()->*m)(item.title, -1, 0, false, false, item.unNumbered, item.maxEps, ep);
                if (id != -1)
                    break;
            }
            if (id == -1 && m_scanMode == 2) {
                const QString words = TPlgRecognition::SignificantWords(item.title.toLower());
                // Match3, then Match4, without weighing every entry that shares a word.
                if (words.size() >= 4)
                    for (bool synonyms : {false, true}) {
                        id = m_matcher->WordMatchWinner(words, -1, item.unNumbered, item.maxEps, ep, synonyms);
                        if (id != -1)
                            break;
                    }
                if (id == -1)
                    id = m_matcher->Match7(item.title, -1, 0, false, false, item.unNumbered, item.maxEps, ep);
            }
            // Release names the first reading gets wrong ("Title.S01E05.1080p.x265").
            for (const QString &title : item.releaseTitles) {
                if (id != -1)
                    break;
                id = m_matcher->MatchAny(title, -1, false, -1, item.releaseEp, item.releaseSeason || m_scanMode != 2);
                if (id > 0)
                    ep = item.releaseEp;
            }
        }
        if (id > 0)
            m_engine.SendEvent(ev::NewEpisodesFound, id, ep, 0, {}, {}, {}, "Plug PN New Eps Found");
    }
    if (!l || m_scanNext >= m_scanItems.size())
        return scanEnded();
    // The rest after the window had its turn.
    QTimer::singleShot(0, m_worker.get(), guard("play next scan", [this] { scanChunk(); }));
}

void TPlgPlayNext::scanEnded()
{
    qCInfo(lcPlayNext).noquote() << "play next: new-episode scan checked" << m_scanItems.size() << "files";
    m_scanItems.clear();
    m_scanNext = 0;
    m_scanMode = 0;
    busyOff();
    status(QStringLiteral("Updating lists..."));
    m_engine.SendSimpleEvent(ev::NewEpisodesProcessed, "Plug PN New Eps Processed");
    status({});
    if (const int mode = m_pendingScan) {
        m_pendingScan = 0;
        FindNewEpisodes(mode);
    }
}

} // namespace kestrel
