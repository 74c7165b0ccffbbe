// Reading the service's JSON into the records, update bodies and the text
// helpers of the request functions.
#include "service/ListRequests.h"
#include "service/MalApi.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Parses text as a JSON object; a parse error is reported as a failure and an empty object comes
// back, so the test goes on.
QJsonObject json(const char *text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString();
    return doc.object();
}

// A UTC date-time whose omitted time parts are zero.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// Holds every member the anime reader handles, detail-only ones included. Several values are
// partial or unusual: end_date gives only year and month, finish_date only a year, updated_at
// carries a +02:00 offset, and the statistics counts are strings.
const char kAnimeNode[] = R"({
  "id": 5114, "title": "Hagane no Renkinjutsushi",
  "main_picture": {"medium": "https://cdn/m.jpg", "large": "https://cdn/l.jpg"},
  "alternative_titles": {"synonyms": ["FMA", "Full Metal"], "en": "Fullmetal Alchemist", "ja": "鋼の錬金術師"},
  "start_date": "2009-04-05", "end_date": "2010-07", "synopsis": "Two brothers.",
  "mean": 9.1, "rank": 1, "popularity": 3, "num_list_users": 3000000, "num_scoring_users": 2000000,
  "nsfw": "white",
  "genres": [{"id": 1, "name": "Action"}, {"id": 2, "name": "Adventure"}],
  "created_at": "2008-08-01T05:30:00+00:00", "updated_at": "2021-03-04T10:00:00+02:00",
  "media_type": "tv", "status": "finished_airing", "num_episodes": 64,
  "start_season": {"year": 2009, "season": "spring"},
  "broadcast": {"day_of_the_week": "sunday", "start_time": "17:00"},
  "source": "manga", "average_episode_duration": 1420, "rating": "r",
  "studios": [{"id": 4, "name": "Bones"}, {"id": 5, "name": "Aniplex"}],
  "favorites_info": {"added_at": "2020-01-02T03:04:05+00:00"},
  "pictures": [{"medium": "p1m", "large": "p1l"}],
  "background": "Won prizes.",
  "related_anime": [{"node": {"id": 121, "title": "FMA 2003", "main_picture": {"medium": "rm", "large": "rl"}},
                     "relation_type": "alternative_version", "relation_type_formatted": "Alternative version"}],
  "related_manga": [{"node": {"id": 25, "title": "FMA manga"}, "relation_type": "adaptation",
                     "relation_type_formatted": "Adaptation"}],
  "recommendations": [{"node": {"id": 1575, "title": "Code Geass"}, "num_recommendations": 42}],
  "statistics": {"status": {"watching": "100", "completed": "200", "on_hold": "30", "dropped": "4",
                            "plan_to_watch": "50"}, "num_list_users": 384},
  "promotional_videos": [{"title": "PV 1", "url": "https://v/1", "player_url": "https://p/1",
                          "thumbnail_url": "https://t/1"}],
  "my_list_status": {"status": "watching", "score": 8, "num_episodes_watched": 12, "is_rewatching": true,
                     "start_date": "2021-01-02", "finish_date": "2021", "priority": 2, "num_times_rewatched": 1,
                     "rewatch_value": 3, "tags": ["best", "brothers"], "comments": "Again.",
                     "updated_at": "2021-02-03T04:05:06+00:00"}
})";

// The manga counterpart has an empty end_date, zero volume and chapter counts, a month-only start
// date, no finish_date, no tags, and an updated_at that is not a date.
const char kMangaNode[] = R"({
  "id": 2, "title": "Berserk", "main_picture": {"medium": "bm", "large": "bl"},
  "alternative_titles": {"synonyms": ["Berserk: The Prototype"], "en": "Berserk", "ja": "ベルセルク"},
  "start_date": "1989-08-25", "end_date": "", "synopsis": "Guts.", "mean": 9.47, "rank": 1, "popularity": 2,
  "num_list_users": 700000, "num_scoring_users": 350000, "nsfw": "gray",
  "genres": [{"id": 1, "name": "Action"}], "created_at": "2007-01-01T00:00:00+00:00",
  "updated_at": "2022-01-01T00:00:00+00:00", "media_type": "manga", "status": "currently_publishing",
  "num_volumes": 0, "num_chapters": 0,
  "authors": [{"node": {"id": 1868, "first_name": "Kentarou", "last_name": "Miura"}, "role": "Story & Art"}],
  "serialization": [{"node": {"id": 2, "name": "Young Animal"}, "role": ""}],
  "my_list_status": {"status": "reading", "score": 10, "num_volumes_read": 40, "num_chapters_read": 364,
                     "is_rereading": false, "start_date": "2019-05", "priority": 1, "num_times_reread": 2,
                     "reread_value": 4, "tags": [], "comments": "", "updated_at": "bad"}
})";

