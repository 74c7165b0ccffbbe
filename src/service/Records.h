#pragma once
// List entry records: what the service sends (TAnimeEntry, TMangaEntry), the
// list items the list plugins keep (TAnime, TManga), the played-episode
// record AnimeEpSet, the code tables and the date conventions.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <span>

namespace kestrel {

// 1 January 1900: no date.
inline constexpr QDate NoDate = QDate::fromJulianDay(2415021);
// NoDate at midnight UTC, for date-time fields.
QDateTime NoDateTime();
bool isNoDate(const QDate &d);
bool isNoDate(const QDateTime &dt);

// "yyyy-mm-dd", "yyyy-mm" or "yyyy" by length; anything else gives NoDate.
QDate ParseApiDate(const QString &text);
// ISO 8601 date-time in universal time; an unreadable text gives NoDateTime().
QDateTime ParseIsoDateTime(const QString &text);
// The date as the service writes it: "yyyy-mm-dd".
QString FormatApiDate(const QDate &d);

// Code tables: the index is the code. Empty slots never match.
using CodeTable = std::span<const char *const>;
inline constexpr std::array<const char *, 7> AnimeMediaTypeNames{"unknown", "tv",  "ova",  "movie",
                                                                 "special", "ona", "music"};
inline constexpr std::array<const char *, 4> AnimeAiringStatusNames{"", "finished_airing", "currently_airing",
                                                                    "not_yet_aired"};
inline constexpr std::array<const char *, 7> AnimeListStatusNames{"",        "watching", "completed",    "on_hold",
                                                                  "dropped", "",         "plan_to_watch"};
inline constexpr std::array<const char *, 9> MangaMediaTypeNames{
    "unknown", "manga", "novel", "one_shot", "doujinshi", "manhwa", "manhua", "oel", "light_novel"};
inline constexpr std::array<const char *, 4> MangaPublishingStatusNames{"", "finished", "currently_publishing",
                                                                        "not_yet_published"};
inline constexpr std::array<const char *, 7> MangaListStatusNames{"",        "reading", "completed",   "on_hold",
                                                                  "dropped", "",        "plan_to_read"};

// First index whose text equals `text` exactly; -1 when none does.
int CodeFromName(CodeTable table, QStringView text);
// The text of a code; empty when out of range.
QString NameFromCode(CodeTable table, int code);
// 1, 2, 3, 4 and 6.
bool IsValidListStatus(int code);

// "Winter 2006" from a year and month (January and February belong to the
// previous year's winter).
QString SeasonName(int year, int month);
// "Winter 2006" -> "2006 Winter"; "?" without a blank.
QString ReverseSeasonText(const QString &season);

struct RPicture {
    QString medium;
    QString large;
    bool operator==(const RPicture &) const = default;
};

struct RSynonyms {
    QStringList Syns;
    QString en;
    QString jp;
    QString tmp_alt_synonyms; // en, jp and every synonym, each followed by ","
    void rebuildAlt();
};

struct RRelatedEntry {
    QString ID;
    QString title;
    RPicture main_picture;
    QString rel_type;
    QString rel_type_formatted;
};

struct RRec {
    QString ID;
    QString title;
    RPicture main_picture;
    int num_rec = 0;
};

struct RPromoVideo {
    QString title;
    QString url;
    QString player_url;
    QString thumbnail_url;
};

struct RAnimeStats {
    int watching = 0;
    int completed = 0;
    int on_hold = 0;
    int dropped = 0;
    int ptw = 0;
    int num_list_users = 0;
};

// The user's list status, what anime and manga share.
struct RUserEntryBase {
    int status = 0; // list status code; -1 for a text the table lacks
    int score = 0;  // 0: not scored
    QDate start_date = NoDate;
    QDate finish_date = NoDate;
    int priority = 0;
    QString tags; // joined with single blanks
    QString comments;
    QDateTime updated_at = NoDateTime(); // last change on the service (UTC)
};

struct RAnimeUserEntry : RUserEntryBase {
    int num_watched_episodes = 0;
    bool is_rewatching = false;
    int num_times_rewatched = 0;
    int rewatch_value = 0;
};

struct RMangaUserEntry : RUserEntryBase {
    int num_volumes_read = 0;
    int num_chapters_read = 0;
    bool is_rereading = false;
    int num_times_reread = 0;
    int reread_value = 0;
};

struct RAuthor {
    QString id;
    QString first_name;
    QString last_name;
    QString role;
};

struct RSerialization {
    QString id;
    QString name;
    QString role;
};

// Fields shared by anime and manga entries.
struct TEntryBase {
    QString id;
    QString title;
    RPicture main_picture;
    RSynonyms alt_titles;
    QDate start_date = NoDate;
    QDate end_date = NoDate;
    QString synopsis;
    double mean = 0;
    quint32 rank = 0;
    quint32 popularity = 0;
    quint32 num_list_users = 0;
    quint32 num_scoring_users = 0;
    QString nsfw;
    QString genres;
    QDateTime created_at = NoDateTime();
    QDateTime updated_at = NoDateTime();
    int media_type = 0;
    int status = 0;
};

struct TAnimeEntry : TEntryBase {
    int num_episodes = 0;
    int start_season_year = 0;
    QString start_season;
    QString broadcast_day;
    QString broadcast_time;
    QString source;
    int avg_ep_time = 0;
    QString rating;
    QString studios;
    QDateTime favorites_added_at = NoDateTime();
    // Detailed reads only.
    QList<RPicture> pictures;
    QString background;
    QList<RRelatedEntry> related_anime;
    QList<RRelatedEntry> related_manga;
    QList<RRec> recommendations;
    RAnimeStats statistics;
    QList<RPromoVideo> promo_videos;

