// The player and browser rows over process and window lists made here.
#include "core/Settings.h"
#include "media/PlayerDetection.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// One row of the table: the processes and windows the fake system lists, the player lines enabled
// in settings, and what a single DetectMedia call on a new detection must report.
struct RowCase {
    const char *name;
    QList<TListedProcess> processes;
    QList<TListedWindow> windows;
    QStringList enabled;
    QString text; // what DetectMedia returns
    // Each row builds a new TPlayerDetection, so "unchanged" means the starting value, and every
    // row expecting kNone also expects an empty exe.
    QString exe;  // CurrentPlayerExe afterwards; empty: unchanged
    // The player's title suffix that CurrentPlayerSuffix reports after the call, e.g. " - mpv" for
    // the mpv rows; empty when nothing was found.
    QString suffix;
};

// gtest finds this overload by argument-dependent lookup and uses it to print a parameter in
// failure output, so a failing row shows only its name rather than its lists.
void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.name;
}

// A full path with brackets, spaces and " - " in its name; rows that read a process's open file
// expect it back whole, while rows that read window titles expect only a file name.
const QString kMkv = QStringLiteral("/v/[Group] Title - 05 [720p].mkv");

// Answers the Windows-only queries as a player there would.
void answerLikeWindows(TListedPlayerSystem &sys)
{
    // Replies only to the exact message and parameter pairs listed here; any other call gets
    // nullopt, as when the player gives no answer.
    sys.onMessage = [](quint32, int message, qint64 w, qint64 l) -> std::optional<qint64> {
        if (message == 1024 && w == 0 && l == 501)
            return 2; // Winamp: playing
        if (message == 1026 && w == 65794)
            return 1; // BSPlayer: playing
        return std::nullopt;
    };
    // Returns a path for one id only; that path is also in existingFiles below, as is the
    // registry's.
    sys.onCopyData = [](quint32, int id) -> std::optional<QString> {
        return id == 65803 ? std::optional<QString>(QStringLiteral("/v/Bs Title 03.avi")) : std::nullopt;
    };
    // The key is ignored and only the value name "File0" is answered; the "WMP 11 from the recent
    // list" row expects this path even though its window title names no file.
    sys.onRegistry = [](const QString &, const QString &name) -> std::optional<QString> {
        return name == QStringLiteral("File0") ? std::optional<QString>(QStringLiteral("/v/Wmp Title 04.wmv"))
                                               : std::nullopt;
    };
    // Holds exactly the two paths the hooks return plus the path in the MPC-BE row's window title.
    sys.existingFiles = {QStringLiteral("/v/Bs Title 03.avi"), QStringLiteral("/v/Wmp Title 04.wmv"),
                         QStringLiteral("/v/Mpc Title 02.mkv")};
}

// A value-parameterised suite: each RowCase in the Table instantiation below runs
// DetectMediaFindsWhatTheRowReads once.
class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, DetectMediaFindsWhatTheRowReads)
{
    const RowCase &c = GetParam();
    // Each row starts from new settings, and only the enabled player list is replaced with the
    // row's lines, so the row's order decides which player is tried first.
    TSettings settings{QString()};
    settings.PlgRecognitionPlayers = c.enabled;
    TListedPlayerSystem sys;
    answerLikeWindows(sys);
    // The lists are filled before the detection is built, and DetectMedia is called once per row.
    sys.processes = c.processes;
    sys.windows = c.windows;
    TPlayerDetection detection(settings, sys);
    const TDetection found = detection.DetectMedia();
    EXPECT_EQ(found.Text, c.text);
    // Status follows from the text alone: kNoMedia must come with Nothing and any other text with
    // Found, so no row in the table expects Skipped.
    EXPECT_EQ(found.Status, c.text == kNoMedia ? DetectStatus::Nothing : DetectStatus::Found);
    // Exe names come back in ".exe" form even when the process is listed without it ("mpv" gives
    // "mpv.exe"), and "kodi.bin" gives "Kodi.exe"; the returned Exe must agree with
    // CurrentPlayerExe.
    EXPECT_EQ(detection.CurrentPlayerExe(), c.exe);
    EXPECT_EQ(found.Exe, c.exe);
    EXPECT_EQ(detection.CurrentPlayerSuffix(), c.suffix);
}