// One field compared as text, with its name labelling a failure.
struct Check {
    const char *field;
    QString actual;
    QString expected;
};

QString str(const QDate &d)
{
    return d.toString(Qt::ISODate);
}
// Converted to UTC first so offsets compare: 2021-03-04T10:00:00+02:00 becomes
// 2021-03-04T08:00:00Z.
QString str(const QDateTime &d)
{
    return d.toUTC().toString(Qt::ISODate);
}
QString str(qint64 n)
{
    return QString::number(n);
}
QString str(double n)
{
    return QString::number(n);
}
// Expected texts are read as UTF-8 so the non-ASCII titles compare.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// Uses EXPECT rather than ASSERT, so every field is checked and each mismatch is named in one run.
void expectAll(const std::vector<Check> &checks)
{
    for (const Check &c : checks)
        EXPECT_EQ(c.actual, c.expected) << c.field;
}

} // namespace

TEST(ReadNode, AnimeNodeWithEveryField)
{
    const QJsonObject node = json(kAnimeNode);
    TAnimeEntry a;
    // The true flag also reads the detail lists (pictures, related entries, recommendations,
    // statistics, videos), which a false read leaves alone.
    ReadAnimeNode(QStringLiteral("5114"), a, node, true);
    // The list status is read separately, from my_list_status.
    ReadAnimeListStatus(a.User, node.value(QLatin1String("my_list_status")).toObject());
    // Partial dates fill to the first day: 2010-07 gives 2010-07-01 and 2021 gives 2021-01-01.
    // tmp_alt_synonyms is en, ja, then each synonym, every part followed by a comma. genres and
    // studios become comma-joined names. tv, finished_airing and watching all read as 1, and true
    // reads as 1. tags join with a comma and a space, and string counts in statistics read as
    // numbers.
    expectAll({
        {"id", a.id, str("5114")},
        {"title", a.title, str("Hagane no Renkinjutsushi")},
        {"main_picture.medium", a.main_picture.medium, str("https://cdn/m.jpg")},
        {"main_picture.large", a.main_picture.large, str("https://cdn/l.jpg")},
        {"alt.en", a.alt_titles.en, str("Fullmetal Alchemist")},
        {"alt.jp", a.alt_titles.jp, str("鋼の錬金術師")},
        {"alt.Syns", a.alt_titles.Syns.join(QLatin1Char('|')), str("FMA|Full Metal")},
        {"alt.tmp", a.alt_titles.tmp_alt_synonyms, str("Fullmetal Alchemist,鋼の錬金術師,FMA,Full Metal,")},
        {"start_date", str(a.start_date), str("2009-04-05")},
        {"end_date", str(a.end_date), str("2010-07-01")},
        {"synopsis", a.synopsis, str("Two brothers.")},
        {"mean", str(a.mean), str("9.1")},
        {"rank", str(qint64(a.rank)), str("1")},
        {"popularity", str(qint64(a.popularity)), str("3")},
        {"num_list_users", str(qint64(a.num_list_users)), str("3000000")},
        {"num_scoring_users", str(qint64(a.num_scoring_users)), str("2000000")},
        {"nsfw", a.nsfw, str("white")},
        {"genres", a.genres, str("Action,Adventure")},
        {"created_at", str(a.created_at), str(utc(2008, 8, 1, 5, 30))},
        {"updated_at", str(a.updated_at), str(utc(2021, 3, 4, 8))},
        {"media_type", str(qint64(a.media_type)), str("1")},
        {"status", str(qint64(a.status)), str("1")},
        {"num_episodes", str(qint64(a.num_episodes)), str("64")},
        {"start_season", a.start_season, str("spring")},
        {"start_season_year", str(qint64(a.start_season_year)), str("2009")},
        {"broadcast_day", a.broadcast_day, str("sunday")},
        {"broadcast_time", a.broadcast_time, str("17:00")},
        {"source", a.source, str("manga")},
        {"avg_ep_time", str(qint64(a.avg_ep_time)), str("1420")},
        {"rating", a.rating, str("r")},
        {"studios", a.studios, str("Bones,Aniplex")},
        {"favorites_added_at", str(a.favorites_added_at), str(utc(2020, 1, 2, 3, 4, 5))},
        {"pictures", a.pictures.value(0).medium + a.pictures.value(0).large, str("p1mp1l")},
        {"background", a.background, str("Won prizes.")},
        {"related_anime",
         a.related_anime.value(0).ID + QLatin1Char('|') + a.related_anime.value(0).title + QLatin1Char('|')
             + a.related_anime.value(0).main_picture.large + QLatin1Char('|') + a.related_anime.value(0).rel_type
             + QLatin1Char('|') + a.related_anime.value(0).rel_type_formatted,
         str("121|FMA 2003|rl|alternative_version|Alternative version")},
        {"related_manga", a.related_manga.value(0).ID + a.related_manga.value(0).rel_type_formatted,
         str("25Adaptation")},
        {"recommendations",
         a.recommendations.value(0).ID + QLatin1Char('|') + a.recommendations.value(0).title + QLatin1Char('|')
             + str(qint64(a.recommendations.value(0).num_rec)),
         str("1575|Code Geass|42")},
        {"statistics",
         QStringList{str(qint64(a.statistics.watching)), str(qint64(a.statistics.completed)),
                     str(qint64(a.statistics.on_hold)), str(qint64(a.statistics.dropped)),
                     str(qint64(a.statistics.ptw)), str(qint64(a.statistics.num_list_users))}
             .join(QLatin1Char(',')),
         str("100,200,30,4,50,384")},
        {"promo_videos",
         QStringList{a.promo_videos.value(0).title, a.promo_videos.value(0).url, a.promo_videos.value(0).player_url,
                     a.promo_videos.value(0).thumbnail_url}
             .join(QLatin1Char('|')),
         str("PV 1|https://v/1|https://p/1|https://t/1")},
        {"User.status", str(qint64(a.User.status)), str("1")},
        {"User.score", str(qint64(a.User.score)), str("8")},
        {"User.num_watched_episodes", str(qint64(a.User.num_watched_episodes)), str("12")},
        {"User.is_rewatching", str(qint64(a.User.is_rewatching)), str("1")},
        {"User.start_date", str(a.User.start_date), str("2021-01-02")},
        {"User.finish_date", str(a.User.finish_date), str("2021-01-01")},
        {"User.priority", str(qint64(a.User.priority)), str("2")},
        {"User.num_times_rewatched", str(qint64(a.User.num_times_rewatched)), str("1")},
        {"User.rewatch_value", str(qint64(a.User.rewatch_value)), str("3")},
        {"User.tags", a.User.tags, str("best, brothers")},
        {"User.comments", a.User.comments, str("Again.")},
        {"User.updated_at", str(a.User.updated_at), str(utc(2021, 2, 3, 4, 5, 6))},
    });
}

