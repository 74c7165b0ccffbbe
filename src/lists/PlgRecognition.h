#pragma once
// The recognition plugin: every five seconds asks what is playing, parses it,
// finds the series in the user's anime list and tells the other plugins.
#include "core/PluginEngine.h"
#include "lists/TitleIndex.h"
#include "lists/TitleIndexBuild.h"
#include "media/NameParser.h"
#include "media/PlayerDetection.h"
#include "media/ReleaseName.h"
#include "service/Records.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;
class QTimer;

namespace kestrel {

class TSettings;
class TPlgAnimeList;

struct MatchRecord {
    int Aid = 0;
    int Count = 0;
};

// What recognition makes of one media text: the readings of its name, the
// list entry and the episode.
struct TRecognition {
    QString text;   // the media text as detected
    QString media;  // the name read: the text without an existing folder
    QString folder; // that folder, ending in a separator; empty when none
    NameEpSet set;  // the name and episode announced
    ReleaseName release;
    QString reading;    // "first" or "release": whose title and episode decided
    QString matcher;    // the matcher or rule that found the entry; empty when none
    int id = -1;        // the entry's anime id; -1 none, -2 a tag of an anime not on the list
    int episode = -1;   // the episode for the entry; -1 none (an extra, a fraction)
    bool extra = false; // an opening, a special...: no episode of a series

    // A title, and an episode or an extra: worth matching.
    bool recognisable() const { return !set.Name.isEmpty() && (!set.Ep.isEmpty() || extra); }
};

// What the plugin asks of the rest of the program; unset members do nothing.
struct TRecognitionHost {
    std::function<bool()> busy;
    std::function<void()> busyOn;
    std::function<void()> busyOff;
    std::function<void(const QString &)> statusLine;
    // Lower-cased name + episode of the now-playing plugin's set; empty when none.
    std::function<QString()> nowPlayingKey;
    // The now-playing plugin's live-play state; 0 when it has none.
    std::function<int()> nowLivePlayStat;
    // Opens the service search on its first page and searches for the title.
    std::function<void(const QString &)> openSearch;
    // Whether a folder exists (for "C:\dir\file" style texts).
    std::function<bool(const QString &)> folderExists;
    // Continuous numbering: where episode ep of series id really belongs.
    std::function<std::optional<std::pair<int, int>>(int id, int ep)> relation;
};

// Owns a TPlayerDetection over the running system. playerWindow, when
// given, is set to the current player's window (0 once the source is gone).
// mpris: the program's one watch of the bus (none: the source's own).
std::function<TDetection()> LiveDetectionSource(const TSettings &settings, TDetectionHooks hooks = {},
                                                std::function<quint32()> *playerWindow = nullptr,
                                                platform::TMprisWatch *mpris = nullptr);

class TPlgRecognition : public TPlugin {
public:
    using DetectionSource = std::function<TDetection()>;
    static constexpr int TimerInterval = 5000;

    // detect: what plays now; the live players when empty.
    TPlgRecognition(TPluginEngine &engine, TSettings &settings, DetectionSource detect = {},
                    TRecognitionHost host = {});
    ~TPlgRecognition() override;

    void Create() override;
    void Destroy() override;
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

    // One cycle; the timer's tick is RunRecognition(false).
    void RunRecognition(bool force);
    // Both readings of a media text (its folder taken off when it exists).
    TRecognition ReadMedia(const QString &text) const;
    // The list entry and episode for what ReadMedia read.
    void MatchMedia(TRecognition &r);
    void Tick() { RunRecognition(false); }
    QTimer *timer() const { return TimerMPCQuery.get(); }

    // Title matchers. Each returns an anime id, -1 (no match) or -2 (the
    // matched anime's watched count reached limit).
    int MatchID(const QString &media, int limit, int *tagEp = nullptr);
    int Match1(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
               int ep);
    int Match2(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
               int ep);
    int Match3(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
               int ep);
    // Callers with a list view: without filters, only the ids it shows may win.
    int Match3(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
               int ep, const QStringList &viewCaptions);
    int Match4(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
               int ep);
    // Callers with a list view: without filters, only the ids it shows may win.
    int Match4(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
               int ep, const QStringList &viewCaptions);
    int Match5(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
               int ep);
    int Match6(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
               int ep);
    int Match7(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
               int ep);