// Wraps one Latin-1 settings line in a list, for rows that enable a single player.
QStringList one(const char *line)
{
    return {QString::fromLatin1(line)};
}

// Table rows expecting kNone also expect empty exe and suffix: no enabled row matched, the matched
// process had no media file, its title lacked the player's suffix or a media extension, or the
// codes are not in the player table.
const QString kNone = kNoMedia;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Rows,
    ::testing::Values(
        RowCase{"mpv by its open file", {{10, "mpv", kMkv}}, {}, one("24# MPV"), kMkv, "mpv.exe", " - mpv"},
        RowCase{"mpv without a media file", {{10, "mpv", ""}}, {}, one("24# MPV"), kNone, "", ""},
        RowCase{"a second mpv plays", {{10, "mpv", ""}, {11, "mpv", kMkv}}, {}, one("24# MPV"), kMkv, "mpv.exe", " - mpv"},
        RowCase{"vlc", {{10, "vlc", kMkv}}, {}, one("11# VLC"), kMkv, "vlc.exe", " - VLC media player"},
        RowCase{"VLC wins when listed first",
                {{10, "vlc", kMkv}, {11, "mpc-hc.exe", ""}},
                {{1, 11, "MediaPlayerClassicW", "Other 01.avi - MPC-HC"}},
                {"11# VLC", "01# MPC"}, kMkv, "vlc.exe", " - VLC media player"},
        RowCase{"MPC wins when listed first",
                {{10, "vlc", kMkv}, {11, "mpc-hc.exe", ""}},
                {{1, 11, "MediaPlayerClassicW", "Other 01.avi - MPC-HC"}},
                {"01# MPC", "11# VLC"}, "Other 01.avi", "mplayerc.exe", " - Media Player Classic"},
        RowCase{"MPC-BE class, path reduced to its name",
                {{11, "mpc-be64.exe", ""}}, {{1, 11, "MPC-BE", "/v/Mpc Title 02.mkv - MPC-BE"}},
                one("01#"), "Mpc Title 02.mkv", "mplayerc.exe", " - Media Player Classic"},
        RowCase{"MPC title without a media extension",
                {{11, "mplayerc.exe", ""}}, {{1, 11, "MediaPlayerClassicW", "Media Player Classic"}}, one("01#"), kNone, "", ""},
        RowCase{"MPC window without its process",
                {}, {{1, 11, "MediaPlayerClassicW", "A 01.avi"}}, one("01#"), kNone, "", ""},
        RowCase{"MPUI scans its windows",
                {{12, "MPUI.exe", ""}},
                {{1, 12, "X", "About"}, {2, 12, "X", "Title 03.avi - MPlayer for Windows"}},
                one("04#"), "Title 03.avi", "MPUI.exe", " - MPlayer for Windows"},
        RowCase{"Zoom Player", {{13, "zplayer", ""}}, {{1, 13, "Z", "Title 04.mkv - Zoom Player"}}, one("05#"),
                "Title 04.mkv", "zplayer.exe", " - Zoom Player"},
        RowCase{"Zoom Player without its suffix", {{13, "zplayer", ""}}, {{1, 13, "Z", "Title 04.mkv"}}, one("05#"), kNone, "", ""},
        RowCase{"GOM", {{14, "gom.exe", ""}}, {{1, 14, "GomPlayer1.x", "Title 05.avi - GOM Player"}}, one("06#"),
                "Title 05.avi", "gom.exe", " - GOM Player"},
        RowCase{"RealPlayer", {{15, "realplay.exe", ""}}, {{1, 15, "R", "RealPlayer: Title 05.rm"}}, one("07#"),
                "Title 05.rm", "realplay.exe", " - RealPlayer"},
        RowCase{"Winamp playlist number", {{16, "winamp.exe", ""}}, {{1, 16, "Winamp v1.x", "12. Title 05 - Winamp"}},
                one("08#"), "Title 05.avi", "winamp.exe", " - Winamp"},
        RowCase{"WMP 11 from the recent list", {{17, "wmplayer.exe", ""}}, {{1, 17, "W", "Windows Media Player"}},
                one("09#"), "Wmp Title 04.wmv", "wmplayer.exe", " - Windows Media Player"},
        RowCase{"WMP 12", {{17, "wmplayer.exe", kMkv}}, {}, one("20#"), kMkv, "wmplayer.exe", " - Windows Media Player"},
        RowCase{"Media Center", {{17, "ehshell.exe", kMkv}}, {}, one("22#"), kMkv, "ehshell.exe", " - Windows Media Center"},
        RowCase{"Kodi by its Linux name", {{18, "kodi.bin", kMkv}}, {}, one("23#"), kMkv, "Kodi.exe", " - Kodi"},
        RowCase{"BSPlayer", {{19, "bsplayer.exe", ""}},
                {{1, 19, "M", "BSPlayer"}, {2, 19, "BSPlayer", ""}}, one("10#"), "Bs Title 03.avi", "bsplayer.exe", " - BSPlayer"},
        RowCase{"Splash Pro", {{20, "SplashPro.exe", kMkv}}, {}, one("21#"), kMkv, "SplashPro.exe", " - Splash Player"},
        RowCase{"Core Media Player", {{21, "CorePlayer.exe", ""}}, {{1, 21, "C", "3. Title 06 (00:10)"}}, one("12#"),
                "Title 06.avi", "CorePlayer.exe", " - Core Media Player"},
        RowCase{"KMPlayer playlist position", {{22, "KMPlayer.exe", ""}},
                {{1, 22, "K", "[3/12] Title - 05.avi - The KMPlayer"}}, one("13#"), "Title - 05.avi", "KMPlayer.exe",
                " - The KMPlayer"},
        RowCase{"DivX", {{23, "DivX Plus Player.exe", kMkv}}, {}, one("14#"), kMkv, "DivX Plus Player.exe", " - DivX Player"},
        RowCase{"SMPlayer", {{24, "smplayer", ""}}, {{1, 24, "S", "Title 07.mkv - SMPlayer"}}, one("15#"), "Title 07.mkv",
                "smplayer.exe", " - SMPlayer"},
        RowCase{"JetAudio", {{25, "JetAudio.exe", ""}}, {{1, 25, "J", "[Video] Title 08"}}, one("16#"), "Title 08",
                "JetAudio.exe", " - JetAudio"},
        RowCase{"PotPlayer 64", {{26, "PotPlayerMini64.exe", "/v/Pot 09.mkv"}}, {}, one("18#"), "/v/Pot 09.mkv",
                "PotPlayerMini64.exe", " - Pot Player"},
        RowCase{"SPlayer", {{27, "splayer.exe", ""}}, {{1, 27, "S", "Title 10.mkv - SPlayer"}}, one("19#"), "Title 10.mkv",
                "splayer.exe", " - SPlayer"},
        RowCase{"codes not in the table", {{10, "mpv", kMkv}}, {}, {"02# x", "03# y", "ab"}, kNone, "", ""},
        RowCase{"nothing runs", {}, {}, {"24# MPV", "11# VLC", "01# MPC"}, kNone, "", ""},
        RowCase{"the default list tries mpv first", {{9, "vlc", "/v/b.mkv"}, {10, "mpv", kMkv}}, {},
                {"24# MPV", "11# VLC (all versions)", "01# MPC (all versions)"}, kMkv, "mpv.exe", " - mpv"}),
    [](const ::testing::TestParamInfo<RowCase> &info) {
        // gtest allows only letters, digits and underscores in parameter names and needs them to
        // be unique, so each other character becomes '_', e.g. "mpv by its open file" becomes
        // "mpv_by_its_open_file".
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });
// clang-format on

