// The music announcer's song: which players count as music, and the song's
// Last.fm page looked up on the local list service's stand-in search (found,
// not found, failing), with the sending waiting for the answer.
#include "LocalListService.h"
#include "chat/LastFmLookup.h"
#include "chat/MusicPlayers.h"
#include "chat/PlgIRCAudio.h"
#include "core/Events.h"
#include "core/Settings.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"
#include "support/RecordingOutlet.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

// Checks the two pure helpers behind the Last.fm lookup: building the search address from a played
// title, and pulling the track path out of a search result page.
TEST(LastFm, SearchAddressAndTrackPath)
{
    const struct {
        const char *track;
        const char *target;
    } searches[] = {
        {"Yoko Kanno - Tank!", "/search?m=all&q=Yoko+Kanno+-+Tank%21"},
        {"A+B & C/D", "/search?m=all&q=A%2BB+%26+C%2FD"},
        {"Vogel im Käfig", "/search?m=all&q=Vogel+im+K%C3%A4fig"},
    };
    // toEncoded compares the percent-encoded bytes, so the exact escaping is checked rather than a
    // decoded form. The streamed title names the failing row.
    for (const auto &s : searches)
        EXPECT_EQ(LastFmSearchUrl(QStringLiteral("https://www.last.fm/"), QString::fromUtf8(s.track)).toEncoded(),
                  QByteArray("https://www.last.fm") + s.target)
            << s.track;

    // An empty expected path means no track was found. In the first row the artist cell's link and
    // the second track cell are both passed over: only the first link inside a "subject track"
    // cell counts. The &amp; entity is turned back into '&'. Missing cells or links, an
    // unterminated quote, off-site or scheme-relative addresses, and a space or control character
    // in the href all give nothing.
    const struct {
        const char *page;
        const char *path;
    } pages[] = {
        {R"(<td class="subject artist"><a href="/music/X">X</a></td>)"
         R"(<td class="subject track"> <a href="/music/X/_/Y" title="Y">Y</a></td>)"
         R"(<td class="subject track"><a href="/music/X/_/Z">Z</a></td>)",
         "/music/X/_/Y"},
        {R"(<td class="subject track"><a href="/music/A/_/B?x=1&amp;y=2">)", "/music/A/_/B?x=1&y=2"},
        {R"(<a href="/music/X/_/Y">no track cell</a>)", ""},
        {R"(<td class="subject track">no link)", ""},
        {R"(<td class="subject track"><a href="/music/unterminated)", ""},
        // Only a path on the site itself.
        {R"(<td class="subject track"><a href="https://elsewhere.example/x">)", ""},
        {R"(<td class="subject track"><a href="//elsewhere.example/x">)", ""},
        {R"(<td class="subject track"><a href="/music/a b">)", ""},
        {"<td class=\"subject track\"><a href=\"/music/a\x01"
         "b\">",
         ""},
        {"", ""},
    };
    for (const auto &p : pages)
        EXPECT_EQ(LastFmTrackPath(QByteArray(p.page)), QString::fromLatin1(p.path)) << p.page;
    // The href here holds 5001 characters after the opening quote, and the result must be empty,
    // so an over-long path is refused rather than returned.
    const QByteArray longPath = R"(<td class="subject track"><a href="/)" + QByteArray(5000, 'a') + '"';
    EXPECT_TRUE(LastFmTrackPath(longPath).isEmpty());
}

// PlaysMusic decides from the bus service name and the playing URL. Players that only play music
// count even with no URL. The general players (mpv, vlc) count only for audio files, and an
// instance suffix such as ".instance7" still matches. A video file, a vlc with no URL, a browser
// on a video site, and even a music player holding an .mkv are all excluded.
TEST(MusicPlayers, SongsNotVideos)
{
    const struct {
        const char *service;
        const char *url;
        bool music;
    } cases[] = {
        {"org.mpris.MediaPlayer2.rhythmbox", "", true},
        {"org.mpris.MediaPlayer2.spotify", "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC", true},
        {"org.mpris.MediaPlayer2.io.bassi.Amberol", "", true},
        {"org.mpris.MediaPlayer2.strawberry", "file:///m/song.mp3", true},
        {"org.mpris.MediaPlayer2.mpv", "file:///m/A%20-%20B.flac", true},
        {"org.mpris.MediaPlayer2.vlc.instance7", "file:///m/track.ogg", true},
        {"org.mpris.MediaPlayer2.mpv", "file:///v/Show%20-%2003.mkv", false},
        {"org.mpris.MediaPlayer2.vlc", "file:///v/clip.mp4", false},
        {"org.mpris.MediaPlayer2.vlc", "", false},
        {"org.mpris.MediaPlayer2.firefox.instance_1_2", "https://www.youtube.com/watch?v=x", false},
        {"org.mpris.MediaPlayer2.clementine", "file:///v/concert.mkv", false},
    };
    // Every case is "Playing" with a non-empty title, so only the service and the URL decide the
    // answer.
    for (const auto &c : cases) {
        platform::TMprisPlayer p;
        p.Service = QString::fromLatin1(c.service);
        p.Url = QString::fromLatin1(c.url);
        p.Status = QStringLiteral("Playing");
        p.Title = QStringLiteral("x");
        EXPECT_EQ(PlaysMusic(p), c.music) << c.service << ' ' << c.url;
    }
}

namespace {

// Runs the announcer against the local list service, which answers the Last.fm searches because
// the host's lastFmUrl points at it. The player list reads `song` on each call, so assigning
// `song` and polling is how a test starts a new track.
class IrcAudioLastFm : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApp(); }
    void SetUp() override
    {
        svc.loadSample();
        ASSERT_TRUE(svc.start());
        // base is read only after start succeeds, and every expected link below is built from it.
        base = svc.baseUrl().toString();
        settings.SetDefaults();
        // With "%SONG% %URL%" the line holds only the title and the address before the tail that
        // the announcer adds in every expected line.
        settings.PlgOpt_IRCMusic_IRCString = QStringLiteral("%SONG% %URL%");
        settings.PlgOpt_IRCMusic_IRCAudioChannels = QStringLiteral("anime");
        settings.PlgOpt_IRCMusic_IRCLastFM = true;
        // Only NetworkError events are kept, as "st2|label", so a test can count how often a
        // failure was told.
        engine.onEventSent = [this](const TPluginEngine::SentEvent &e) {
            if (e.code == ev::NetworkError)
                errors << e.st2 + QLatin1Char('|') + QLatin1String(e.label);
        };
        TIrcAudioHost h;
        // The club page is the address used whenever no track page is found or the lookup fails.
        h.clubPage = QStringLiteral("club");
        h.lastFmUrl = base;
        // A single rhythmbox entry that is always playing; rhythmbox counts as music without a
        // URL, so the title alone drives the announcer.
        h.players = [this] {
            return QList<platform::TMprisPlayer>{
                {QStringLiteral("org.mpris.MediaPlayer2.rhythmbox"), {}, song, QStringLiteral("Playing")}};
        };
        audio = std::make_unique<TPlgIRCAudio>(engine, settings, std::make_unique<RecordingOutlet>(&sent), h);
    }
    // Plays a song and sends it at once: the line once the lookup ended.
    QString playAndSend(const QString &title)
    {
        song = title;
        sent.clear();
        // Poll returns the new title and starts a lookup. Send then returns nothing because it
        // defers until the answer comes. The wait of up to ten seconds catches the deferred line.
        // value(0) yields an empty string when nothing arrived, so a failure shows as a mismatch
        // rather than a crash.
        EXPECT_EQ(audio->Poll(), title);
        EXPECT_TRUE(audio->lookingUp());
        EXPECT_TRUE(audio->Send(QString()).isEmpty()) << "waits for the lookup";
        EXPECT_TRUE(waitUntil([&] { return !sent.isEmpty(); }, 10000));
        EXPECT_EQ(sent.size(), 1);
        return sent.value(0);
    }
    int searches() const
    {
        int n = 0;
        // A bool adds 0 or 1, so n counts the recorded requests whose path is /search.
        for (const QJsonObject &r : svc.requests())
            n += r.value(QLatin1String("path")).toString() == QLatin1String("/search");
        return n;
    }

    localservice::LocalListService svc;
    QString base;
    TPluginEngine engine;
    TSettings settings{QString()};
    QString song;
    QStringList sent, errors;
    // Declared last so it is destroyed first, while the engine and settings it was given still
    // exist.
    std::unique_ptr<TPlgIRCAudio> audio;
};

} // namespace

