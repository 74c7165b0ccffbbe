#include "service/Records.h"

#include <QTimeZone>

namespace kestrel {

QDateTime NoDateTime()
{
    return QDateTime(NoDate, QTime(0, 0), QTimeZone::utc());
}

bool isNoDate(const QDate &d)
{
    return d == NoDate;
}

bool isNoDate(const QDateTime &dt)
{
    return dt == NoDateTime();
}

QDate ParseApiDate(const QString &text)
{
    QString full;
    switch (text.size()) {
    case 10:
        full = text;
        break;
    case 7:
        full = text + QStringLiteral("-01");
        break;
    case 4:
        full = text + QStringLiteral("-01-01");
        break;
    default:
        return NoDate;
    }
    const QDate d = QDate::fromString(full, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d : NoDate;
}

QDateTime ParseIsoDateTime(const QString &text)
{
    // A bare date is not a date-time.
    if (!text.contains(QLatin1Char('T')))
        return NoDateTime();
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    return dt.isValid() ? dt.toUTC() : NoDateTime();
}

QString FormatApiDate(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

int CodeFromName(CodeTable table, QStringView text)
{
    if (text.isEmpty())
        return -1;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (text == QLatin1String(table[i]))
            return int(i);
    return -1;
}

QString NameFromCode(CodeTable table, int code)
{
    if (code < 0 || std::size_t(code) >= table.size())
        return {};
    return QString::fromLatin1(table[std::size_t(code)]);
}

bool IsValidListStatus(int code)
{
    return (code >= 1 && code <= 4) || code == 6;
}

QString SeasonName(int year, int month)
{
    QString word;
    if (month <= 2) {
        word = QStringLiteral("Winter");
        --year;
    } else if (month <= 5) {
        word = QStringLiteral("Spring");
    } else if (month <= 8) {
        word = QStringLiteral("Summer");
    } else if (month <= 11) {
        word = QStringLiteral("Fall");
    } else {
        word = QStringLiteral("Winter");
    }
    return word + QLatin1Char(' ') + QString::number(year);
}

QString ReverseSeasonText(const QString &season)
{
    const qsizetype blank = season.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return QStringLiteral("?");
    return season.mid(blank + 1) + QLatin1Char(' ') + season.left(blank);
}

void RSynonyms::rebuildAlt()
{
    tmp_alt_synonyms = en + QLatin1Char(',') + jp + QLatin1Char(',');
    for (const QString &s : Syns)
        tmp_alt_synonyms += s + QLatin1Char(',');
}

void TAnime::Assign(const TAnime &src, bool PreserveLocalData, bool UpdateMode)
{
    if (this == &src)
        return;
    const bool keepTitleKeys = UpdateMode && !pd_NameOverride.isEmpty();
    const TAnime old = *this;
    *this = src;
    if (keepTitleKeys) {
        process_name_CleanW = old.process_name_CleanW;
        process_name_4chars = old.process_name_4chars;
        process_name_4chars_delimited = old.process_name_4chars_delimited;
    }
    if (PreserveLocalData) {
        pd_AnimeFolder = old.pd_AnimeFolder;
        pd_DiskEpisodes = old.pd_DiskEpisodes;
        pd_NameOverride = old.pd_NameOverride;
        AirData_HasData = old.AirData_HasData;
        AirData_AirTime = old.AirData_AirTime;
        AirData_Station = old.AirData_Station;
        AirData_MinutesToAir = old.AirData_MinutesToAir;
        extra_fansub = old.extra_fansub;
        extra_priority = old.extra_priority;
        extra_storage = old.extra_storage;
        extra_storageVal = old.extra_storageVal;
        extra_epsDled = old.extra_epsDled;
        extra_TimesRewatched = old.extra_TimesRewatched;
        extra_RewatchVal = old.extra_RewatchVal;
        extra_comments = old.extra_comments;
        ExtraDataLoaded = old.ExtraDataLoaded;
    }
    // The season caches come from src with the season they describe, the
    // reversed one too, so neither can go stale.
}

namespace {
// "spring" -> "Spring"
QString seasonWord(const QString &apiSeason)
{
    QString word = apiSeason;
    if (!word.isEmpty() && word.at(0) >= QLatin1Char('a') && word.at(0) <= QLatin1Char('z'))
        word[0] = word.at(0).toUpper();
    return word;
}
} // namespace

QString TAnime::ReadSeason() const
{
    if (SeasonProcessed)
        return Season;
    if (apiSeasonYear == 0)
        return {};
    const QString year = QString::number(apiSeasonYear);
    Season = apiSeason.isEmpty() ? year : seasonWord(apiSeason) + QLatin1Char(' ') + year;
    SeasonProcessed = true;
    return Season;
}

QString TAnime::ReadSeasonReverse() const
{
    if (SeasonRProcessed)
        return SeasonR;
    if (apiSeasonYear == 0)
        return {};
    const QString year = QString::number(apiSeasonYear);
    SeasonR = apiSeason.isEmpty() ? year : year + QLatin1Char(' ') + seasonWord(apiSeason);
    SeasonRProcessed = true;
    return SeasonR;
}

void TManga::Assign(const TManga &src)
{
    if (this != &src)
        *this = src;
}

QString TManga::ReadSeason() const
{
    return SeasonName(manga_series_end.year(), manga_series_start.month());
}

QString TManga::ReadSeasonReverse() const
{
    return ReverseSeasonText(ReadSeason());
}

} // namespace kestrel