    // Match3 (or, with synonyms, Match4) with filters for a caller that
    // needs only the id, as the new-episode scan: the same answer, found
    // from the entries that share the most words first, so a title sharing
    // words with much of the list costs a few look-ups. Leaves Candidates
    // empty, unless it has to weigh every candidate.
    int WordMatchWinner(const QString &name, int limit, bool unNumbered, int maxEps, int ep, bool synonyms);

    // Every title matcher in turn (1, 2, 5, 6, 3, 4, 7; the first four when
    // exactOnly) over the whole list with its filters, until one decides;
    // name is a cleaned title.
    int MatchAny(const QString &name, int limit, bool unNumbered, int maxEps, int ep, bool exactOnly = false);
    // The matcher that decided the last MatchAny ("Match1"...); empty when none.
    QString LastMatcher;
    // MatchAny on a release name's title; a later season also under the
    // names lists give it ("Title 2nd Season", "Title Season 2", ...).
    int MatchRelease(const ReleaseName &release, int limit, int ep);
    // The cleaned titles MatchRelease tries, in order; none without a title.
    // For a later season only exact matches may decide.
    static QStringList ReleaseTitles(const ReleaseName &release);

    static QString NextSeasonVariant(const QString &lowerName);
    static QString SignificantWords(const QString &text);
    // (match, score)
    static bool WordMatch(const QString &a, const QString &b, int &score);
    static bool WordMatch(const QStringList &a, const QStringList &b, int &score);

    // Called with the "MisMatch: " text of a list entry whose synonyms disagree.
    std::function<void(const QString &)> showMessage;

    // The executable of the player (or browser) behind the last media found,
    // e.g. "vlc.exe". It stays while nothing plays, so a closed player's files
    // can still be looked for; empty until something was found, and when the
    // media came from the network player.
    QString CurrentPlayerExe() const { return m_playerExe; }

    QString CurrentMedia;
    QString LastMedia;
    AnimeEpSet CurrentMPCCheck;
    // The fuzzy matchers' candidates of the last call.
    std::vector<MatchRecord> Candidates;
    // Off: every matcher walks the whole list (what the index must agree with).
    bool UseTitleIndex = true;
    // Until the index of the current list is built (on another thread) the
    // matchers walk the list; this waits for it.
    void WaitForTitleIndex();
    // Whether the matchers wait on a build of the index for the list as it
    // is now (a build is started when none runs).
    bool TitleIndexPending() { return list() && UseTitleIndex && !index(); }
    // Whether a build of the index runs on its own thread now.
    bool TitleIndexBuilding() const { return m_building != nullptr; }

private:
    using Compare = std::function<bool(const TAnime &, const QString &)>;
    using Lookup = std::function<TTitleIndex::Positions(const TTitleIndex &, const QString &)>;
    TPlgAnimeList *list() const;
    // The index of the list as it is now: followed entry by entry when only
    // entries' keys changed, else rebuilt on another thread. Null while that
    // runs, without a list or with the index off.
    const TTitleIndex *index();
    // A big list whose index is being built: recognition tries again soon.
    bool awaitsIndex();
    bool passesFilters(const TAnime &a, bool noFilters, bool unNumbered, int maxEps) const;
    bool range(int single, bool only, int &from, int &to) const;
    int exactMatch(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
                   int ep, bool variants, const Compare &cmp, const Lookup &lookup);
    int fuzzyMatch(const QString &name, int limit, int single, bool only, bool noFilters, bool unNumbered, int maxEps,
                   int ep, bool synonyms, const QStringList *viewCaptions = nullptr);
    int episodeResult(const TAnime &a, int limit, int ep) const;
    void matchRelease(TRecognition &r);
    void matchExtra(TRecognition &r);

    TPluginEngine &m_engine;
    TSettings &m_settings;
    DetectionSource m_detect;
    TRecognitionHost m_host;
    QString m_playerExe;
    std::unique_ptr<QTimer> TimerMPCQuery;
    std::unique_ptr<TTitleIndex> m_index;
    // The keys for the next build, taken a slice per turn of the event loop.
    TTitleIndex::Snapshot m_snapshot;
    bool m_snapshotQueued = false;
    // A recognition waiting for the index, and whether it was forced.
    bool m_retryQueued = false;
    bool m_retryForced = false;
    // Dropped without waiting when the plugin closes.
    std::unique_ptr<TTitleIndexBuild> m_building;
    // Owns the queued snapshot slices.
    std::unique_ptr<QObject> m_context;
};

} // namespace kestrel
