// The share of real release names the release-name reader reads right: the
// table in fixtures/release-names.tsv (sources in release-names-SOURCES.md).
// A name counts when title (as recognition compares it), episode and season
// are all right.
#include "media/NameParser.h"
#include "media/ReleaseName.h"
#include "support/ReleaseTable.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// The share reached; the test fails when the reader falls below it.
constexpr double kFloor = 0.97;

struct Row {
    QString name, title, episode, season;
};

QList<Row> table()
{
    QList<Row> rows;
    for (const QStringList &cells : test::releaseTable())
        rows.append({cells[0], cells[1], cells[2], cells[3]});
    return rows;
}

QString episodeText(const ReleaseName &r)
{
    if (r.episode < 0)
        return {};
    QString first = QString::number(r.episode);
    if (r.episodeFraction >= 0)
        first += u'.' + QString::number(r.episodeFraction);
    return r.episodeLast >= 0 ? QStringLiteral("%1-%2").arg(first).arg(r.episodeLast) : first;
}

QString seasonText(const ReleaseName &r)
{
    if (r.season < 0)
        return {};
    return r.seasonLast >= 0 ? QStringLiteral("%1-%2").arg(r.season).arg(r.seasonLast) : QString::number(r.season);
}

} // namespace

TEST(Yardstick, ReleaseNamesReadRight)
{
    const QList<Row> rows = table();
    ASSERT_GE(rows.size(), 450);
    int right = 0, titles = 0, episodes = 0, seasons = 0;
    QStringList wrong;
    for (const Row &row : rows) {
        const ReleaseName r = ParseReleaseName(row.name);
        const bool title = CleanTitle(r.title).toLower() == CleanTitle(row.title).toLower();
        const bool episode = episodeText(r) == row.episode;
        const bool season = seasonText(r) == row.season;
        titles += title;
        episodes += episode;
        seasons += season;
        if (title && episode && season)
            ++right;
        else
            wrong << QStringLiteral("%1\n    got [%2] %3 s%4, want [%5] %6 s%7")
                         .arg(row.name, r.title, episodeText(r), seasonText(r), row.title, row.episode, row.season);
    }
    const double share = double(right) / double(rows.size());
    std::printf("release names read right: %d of %lld (%.1f%%); titles %d, episodes %d, seasons %d\n", right,
                qlonglong(rows.size()), 100 * share, titles, episodes, seasons);
    if (qEnvironmentVariableIsSet("KESTREL_YARDSTICK_VERBOSE"))
        for (const QString &w : std::as_const(wrong))
            std::printf("%s\n", qPrintable(w));
    EXPECT_GE(share, kFloor);
}
