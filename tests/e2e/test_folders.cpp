// Files played from a user's own folders (~/Videos/Anime/<Title>/...): the
// folder is no part of the title, so short titles, short synonyms and titles
// of short words are recognised by a real mpv and reach the list.
#include "LocalListService.h"
#include "core/Settings.h"
#include "support/EventWait.h"
#include "support/Players.h"
#include "support/ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// One show added to the sample: its catalogue id, title and synonym, the file name played, the
// folder under Videos/Anime holding it, and the episode that file carries.
struct Show {
    int id;
    const char *title;
    const char *synonym;
    const char *file; // under Videos/Anime/<folder>/
    const char *folder;
    int episode;
};

// Three name shapes: a one-word title, a file named by a short synonym, and a title of short words
// written with dots, e.g. Ao.to.Ki.05 for "Ao to Ki" episode 5.
const Show kShows[] = {
    {70001, "Kaze", "", "Kaze - 03.mkv", "Kaze", 3},
    {70002, "Sunlit Harbor Days", "SHD", "[Grp] SHD - 04 [720p].mkv", "SHD", 4},
    {70003, "Ao to Ki", "", "Ao.to.Ki.05.1080p.mkv", "Ao to Ki", 5},
};

// The sample's catalogue entry of one show, renamed.
QJsonObject catalogueEntry(localservice::LocalListService &svc, const Show &s)
{
    // Entry 14301 of the sample is copied as a template and renamed. An empty synonym gives an
    // empty synonyms array, and each entry claims 12 episodes, above every test episode.
    QJsonObject a = svc.state().anime.value(14301);
    a.insert("id", s.id);
    a.insert("title", QString::fromUtf8(s.title));
    QJsonObject alt;
    alt.insert("synonyms", *s.synonym ? QJsonArray{QString::fromUtf8(s.synonym)} : QJsonArray());
    alt.insert("en", QString::fromUtf8(s.title));
    alt.insert("ja", QString());
    a.insert("alternative_titles", alt);
    a.insert("num_episodes", 12);
    return a;
}

// List-status path of one anime, e.g. /v2/anime/70002/my_list_status; a 200 answer on it is what
// the test waits for.
QString statusPath(int id)
{
    return QStringLiteral("/v2/anime/%1/my_list_status").arg(id);
}

} // namespace

TEST(Folders, ShortTitlesPlayedFromNestedFoldersReachTheList)
{
    ensureCoreApp();
    localservice::LocalListService svc;
    svc.loadSample();
    // Each show enters the catalogue and the user's list as watching, one episode short of its
    // file. Playing the file should then raise the count by exactly one, e.g. SHD goes from 3 to
    // 4.
    for (const Show &s : kShows) {
        svc.state().anime.insert(s.id, catalogueEntry(svc, s));
        QJsonObject entry = localservice::defaultListStatus(localservice::Kind::Anime);
        entry.insert("status", QStringLiteral("watching"));
        entry.insert("num_episodes_watched", s.episode - 1);
        svc.state().list(localservice::Kind::Anime, svc.userName()).insert(s.id, entry);
    }
    // All edits to the service state are made before start.
    ASSERT_TRUE(svc.start());

    QTemporaryDir data, runtime, config, home;
    ASSERT_TRUE(ProgramRunner::prepareDemoProfile(data.path(), ProgramRunner::watchMpvAndUpdateAtOnce));
    // One test video is made once and copied into each show's folder.
    const QString sample = home.filePath(QStringLiteral("sample.mkv"));
    ASSERT_TRUE(makeTestVideo(sample));

    ProgramRunner program(data.path(), runtime.path(), config.path());
    program.startDemo(svc.baseUrl().toString());
    ASSERT_TRUE(program.waitForLog(QStringLiteral("anime list ready"), 60000)) << program.log().toStdString();

    // Shows are played one at a time, and each mpv is killed before the next file is made.
    for (const Show &s : kShows) {
        SCOPED_TRACE(s.file);
        const QString folder = home.filePath(QStringLiteral("Videos/Anime/") + QString::fromUtf8(s.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString video = folder + QLatin1Char('/') + QString::fromUtf8(s.file);
        ASSERT_TRUE(QFile::copy(sample, video));
        QProcess mpv;
        ASSERT_TRUE(startMpv(mpv, QStandardPaths::findExecutable(QStringLiteral("mpv")), video));
        const bool sent = waitUntil(
            [&] {
                for (const QJsonObject &r : svc.requests())
                    if (r.value("path").toString() == statusPath(s.id) && r.value("status").toInt() == 200)
                        return true;
                return false;
            },
            60000);
        // mpv is stopped before the assertion, so a failure leaves no player running.
        mpv.kill();
        mpv.waitForFinished();
        ASSERT_TRUE(sent) << program.log().toStdString();
        EXPECT_EQ(svc.animeListStatus(s.id)->value("num_episodes_watched").toInt(), s.episode);
        // The folder the file was found in is announced.
        EXPECT_TRUE(program.waitForLog(QStringLiteral("folder found: ") + folder + QLatin1Char('/')))
            << program.log().toStdString();
    }
    program.signal(SIGTERM);
    EXPECT_TRUE(program.waitForExit(60000));
}