TEST(ReadNode, MangaNodeWithEveryField)
{
    const QJsonObject node = json(kMangaNode);
    TMangaEntry m;
    // finish_date is set beforehand and the node has none. Expecting NoDate shows that a missing
    // date clears the old value rather than keeping it.
    m.User.finish_date = QDate(2000, 1, 1);
    ReadMangaNode(QStringLiteral("2"), m, node, true);
    ReadMangaListStatus(m.User, node.value(QLatin1String("my_list_status")).toObject());
    // An empty end_date reads as NoDate, and a date-time that does not parse reads as
    // NoDateTime(). manga and reading become 1, currently_publishing 2, and false 0. 2019-05 gives
    // 2019-05-01, and an empty tag list gives an empty string. Authors and serialization keep
    // their ids, names and role.
    expectAll({
        {"id", m.id, str("2")},
        {"title", m.title, str("Berserk")},
        {"alt.tmp", m.alt_titles.tmp_alt_synonyms, str("Berserk,ベルセルク,Berserk: The Prototype,")},
        {"start_date", str(m.start_date), str("1989-08-25")},
        {"end_date", str(m.end_date), str(NoDate)},
        {"mean", str(m.mean), str("9.47")},
        {"nsfw", m.nsfw, str("gray")},
        {"media_type", str(qint64(m.media_type)), str("1")},
        {"status", str(qint64(m.status)), str("2")},
        {"num_volumes", str(qint64(m.num_volumes)), str("0")},
        {"authors",
         m.authors.value(0).id + QLatin1Char('|') + m.authors.value(0).first_name + QLatin1Char('|')
             + m.authors.value(0).last_name + QLatin1Char('|') + m.authors.value(0).role,
         str("1868|Kentarou|Miura|Story & Art")},
        {"serialization", m.serialization.value(0).id + QLatin1Char('|') + m.serialization.value(0).name,
         str("2|Young Animal")},
        {"User.status", str(qint64(m.User.status)), str("1")},
        {"User.score", str(qint64(m.User.score)), str("10")},
        {"User.num_volumes_read", str(qint64(m.User.num_volumes_read)), str("40")},
        {"User.num_chapters_read", str(qint64(m.User.num_chapters_read)), str("364")},
        {"User.is_rereading", str(qint64(m.User.is_rereading)), str("0")},
        {"User.start_date", str(m.User.start_date), str("2019-05-01")},
        {"User.finish_date", str(m.User.finish_date), str(NoDate)},
        {"User.priority", str(qint64(m.User.priority)), str("1")},
        {"User.num_times_reread", str(qint64(m.User.num_times_reread)), str("2")},
        {"User.reread_value", str(qint64(m.User.reread_value)), str("4")},
        {"User.tags", m.User.tags, QString()},
        {"User.updated_at", str(m.User.updated_at), str(NoDateTime())},
    });
}