    bool MyList = false;
    RAnimeUserEntry User;
};

struct TMangaEntry : TEntryBase {
    int num_volumes = 0;
    int num_chapters = 0;
    QList<RAuthor> authors;
    // Detailed reads only.
    QList<RPicture> pictures;
    QString background;
    QList<RRelatedEntry> related_anime;
    QList<RRelatedEntry> related_manga;
    QList<RRec> recommendations;
    QList<RSerialization> serialization;

    bool MyList = false;
    RMangaUserEntry User;
};

struct RUserAnimeStats {
    int num_items_watching = 0;
    int num_items_completed = 0;
    int num_items_on_hold = 0;
    int num_items_dropped = 0;
    int num_items_plan_to_watch = 0;
    int num_items = 0;
    double num_days_watched = 0;
    double num_days_watching = 0;
    double num_days_completed = 0;
    double num_days_on_hold = 0;
    double num_days_dropped = 0;
    double num_days = 0;
    int num_episodes = 0;
    int num_times_rewatched = 0;
    double mean_score = 0;
};

struct RUserInfo {
    QString ID;
    QString Name;
    QString PictureURL;
    QString Gender;
    QString Birthday;
    QString TimeZone;
    QString Location;
    QDateTime Joined = NoDateTime();
    bool IsSupporter = false;
    bool IsOnline = false;
    QDateTime LastActivity = NoDateTime();
    RUserAnimeStats AnimeStats;
};

// 1 January 2100, 00:00 UTC, as Unix seconds: "not set yet".
inline constexpr double kNotUpdatedYet = 4102444800.0;

// The title matching keys of a list item, computed by the list plugins and
// recognition.
struct TTitleKeys {
    QString process_name_CleanW;
    QString process_name_4chars;
    QStringList process_series_synonym_CleanW;
    QStringList process_series_synonym_4chars;
    QList<QStringList> process_series_synonym_4chars_delimited;
    QStringList process_name_4chars_delimited;
    // The clean forms with only ASCII letters, digits and blanks, and the
    // name without blanks: what the loose exact matchers compare.
    QString process_name_alnum;
    QString process_name_spaceless;
    QStringList process_series_synonym_alnum;
    // New with every computation of the keys above; tells a cached index of
    // them that they changed.
    quint64 process_keys_stamp = 0;
};

// One item of the user's anime list.
class TAnime : public TTitleKeys {
public:
    // Copies src; PreserveLocalData keeps the folder, name override,
    // priority and comments, UpdateMode keeps the title keys of an item with
    // a name override.
    void Assign(const TAnime &src, bool PreserveLocalData, bool UpdateMode);
    // "Spring 2021", "2021" or empty; cached.
    QString ReadSeason() const;
    // "2021 Spring", "2021" or empty; cached.
    QString ReadSeasonReverse() const;

