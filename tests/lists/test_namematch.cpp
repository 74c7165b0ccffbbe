// kestrel --match: recognition of names against a profile's cached list
// gives the answers the running program gives, and never writes the list.
#include "lists/AnimeRelations.h"
#include "lists/NameMatch.h"
#include "platform/FileUtil.h"
#include "support/RecognitionRig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// The trailing slash lets fixture() join a bare file name straight onto this directory.
const QString kFixture = QStringLiteral(KESTREL_TEST_DATA_DIR "/app/fixtures/match/");

// One row of the expected table: id 0 means the name has no list entry, and episode -1 means no
// episode is expected, either because the name is an extra or because nothing matches.
struct Expected {
    const char *name;
    int id, episode;
};

// Real release names against the fixture list: its entry and episode, or
// none (id 0).
const Expected kNames[] = {
    {"[SubsPlease]_Takt_Op._Destiny_-_01_(1920x1080_H264_AVC)_[DB124E70].mkv", 48556, 1},
    {"Takt Op. Destiny S01E01 [WEBDL-1080p x264 8bit AAC].mkv", 48556, 1},
    {"Mob Psycho 100 III 01", 50172, 1},
    {"[DBD-Raws][Unnamed Memory Act.2][06][1080P][BDRip][HEVC-10bit][FLAC].mkv", 53379, 6},
    {"[Fubuki] 11eyes - 01 [1280x720][384630F3]", 6682, 1},
    {"(Hi10)_Bakemonogatari_-_01_(BD_720p)_(Coalgirls).mkv", 5081, 1},
    {"[SubsPlease] Goblin Slayer S2 - 01 (1080p) [23637EF6].mkv", 47160, 1},
    {"[a-S] Initial D (01-26)", 185, 26},
    {"[Grp] Starlight Courier - 27 [720p].mkv", 54004, 1},
    {"[Grp] Paper Moon Radio OVA 2 [DVD].mkv", 57654, 2},
    // An extra: the series' entry, no episode.
    {"[Nekomoe kissaten&VCB-Studio] Akiba Maid Sensou [CM01][Ma10p_1080p][x265_flac].mkv", 50709, -1},
    {"[Grp] Paper Moon Radio - NCED [BD].mkv", 9177, -1},
    // Not on the list.
    {"[SubsPlease] Sousou no Frieren - 05 (1080p) [F2E3A1B4].mkv", 0, -1},
};

// The result of readFile is not checked, so a file that cannot be read comes back as an empty
// array; the test turns that into a failure with ASSERT_FALSE on the list.
QByteArray fixture(const char *file)
{
    QByteArray bytes;
    platform::readFile(kFixture + QLatin1String(file), &bytes);
    return bytes;
}

// A parse error fails the current test and prints the line, but the function still returns
// doc.object(), which is empty in that case, so the field checks that follow fail instead of
// crashing.
QJsonObject parse(const QByteArray &line)
{
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << line.constData();
    return doc.object();
}

} // namespace