TEST(ReadNode, MissingMembersGiveDefaults)
{
    TAnimeEntry a;
    // cm is a media type the reader does not know and gives 0; hiatus gives status 3.
    ReadAnimeNode(QStringLiteral("1"), a, json(R"({"id": 1, "media_type": "cm", "status": "hiatus"})"), false);
    EXPECT_EQ(a.media_type, 0);
    EXPECT_EQ(a.status, 3);
    // Missing dates read as the no-date value. With no alternative_titles the synonym text is
    // empty rather than two commas.
    EXPECT_TRUE(isNoDate(a.start_date));
    EXPECT_TRUE(isNoDate(a.created_at));
    EXPECT_TRUE(isNoDate(a.favorites_added_at));
    EXPECT_EQ(a.alt_titles.tmp_alt_synonyms, QString());
    TMangaEntry m;
    ReadMangaNode(QStringLiteral("1"), m, json(R"({"id": 1})"), false);
    // A manga with no status or media type also gets 3 and 0.
    EXPECT_EQ(m.status, 3);
    EXPECT_EQ(m.media_type, 0);
}

TEST(ReadNode, ReadingTwiceGivesTheSameRecord)
{
    const QJsonObject node = json(kAnimeNode);
    TAnimeEntry once;
    ReadAnimeNode(QStringLiteral("5114"), once, node, false);
    // Reading again onto a copy must rebuild the joined lists and the synonym text, not append to
    // them.
    TAnimeEntry twice = once;
    ReadAnimeNode(QStringLiteral("5114"), twice, node, false);
    EXPECT_EQ(twice.genres, once.genres);
    EXPECT_EQ(twice.studios, once.studios);
    EXPECT_EQ(twice.alt_titles.tmp_alt_synonyms, once.alt_titles.tmp_alt_synonyms);
    // Detailed lists are left alone by a basic read.
    EXPECT_TRUE(once.pictures.isEmpty());
    EXPECT_TRUE(once.related_anime.isEmpty());
}

TEST(ReadNode, SynonymsRemovedOnTheServiceLeaveNoTrace)
{
    TAnimeEntry a;
    // Synonyms from an earlier read must not survive a read whose node has none.
    ReadAnimeNode(QStringLiteral("1"), a, json(R"({"alternative_titles": {"synonyms": ["Old"], "en": "E"}})"), false);
    ReadAnimeNode(QStringLiteral("1"), a, json(R"({"alternative_titles": {"en": "E"}})"), false);
    EXPECT_TRUE(a.alt_titles.Syns.isEmpty());
    // E, then an empty ja, each followed by its comma, and no synonyms, gives E,,.
    EXPECT_EQ(a.alt_titles.tmp_alt_synonyms, QStringLiteral("E,,"));
}

