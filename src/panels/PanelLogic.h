#pragma once
// The anime list panels' rules apart from the widgets: filters, row texts,
// the progress bar's geometry, menu grouping and page links.
#include "service/Records.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QUrl>

namespace kestrel {

// The filter controls' state. "Down" toggle buttons are true.
struct TAnimeFilters {
    enum DateMode { AnyDates, StartedIn, Between };

    bool airing = true;
    bool finished = true;
    bool notAired = true;
    bool typeTV = true;
    bool typeOVA = true;
    bool typeONA = true;
    bool typeMovie = true;
    bool typeSpecial = true;
    bool typeMusicVideo = true;
    bool onlyNewEps = false;
    bool onlyAllEps = false;
    bool notScored = false;
    bool notStarted = false;
    bool last30days = false;
    bool bySeason = false;
    QString seasonName = QStringLiteral("Spring"); // "Spring", "Summer", "Fall", "Winter"
    int seasonYear = 2021;
    DateMode dateMode = AnyDates;
    QDate dateStart;
    QDate dateEnd;
    QString text;

    bool operator==(const TAnimeFilters &) const = default;
    bool allAirStatus() const { return airing && finished && notAired; }
    bool allTypes() const { return typeTV && typeOVA && typeONA && typeMovie && typeSpecial && typeMusicVideo; }
};

// True when the filters hide the item; the now-playing anime is never hidden.
bool IsFilteredOut(const TAnime &a, const TAnimeFilters &f, int nowPlayingId, const QDateTime &now);

// Status pages: 0 Current, 1 On-Hold, 2 Plan to Watch, 3 Completed, 4 Dropped.
constexpr int kStatusPages = 5;
constexpr int kAiringPage = 5;
constexpr int kRelatedPage = 6;
// The page of a list status; -1 for any other code.
int PageOfStatus(int status);
int StatusOfPage(int page);
// "Current [n]" and the others.
QString PageCaption(int page, int count);
// The manga pages': "Current [n]", "On-Hold [n]", "Plan To Read [n]", ...
QString MangaPageCaption(int page, int count);

// Row texts.
QString DisplayTitle(const TAnime &a);
QString RowName(const TAnime &a);     // "[Re] " title " (*)"
QString WatchedText(const TAnime &a); // "5/12", "3/?"
QString NewText(const TAnime &a);     // disk episodes when ahead, else empty
// The detail caption: cut to 42 characters + "..." when longer than 45.
QString PanelCaption(const QString &title);
// Service text for places that would read it as markup or mnemonics:
// tool tips show it literally, menu items without accelerators.
QString PlainToolTip(const QString &text);
QString MenuText(const QString &text);
// The detail panel's facts: type, airing, season, dates, genres, tags.
QString DetailInfoText(const TAnime &a);
// Short name of a media type for the type icon ("TV", "OVA", ...); empty for unknown.
QString TypeBadge(int seriesType);

// The three-part bar of the "Episodes" cell.
struct TProgressBarParts {
    QRect frame;
    QRect aired;
    QRect disk;
    QRect watched;
    int total = 0; // the episode count the bar was drawn against
};
TProgressBarParts ProgressBarGeometry(const QRect &cell, int columnWidth, int watched, int disk, int episodes,
                                      int airingStatus, bool unknownEps);

// The detail panel's episode bar: the position of a drag at x on a bar of
// width w. Returns -1 when the position stays where it is.
int ProgressPositionAt(int x, int width, int maximum, bool unknownEps);

// The episode edit's text as an episode to request; -1 when it may not be sent.
int EpisodeFromText(const QString &text, int seriesEpisodes, bool unknownEps);

// The "Play Episode #" menu: one flat range when short, else groups of
// episode ranges, never more than kMaxEpisodeGroups of them.
constexpr int kFlatEpisodeMenu = 50;
constexpr int kMaxEpisodeGroups = 50;
constexpr int kMaxMenuEpisodes = 100000;
QList<QPair<int, int>> PlayEpisodeMenuGroups(int episodes);

// Pages opened from the panels, every value percent-encoded.
QUrl TorrentSearchUrl(const QString &siteUrl, const QString &terms);
QUrl ServiceAnimePage(const QString &serviceUrl, int id);
QUrl ServiceForumPage(const QString &serviceUrl, int id);
QUrl ServiceEditPage(const QString &serviceUrl, int id);
QUrl ServiceMangaPage(const QString &serviceUrl, int id);
QUrl ServiceMangaForumPage(const QString &serviceUrl, int id);
QUrl MangaTorrentSearchUrl(const QString &siteUrl, const QString &title);

// Status box items and the status code each selects; 0 for "* Delete".
struct StatusChoice {
    const char *caption;
    int status;
};
inline constexpr StatusChoice kStatusChoices[] = {
    {"Watching", 1}, {"On-Hold", 3},           {"Plan to Watch", 6},     {"Completed", 2},
    {"Dropped", 4},  {"* Set Re-Watching", 9}, {"* Unset Re-Watch", 10}, {"* Delete", 0},
};
// A folder is set and is there.
bool FolderExists(const QString &folder);
// Index of the status box for a list status; -1 for none.
int StatusChoiceIndex(int status);
extern const char *const kScoreCaptions[11];

} // namespace kestrel
