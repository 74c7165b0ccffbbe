// The share of real single-episode release names that recognition takes to
// the right list entry and episode: the names of the release-name table
// (tests/media/fixtures/release-names.tsv) against a list of their series.
#include "core/Settings.h"
#include "lists/NameMatch.h"
#include "media/NameParser.h"
#include "platform/FileUtil.h"
#include "support/EventWait.h"
#include "support/ReleaseTable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// The share reached; the test fails when recognition falls below it.
constexpr double kFloor = 0.99;

struct Row {
    QString name, title, season, note;
    int episode = 0;
};

// The rows with one episode of a series: no range, fraction, extra or special.
QList<Row> singleEpisodes()
{
    QList<Row> rows;
    for (const QStringList &c : test::releaseTable()) {
        bool ok = false;
        const int episode = c[2].toInt(&ok);
        const QString note = c[5].toLower();
        if (!ok || episode <= 0 || c[1].isEmpty() || c[3] == u"0" || note.contains(QLatin1String("ova"))
            || note.contains(QLatin1String("special")) || note.contains(QLatin1String("extra")))
            continue;
        rows.append({c[0], c[1], c[3], note, episode});
    }
    return rows;
}

// The list entry of a row: its title, or "Title Season N" for a later season.
QString entryTitle(const Row &r)
{
    return r.season.toInt() >= 2 ? r.title + QStringLiteral(" Season ") + r.season : r.title;
}

// Rows of one series share an entry, however the table spells its title.
QString entryKey(const Row &r)
{
    return CleanTitle(entryTitle(r)).toLower();
}

} // namespace

TEST(Yardstick, ReleaseNamesReachTheirEntryAndEpisode)
{
    test::ensureCoreApp();
    const QList<Row> rows = singleEpisodes();
    ASSERT_GE(rows.size(), 250);
    // One entry per series, long enough for every episode of it in the table.
    QMap<QString, int> ids, episodes;
    QMap<QString, QString> titles;
    for (const Row &r : rows) {
        const QString key = entryKey(r);
        if (!ids.contains(key)) {
            ids.insert(key, int(ids.size()) + 1);
            titles.insert(key, entryTitle(r));
        }
        episodes[key] = std::max({episodes.value(key), r.episode, 26});
    }
    QString doc = QStringLiteral("<myanimelist>");
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        doc += QStringLiteral("<anime><series_animedb_id>%1</series_animedb_id><series_title><![CDATA[%2]]>"
                              "</series_title><series_type>1</series_type><series_episodes>%3</series_episodes>"
                              "<series_Realepisodes>%3</series_Realepisodes><series_status>2</series_status>"
                              "<my_status>1</my_status></anime>")
                   .arg(it.value())
                   .arg(titles.value(it.key()))
                   .arg(episodes.value(it.key()));
    doc += QStringLiteral("</myanimelist>");
    QTemporaryDir profile;
    ASSERT_TRUE(platform::writeFileAtomic(profile.filePath(QStringLiteral("alist4.xml")), doc.toUtf8()));
    TSettings settings(profile.filePath(QStringLiteral("Settings")));
    settings.SetDefaults();
    QStringList names;
    for (const Row &r : rows)
        names << r.name;
    QList<QByteArray> lines;
    QString error;
    ASSERT_TRUE(MatchNames(settings, profile.path(), nullptr, names, &lines, &error)) << error.toStdString();
    ASSERT_EQ(lines.size(), rows.size());

    int right = 0;
    QStringList wrong;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        const int want = ids.value(entryKey(rows[i]));
        if (o.value("Id").toInt() == want && o.value("Episode").toInt() == rows[i].episode)
            ++right;
        else
            wrong << rows[i].name
                    + QStringLiteral("\n    got %1 (%2) %3, want %4 %5")
                          .arg(QString::number(o.value("Id").toInt()), o.value("Title").toString(),
                               QString::number(o.value("Episode").toInt()), entryTitle(rows[i]),
                               QString::number(rows[i].episode));
    }
    const double share = double(right) / double(rows.size());
    std::printf("single-episode names recognised right: %d of %lld (%.1f%%)\n", right, qlonglong(rows.size()),
                100 * share);
    if (qEnvironmentVariableIsSet("KESTREL_YARDSTICK_VERBOSE"))
        for (const QString &w : std::as_const(wrong))
            std::printf("%s\n", qPrintable(w));
    EXPECT_GE(share, kFloor);
}