TEST(ReadNode, ListStatusIsFoundWhereverTheServicePutsIt)
{
    // The status may sit beside the node as list_status, inside it as my_list_status, or beside it
    // as my_list_status. ListStatusOf must find each, and completed reads as 2.
    const char *elements[] = {
        R"({"node": {"id": 1}, "list_status": {"status": "completed", "score": 7}})",
        R"({"node": {"id": 1, "my_list_status": {"status": "completed", "score": 7}}})",
        R"({"node": {"id": 1}, "my_list_status": {"status": "completed", "score": 7}})",
    };
    for (const char *e : elements) {
        RAnimeUserEntry u;
        ReadAnimeListStatus(u, ListStatusOf(json(e)));
        EXPECT_EQ(u.status, 2) << e;
        EXPECT_EQ(u.score, 7) << e;
    }
    // No status anywhere gives an empty object.
    EXPECT_TRUE(ListStatusOf(json(R"({"node": {"id": 1}})")).isEmpty());

    // Basic members beside the node, the ones asked for inside it.
    RAnimeUserEntry u;
    // With both forms present, status comes from the element's list_status, so dropped inside the
    // node loses, while tags and priority come from inside the node.
    ReadAnimeListStatus(u, ListStatusOf(json(R"({"node": {"id": 1, "my_list_status": {"status": "dropped",
        "score": 7, "tags": ["x"], "priority": 2}}, "list_status": {"status": "completed", "score": 7}})")));
    EXPECT_EQ(u.status, 2);
    EXPECT_EQ(u.tags, QStringLiteral("x"));
    EXPECT_EQ(u.priority, 2);
}

TEST(ReadNode, ListStatusTexts)
{
    RAnimeUserEntry u;
    // A preset status shows that leaving the status member out keeps the old value.
    u.status = 4;
    // Tags keep their bounds, blanks inside a tag too.
    ReadAnimeListStatus(u, json(R"({"score": 3, "tags": ["a", "slice of  life", " ", "c"]})"));
    EXPECT_EQ(u.status, 4); // no "status": kept
    // The blank tag is dropped, edges are trimmed, and the doubled space inside a tag becomes one.
    EXPECT_EQ(u.tags, QStringLiteral("a, slice of life, c"));
    // Status names match exactly: Watching with a capital reads as -1.
    ReadAnimeListStatus(u, json(R"({"status": "Watching"})"));
    EXPECT_EQ(u.status, -1);
    // num_watched_episodes is accepted as well as num_episodes_watched, which the node fixture
    // uses.
    ReadAnimeListStatus(u, json(R"({"status": "plan_to_watch", "num_watched_episodes": 4})"));
    EXPECT_EQ(u.status, 6);
    EXPECT_EQ(u.num_watched_episodes, 4);
}

// Numbers no integer can hold are read as missing, wherever they stand.
TEST(ReadNode, OutOfRangeNumbersCountAsMissing)
{
    // Beyond 2^63 even a status is missing; within, it is a number that
    // names no status.
    const struct {
        // The text placed raw into the JSON, and the status it must read as.
        const char *v;
        int status;
    } values[] = {{"44444444444444444440", 0},
                  {"9223372036854775808", 0},
                  {"-1e19", 0},
                  {"1e300", 0},
                  {"-1e300", 0},
                  {"1.8e19", 0},
                  {"4294967296", -1},
                  {"-2147483649", -1}};
    // Values past the 64-bit range, such as 9223372036854775808 (2^63) or 1e300, leave the status
    // missing as 0. 4294967296 and -2147483649 fit in 64 bits but not in 32 and name no status,
    // giving -1. Each value also fills the title and paging.next, which must not stop the page
    // from reading.
    for (const auto [v, status] : values) {
        const QByteArray page = QStringLiteral(R"({"data": [{"node": {"id": 7, "num_episodes": %1, "rank": %1,
            "mean": %1, "popularity": %1, "start_season": {"year": %1}, "title": %1},
            "list_status": {"status": %1, "score": %1, "num_episodes_watched": %1, "priority": %1}}],
            "paging": {"next": %1}})")
                                    .arg(QLatin1String(v))
                                    .toUtf8();
        TAnimeDict dict;
        QSet<QString> seen;
        QString next;
        // The page must still read, with the entry kept under id 7 and every numeric member at 0.
        ASSERT_TRUE(ReadAnimeListPage(page, dict, seen, next)) << v;
        ASSERT_EQ(dict.size(), 1u) << v;
        const TAnimeEntry &a = *dict.begin()->second;
        EXPECT_EQ(a.id, QStringLiteral("7")) << v;
        EXPECT_EQ(a.num_episodes, 0) << v;
        EXPECT_EQ(a.rank, 0u) << v;
        EXPECT_EQ(a.popularity, 0u) << v;
        EXPECT_EQ(a.start_season_year, 0) << v;
        EXPECT_EQ(a.User.status, status) << v;
        EXPECT_EQ(a.User.score, 0) << v;
        EXPECT_EQ(a.User.num_watched_episodes, 0) << v;
        EXPECT_EQ(a.User.priority, 0) << v;
    }
    // An id no integer holds names no entry.
    for (const char *v : {"44444444444444444440", "-1e300"}) {
        TAnimeDict dict;
        QSet<QString> seen;
        QString next;
        // An id out of range drops the entry, yet the page still counts as read.
        ASSERT_TRUE(ReadAnimeListPage(
            QStringLiteral(R"({"data": [{"node": {"id": %1}}]})").arg(QLatin1String(v)).toUtf8(), dict, seen, next));
        EXPECT_TRUE(dict.empty()) << v;
    }
    // Whole numbers in range still read, from numbers and from texts.
    RAnimeUserEntry u;
    // 2147483647 and the text -2147483648 are the int limits and read as given, and 3.7 truncates
    // to 3. Texts over the range, 99999999999999999999 and 4294967296, read as 0.
    ReadAnimeListStatus(u, json(R"({"score": 2147483647, "num_episodes_watched": "-2147483648", "priority": 3.7,
        "num_times_rewatched": "99999999999999999999", "rewatch_value": "4294967296"})"));
    EXPECT_EQ(u.score, 2147483647);
    EXPECT_EQ(u.num_watched_episodes, -2147483648LL);
    EXPECT_EQ(u.priority, 3);
    EXPECT_EQ(u.num_times_rewatched, 0);
    EXPECT_EQ(u.rewatch_value, 0);
}