TEST_F(IrcAudioLastFm, FoundNotFoundAndFailing)
{
    // Found: the track's page on the site.
    EXPECT_EQ(playAndSend(QStringLiteral("Yoko Kanno - Tank!")),
              QStringLiteral("/msg #anime Yoko Kanno - Tank! ") + base
                  + QStringLiteral("/music/Yoko+Kanno/_/Tank%21 \u00032\u0002- Kestrel 2"));
    // The newest recorded request is the search, and its query uses the same escaping as
    // LastFmSearchUrl above.
    const QJsonObject search = svc.requests().constLast();
    EXPECT_EQ(search.value(QLatin1String("target")).toString(), QStringLiteral("/search?m=all&q=Yoko+Kanno+-+Tank%21"));
    // The same song playing on asks nothing more.
    EXPECT_EQ(audio->Poll(), song);
    EXPECT_FALSE(audio->lookingUp());
    EXPECT_EQ(searches(), 1);

    // Not found: the club page, and no error.
    EXPECT_EQ(playAndSend(QStringLiteral("Nobody - Nothing")),
              QStringLiteral("/msg #anime Nobody - Nothing club \u00032\u0002- Kestrel 2"));
    EXPECT_TRUE(errors.isEmpty());

    // The site failing, then a page past the size limit: the club page, and
    // the failure told once until a lookup works again.
    svc.faults().failNext(1, 500, QStringLiteral("/search"));
    EXPECT_EQ(playAndSend(QStringLiteral("The Seatbelts - Rush")),
              QStringLiteral("/msg #anime The Seatbelts - Rush club \u00032\u0002- Kestrel 2"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Error loading Last.fm data|Plug IRC Audio Net Error Last Fm")});
    // With a 100-byte limit the search page is too large, so the club page is used, yet errors
    // stays at one because the failure is told only once.
    audio->lastFm().maxPageBytes = 100;
    EXPECT_EQ(playAndSend(QStringLiteral("Kenshi Yonezu - Lemon")),
              QStringLiteral("/msg #anime Kenshi Yonezu - Lemon club \u00032\u0002- Kestrel 2"));
    EXPECT_EQ(errors.size(), 1);
    // 1 << 20 is 1048576 bytes, enough for the page again. section(' ', 6, 6) takes the seventh
    // space-separated field: "/msg", "#anime", "Yoko", "Kanno", "-", "Tank!", then the address.
    audio->lastFm().maxPageBytes = 1 << 20;
    EXPECT_EQ(playAndSend(QStringLiteral("Yoko Kanno - Tank!")).section(QLatin1Char(' '), 6, 6),
              base + QStringLiteral("/music/Yoko+Kanno/_/Tank%21"));
    // This failure follows a successful lookup, so it is told again and errors reaches two.
    svc.faults().failNext(1, 503, QStringLiteral("/search"));
    playAndSend(QStringLiteral("Hiroyuki Sawano - Vogel im Käfig"));
    EXPECT_EQ(errors.size(), 2);
}

TEST_F(IrcAudioLastFm, OffAsksNothingAndAutoSendWaitsForThePage)
{
    // With the lookup off, Poll starts nothing and Send returns the club line at once, without any
    // search.
    settings.PlgOpt_IRCMusic_IRCLastFM = false;
    song = QStringLiteral("Yoko Kanno - Tank!");
    EXPECT_EQ(audio->Poll(), song);
    EXPECT_FALSE(audio->lookingUp());
    EXPECT_EQ(audio->Send(QString()),
              QStringList{QStringLiteral("/msg #anime Yoko Kanno - Tank! club \u00032\u0002- Kestrel 2")});
    EXPECT_EQ(searches(), 0);

    // A new song with the automatic sending: one line, with the page.
    settings.PlgOpt_IRCMusic_IRCLastFM = true;
    settings.PlgOpt_IRCMusic_IRCAutoSend = true;
    sent.clear();
    song = QStringLiteral("Kenshi Yonezu - Lemon");
    audio->Poll();
    // Auto-send is triggered by Poll but holds the line until the lookup answers, so nothing is
    // sent yet.
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); }, 10000));
    EXPECT_EQ(sent,
              QStringList{QStringLiteral("/msg #anime Kenshi Yonezu - Lemon ") + base
                          + QStringLiteral("/music/Kenshi+Yonezu/_/Lemon \u00032\u0002- Kestrel 2")});
    // A song that changes while its lookup runs: only the last one's answer counts.
    sent.clear();
    song = QStringLiteral("Yoko Kanno - Tank!");
    // The second Poll replaces the first song before its answer arrives. After the lookup ends, an
    // idle wait of 200 ms gives a late answer for the first song time to show up; only the last
    // song's line may appear.
    audio->Poll();
    song = QStringLiteral("Nobody - Nothing");
    audio->Poll();
    ASSERT_TRUE(waitUntil([&] { return !audio->lookingUp(); }, 10000));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(sent, QStringList{QStringLiteral("/msg #anime Nobody - Nothing club \u00032\u0002- Kestrel 2")});
}