// Without Windows' messages and registry those rows find nothing.
TEST(Rows, MessageAndRegistryRowsFindNothingHere)
{
    // This system has no message, copy-data or registry answers and no existing files, unlike the
    // table's, so these three rows find no title even though their processes and windows match.
    TListedPlayerSystem sys;
    sys.processes = {{16, "winamp.exe", ""}, {17, "wmplayer.exe", ""}, {19, "bsplayer.exe", ""}};
    sys.windows = {{1, 16, "Winamp v1.x", "12. Title 05 - Winamp"},
                   {2, 17, "W", "Windows Media Player"},
                   {3, 19, "BSPlayer", "BSPlayer"}};
    // DetectPlayer is called with just the row code, bypassing settings and DetectMedia; the code
    // is streamed so a failure names its row.
    for (const char *code : {"08#", "09#", "10#"})
        EXPECT_EQ(DetectPlayer(QString::fromLatin1(code), sys).Title, QString()) << code;
}

TEST(Rows, MediaExtensionCut)
{
    // The expected results show the cut keeps text up to the end of the last media extension,
    // matches the extension regardless of case ("RM"), prefers ".rmvb" over stopping at ".rm", and
    // returns an empty string when no extension occurs.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"Title 05.rmvb - MPC", "Title 05.rmvb"}, {"Title.RM 05", "Title.RM"}, {"Navigator.avi x", "Navigator.avi"},
        {"a.mkv b.avi", "a.mkv b.avi"},           {"no extension", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CutAfterMediaExtension(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// One browser case; text is the expected DetectMedia text.
struct BrowserCase {
    const char *browser;
    int site;
    TListedProcess process;
    TListedWindow window;
    const char *text; // nullptr: nothing
};

TEST(Browsers, TitlesAreNormalisedThenShaped)
{
    // A title for a site other than the selected one finds nothing (the YouTube title under site
    // 0), as does a window whose process id matches no listed process (the last case); bracketed
    // title words lose their brackets (the Lunascape case).
    const BrowserCase cases[] = {
        {"Firefox",
         0,
         {5, "firefox-esr", ""},
         {1, 5, "Navigator", "Crunchyroll - Watch Title Episode 5 \u2014 Mozilla Firefox"},
         "Watch Title Episode 5"},
        {"Firefox",
         0,
         {5, "firefox", ""},
         {1, 5, "firefox", "Crunchyroll - Watch Title Episode 5 - Mozilla Firefox"},
         "Watch Title Episode 5"},
        {"Firefox", 0, {5, "firefox", ""}, {1, 5, "firefox", "YouTube - Title 5 - Mozilla Firefox"}, nullptr},
        {"Chrome", 2, {6, "chromium", ""}, {1, 6, "Chromium", "YouTube - Title 06 - Chromium"}, "Title 06"},
        {"Chrome",
         2,
         {6, "google-chrome", ""},
         {1, 6, "Google-chrome", "YouTube - Title 06 - Google Chrome"},
         "Title 06"},
        {"Chrome", 1, {6, "chromium", ""}, {1, 6, "Chromium", "Title 07 | Veoh Video Network - Chromium"}, "Title 07"},
        {"Opera", 0, {7, "opera", ""}, {1, 7, "Opera", "Crunchyroll - Title 08 - Opera"}, "Title 08"},
        {"Safari",
         0,
         {8, "safari.exe", ""},
         {1, 8, "{1C03B488-D53B-4a81-97F8-754559640193}", "Crunchyroll - Title 09"},
         "Title 09"},
        {"Luna",
         0,
         {9, "luna.exe", ""},
         {1, 9, "Lunascape5MainWnd", "Lunascape5 Alpha - Crunchyroll - [Title] 10"},
         "Title 10"},
        {"IE", 4, {10, "iexplore.exe", ""}, {1, 10, "IEFrame", "Crunchyroll - T - Windows Internet Explorer"}, nullptr},
        {"Firefox", 0, {5, "firefox", ""}, {1, 6, "firefox", "Crunchyroll - Title - Mozilla Firefox"}, nullptr},
    };
    // Each case gets new settings and a new system, so no state carries over between them.
    for (const BrowserCase &c : cases) {
        TSettings settings{QString()};
        // Players are turned off so only the browser path can produce text.
        settings.PlgOpt_Recognition_UsePlayer = false;
        settings.PlgOpt_Recognition_UseWeb = true;
        // The browser setting is the name's position in this list: Firefox 0, Chrome 1, IE 2,
        // Opera 3, Safari 4, Luna 5.
        settings.PlgOpt_Recognition_WebBrowser = int(
            QStringList{"Firefox", "Chrome", "IE", "Opera", "Safari", "Luna"}.indexOf(QString::fromLatin1(c.browser)));
        settings.PlgOpt_Recognition_WebStreamingSite = c.site;
        TListedPlayerSystem sys;
        sys.processes = {c.process};
        sys.windows = {c.window};
        TPlayerDetection detection(settings, sys);
        // The window title is printed on failure to tell the cases apart.
        EXPECT_EQ(detection.DetectMedia().Text, c.text ? QString::fromUtf8(c.text) : kNoMedia)
            << c.window.Title.toStdString();
    }
}

TEST(Shaping, SuffixAndMarker)
{
    // Each case gives ShapeDetectedText's five arguments and the expected output.
    const struct {
        const char *text, *suffix, *marker;
        bool player, web;
        const char *out;
    } cases[] = {
        {"Title 05.rm - RealPlayer", " - RealPlayer", "", true, false, "Title 05.rm"},
        {"a - MPV - mpv", " - mpv", "", true, false, "a"},
        {"Title - Kestrel Network Player", "", "", true, false, "Title - Kestrel Network Player"},
        {"Title 05 - RealPlayer", " - RealPlayer", "", false, false, "Title 05 - RealPlayer"},
        {"Crunchyroll - W 5 - Mozilla Firefox", " - Mozilla Firefox", "Crunchyroll - ", false, true, "W 5"},
        // Players and browser both on: the browser's marker still goes.
        {"YouTube - W 5 - Google Chrome", " - Google Chrome", "YouTube - ", true, true, "W 5"},
        {"Lunascape5 Alpha - [T] x", "Lunascape5 Alpha - ", "", true, true, "T x"},
        {"Title 05.rm - RealPlayer", " - RealPlayer", "YouTube - ", true, true, "Title 05.rm"},
        {"Lunascape5 Alpha - [T] x LUNASCAPE5 alpha - ", "Lunascape5 Alpha - ", "", false, true, "T x "},
    };
    // The expected outputs show the suffix is removed regardless of case and more than once ("a -
    // MPV - mpv" gives "a"), an empty suffix keeps text whole, nothing is removed with both flags
    // off, a marker absent from the text changes nothing, and bracket characters are dropped.
    for (const auto &c : cases)
        EXPECT_EQ(ShapeDetectedText(QString::fromUtf8(c.text), QString::fromUtf8(c.suffix), QString::fromUtf8(c.marker),
                                    c.player, c.web),
                  QString::fromUtf8(c.out))
            << c.text;
}

// The network player line comes first, so while the hook returns text it wins over the running
// mpv.
TEST(DetectMedia, NetworkPlayerTextIsKeptWhole)
{
    TSettings settings{QString()};
    settings.PlgRecognitionPlayers = {"17# < Network Player >", "24# MPV"};
    TListedPlayerSystem sys;
    sys.processes = {{10, "mpv", kMkv}};
    TDetectionHooks hooks;
    QString received = QStringLiteral("Title 05.mkv - Kestrel Network Player");
    // The lambda captures received by reference, so clearing it below changes what the next
    // DetectMedia call sees.
    hooks.networkPlayerText = [&] { return received; };
    TPlayerDetection detection(settings, sys, hooks);
    // The network text is returned unshaped and no player suffix is recorded.
    EXPECT_EQ(detection.DetectMedia().Text, received);
    EXPECT_EQ(detection.CurrentPlayerSuffix(), QString());
    received.clear();
    // With the hook returning an empty string, detection falls through to the next enabled row and
    // finds mpv's open file.
    EXPECT_EQ(detection.DetectMedia().Text, kMkv);
}

// Settings are left at their defaults here, so the default player list must include mpv.
TEST(DetectMedia, BusyBracketsTheTickAndABusyProgramSkips)
{
    TSettings settings{QString()};
    TListedPlayerSystem sys;
    sys.processes = {{10, "mpv", kMkv}};
    QList<int> events;
    bool busy = false;
    TDetectionHooks hooks;
    hooks.isBusy = [&] { return busy; };
    // The numbers only mark which hook ran; the check below compares their order.
    hooks.busyOn = [&] { events << 15025; };
    hooks.busyOff = [&] { events << 15026; };
    TPlayerDetection detection(settings, sys, hooks);
    EXPECT_EQ(detection.DetectMedia().Status, DetectStatus::Found);
    // A tick that runs calls busyOn and then busyOff, once each.
    EXPECT_EQ(events, (QList<int>{15025, 15026}));

    busy = true;
    // Processes are cleared before the busy tick, yet the result is Skipped rather than Nothing,
    // so a busy tick reads no lists.
    sys.processes.clear();
    const TDetection skipped = detection.DetectMedia();
    EXPECT_EQ(skipped.Status, DetectStatus::Skipped);
    EXPECT_EQ(skipped.Text, QString());
    // A skipped tick calls neither busyOn nor busyOff and keeps the previous suffix.
    EXPECT_EQ(events.size(), 2);
    EXPECT_EQ(detection.CurrentPlayerSuffix(), QStringLiteral(" - mpv"));

    busy = false;
    EXPECT_EQ(detection.DetectMedia().Status, DetectStatus::Nothing);
    // A tick that finds nothing clears the suffix but keeps the last player's exe.
    EXPECT_EQ(detection.CurrentPlayerSuffix(), QString());
    EXPECT_EQ(detection.CurrentPlayerExe(), QStringLiteral("mpv.exe")); // kept
}

TEST(DetectMedia, PlayerWindowHandle)
{
    const struct {
        const char *code;
        TListedProcess process;
        QList<TListedWindow> windows;
        // PlayerWindowHandle after the call: the second VLC window when two exist, JetAudio's
        // first window (the one with the bracketed title), and 0 for mpv and for VLC with one
        // window.
        quint32 handle;
        quint32 picture; // the window a live thumbnail shows
    } cases[] = {
        {"11#", {10, "vlc", kMkv}, {{7, 10, "vlc", "a", true}, {8, 10, "vlc", "b", true}}, 8, 8},
        {"11#", {10, "vlc", kMkv}, {{7, 10, "vlc", "a", true}}, 0, 7},
        {"16#", {11, "JetAudio.exe", ""}, {{5, 11, "J", "[V] T", true}, {6, 11, "J", "x", true}}, 5, 5},
        {"24#", {12, "mpv", kMkv}, {{7, 12, "mpv", "a", true}, {8, 12, "mpv", "b", true}}, 0, 7},
        {"24#", {12, "mpv", kMkv}, {}, 0, 0},
    };
    // Each case enables just one row code and lists one process.
    for (const auto &c : cases) {
        TSettings settings{QString()};
        settings.PlgRecognitionPlayers = {QString::fromLatin1(c.code)};
        TListedPlayerSystem sys;
        sys.processes = {c.process};
        sys.windows = c.windows;
        TPlayerDetection detection(settings, sys);
        // A fatal assertion ends the whole test, so later cases are skipped when a row finds
        // nothing; the handles are only checked after a Found.
        ASSERT_EQ(detection.DetectMedia().Status, DetectStatus::Found) << c.code;
        EXPECT_EQ(detection.PlayerWindowHandle(), c.handle) << c.code;
        EXPECT_EQ(detection.PlayerPictureWindow(), c.picture) << c.code;
    }
}

TEST(DetectMedia, DefaultListAndSettingsLabels)
{
    TSettings settings{QString()};
    // Settings built as elsewhere here start with exactly the default enabled list.
    EXPECT_EQ(EnabledPlayers(settings), DefaultEnabledPlayers());
    // An emptied list watches no player.
    settings.PlgRecognitionPlayers.clear();
    // An empty list is not refilled with the defaults.
    EXPECT_TRUE(EnabledPlayers(settings).isEmpty());
    EXPECT_LT(DefaultEnabledPlayers().indexOf(QStringLiteral("11# VLC (all versions)")),
              DefaultEnabledPlayers().indexOf(QStringLiteral("01# MPC (all versions)")));
    // MPRIS comes after mpv and VLC, whose own rows know more.
    EXPECT_EQ(DefaultEnabledPlayers().indexOf(QStringLiteral("25# MPRIS (players on D-Bus)")), 2);
    // Counts every player row, whether enabled or not.
    EXPECT_EQ(AllPlayers().size(), 23);
    // Both calls return an empty string for an index outside their range.
    EXPECT_EQ(BrowserName(6), QString());
    EXPECT_EQ(StreamingSiteMarker(-1), QString());
}

} // namespace

// Each case lists the MPRIS players on the bus, then the expected text and exe for row "25#".
TEST(DetectMedia, MprisRowTakesThePlayingPlayersFileOrTitle)
{
    using P = platform::TMprisPlayer;
    struct Case {
        const char *what;
        QList<P> players;
        const char *text, *exe;
    };
    // Shown by the cases: a file URL is percent-decoded to a local path, a non-file URL gives the
    // title instead, a playing player beats a paused one listed earlier, a paused one alone still
    // counts, stopped players and players naming nothing give nothing, and the exe is the bus name
    // after "org.mpris.MediaPlayer2." without its ".instance" part.
    const Case cases[] = {
        {"a file plays",
         {{"org.mpris.MediaPlayer2.mpv", "file:///v/%5BGrp%5D%20Show%20-%2005.mkv", "x", "Playing"}},
         "/v/[Grp] Show - 05.mkv",
         "mpv"},
        {"a page plays: its title",
         {{"org.mpris.MediaPlayer2.chromium.instance4242", "https://site/watch/1", "Show Episode 5", "Playing"}},
         "Show Episode 5",
         "chromium"},
        {"playing before paused",
         {{"org.mpris.MediaPlayer2.vlc", "file:///a/Paused - 01.mkv", "", "Paused"},
          {"org.mpris.MediaPlayer2.mpv", "file:///a/Playing - 02.mkv", "", "Playing"}},
         "/a/Playing - 02.mkv",
         "mpv"},
        {"paused alone",
         {{"org.mpris.MediaPlayer2.vlc", "file:///a/Paused - 01.mkv", "", "Paused"}},
         "/a/Paused - 01.mkv",
         "vlc"},
        {"stopped", {{"org.mpris.MediaPlayer2.vlc", "file:///a/Old - 01.mkv", "", "Stopped"}}, "", ""},
        {"nothing named", {{"org.mpris.MediaPlayer2.vlc", "", "", "Playing"}}, "", ""},
        {"no players", {}, "", ""},
    };
    for (const Case &c : cases) {
        // Names the failing case, since the loop shares one test.
        SCOPED_TRACE(c.what);
        TListedPlayerSystem sys;
        sys.mpris = c.players;
        const TRowResult row = DetectPlayer(QStringLiteral("25#"), sys);
        EXPECT_EQ(row.Title, QString::fromUtf8(c.text));
        EXPECT_EQ(row.Exe, QString::fromUtf8(c.exe));
    }
}