TEST(UpdateBody, AnimeFieldsAndDates)
{
    // Fields go in a fixed order: status, is_rewatching, score, num_watched_episodes, start_date,
    // finish_date. Status code 1 is sent as watching and 6 as plan_to_watch, and EnableRewatching
    // 1 as is_rewatching=true.
    AnimeUpdateType a;
    a.Status = QStringLiteral("1");
    a.Score = QStringLiteral("7");
    a.Episode = QStringLiteral("12");
    a.DateFinish = QStringLiteral("2021-03-05");
    EXPECT_EQ(AnimeUpdateBody(a), QByteArray("status=watching&score=7&num_watched_episodes=12&finish_date=2021-03-05"));
    a.EnableRewatching = QStringLiteral("1");
    a.DateStart = QStringLiteral("2021-01-02");
    a.Status = QStringLiteral("6");
    EXPECT_EQ(AnimeUpdateBody(a),
              QByteArray("status=plan_to_watch&is_rewatching=true&score=7&num_watched_episodes=12"
                         "&start_date=2021-01-02&finish_date=2021-03-05"));
    // Only what the request sets goes: the service keeps the rest.
    AnimeUpdateType episode;
    // MalID is not part of the body. With only an episode set only that field goes, and an empty
    // request gives an empty body.
    episode.MalID = QStringLiteral("2123");
    episode.Episode = QStringLiteral("7");
    EXPECT_EQ(AnimeUpdateBody(episode), QByteArray("num_watched_episodes=7"));
    EXPECT_EQ(AnimeUpdateBody(AnimeUpdateType()), QByteArray());
}

TEST(UpdateBody, TagsOnlyWhenAsked)
{
    AnimeUpdateType a;
    a.Status = QStringLiteral("1");
    EXPECT_EQ(AnimeUpdateBody(a), QByteArray("status=watching"));
    // Tags are trimmed, empty ones dropped, joined with commas and percent-encoded: a comma
    // becomes %2C, a space %20 and an ampersand %26.
    a.Tags = QStringLiteral(" fate ,, zero & more, slice of life ");
    EXPECT_EQ(AnimeUpdateBody(a), QByteArray("status=watching&tags=fate%2Czero%20%26%20more%2Cslice%20of%20life"));
    MangaUpdateType m;
    // A cleared Tags is still sent, as an empty tags member.
    m.Tags.clear();
    EXPECT_EQ(MangaUpdateBody(m), QByteArray("tags=")); // empty: cleared
}