// MatchNames runs once over every name, and each JSON line it writes is checked. Each name is then
// replayed through a Rig built from the same list, so the batch answer and the live answer are
// compared name by name.
TEST(NameMatch, EntryAndEpisodeOfEachNameAsTheRunningProgramFindsThem)
{
    ensureCoreApp();
    const QByteArray list = fixture("alist4.xml");
    ASSERT_FALSE(list.isEmpty());
    TAnimeRelations rules;
    // The relation file must yield exactly one rule; both paths use these rules.
    ASSERT_EQ(rules.Parse(fixture("anime-relations.txt")).rules, 1);

    QTemporaryDir profile;
    // The list is copied into a fresh temporary profile, so the closing check compares against
    // bytes nothing else touched.
    ASSERT_TRUE(QFile::copy(kFixture + QStringLiteral("alist4.xml"), profile.filePath(QStringLiteral("alist4.xml"))));
    TSettings settings(profile.filePath(QStringLiteral("Settings")));
    settings.SetDefaults();
    QStringList names;
    for (const Expected &e : kNames)
        names << QString::fromUtf8(e.name);
    QList<QByteArray> lines;
    QString error;
    ASSERT_TRUE(MatchNames(settings, profile.path(), &rules, names, &lines, &error)) << error.toStdString();
    // One line per name, in the order of the names; the loop below pairs lines[i] with kNames[i]
    // on that assumption.
    ASSERT_EQ(lines.size(), names.size());

    for (qsizetype i = 0; i < names.size(); ++i) {
        const Expected &e = kNames[i];
        SCOPED_TRACE(e.name);
        const QJsonObject o = parse(lines[i]);
        EXPECT_EQ(o.value("Name").toString(), names[i]);
        EXPECT_EQ(o.value("Id").toInt(), e.id);
        EXPECT_EQ(o.value("Episode").toInt(), e.episode);
        // Title and Matcher are empty exactly when no entry was found (id 0), and filled for every
        // hit, extras included.
        EXPECT_EQ(o.value("Title").toString().isEmpty(), e.id == 0);
        EXPECT_EQ(o.value("Matcher").toString().isEmpty(), e.id == 0);
        EXPECT_TRUE(o.value("Reading").toString() == u"first" || o.value("Reading").toString() == u"release");

        // The running program: a match with that episode, or none.
        Rig rig(platform::decodeText(list));
        // The live path gets the same relation rules through the host hook, so a relation that
        // remaps an episode affects both sides alike.
        rig.host.relation = [&rules](int id, int ep) { return rules.Map(id, ep); };
        rig.play(names[i]);
        rig.start();
        ASSERT_FALSE(rig.got.isEmpty());
        // Only the last event is compared, since NewMedia and folder events can come before the
        // verdict.
        const Got &last = rig.got.back();
        // Only names with a positive episode expect a live MatchFound. The extras have an id in
        // the batch output but episode -1, and the live path must not report a match for them
        // either.
        if (e.episode > 0) {
            EXPECT_EQ(last.code, ev::MatchFound);
            EXPECT_EQ(last.v2, e.id);
            EXPECT_EQ(last.v1, e.episode);
            // st1 of the live match must equal the batch Title, so both paths name the same entry.
            EXPECT_EQ(last.st1, o.value("Title").toString());
        } else {
            EXPECT_NE(last.code, ev::MatchFound);
        }
    }
    // Read, never written.
    QByteArray after;
    ASSERT_TRUE(platform::readFile(profile.filePath(QStringLiteral("alist4.xml")), &after));
    EXPECT_EQ(after, list);
    // The directory holds only the copied list, so neither the Settings path nor anything else was
    // written into the profile.
    EXPECT_EQ(QDir(profile.path()).entryList(QDir::Files), QStringList{QStringLiteral("alist4.xml")});
}

// Covers two failures: a profile with no list file at all, and a file that exists but does not
// parse as a list.
TEST(NameMatch, AProfileWithoutAReadableListSaysSo)
{
    ensureCoreApp();
    QTemporaryDir profile;
    TSettings settings(profile.filePath(QStringLiteral("Settings")));
    settings.SetDefaults();
    QList<QByteArray> lines;
    QString error;
    // Rules may be null here; the call must fail on the missing list before the rules matter.
    EXPECT_FALSE(MatchNames(settings, profile.path(), nullptr, {QStringLiteral("Title - 01")}, &lines, &error));
    EXPECT_TRUE(error.contains(QLatin1String("no anime list"))) << error.toStdString();
    // An HTML body stands in as a file that is present and readable but is not a list.
    ASSERT_TRUE(platform::writeFileAtomic(profile.filePath(QStringLiteral("alist4.xml")), "<html>nothing</html>"));
    EXPECT_FALSE(MatchNames(settings, profile.path(), nullptr, {QStringLiteral("Title - 01")}, &lines, &error));
    EXPECT_TRUE(error.contains(QLatin1String("is not an anime list"))) << error.toStdString();
    // lines stays empty after both failures, so nothing partial is handed back.
    EXPECT_TRUE(lines.isEmpty());
    // The damaged file stays as it was.
    QByteArray kept;
    ASSERT_TRUE(platform::readFile(profile.filePath(QStringLiteral("alist4.xml")), &kept));
    EXPECT_EQ(kept, "<html>nothing</html>");
}
