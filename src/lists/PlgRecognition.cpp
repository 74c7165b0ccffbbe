/*
 * Watches what a media player is showing and matches it to an entry of the user's anime list. A
 * timer tick and a parsed list both call RunRecognition. It takes a detection from the source (by
 * default processes, X11 windows and MPRIS), parses the text into a name and an episode, and
 * reports the outcome as engine events such as NoMedia, MediaNotRecognized, NewMedia, MatchFound
 * and MediaNotInList. The matchers are tried in a fixed order, exact forms before word and prefix
 * matches. Each matcher asks the title index for candidate positions when the index is ready and
 * otherwise walks the list. The index is rebuilt from slices of the list's keys, or updated from
 * the keys that changed, by comparing list revisions. Deferred calls are tied to m_context so they
 * stop with the plugin.
 */
#include "lists/PlgRecognition.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "lists/AnimeListText.h"
#include "lists/PlgAnimeList.h"
#include "media/NameParser.h"
#include "media/ReleaseName.h"
#include "platform/Processes.h"
#include "platform/X11Windows.h"

#include <QTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <span>
#include <utility>

Q_LOGGING_CATEGORY(lcRecognition, "kestrel.recognition")

namespace kestrel {

std::function<TDetection()> LiveDetectionSource(const TSettings &settings, TDetectionHooks hooks,
                                                std::function<quint32()> *playerWindow, platform::TMprisWatch *mpris)
{
    // The members are declared in this order because system is built from processes and windows,
    // and detection from system. Keeping them in one object gives them a single lifetime.
    struct Live {
        platform::TProcessInfo processes;
        platform::X11Windows windows;
        TLivePlayerSystem system;
        TPlayerDetection detection;
        Live(const TSettings &s, TDetectionHooks h, platform::TMprisWatch *m)
            : system(processes, windows, m), detection(s, system, std::move(h))
        {}
    };
    auto live = std::make_shared<Live>(settings, std::move(hooks), mpris);
    if (playerWindow) {
        *playerWindow = [weak = std::weak_ptr<Live>(live)]() -> quint32 {
            const auto l = weak.lock();
            return l ? l->detection.PlayerPictureWindow() : 0;
        };
    }
    return [live] { return live->detection.DetectMedia(); };
}

TPlgRecognition::TPlgRecognition(TPluginEngine &engine, TSettings &settings, DetectionSource detect,
                                 TRecognitionHost host)
    : m_engine(engine), m_settings(settings), m_detect(std::move(detect)), m_host(std::move(host)),
      m_context(std::make_unique<QObject>())
{
    // Without a given source, recognition reads the live system according to the settings.
    if (!m_detect)
        m_detect = LiveDetectionSource(m_settings);
}

TPlgRecognition::~TPlgRecognition()
{
    // A build under way is left to stop on its own.
    TTitleIndexBuild::discard(std::move(m_index));
}

void TPlgRecognition::Create()
{
    TimerMPCQuery = std::make_unique<QTimer>();
    TimerMPCQuery->setInterval(TimerInterval);
    // Ticks never force a run: unchanged media is skipped.
    QObject::connect(TimerMPCQuery.get(), &QTimer::timeout,
                     guard("recognition tick", [this] { RunRecognition(false); }));
    // State is cleared so the first look treats whatever is playing as new.
    CurrentMedia.clear();
    LastMedia.clear();
    CurrentMPCCheck = {};
    // Windows Media Player 12 gives nothing away; here it is never found.
    if (EnabledPlayers(m_settings).join(u'|').contains(QLatin1String("09#")))
        m_engine.SendEvent(ev::TrayNotify, 1, 1, 2500, QStringLiteral("WMP12 (W7) not supported"),
                           QStringLiteral("Please choose another player"), QStringLiteral("btWarning"),
                           "Plug Recog Player Warning");
    // The first look waits for the main window.
    if (IEngineHost *host = m_engine.host())
        host->afterStart(m_context.get(), guard("recognition", [this] {
                             // Destroy resets the timer, so a deferred first look that runs after
                             // Destroy does nothing.
                             if (TimerMPCQuery) // not closed meanwhile
                                 RunRecognition(false);
                         }));
    else
        RunRecognition(false);
    TimerMPCQuery->start();
}

void TPlgRecognition::Destroy()
{
    if (TimerMPCQuery)
        TimerMPCQuery->stop();
    // The NoMedia event sent below lets listeners drop the media they last heard about.
    TimerMPCQuery.reset();
    if (m_host.statusLine)
        m_host.statusLine(QStringLiteral("Status: ") + QStringLiteral("Idle."));
    m_engine.SendSimpleEvent(ev::NoMedia, "Plug Recog DeInit");
}

void TPlgRecognition::PluginEvent(int ev, int, int, int, const QString &st1, const QString &, const QString &)
{
    switch (ev) {
    // With LastMedia cleared, the next run reports the same media again instead of skipping it.
    case ev::ForceMediaCheck: LastMedia.clear(); break;
    case ev::AnimeListParsed:
        index(); // starts the build for the new list
        // Unless the live play state is 2 or more, the new list gets a fresh, forced look, because
        // the same media may now match differently.
        if ((m_host.nowLivePlayStat ? m_host.nowLivePlayStat() : 0) < 2) {
            CurrentMedia.clear();
            LastMedia.clear();
            CurrentMPCCheck = {};
            // A list read at start does not hold back the window.
            if (IEngineHost *host = m_engine.host())
                host->afterStart(m_context.get(), guard("recognition", [this] {
                                     if (TimerMPCQuery)
                                         RunRecognition(true);
                                 }));
            else
                RunRecognition(true);
        }
        break;
    case ev::MediaNotInList:
        if (m_settings.PlgOpt_Recognition_AutoSearch && m_host.openSearch)
            m_host.openSearch(st1);
        break;
    default: break;
    }
}

TPlgAnimeList *TPlgRecognition::list() const
{
    if (!m_engine.PluginActive(PlugAnimeList))
        return nullptr;
    // Returns null while the anime list plugin is inactive, and every matcher then returns -1.
    return m_engine.pluginAs<TPlgAnimeList>(PlugAnimeList);
}

namespace {
// Lists up to this long are walked while their index is built; a longer one
// would hold the window up, so recognition waits for its index.
constexpr size_t kWalkedAtMost = 2000;
// ms between looks at the title index's build while recognition waits.
constexpr int kIndexWait = 20;
} // namespace

bool TPlgRecognition::awaitsIndex()
{
    const TPlgAnimeList *l = list();
    // Only long lists with the index enabled wait. For example, 2500 items wait for the index,
    // while 1500 items are walked.
    return l && UseTitleIndex && l->CurrentAnimes.size() > kWalkedAtMost && !index();
}

void TPlgRecognition::RunRecognition(bool force)
{
    // While the host is busy this tick is dropped; the timer tries again.
    if (m_host.busy && m_host.busy())
        return;
    if (awaitsIndex()) {
        // Only one retry is queued at a time. A force asked for meanwhile is kept by OR and reset
        // when the retry runs, so it is not lost.
        m_retryForced = m_retryForced || force;
        if (!m_retryQueued) {
            m_retryQueued = true;
            QTimer::singleShot(kIndexWait, m_context.get(), guard("recognition", [this] {
                                   m_retryQueued = false;
                                   RunRecognition(std::exchange(m_retryForced, false));
                               }));
        }
        return;
    }
    const TDetection found = m_detect();
    if (found.Status == DetectStatus::Skipped)
        return; // busy meanwhile: try again next tick
    if (found.Status == DetectStatus::Found)
        m_playerExe = found.Exe;
    CurrentMedia = found.Status == DetectStatus::Nothing ? kNoMedia : found.Text;
    // The same text as last time is not handled again; only a change, or a cleared LastMedia, goes
    // on.
    if (CurrentMedia == LastMedia)
        return;
    LastMedia = CurrentMedia;
    if (m_host.busyOn)
        m_host.busyOn();
    // Its destructor ends the busy state on every return below.
    struct Off {
        const TRecognitionHost &h;
        ~Off()
        {
            if (h.busyOff)
                h.busyOff();
        }
    } off{m_host};

    if (CurrentMedia == kNoMedia) {
        qCInfo(lcRecognition) << "no media";
        m_engine.SendSimpleEvent(ev::NoMedia, "Plug Recog NoMedia");
        return;
    }
    TRecognition r = ReadMedia(CurrentMedia);
    NameEpSet &set = r.set;
    CurrentMPCCheck.Name = set.Name;
    CurrentMPCCheck.Ep = set.Ep.toInt();
    CurrentMPCCheck.MyAnimeID = 0;
    const int raw = set.IsRaw ? 1 : 0;
    const auto notRecognised = [&] {
        qCInfo(lcRecognition).noquote() << "not recognised:" << CurrentMedia;
        m_engine.SendEvent(ev::MediaNotRecognized, 0, 0, raw, CurrentMedia, {}, {}, "Plug Recog Media Not Recog");
    };
    // Text from which no name can be read ends in MediaNotRecognized, with v3 telling whether the
    // release is raw.
    if (!r.recognisable()) {
        notRecognised();
        return;
    }
    TPlgAnimeList *l = list();
    if (r.extra) {
        // An opening, a special...: an episode only of an entry of its own.
        MatchMedia(r);
        // An extra needs both an entry and an episode on that entry; without them it counts as not
        // recognised.
        if (r.id <= 0 || r.episode <= 0) {
            if (r.id > 0)
                qCInfo(lcRecognition).noquote() << "an extra of" << r.id << "without an episode:" << CurrentMedia;
            notRecognised();
            return;
        }
        set.Ep = QString::number(r.episode);
        CurrentMPCCheck.Ep = r.episode;
    }
    // The key is the lowercased name plus the episode. NewMedia is sent only when this key differs
    // from what is playing now. An unchanged key goes on to match only when forced.
    const QString key = set.Name.toLower() + QString::number(CurrentMPCCheck.Ep);
    const QString playing = m_host.nowPlayingKey ? m_host.nowPlayingKey() : QString();
    if (key != playing)
        m_engine.SendEvent(ev::NewMedia, 0, 0, raw, set.Name, set.Ep, CurrentMedia, "Plug Recog New Media");
    else if (!force)
        return;

    // NewMedia may already have gone out, but with no list or an empty list there is nothing to
    // match against.
    if (!l || l->CurrentAnimes.empty())
        return;
    if (!r.extra)
        MatchMedia(r);
    if (r.id > 0) {
        CurrentMPCCheck.Ep = r.episode;
        // The list's title replaces the parsed name in the events, when the list has one.
        const QString title = l->AnimeInfobyID_series_title(r.id);
        if (!title.isEmpty())
            set.Name = title;
        CurrentMPCCheck.MyAnimeID = r.id;
        if (!r.folder.isEmpty()) {
            qCInfo(lcRecognition).noquote() << "folder found:" << r.folder;
            m_engine.SendEvent(ev::FolderFound, r.id, 0, 0, r.folder, {}, {}, "Plug Recog Folder Found");
        }
        qCInfo(lcRecognition).noquote() << "match found:" << r.id << set.Name << CurrentMPCCheck.Ep
                                        << "(" + r.reading + " reading, " + r.matcher + ")";
        // MatchFound carries the episode as its first value and the anime id as its second.
        m_engine.SendEvent(ev::MatchFound, CurrentMPCCheck.Ep, r.id, raw, set.Name, {}, CurrentMedia,
                           "Plug Recog Match Found");
        return;
    }
    qCInfo(lcRecognition).noquote() << "not in the list:" << set.Name << CurrentMPCCheck.Ep;
    m_engine.SendEvent(ev::MediaNotInList, CurrentMPCCheck.Ep, 0, raw, set.Name, {}, CurrentMedia,
                       "Plug Recog Media Not in List");
}

// Matchers.

bool TPlgRecognition::passesFilters(const TAnime &a, bool noFilters, bool unNumbered, int maxEps) const
{
    // noFilters bypasses every rule below.
    if (noFilters)
        return true;
    const TSettings &s = m_settings;
    // Statuses 1, 3, 6 and 2 are each skipped when their recognition option is off. Airing status
    // 3 is excluded.
    if ((a.my_status == 1 && !s.PlgOpt_Recognition_CheckWatching)
        || (a.my_status == 3 && !s.PlgOpt_Recognition_CheckOnHold)
        || (a.my_status == 6 && !s.PlgOpt_Recognition_CheckPtw)
        || (a.my_status == 2 && !s.PlgOpt_Recognition_CheckCompleted))
        return false;
    if (a.series_airingstatus == 3)
        return false;
    // unNumbered only accepts single-episode series. A maxEps of 0 or more needs exactly that
    // episode count.
    if (unNumbered && a.series_episodes != 1)
        return false;
    if (maxEps >= 0 && a.series_episodes != maxEps)
        return false;
    return true;
}

bool TPlgRecognition::range(int single, bool only, int &from, int &to) const
{
    TPlgAnimeList *l = list();
    if (!l)
        return false;
    // Sets the range to the whole list, or to the one position of single when only is set. Returns
    // false when single is not on the list.
    from = 0;
    to = int(l->CurrentAnimes.size()) - 1;
    if (only) {
        const int i = l->GetIndexByAnimeID(single);
        if (i < 0)
            return false;
        from = to = i;
    }
    return true;
}

int TPlgRecognition::episodeResult(const TAnime &a, int limit, int ep) const
{
    // Returns -2 when the user has already watched at least limit episodes. Returns the id when
    // the episode is unknown (-1), within the series' count, or the count is unknown; otherwise
    // -1. For example, episode 13 of a 12-episode series gives -1.
    if (limit >= 0 && a.my_watched_episodes >= limit)
        return -2;
    if (ep == -1 || a.series_episodes >= ep || a.data_UnknownEps)
        return a.series_animedb_id;
    return -1;
}

int TPlgRecognition::MatchID(const QString &media, int limit, int *tagEp)
{
    TPlgAnimeList *l = list();
    if (!l)
        return -1;
    const NameEpSet tag = ParseMalTag(media);
    // -1 means there is no usable tag, so the other matchers may try. -2 rejects the media
    // outright.
    if (tag.TagID.isEmpty() || tag.Ep == u"-1")
        return -1;
    bool ok = false;
    const int ep = tag.Ep.toInt(&ok);
    if (!ok)
        return -2;
    const int i = l->GetIndexByAnimeID(tag.AnimeID);
    if (i < 0)
        return -2;
    const TAnime &a = *l->CurrentAnimes[i];
    if (!passesFilters(a, false, false, -1))
        return -2;
    if (limit >= 0 && a.my_watched_episodes >= limit)
        return -2;
    // tagEp is written only when a match is returned.
    if (tagEp)
        *tagEp = ep;
    return a.series_animedb_id;
}

int TPlgRecognition::MatchAny(const QString &name, int limit, bool unNumbered, int maxEps, int ep, bool exactOnly)
{
    using M = int (TPlgRecognition::*)(const QString &, int, int, bool, bool, bool, int, int);
    int id = -1;
    static const struct {
        M match;
        const char *name;
    } all[] = {{&TPlgRecognition::Match1, "Match1"}, {&TPlgRecognition::Match2, "Match2"},
               {&TPlgRecognition::Match5, "Match5"}, {&TPlgRecognition::Match6, "Match6"},
               {&TPlgRecognition::Match3, "Match3"}, {&TPlgRecognition::Match4, "Match4"},
               {&TPlgRecognition::Match7, "Match7"}};
    LastMatcher.clear();
    // With exactOnly, only the first four, the exact-form matchers, are tried. The loop stops at
    // the first result other than -1, so a -2 also ends the search.
    for (const auto &m : std::span(all).first(exactOnly ? 4 : 7)) {
        id = (this->*m.match)(name, limit, 0, false, false, unNumbered, maxEps, ep);
        if (id != -1) {
            // LastMatcher names the matcher that decided, and stays empty when none did.
            LastMatcher = QLatin1String(m.name);
            break;
        }
    }
    return id;
}

QStringList TPlgRecognition::ReleaseTitles(const ReleaseName &r)
{
    const QString title = CleanTitle(r.title);
    if (title.isEmpty())
        return {};
    if (r.season <= 1)
        return {title};
    // The list names later seasons in several ways.
    const QString n = QString::number(r.season);
    const char *const suffixes[] = {"th", "st", "nd", "rd"};
    // Picks the ordinal suffix by the last digit, with 11 to 13 taking "th". For example, 2 gives
    // "2nd", 12 gives "12th" and 23 gives "23rd".
    const int last = r.season % 100 >= 11 && r.season % 100 <= 13 ? 0 : r.season % 10;
    const QString nth = n + QLatin1String(suffixes[last <= 3 ? last : 0]);
    QStringList titles{title + u' ' + nth + QLatin1String(" season"), title + QLatin1String(" season ") + n,
                       title + QLatin1String(" s") + n, title + u' ' + n};
    // "Title II"
    static const char *const roman[] = {"ii", "iii", "iv", "v", "vi", "vii", "viii", "ix", "x"};
    // Roman numerals cover seasons 2 to 10. The table starts at "ii", hence the index season - 2;
    // season 3 adds "title iii".
    if (r.season <= 10)
        titles << title + u' ' + QLatin1String(roman[r.season - 2]);
    return titles;
}

int TPlgRecognition::MatchRelease(const ReleaseName &r, int limit, int ep)
{
    // Word matches would take one season for another.
    for (const QString &name : ReleaseTitles(r)) {
        // Later seasons try only the exact matchers. The title forms are tried in order, and the
        // first result other than -1 wins.
        const int id = MatchAny(name, limit, false, -1, ep, r.season > 1);
        if (id != -1)
            return id;
    }
    return -1;
}

QString TPlgRecognition::NextSeasonVariant(const QString &n)
{
    // Each call gives the next form in the chain " 2nd", " s2", " 2nd season", " season 2", "
    // second season", then empty. exactMatch uses it to walk every form of a name.
    QString s = n;
    if (s.endsWith(QLatin1String(" 2nd")))
        return s.chopped(4) + QLatin1String(" s2");
    if (s.contains(QLatin1String(" s2")))
        return s.replace(QLatin1String(" s2"), QLatin1String(" 2nd season"));
    if (s.contains(QLatin1String(" 2nd season")))
        return s.replace(QLatin1String(" 2nd season"), QLatin1String(" season 2"));
    if (s.contains(QLatin1String(" season 2")))
        return s.replace(QLatin1String(" season 2"), QLatin1String(" second season"));
    return {};
}

namespace {
// Entries whose keys one turn of the event loop copies for a build.
constexpr size_t kSnapshotSlice = 4096;
} // namespace

const TTitleIndex *TPlgRecognition::index()
{
    TPlgAnimeList *l = list();
    if (!l)
        TTitleIndexBuild::discard(std::move(m_index));
    if (!l || !UseTitleIndex)
        return nullptr;
    const auto &items = l->CurrentAnimes;
    const quint64 now = items.revision();
    // The index is returned as is while the list has not changed since it was built.
    if (m_index && m_index->revision() == now)
        return m_index.get();
    // A finished build replaces the index here, on the calling thread.
    if (m_building && m_building->ready()) {
        TTitleIndexBuild::discard(std::move(m_index));
        m_index = m_building->take();
        m_building.reset();
    }
    // The index follows the changes by applying each changed item's keys. When the change history
    // is gone or an update fails, the index is dropped and a new build follows.
    if (m_index && m_index->revision() != now) {
        const auto changed = items.keysChangedSince(m_index->revision());
        bool followed = changed.has_value();
        for (size_t i = 0; followed && i < changed->size(); ++i)
            followed = m_index->update(*(*changed)[i]);
        if (followed)
            m_index->setRevision(now);
        else
            TTitleIndexBuild::discard(std::move(m_index));
    }
    if (m_index)
        return m_index.get();
    if (m_building)
        return nullptr;
    // A slice of the keys now, the next when the window has had its turn,
    // then the build on another thread.
    if (m_snapshot.revision != now)
        m_snapshot = {.revision = now};
    // Each call copies at most 4096 entries' keys. While keys remain, one zero-delay call at a
    // time continues the copy on the next turn of the event loop.
    if (!TTitleIndex::snapshotSome(items, m_snapshot, kSnapshotSlice)) {
        if (!m_snapshotQueued) {
            m_snapshotQueued = true;
            QTimer::singleShot(0, m_context.get(), guard("title index", [this] {
                                   m_snapshotQueued = false;
                                   index();
                               }));
        }
        return nullptr;
    }
    // The build runs from the finished snapshot, and a later call adopts its result; until then
    // null is returned.
    m_building = std::make_unique<TTitleIndexBuild>(std::move(m_snapshot));
    m_snapshot = {};
    return nullptr;
}

void TPlgRecognition::WaitForTitleIndex()
{
    if (!list() || !UseTitleIndex)
        return;
    // Each pass either copies more keys or waits for the build, until index() returns an index.
    while (!index())
        if (m_building)
            m_building->wait();
}

int TPlgRecognition::exactMatch(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                                int maxEps, int ep, bool variants, const Compare &cmp, const Lookup &lookup)
{
    TPlgAnimeList *l = list();
    // An episode of 0 never matches.
    if (name.isEmpty() || ep == 0 || !l)
        return -1;
    int from = 0, to = -1;
    if (!range(single, only, from, to))
        return -1;
    // The index is only used for whole-list searches; a search of one entry walks its position.
    const TTitleIndex *idx = only ? nullptr : index();
    int result = -1;
    const auto decides = [&](int i, const QString &n) {
        const TAnime &a = *l->CurrentAnimes[size_t(i)];
        if (!passesFilters(a, noFilters, unNumbered, maxEps) || !cmp(a, n))
            return false;
        // The first candidate that passes the filters and the comparison decides. Its episode
        // result, even -1 or -2, is returned without looking at later candidates.
        result = episodeResult(a, limit, ep);
        return true;
    };
    QString n = name.toLower();
    while (!n.isEmpty()) {
        if (idx) {
            for (int i : lookup(*idx, n))
                if (decides(i, n))
                    return result;
        } else {
            for (int i = from; i <= to; ++i)
                if (decides(i, n))
                    return result;
        }
        // Only matchers with variants go on to the next season form of the name.
        n = variants ? NextSeasonVariant(n) : QString();
    }
    return -1;
}

namespace {

QString spaceless(QString s)
{
    return s.remove(u' ');
}

// A loose form without one ASCII letter or digit (a title in another
// script) says nothing about the title and matches nothing.
bool telling(const QString &alnum)
{
    // Used for the ASCII letter-and-digit form of a name.
    return !alnum.trimmed().isEmpty();
}

// The loose forms of the name a matcher compares, made once per name.
struct LooseName {
    QString name, alnum, spaceless;
    const LooseName &of(const QString &n)
    {
        // The forms are reused while the same name is compared against many items. A null alnum
        // marks the first use.
        if (n != name || alnum.isNull()) {
            name = n;
            alnum = AsciiAlnum(n);
            spaceless = kestrel::spaceless(n);
        }
        return *this;
    }
};

// The processed synonym forms at the positions of the stored synonyms.
QString synonymAt(const QStringList &forms, qsizetype i)
{
    // Gives an empty string where fewer processed forms exist than stored synonyms.
    return i < forms.size() ? forms[i] : QString();
}

} // namespace

int TPlgRecognition::Match1(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                            int maxEps, int ep)
{
    // Compares the name with each item's clean title, trying season variants.
    return exactMatch(
        name, limit, single, only, noFilters, unNumbered, maxEps, ep, true,
        [](const TAnime &a, const QString &n) { return n == a.process_name_CleanW; },
        [](const TTitleIndex &x, const QString &n) { return x.cleanName(n); });
}

int TPlgRecognition::Match2(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                            int maxEps, int ep)
{
    return exactMatch(
        name, limit, single, only, noFilters, unNumbered, maxEps, ep, true,
        [this](const TAnime &a, const QString &n) {
            if (!a.data_hassynonym)
                return false;
            // A count of processed synonyms that differs from the stored synonyms is reported
            // through showMessage, when one is set.
            if (a.process_series_synonym_CleanW.size() != a.series_synonym.size() && showMessage)
                showMessage(QStringLiteral("MisMatch: ") + a.show_title);
            for (qsizetype i = 0; i < a.series_synonym.size(); ++i)
                if (n == synonymAt(a.process_series_synonym_CleanW, i))
                    return true;
            return false;
        },
        [](const TTitleIndex &x, const QString &n) { return x.cleanSynonym(n); });
}

int TPlgRecognition::Match5(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                            int maxEps, int ep)
{
    return exactMatch(
        name, limit, single, only, noFilters, unNumbered, maxEps, ep, true,
        [loose = LooseName()](const TAnime &a, const QString &n) mutable {
            const LooseName &l = loose.of(n);
            // Two names match when their ASCII letters and digits agree (if there are any) or when
            // they agree with spaces removed.
            return (telling(l.alnum) && l.alnum == a.process_name_alnum) || l.spaceless == a.process_name_spaceless;
        },
        [](const TTitleIndex &x, const QString &n) {
            const QString alnum = AsciiAlnum(n);
            return x.looseName(telling(alnum) ? alnum : QString(), spaceless(n));
        });
}

int TPlgRecognition::Match6(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                            int maxEps, int ep)
{
    return exactMatch(
        name, limit, single, only, noFilters, unNumbered, maxEps, ep, true,
        [loose = LooseName()](const TAnime &a, const QString &n) mutable {
            if (!a.data_hassynonym)
                return false;
            const QString &an = loose.of(n).alnum;
            if (!telling(an))
                return false;
            for (qsizetype i = 0; i < a.series_synonym.size(); ++i)
                if (an == synonymAt(a.process_series_synonym_alnum, i))
                    return true;
            return false;
        },
        [](const TTitleIndex &x, const QString &n) {
            const QString alnum = AsciiAlnum(n);
            // A name with no ASCII letters or digits gets no candidates from the index.
            return telling(alnum) ? x.alnumSynonym(alnum) : TTitleIndex::Positions();
        });
}

int TPlgRecognition::Match7(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                            int maxEps, int ep)
{
    const QString n = name.trimmed();
    // A name of one word never matches by prefix.
    if (!n.contains(u' '))
        return -1;
    return exactMatch(
        n, limit, single, only, noFilters, unNumbered, maxEps, ep, false,
        [](const TAnime &a, const QString &low) {
            const QString &ref = a.pd_NameOverride.isEmpty() ? a.show_title : a.pd_NameOverride;
            // The query must start the clean title, and the title shown must be at least as long
            // as the query. Season variants are not tried here.
            return ref.size() >= low.size() && a.process_name_CleanW.startsWith(low);
        },
        [](const TTitleIndex &x, const QString &low) { return x.namePrefix(low); });
}

QString TPlgRecognition::SignificantWords(const QString &text)
{
    QStringList kept;
    for (const QString &w : text.split(u' ', Qt::SkipEmptyParts)) {
        bool wide = false;
        for (QChar c : w)
            wide = wide || c.unicode() > 255;
        // Keeps words of four or more characters, and shorter words with a character above U+00FF.
        // For example, "one piece film" gives "piece film".
        if (w.size() >= 4 || wide)
            kept.append(w);
    }
    return kept.join(u' ');
}

bool TPlgRecognition::WordMatch(const QString &a, const QString &b, int &score)
{
    return WordMatch(a.toLower().split(u' ', Qt::SkipEmptyParts), b.toLower().split(u' ', Qt::SkipEmptyParts), score);
}

bool TPlgRecognition::WordMatch(const QStringList &a, const QStringList &b, int &score)
{
    score = 0;
    if (a.isEmpty() || b.isEmpty())
        return false;
    // For two single words, the score is 1 and the words must be equal.
    if (a.size() == 1 && b.size() == 1) {
        score = 1;
        return a[0].compare(b[0], Qt::CaseInsensitive) == 0;
    }
    if (a.size() > 1 && b.size() > 1) {
        // Distinct words of a that b holds; no copies made.
        int count = 0;
        // Counts the distinct words of a that b holds. At least two shared words match, scoring
        // the count.
        for (qsizetype i = 0; i < a.size(); ++i) {
            bool repeated = false;
            for (qsizetype j = 0; j < i && !repeated; ++j)
                repeated = a[j].compare(a[i], Qt::CaseInsensitive) == 0;
            if (!repeated && b.contains(a[i], Qt::CaseInsensitive))
                ++count;
        }
        if (count >= 2) {
            score = count;
            return true;
        }
        // Otherwise, lists of equal length match, scoring 0, when one joined form of at least ten
        // characters holds the other.
        if (a.size() != b.size())
            return false;
        const QString ja = a.join(QString()), jb = b.join(QString());
        if (ja.size() >= 10 && jb.size() >= 10
            && (ja.contains(jb, Qt::CaseInsensitive) || jb.contains(ja, Qt::CaseInsensitive))) {
            score = 0;
            return true;
        }
        return false;
    }
    // When one side is a single word and the other several, the joined forms must be equal. The
    // score is the larger word count: ["shingeki"] and ["shin", "geki"] match with score 2.
    score = int(std::max(a.size(), b.size()));
    return a.join(QString()).compare(b.join(QString()), Qt::CaseInsensitive) == 0;
}

int TPlgRecognition::fuzzyMatch(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                                int maxEps, int ep, bool synonyms, const QStringList *viewCaptions)
{
    // Candidates holds only this call's matches.
    Candidates.clear();
    TPlgAnimeList *l = list();
    if (name.isEmpty() || ep == 0 || !l)
        return -1;
    int from = 0, to = -1;
    if (!range(single, only, from, to))
        return -1;
    QString low = name.toLower();
    if (low.size() < 4)
        return -1;
    // Both the query and its significant words need at least four characters.
    const QString words = SignificantWords(low).trimmed();
    if (words.size() < 4)
        return -1;
    int score = 0;
    const QStringList wordList = words.split(u' ', Qt::SkipEmptyParts);
    // Every form as its words, split once when the list was read.
    const auto matches = [&](const QString &form, const QStringList &formWords) {
        return form.size() >= 4 && WordMatch(wordList, formWords, score);
    };
    const TTitleIndex *idx = only ? nullptr : index();
    TTitleIndex::Positions positions;
    if (idx)
        positions = idx->fuzzy(wordList, synonyms);
    const size_t count = idx ? positions.size() : size_t(to - from + 1);
    for (size_t c = 0; c < count; ++c) {
        const int i = idx ? positions[c] : from + int(c);
        const TAnime &a = *l->CurrentAnimes[size_t(i)];
        if (!passesFilters(a, noFilters, unNumbered, maxEps))
            continue;
        // With synonyms, each synonym is its own form and can add its own candidate.
        const qsizetype forms = synonyms ? a.series_synonym.size() : 1;
        for (qsizetype k = 0; k < forms; ++k) {
            const bool hit = synonyms ? matches(synonymAt(a.process_series_synonym_4chars, k),
                                                a.process_series_synonym_4chars_delimited.value(k))
                                      : matches(a.process_name_4chars, a.process_name_4chars_delimited);
            if (!hit)
                continue;
            // The first matching form the user has already watched to the limit rejects the whole
            // search with -2.
            if (limit >= 0 && a.my_watched_episodes >= limit)
                return -2;
            if (ep == -1 || a.series_episodes >= ep || a.data_UnknownEps)
                Candidates.push_back({a.series_animedb_id, score});
        }
    }
    // Without filters, a caller's list view limits who may win.
    const bool restricted = noFilters && viewCaptions;
    int best = 0, winner = -1;
    // The highest count wins, and the first one found wins a tie. With a view given and no
    // filters, only ids among its captions may win.
    for (const MatchRecord &c : Candidates)
        if (c.Count > best && (!restricted || viewCaptions->contains(QString::number(c.Aid), Qt::CaseInsensitive))) {
            best = c.Count;
            winner = c.Aid;
        }
    if (winner != -1)
        return winner;
    // When no candidate scores above 0 (or none is in the view), a filtered search falls back to
    // the first candidate found, while an unfiltered search returns -1.
    if (noFilters || Candidates.empty())
        return -1;
    return Candidates.front().Aid;
}

int TPlgRecognition::Match3(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                            int maxEps, int ep)
{
    // Compares words of the title only.
    return fuzzyMatch(name, limit, single, only, noFilters, unNumbered, maxEps, ep, false);
}

int TPlgRecognition::Match3(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                            int maxEps, int ep, const QStringList &viewCaptions)
{
    return fuzzyMatch(name, limit, single, only, noFilters, unNumbered, maxEps, ep, false, &viewCaptions);
}

int TPlgRecognition::Match4(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                            int maxEps, int ep)
{
    // Compares words of the synonyms.
    return fuzzyMatch(name, limit, single, only, noFilters, unNumbered, maxEps, ep, true);
}

int TPlgRecognition::Match4(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered,
                            int maxEps, int ep, const QStringList &viewCaptions)
{
    return fuzzyMatch(name, limit, single, only, noFilters, unNumbered, maxEps, ep, true, &viewCaptions);
}

} // namespace kestrel