TEST(UpdateBody, StatusIsSentOnlyForValidCodes)
{
    // Codes -1, 0, 5, 9 and 10 drop the status member from both bodies while the other fields
    // still go; a value of 0 counts as set and is sent.
    for (int code : {-1, 0, 5, 9, 10}) {
        AnimeUpdateType a;
        a.Status = QString::number(code);
        a.Score = QStringLiteral("0");
        EXPECT_EQ(AnimeUpdateBody(a), QByteArray("score=0")) << code;
        MangaUpdateType m;
        m.Status = QString::number(code);
        m.Chapter = QStringLiteral("0");
        EXPECT_EQ(MangaUpdateBody(m), QByteArray("num_chapters_read=0")) << code;
    }
}

TEST(UpdateBody, Manga)
{
    // Manga order is status, is_rereading, score, num_volumes_read, num_chapters_read, start_date;
    // status 2 is sent as completed.
    MangaUpdateType m;
    m.Status = QStringLiteral("2");
    m.EnableReReading = QStringLiteral("1");
    m.Score = QStringLiteral("9");
    m.Volume = QStringLiteral("3");
    m.Chapter = QStringLiteral("30");
    m.DateStart = QStringLiteral("2020-12-31");
    EXPECT_EQ(MangaUpdateBody(m),
              QByteArray("status=completed&is_rereading=true&score=9&num_volumes_read=3"
                         "&num_chapters_read=30&start_date=2020-12-31"));
    // A chapter alone sends only num_chapters_read.
    MangaUpdateType chapter;
    chapter.Chapter = QStringLiteral("31");
    EXPECT_EQ(MangaUpdateBody(chapter), QByteArray("num_chapters_read=31"));
}

TEST(TextHelpers, PercentEncode8)
{
    // Space, &, #, %, *, +, <, =, >, tab and 0x7F become uppercase %XX escapes, and a two-byte
    // UTF-8 character becomes two escapes. Letters, '.', '/', '?', ':', ';' and the apostrophe
    // stay as they are, and empty stays empty.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"rock & roll", "rock%20%26%20roll"},
        {"a#b%c*d+e<f=g>h", "a%23b%25c%2Ad%2Be%3Cf%3Dg%3Eh"},
        {"tab\there", "tab%09here"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {"Kimi no Na wa.", "Kimi%20no%20Na%20wa."},
        {"a/b?c:d;e'f", "a/b?c:d;e'f"},
        {"\x7f", "%7F"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PercentEncode8(QString::fromUtf8(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(TextHelpers, SeasonFromDateText)
{
    // January and February count toward the previous year's winter and December toward its own
    // year's, so 2007-02-11 gives 2006 Winter; March, August and October give Spring, Summer and
    // Fall. A month of 00 or an empty month also falls to the previous winter. Year 0000, no year,
    // 2050, a text with no day and non-digits give No Data.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"2007-02-11", "2006 Winter"},
        {"2007-03-01", "2007 Spring"},
        {"2007-08-31", "2007 Summer"},
        {"2007-10-01", "2007 Fall"},
        {"2007-12-01", "2007 Winter"},
        {"2007--01", "2006 Winter"},
        {"2007-00-00", "2006 Winter"},
        {"0000-00-00", "No Data"},
        {"-05-01", "No Data"},
        {"2050-05-01", "No Data"},
        {"", "No Data"},
        {"2007-05", "No Data"},
        {"20x7-05-01", "No Data"},
        {"2007-May-01", "No Data"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SeasonFromDateText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(TextHelpers, SecretsAreMaskedInLogLines)
{
    // Values of code, code_verifier, refresh_token and code_challenge become ***. client_id,
    // redirect_uri, grant_type, response_type and code_challenge_method keep their values, even
    // where a name shares a prefix. In JSON the token values are masked and the space after their
    // colon goes, while expires_in is untouched. Bearer and Basic credentials are masked with the
    // scheme kept.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"client_id=x&code=abc&code_verifier=v1&redirect_uri=y",
         "client_id=x&code=***&code_verifier=***&redirect_uri=y"},
        {"grant_type=refresh_token&refresh_token=r.t-1", "grant_type=refresh_token&refresh_token=***"},
        {"?response_type=code&code_challenge=zz&code_challenge_method=plain",
         "?response_type=code&code_challenge=***&code_challenge_method=plain"},
        {R"({"access_token": "aaa", "refresh_token":"rrr", "expires_in": 3})",
         R"({"access_token":"***", "refresh_token":"***", "expires_in": 3})"},
        {"Authorization: Bearer abc.def", "Authorization: Bearer ***"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic ***"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MaskSecrets(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}
