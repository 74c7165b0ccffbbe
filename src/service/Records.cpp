/*
 * Holds the date conventions, the code-table lookups and the season texts that the list records
 * use, plus the copy and season logic of the anime and manga list items. NoDate and NoDateTime()
 * mark every date field that has no date, and parsing turns bad text into them rather than into
 * invalid values. TAnime caches its season texts in mutable members on the first read, while
 * TManga derives them on each call from SeasonName and ReverseSeasonText.
 */
#include "service/Records.h"

#include <QTimeZone>

namespace kestrel {

QDateTime NoDateTime()
{
    // Built once, on the first call, and returned by value afterwards.
    static const QDateTime none(NoDate, QTime(0, 0), QTimeZone::utc());
    return none;
}

bool isNoDate(const QDate &d)
{
    return d == NoDate;
}

bool isNoDate(const QDateTime &dt)
{
    // QDateTime equality compares instants, so the same moment written in another time zone also
    // counts as no date.
    return dt == NoDateTime();
}

namespace {
// Digits at [from, from + count) as a number; -1 when one is not a digit.
int digits(const QString &text, qsizetype from, qsizetype count)
{
    // Callers pass ranges inside the text, since ParseApiDate checks the length first; two digits
    // give at most 99 and four at most 9999.
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}
} // namespace

QDate ParseApiDate(const QString &text)
{
    // "yyyy-mm-dd"; "yyyy-mm" and "yyyy" stand for the first day.
    const qsizetype len = text.size();
    // The length picks the form: 10 is a full date, 7 a year and month, 4 a year alone; e.g.
    // "2021-03" gives 1 March 2021.
    if (len != 10 && len != 7 && len != 4)
        return NoDate;
    const int year = digits(text, 0, 4);
    int month = 1;
    int day = 1;
    if (len >= 7) {
        if (text.at(4) != QLatin1Char('-'))
            return NoDate;
        month = digits(text, 5, 2);
    }
    if (len == 10) {
        if (text.at(7) != QLatin1Char('-'))
            return NoDate;
        day = digits(text, 8, 2);
    }
    // A -1 from digits() marks a non-digit in any part.
    if (year < 0 || month < 0 || day < 0)
        return NoDate;
    const QDate d(year, month, day);
    // QDate rejects impossible values such as month 13 or 30 February, which also give NoDate.
    return d.isValid() ? d : NoDate;
}

QDateTime ParseIsoDateTime(const QString &text)
{
    // A bare date is not a date-time.
    if (!text.contains(QLatin1Char('T')))
        return NoDateTime();
    // An offset or Z in the text is honoured; the result is turned to UTC so stored values compare
    // alike.
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    return dt.isValid() ? dt.toUTC() : NoDateTime();
}

QString FormatApiDate(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

int CodeFromName(CodeTable table, QStringView text)
{
    // This check keeps the empty slots of a table from matching; e.g. "on_hold" in
    // AnimeListStatusNames gives 3.
    if (text.isEmpty())
        return -1;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (text == QLatin1String(table[i]))
            return int(i);
    return -1;
}

QString NameFromCode(CodeTable table, int code)
{
    // Negative and too-large codes give an empty string, and so do in-range empty slots.
    if (code < 0 || std::size_t(code) >= table.size())
        return {};
    return QString::fromLatin1(table[std::size_t(code)]);
}

bool IsValidListStatus(int code)
{
    // Code 5 is the empty slot of both list status tables, and 0 means no status.
    return (code >= 1 && code <= 4) || code == 6;
}

QString SeasonName(int year, int month)
{
    QString word;
    // Month 1 of 2006 gives "Winter 2005", and month 12 of 2005 gives "Winter 2005" as well; any
    // month above 11 lands in that year's winter.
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
    // Splits at the first blank: "Winter 2006" has it at 6 and gives "2006 Winter".
    const qsizetype blank = season.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return QStringLiteral("?");
    return season.mid(blank + 1) + QLatin1Char(' ') + season.left(blank);
}

void RSynonyms::rebuildAlt()
{
    // Rebuilt from the current en and jp, so it has to be called again after any of the three
    // change; empty titles still add their comma.
    tmp_alt_synonyms = en + QLatin1Char(',') + jp + QLatin1Char(',');
    for (const QString &s : Syns)
        tmp_alt_synonyms += s + QLatin1Char(',');
}

void TAnime::Assign(const TAnime &src, bool PreserveLocalData, bool UpdateMode)
{
    if (this == &src)
        return;
    // Read before *this is overwritten, since the override tested is the one this item already
    // had.
    const bool keepTitleKeys = UpdateMode && !pd_NameOverride.isEmpty();
    // Copied so the kept fields survive the assignment from src.
    const TAnime old = *this;
    *this = src;
    // Only the five name keys are restored; the synonym keys and process_keys_stamp come from src.
    if (keepTitleKeys) {
        process_name_CleanW = old.process_name_CleanW;
        process_name_4chars = old.process_name_4chars;
        process_name_4chars_delimited = old.process_name_4chars_delimited;
        process_name_alnum = old.process_name_alnum;
        process_name_spaceless = old.process_name_spaceless;
    }
    if (PreserveLocalData) {
        pd_AnimeFolder = old.pd_AnimeFolder;
        pd_DiskEpisodes = old.pd_DiskEpisodes;
        pd_NameOverride = old.pd_NameOverride;
        extra_priority = old.extra_priority;
        extra_comments = old.extra_comments;
    }
    // The season caches come from src with the season they describe, the
    // reversed one too, so neither can go stale.
}

namespace {
// "spring" -> "Spring"
QString seasonWord(const QString &apiSeason)
{
    QString word = apiSeason;
    // Only an ASCII lowercase first letter is raised; "spring" gives "Spring", and other text is
    // kept as it is.
    if (!word.isEmpty() && word.at(0) >= QLatin1Char('a') && word.at(0) <= QLatin1Char('z'))
        word[0] = word.at(0).toUpper();
    return word;
}
} // namespace

QString TAnime::ReadSeason() const
{
    // Mutable cache members let a const read fill them.
    if (SeasonProcessed)
        return Season;
    // A zero year returns empty without setting the flag, so a later read with a year still
    // computes it; e.g. "spring" and 2021 give "Spring 2021", and no season word gives "2021".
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
    // Uses the year of the end and the month of the start, so a NoDate end gives the year 1900.
    return SeasonName(manga_series_end.year(), manga_series_start.month());
}

QString TManga::ReadSeasonReverse() const
{
    // Nothing is cached; both texts are rebuilt on every call.
    return ReverseSeasonText(ReadSeason());
}

} // namespace kestrel