    int series_animedb_id = 0;
    int series_type = 0;
    int series_episodes = 0;
    int series_airingstatus = 0;
    int apiSeasonYear = 0;
    int my_id = 0;
    int my_watched_episodes = 0;
    int my_score = 0;
    int my_status = 0;
    int extra_priority = 0;
    int data_RealEps = 0;
    int pd_DiskEpisodes = 0;
    bool my_rewatching = false;
    bool data_hassynonym = false;
    bool data_UnknownEps = false;
    QDate series_start = NoDate;
    QDate series_end = NoDate;
    QDate my_start_date = NoDate;
    QDate my_finish_date = NoDate;
    double my_last_updated = kNotUpdatedYet;
    QString show_title;
    QStringList series_synonym;
    QString series_imageurl;
    QString apiSeason;
    QString series_genres;
    QString my_tags;
    QString extra_comments;
    QString pd_AnimeFolder;
    QString pd_NameOverride;

private:
    mutable QString Season;
    mutable QString SeasonR;
    mutable bool SeasonProcessed = false;
    mutable bool SeasonRProcessed = false;
};

// One item of the user's manga list.
// The season is computed on every call, so there is nothing to cache.
class TManga : public TTitleKeys {
public:
    void Assign(const TManga &src);
    // From the month of the start and the year of the end: "Winter 2006".
    QString ReadSeason() const;
    // "2006 Winter"; "?" when the season text has no blank.
    QString ReadSeasonReverse() const;

    int manga_mangadb_id = 0;
    QString manga_title;
    QStringList manga_series_synonym;
    int manga_series_type = 0;
    int manga_chapters = 0;
    int manga_volumes = 0;
    int manga_publishing_status = 0;
    QDate manga_series_start = NoDate;
    QDate manga_series_end = NoDate;
    QString manga_series_imageurl;
    QString manga_series_imageurl_simple;
    int my_id = 0;
    int my_read_chapters = 0;
    int my_read_volumes = 0;
    QDate my_start_date = NoDate;
    QDate my_finish_date = NoDate;
    int my_score = 0;
    int my_status = 0;
    bool my_rereading = false;
    QString my_tags;
    double my_last_updated = kNotUpdatedYet;
    int extra_priority = 0;
    int extra_storage = 0;
    QString extra_storageVal;
    int extra_chpsDled = 0;
    QString extra_comments;
    int extra_TimesRead = 0;
    int extra_Reread_value = 0;
    bool data_hassynonym = false;
    bool data_UnknownChaps = false;
    bool data_UnknownVols = false;
    int data_RealChaps = 0;
    int data_RealVols = 0;
    QString pd_MangaFolder;
    int pd_DiskChapters = 0;
    bool ExtraDataLoaded = false;
};

// One played, announced or updated anime episode.
struct AnimeEpSet {
    QString Name;
    int Ep = 0;
    int EpTotal = 0;
    int Score = 0;
    QString Comments;
    QString GlobalScore;
    bool Timed = false;
    int MyAnimeDB = 0;
    int MyAnimeID = 0;
    int Status = 0;
    bool UnknownEps = false;
    int AiringStatus = 0;
    bool ReWatching = false;
    bool FullData = false;
    int Viewers = 0;
    int TotalPlays = 0;
    int Chatters = 0;
    QString PlayingFolder;
    QString PlayingFile;
    bool ScheduledUpdate = false;
    QString AType;
    QString ASeason;
    QString AAiring;
    QString SubGroup;
    bool IsRaw = false;
};

} // namespace kestrel
