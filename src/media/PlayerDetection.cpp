/*
 * Finds the media title that a running player or browser shows, through an IPlayerSystem that
 * either asks the live system (process list, X11 windows, MPRIS players on the session bus) or
 * answers from fixed lists. DetectPlayer picks a row function by the line's three-character code;
 * each row checks that its process runs, reads a window title or the file being played, and
 * returns the text, the suffix that marks the player and the exe. TPlayerDetection::DetectMedia
 * tries the enabled lines in order and stops at the first hit, lets a browser hit replace it, then
 * ShapeDetectedText cuts the suffix and the site marker. The live system caches process lookups
 * until BeginTick clears them, and DetectMedia calls it before any lookup. The suffix and exe it
 * keeps are what PlayerWindowHandle and PlayerPictureWindow later use.
 */
#include "media/PlayerDetection.h"

#include "core/Shell.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "platform/Processes.h"

#include <algorithm>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace kestrel {

using platform::TWindowEntry;

namespace {

constexpr auto CI = Qt::CaseInsensitive;
constexpr auto CS = Qt::CaseSensitive;

// Turns the Latin-1 literals of the tables below into QStrings.
QString S(const char *text)
{
    return QString::fromLatin1(text);
}

// The first of the executables that runs: its name and first process.
struct RunningExe {
    QString Exe;
    quint32 Pid = 0;
};
// Executables are tried in the order given, so the first one with any process wins, even when a
// later one also runs; Pid is the first pid the system lists for it.
std::optional<RunningExe> firstRunning(IPlayerSystem &sys, std::initializer_list<const char *> exes)
{
    for (const char *exe : exes) {
        const QList<quint32> pids = sys.Processes(S(exe));
        if (!pids.isEmpty())
            return RunningExe{S(exe), pids.first()};
    }
    return std::nullopt;
}

// Several instances may run: the first that plays something counts.
QString playingFileOf(IPlayerSystem &sys, const QString &exe)
{
    // An empty PlayingFile means that process plays nothing; the result is empty when no instance
    // plays anything.
    for (quint32 pid : sys.Processes(exe)) {
        const QString file = sys.PlayingFile(pid);
        if (!file.isEmpty())
            return file;
    }
    return {};
}

// Only the first taskbar window counts; the result is empty when the process has none.
QString taskbarTitle(IPlayerSystem &sys, quint32 pid)
{
    const QList<TWindowEntry> windows = sys.TaskbarWindows(pid);
    return windows.isEmpty() ? QString() : windows.first().Title;
}

QString classTitle(IPlayerSystem &sys, const QString &className)
{
    const auto w = sys.ClassWindow(className);
    return w ? w->Title : QString();
}

// An existing file's full path becomes its name.
QString fileNameIfExists(IPlayerSystem &sys, const QString &text)
{
    // Only an absolute path that the system reports as an existing file is shortened, e.g.
    // "/v/Show 05.mkv" becomes "Show 05.mkv"; relative or missing paths come back unchanged.
    if (QFileInfo(text).isAbsolute() && sys.FileExists(text))
        return QFileInfo(text).fileName();
    return text;
}

// Deletes from the start through the first "." and the character after it.
QString dropThroughFirstDot(const QString &text)
{
    // Skips a leading track number, e.g. "12. Show 05 - Winamp" becomes "Show 05 - Winamp". With
    // no dot the text is unchanged, and a dot as the last character leaves it empty.
    const qsizetype dot = text.indexOf(QLatin1Char('.'), 0, CS);
    return dot < 0 ? text : text.mid(dot + 2);
}

QString trimEnd(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

QString trimStart(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// The suffix is appended to the file so that ShapeDetectedText can cut it off again as it does for
// title-based rows.
TRowResult playingFileRow(IPlayerSystem &sys, const char *exe, const char *suffix)
{
    const QString file = playingFileOf(sys, S(exe));
    if (file.isEmpty())
        return {};
    return {file + S(suffix), S(suffix), S(exe)};
}

// A taskbar title that must contain the suffix, unchanged.
TRowResult taskbarSuffixRow(IPlayerSystem &sys, const char *exe, const char *suffix)
{
    // Only the first running process's first taskbar window is examined.
    const auto run = firstRunning(sys, {exe});
    if (!run)
        return {};
    const QString title = taskbarTitle(sys, run->Pid);
    if (!title.contains(S(suffix), CI))
        return {};
    return {title, S(suffix), S(exe)};
}

// Any of the listed executables enables the row, but the window is then found by class alone. The
// reported suffix and exe are always those of the first variant; since the title has already lost
// every tail, ShapeDetectedText finds no suffix in it and leaves the file name as it is.
TRowResult mpcRow(IPlayerSystem &sys)
{
    if (!firstRunning(sys,
                      {"mplayerc.exe", "mpc-hc.exe", "mplayerc64.exe", "mpc-hc64.exe", "mpc-be.exe", "mpc-be64.exe",
                       "mpc-hc_nvo.exe", "mpc-hc_nvo64.exe", "mpc-hc64_nvo.exe"}))
        return {};
    auto window = sys.ClassWindow(S("MediaPlayerClassicW"));
    if (!window)
        window = sys.ClassWindow(S("MPC-BE"));
    if (!window)
        return {};
    // CutAfterMediaExtension returns an empty string when no known extension occurs, and that ends
    // the row at the isEmpty check below.
    QString title = CutAfterMediaExtension(window->Title);
    for (const char *tail :
         {" - Media Player Classic", " - Media Player Classic Homecinema", " - MPC-HC", " - MPC-BE"}) {
        const qsizetype at = title.indexOf(S(tail), 0, CS);
        if (at >= 0)
            title.truncate(at);
    }
    title = fileNameIfExists(sys, title.trimmed());
    if (title.isEmpty())
        return {};
    return {title, S(" - Media Player Classic"), S("mplayerc.exe")};
}

// Unlike the taskbar rows, every window of every MPUI process is searched, and the first title
// holding the suffix is returned unchanged.
TRowResult mpuiRow(IPlayerSystem &sys)
{
    const char *suffix = " - MPlayer for Windows";
    for (quint32 pid : sys.Processes(S("MPUI.exe")))
        for (const TWindowEntry &w : sys.Windows(pid))
            if (w.Title.contains(S(suffix), CI))
                return {w.Title, S(suffix), S("MPUI.exe")};
    return {};
}

TRowResult gomRow(IPlayerSystem &sys)
{
    if (!firstRunning(sys, {"gom.exe"}))
        return {};
    const QString title = classTitle(sys, S("GomPlayer1.x"));
    if (!title.contains(S(" - GOM Player"), CI))
        return {};
    return {title, S(" - GOM Player"), S("gom.exe")};
}

// "RealPlayer: " is 12 characters, so "RealPlayer: show.rm" becomes "show.rm - RealPlayer".
TRowResult realRow(IPlayerSystem &sys)
{
    const auto run = firstRunning(sys, {"realplay.exe"});
    if (!run)
        return {};
    const QString title = taskbarTitle(sys, run->Pid);
    if (!title.contains(S("RealPlayer: "), CI))
        return {};
    return {title.mid(12) + S(" - RealPlayer"), S(" - RealPlayer"), S("realplay.exe")};
}

// A missing answer to the player message, or an answer below 2, means no row.
TRowResult winampRow(IPlayerSystem &sys)
{
    if (!firstRunning(sys, {"winamp.exe"}))
        return {};
    const auto window = sys.ClassWindow(S("Winamp v1.x"));
    if (!window || !window->Title.contains(S(" - Winamp"), CI))
        return {};
    const auto playing = sys.SendPlayerMessage(window->Handle, 1024, 0, 501);
    if (!playing || *playing < 2)
        return {};
    // E.g. "3. Show 05 - Winamp" becomes "Show 05" after the dot and the 9-character " - Winamp"
    // go, then "Show 05.avi - Winamp".
    QString title = dropThroughFirstDot(window->Title);
    const qsizetype at = title.indexOf(S(" - Winamp"), 0, CI);
    if (at >= 0)
        title.remove(at, 9);
    title = trimEnd(title) + S(".avi") + S(" - Winamp");
    return {title, S(" - Winamp"), S("winamp.exe")};
}

// The taskbar title only confirms that the player runs; the name comes from the File0 registry
// value, and the fixed name "abc.avi" is used when that path is relative or no file exists there.
TRowResult wmp11Row(IPlayerSystem &sys)
{
    const auto run = firstRunning(sys, {"wmplayer.exe"});
    if (!run || !taskbarTitle(sys, run->Pid).contains(S("Windows Media Player"), CI))
        return {};
    const auto value = sys.RegistryValue(S("Software\\Microsoft\\MediaPlayer\\Player\\RecentFileList"), S("File0"));
    if (!value)
        return {};
    QString title = *value;
    title = QFileInfo(title).isAbsolute() && sys.FileExists(title) ? QFileInfo(title).fileName() : S("abc.avi");
    return {title + S(" - Windows Media Player"), S(" - Windows Media Player"), S("wmplayer.exe")};
}

// Needs a taskbar title, the BSPlayer class window, a state reply of 1 or 2 and a copy-data
// answer; without any of these there is no row.
TRowResult bsplayerRow(IPlayerSystem &sys)
{
    const auto run = firstRunning(sys, {"bsplayer.exe"});
    if (!run || taskbarTitle(sys, run->Pid).isEmpty())
        return {};
    const auto control = sys.ClassWindow(S("BSPlayer"));
    if (!control)
        return {};
    const auto state = sys.SendPlayerMessage(control->Handle, 1026, 65794, 0);
    if (!state || (*state != 1 && *state != 2))
        return {};
    const auto answer = sys.CopyDataQuery(control->Handle, 65803);
    if (!answer)
        return {};
    const QString file = *answer;
    const QString title =
        QFileInfo(file).isAbsolute() && sys.FileExists(file) ? QFileInfo(file).fileName() : S("abc.avi");
    return {title + S(" - BSPlayer"), S(" - BSPlayer"), S("bsplayer.exe")};
}

TRowResult splashRow(IPlayerSystem &sys)
{
    const auto run = firstRunning(sys, {"SplashLite.exe", "SplashPro.exe"});
    if (!run)
        return {};
    // SplashLite's file is tried before SplashPro's whichever exe firstRunning found, while the
    // row reports that found exe.
    QString file = playingFileOf(sys, S("SplashLite.exe"));
    if (file.isEmpty())
        file = playingFileOf(sys, S("SplashPro.exe"));
    if (file.isEmpty())
        return {};
    return {file + S(" - Splash Player"), S(" - Splash Player"), run->Exe};
}

// E.g. "2. Show 05 (00:12)" becomes "Show 05 " after the dot and the last "(", then "Show 05.avi -
// Core Media Player".
TRowResult coreRow(IPlayerSystem &sys)
{
    const auto run = firstRunning(sys, {"CorePlayer.exe"});
    if (!run)
        return {};
    QString title = taskbarTitle(sys, run->Pid);
    if (!title.contains(QLatin1Char('(')))
        return {};
    title = dropThroughFirstDot(title);
    const qsizetype paren = title.lastIndexOf(QLatin1Char('('));
    if (paren >= 0)
        title.truncate(paren);
    title = title.trimmed() + S(".avi") + S(" - Core Media Player");
    return {title, S(" - Core Media Player"), S("CorePlayer.exe")};
}

TRowResult kmplayerRow(IPlayerSystem &sys)
{
    const char *suffix = " - The KMPlayer";
    const auto run = firstRunning(sys, {"KMPlayer.exe"});
    if (!run)
        return {};
    QString title = taskbarTitle(sys, run->Pid);
    if (!title.contains(S(suffix), CI))
        return {};
    // A leading "[3/12] " style counter is removed only when the text starts with "[" and a "/"
    // comes before the first "]".
    const qsizetype slash = title.indexOf(QLatin1Char('/'));
    const qsizetype close = title.indexOf(QLatin1Char(']'));
    if (title.startsWith(QLatin1Char('[')) && slash >= 0 && close > slash)
        title.remove(0, close + 1);
    title = trimStart(title);
    // Checked again because the removed group could have held the suffix.
    if (!title.contains(S(suffix), CI))
        return {};
    return {title, S(suffix), S("KMPlayer.exe")};
}

TRowResult jetaudioRow(IPlayerSystem &sys)
{
    const auto run = firstRunning(sys, {"JetAudio.exe"});
    if (!run)
        return {};
    const QString title = taskbarTitle(sys, run->Pid);
    const qsizetype close = title.indexOf(S("] "), 0, CS);
    if (!title.contains(QLatin1Char('[')) || close < 0)
        return {};
    // The text after the first "] " plus the suffix; a title without "[" gives no row.
    return {title.mid(close + 2) + S(" - JetAudio"), S(" - JetAudio"), S("JetAudio.exe")};
}

// The suffix is not appended, so shaping leaves the name as it is; " - Pot Player" is also absent
// from PlayerWindowHandle's map.
TRowResult potplayerRow(IPlayerSystem &sys)
{
    const auto run = firstRunning(sys, {"PotPlayerMini.exe", "PotPlayerMini64.exe"});
    if (!run)
        return {};
    const QString file = playingFileOf(sys, run->Exe);
    // A file that is exactly "PotPlayer" is refused, the same as no file.
    if (file.isEmpty() || file == S("PotPlayer"))
        return {};
    return {fileNameIfExists(sys, file), S(" - Pot Player"), run->Exe};
}

// Processes and window classes of the browser rows.
struct BrowserRow {
    const char *Name;
    const char *Exe;
    // nullptr: the first taskbar window of the browser's processes gives the title.
    const char *Class;
    const char *MustContain; // nullptr: the suffix is appended instead
    // Also how ShapeDetectedText tells browser text from player text.
    const char *Suffix;
};
// Looked up by Name in DetectBrowser; the names match BrowserName's indices.
constexpr BrowserRow kBrowsers[] = {
    {"Firefox", "firefox.exe", "MozillaUIWindowClass", " - Mozilla Firefox", " - Mozilla Firefox"},
    {"Chrome", "chrome.exe", nullptr, nullptr, " - Google Chrome"},
    {"IE", "iexplore.exe", "IEFrame", " - Windows Internet Explorer", " - Windows Internet Explorer"},
    {"Opera", "opera.exe", "OpWindow", " - Opera", " - Opera"},
    {"Safari", "safari.exe", "{1C03B488-D53B-4a81-97F8-754559640193}", nullptr, " - Safari"},
    {"Luna", "luna.exe", "Lunascape5MainWnd", "Lunascape5 Alpha - ", "Lunascape5 Alpha - "},
};

// The browser's main window here has no class of its own: the first window
// of its processes stands in for it.
QString firstWindowTitle(IPlayerSystem &sys, const QList<quint32> &pids, bool taskbarOnly)
{
    // Processes are tried in order, and the first one with any window of the chosen kind gives the
    // title.
    for (quint32 pid : pids) {
        const QList<TWindowEntry> windows = taskbarOnly ? sys.TaskbarWindows(pid) : sys.Windows(pid);
        if (!windows.isEmpty())
            return windows.first().Title;
    }
    return {};
}

} // namespace

// The base system answers none of these three queries, so the Winamp, WMP 11 and BSPlayer rows
// find nothing on any system that does not override them.
std::optional<qint64> IPlayerSystem::SendPlayerMessage(quint32, int, qint64, qint64)
{
    return std::nullopt;
}

std::optional<QString> IPlayerSystem::CopyDataQuery(quint32, int)
{
    return std::nullopt;
}

std::optional<QString> IPlayerSystem::RegistryValue(const QString &, const QString &)
{
    return std::nullopt;
}

// Extensions are tried in list order, not by where they occur, and the cut keeps the extension:
// "Show 05.mkv - MPC-HC" becomes "Show 05.mkv". ".rmvb" is tried before ".rm" so it is not cut
// short. The result is empty when no extension matches.
QString CutAfterMediaExtension(const QString &title)
{
    for (const char *ext :
         {".avi", ".mpg", ".mp4", ".rmvb", ".mkv", ".mov", ".ogm", ".divx", ".vob", ".wmv", ".flv", ".rm", ".3gp"}) {
        const qsizetype at = title.indexOf(S(ext), 0, CI);
        if (at >= 0)
            return title.left(at + qsizetype(strlen(ext)));
    }
    return {};
}

QString NormaliseBrowserTitle(const QString &browser, const QString &title)
{
    // The Firefox tails, after a hyphen, en dash or em dash, all become " - Mozilla Firefox" so
    // that the row's MustContain check passes.
    static const QRegularExpression firefox(
        QStringLiteral("\\s[-\u2013\u2014]\\s(Mozilla Firefox|Firefox|Firefox ESR|Mozilla Firefox Private Browsing)$"));
    static const QRegularExpression chrome(QStringLiteral("\\s[-\u2013\u2014]\\s(Chromium|Google Chrome)$"));
    QString t = title;
    // Chrome's tail is removed outright because its row has no MustContain and DetectBrowser
    // appends " - Google Chrome" again, e.g. "Show – Chromium" becomes "Show - Google Chrome".
    if (browser == S("Firefox"))
        t.replace(firefox, QStringLiteral(" - Mozilla Firefox"));
    else if (browser == S("Chrome"))
        t.remove(chrome);
    return t;
}

// Any player on the session bus: the first that plays, else the first
// paused; its file when it names one, else the title it shows.
TRowResult mprisRow(IPlayerSystem &sys)
{
    const QList<platform::TMprisPlayer> players = sys.MprisPlayers();
    // Two passes so that any playing player wins over a paused one; within a status the bus's list
    // order decides.
    for (const QString &status : {S("Playing"), S("Paused")}) {
        for (const platform::TMprisPlayer &p : players) {
            if (p.Status != status)
                continue;
            const QUrl url(p.Url);
            // A local file's path is preferred, then the shown title, then the raw URL; a player
            // with all three empty is skipped.
            QString text = url.isLocalFile() ? url.toLocalFile() : p.Title;
            if (text.isEmpty())
                text = p.Url;
            if (!text.isEmpty())
                return {text, {}, platform::MprisPlayerName(p.Service)};
        }
    }
    return {};
}

TRowResult DetectPlayer(const QString &code, IPlayerSystem &sys)
{
    // Only the first three characters count; unknown codes, "17#" among them (DetectMedia handles
    // it), give an empty row.
    const QString c = code.left(3);
    if (c == S("01#"))
        return mpcRow(sys);
    if (c == S("04#"))
        return mpuiRow(sys);
    if (c == S("05#"))
        return taskbarSuffixRow(sys, "zplayer.exe", " - Zoom Player");
    if (c == S("06#"))
        return gomRow(sys);
    if (c == S("07#"))
        return realRow(sys);
    if (c == S("08#"))
        return winampRow(sys);
    if (c == S("09#"))
        return wmp11Row(sys);
    if (c == S("20#"))
        return playingFileRow(sys, "wmplayer.exe", " - Windows Media Player");
    if (c == S("22#"))
        return playingFileRow(sys, "ehshell.exe", " - Windows Media Center");
    if (c == S("23#"))
        return playingFileRow(sys, "Kodi.exe", " - Kodi");
    if (c == S("10#"))
        return bsplayerRow(sys);
    if (c == S("11#"))
        return playingFileRow(sys, "vlc.exe", " - VLC media player");
    if (c == S("21#"))
        return splashRow(sys);
    if (c == S("12#"))
        return coreRow(sys);
    if (c == S("13#"))
        return kmplayerRow(sys);
    if (c == S("14#"))
        return playingFileRow(sys, "DivX Plus Player.exe", " - DivX Player");
    if (c == S("15#"))
        return taskbarSuffixRow(sys, "smplayer.exe", " - SMPlayer");
    if (c == S("16#"))
        return jetaudioRow(sys);
    if (c == S("18#"))
        return potplayerRow(sys);
    if (c == S("19#"))
        return taskbarSuffixRow(sys, "splayer.exe", " - SPlayer");
    if (c == S("24#"))
        return playingFileRow(sys, "mpv.exe", " - mpv");
    if (c == S("25#"))
        return mprisRow(sys);
    return {};
}

TRowResult DetectBrowser(const QString &browser, const QString &siteMarker, IPlayerSystem &sys)
{
    // An empty marker (an unknown site index) disables browser detection entirely.
    if (siteMarker.isEmpty())
        return {};
    for (const BrowserRow &row : kBrowsers) {
        if (browser != S(row.Name))
            continue;
        const QList<quint32> pids = sys.Processes(S(row.Exe));
        // Only the first row whose Name matches is used; when its exe does not run there is no
        // result, even though no other row is tried.
        if (pids.isEmpty())
            return {};
        QString title;
        if (!row.Class) {
            title = firstWindowTitle(sys, pids, true);
        } else if (const auto w = sys.ClassWindow(S(row.Class))) {
            title = w->Title;
        } else {
            title = firstWindowTitle(sys, pids, false);
        }
        title = NormaliseBrowserTitle(browser, title);
        if (row.MustContain && !title.contains(S(row.MustContain), CS))
            return {};
        if (!row.MustContain)
            title += S(row.Suffix);
        // The marker must occur with its exact case here, while ShapeDetectedText removes it in
        // any case.
        if (!title.contains(siteMarker, CS))
            return {};
        return {title, S(row.Suffix), S(row.Exe)};
    }
    return {};
}

QString ShapeDetectedText(const QString &text, const QString &suffix, const QString &siteMarker, bool usePlayer,
                          bool useWeb)
{
    QString result = text;
    // The no-media text and empty suffixes (network player, MPRIS, Pot Player) pass through
    // unchanged.
    if (result == kNoMedia || suffix.isEmpty())
        return result;
    // A browser's text is shaped by the web rule alone: cutting the suffix
    // first as for a player would leave the site marker in place.
    const bool fromBrowser = std::any_of(std::begin(kBrowsers), std::end(kBrowsers),
                                         [&](const BrowserRow &row) { return suffix == S(row.Suffix); });
    // Player-style cutting applies to browser text only when the web rule is off.
    if (usePlayer && !(useWeb && fromBrowser) && result.contains(suffix, CI))
        result.truncate(result.indexOf(suffix, 0, CI));
    if (useWeb && result.contains(suffix, CI)) {
        // Luna's suffix is a prefix, so truncating at it would empty the text; the brackets and
        // the prefix are removed instead.
        if (suffix == S("Lunascape5 Alpha - ")) {
            result.remove(QLatin1Char('['));
            result.remove(QLatin1Char(']'));
            result.remove(suffix, CI);
        } else {
            // E.g. "Crunchyroll - Show Episode 5 - Mozilla Firefox" becomes "Crunchyroll - Show
            // Episode 5", then "Show Episode 5" once the marker goes.
            result.truncate(result.indexOf(suffix, 0, CI));
        }
        if (!siteMarker.isEmpty() && result.contains(siteMarker, CI))
            result.remove(siteMarker, CI);
    }
    return result;
}

QString BrowserName(int index)
{
    static const char *names[] = {"Firefox", "Chrome", "IE", "Opera", "Safari", "Luna"};
    // An index outside 0 to 5 gives an empty name, which matches no browser row.
    return index >= 0 && index < 6 ? S(names[index]) : QString();
}

QString StreamingSiteMarker(int index)
{
    static const char *markers[] = {"Crunchyroll - ", " | Veoh Video Network", "YouTube - ",
                                    " | Watch Anime Online - Anime Series, Anime Episodes"};
    return index >= 0 && index < 4 ? S(markers[index]) : QString();
}

QStringList AllPlayers()
{
    // DetectMedia reads only the first three characters of each line, so the code prefix is what
    // matters; "17#" is answered by the networkPlayerText hook.
    return {S("01# MPC (all versions)"),
            S("04# MPlayer (MPUI)"),
            S("05# Zoom Player"),
            S("06# GOM Player"),
            S("07# Real Player"),
            S("08# Winamp"),
            S("09# WMP 11"),
            S("20# WMP 12 (Windows7)"),
            S("10# BSPlayer"),
            S("11# VLC (all versions)"),
            S("12# The Core Media Player"),
            S("13# KMPlayer"),
            S("14# DivX Player"),
            S("15# SMPlayer"),
            S("16# JetAudio"),
            S("18# PotPlayer (Korean)"),
            S("19# SPlayer"),
            S("17# < Network Player >"),
            S("21# Splash Lite/Pro"),
            S("22# Windows Media Center"),
            S("23# Kodi"),
            S("24# MPV"),
            S("25# MPRIS (players on D-Bus)")};
}

QStringList DefaultEnabledPlayers()
{
    return TSettings::DefaultRecognitionPlayers();
}

QStringList EnabledPlayers(const TSettings &settings)
{
    return settings.PlgRecognitionPlayers;
}

TDetectionHooks ShellHooks(IShell &shell)
{
    TDetectionHooks hooks;
    // Each hook holds shell by reference, so shell must outlive the hooks and any detection using
    // them.
    hooks.isBusy = [&shell] { return shell.busy(); };
    hooks.busyOn = [&shell] { shell.busyOn(); };
    hooks.busyOff = [&shell] { shell.busyOff(); };
    return hooks;
}

// Settings and the system are kept by reference and must outlive the detection.
TPlayerDetection::TPlayerDetection(const TSettings &settings, IPlayerSystem &system, TDetectionHooks hooks)
    : FSettings(settings), FSystem(system), FHooks(std::move(hooks))
{}

TDetection TPlayerDetection::DetectMedia()
{
    // A busy shell skips the tick before busyOn, so no busyOff is owed and the system is not
    // touched.
    if (FHooks.isBusy && FHooks.isBusy())
        return {DetectStatus::Skipped, {}, {}};
    if (FHooks.busyOn)
        FHooks.busyOn();
    // Refreshes the process list and empties the lookup caches; without it Processes would answer
    // from the previous tick.
    FSystem.BeginTick();

    QString result = kNoMedia;
    QString suffix;
    QString source;
    const bool usePlayer = FSettings.PlgOpt_Recognition_UsePlayer;
    const bool useWeb = FSettings.PlgOpt_Recognition_UseWeb;
    if (usePlayer) {
        for (const QString &line : EnabledPlayers(FSettings)) {
            // Lines of two characters or fewer cannot hold a code and are skipped.
            if (line.size() <= 2)
                continue;
            const QString code = line.left(3);
            if (code == S("17#")) {
                // Network text ends the search without setting a suffix, exe or FExe.
                const QString received = FHooks.networkPlayerText ? FHooks.networkPlayerText() : QString();
                if (!received.isEmpty()) {
                    result = received;
                    break;
                }
                continue;
            }
            const TRowResult row = DetectPlayer(code, FSystem);
            if (!row.Title.isEmpty()) {
                result = row.Title;
                suffix = row.Suffix;
                // FExe is set only here, so it keeps the last player row's exe across later ticks
                // that find nothing.
                source = FExe = row.Exe;
                break;
            }
        }
    }
    const QString marker = StreamingSiteMarker(FSettings.PlgOpt_Recognition_WebStreamingSite);
    // A browser hit replaces any player hit from this tick.
    if (useWeb) {
        const TRowResult row = DetectBrowser(BrowserName(FSettings.PlgOpt_Recognition_WebBrowser), marker, FSystem);
        if (!row.Title.isEmpty()) {
            result = row.Title;
            suffix = row.Suffix;
            source = row.Exe;
        }
    }
    // Stored on every tick, so it is empty after a tick that found nothing or only network text.
    FSuffix = suffix;
    if (FHooks.busyOff)
        FHooks.busyOff();

    if (result == kNoMedia)
        return {DetectStatus::Nothing, result, {}};
    return {DetectStatus::Found, ShapeDetectedText(result, suffix, marker, usePlayer, useWeb), source};
}

quint32 TPlayerDetection::PlayerWindowHandle()
{
    // Both MPC suffixes map to one exe; suffixes missing from this map give no handle.
    static const struct {
        const char *Suffix;
        const char *Exe;
    } map[] = {
        {" - Media Player Classic", "mplayerc.exe"},
        {" - Media Player Classic Homecinema", "mplayerc.exe"},
        {" - MPlayer for Windows", "MPUI.exe"},
        {" - Zoom Player", "zplayer.exe"},
        {" - GOM Player", "gom.exe"},
        {" - RealPlayer", "realplay.exe"},
        {" - Winamp", "winamp.exe"},
        {" - Windows Media Player", "wmplayer.exe"},
        {" - BSPlayer", "bsplayer.exe"},
        {" - VLC media player", "vlc.exe"},
        {" - Core Media Player", "CorePlayer.exe"},
        {" - The KMPlayer", "KMPlayer.exe"},
        {" - DivX Player", "DivX Plus Player.exe"},
        {" - SMPlayer", "smplayer.exe"},
        {" - JetAudio", "JetAudio.exe"},
        {" - SPlayer", "splayer.exe"},
    };
    QString exe;
    for (const auto &m : map)
        if (FSuffix == S(m.Suffix))
            exe = S(m.Exe);
    if (exe.isEmpty())
        return 0;
    const QList<quint32> pids = FSystem.Processes(exe);
    if (pids.isEmpty())
        return 0;
    const QList<TWindowEntry> windows = FSystem.TaskbarWindows(pids.first());
    // The handle is the second taskbar window of the first process, except for JetAudio, where it
    // is the first; too few windows give 0.
    const int index = exe == S("JetAudio.exe") ? 0 : 1;
    return index < windows.size() ? windows.at(index).Handle : 0;
}

// Falls back to the first taskbar window of any process of the last player exe found.
quint32 TPlayerDetection::PlayerPictureWindow()
{
    if (const quint32 w = PlayerWindowHandle())
        return w;
    if (FExe.isEmpty())
        return 0;
    for (quint32 pid : FSystem.Processes(FExe)) {
        const QList<TWindowEntry> windows = FSystem.TaskbarWindows(pid);
        if (!windows.isEmpty())
            return windows.first().Handle;
    }
    return 0;
}

// The running system.

TLivePlayerSystem::TLivePlayerSystem(platform::TProcessInfo &processes, platform::X11Windows &windows,
                                     platform::TMprisWatch *mpris)
    : FOwnMpris(mpris ? nullptr : std::make_unique<platform::TMprisWatch>()), FMpris(mpris ? *mpris : *FOwnMpris),
      FProcesses(processes), FWindows(windows)
{}

QList<platform::TMprisPlayer> TLivePlayerSystem::MprisPlayers()
{
    return FMpris.Players();
}

void TLivePlayerSystem::WaitForBusAnswers(int ms)
{
    // Asks once for the players before waiting so that their answers can arrive within the wait.
    FMpris.Players();
    FMpris.WaitForAnswers(ms);
}

void TLivePlayerSystem::BeginTick()
{
    FProcesses.UpdateList();
    FByName.clear();
    FByMatchName.clear();
}

QList<quint32> TLivePlayerSystem::Processes(const QString &exeName)
{
    // Answers for an exe are kept until the next BeginTick, so repeated lookups within a tick cost
    // one map search.
    const auto known = FByName.constFind(exeName);
    if (known != FByName.constEnd())
        return *known;
    const auto &items = FProcesses.RunningProcesses().Items();
    // An empty map means it is not built yet this tick; it is built once from all processes.
    if (FByMatchName.isEmpty() && !items.empty()) {
        FByMatchName.reserve(qsizetype(items.size()) * 2);
        for (const platform::TProcessItem &item : items) {
            const auto &names = item.MatchNames();
            // Each of an item's distinct non-empty match names gets its pid once: a name equal to
            // an earlier one of the same item is skipped.
            for (size_t i = 0; i < names.size(); ++i)
                if (!names[i].isEmpty() && std::find(names.begin(), names.begin() + i, names[i]) == names.begin() + i)
                    FByMatchName[names[i]].append(item.ProcessID());
        }
    }
    QList<quint32> pids;
    const QStringList wanted = platform::ExeMatchNames(exeName);
    for (const QString &name : wanted)
        pids += FByMatchName.value(name);
    // One name's list holds each item once, so only merged lists from several names need sorting
    // and deduplication.
    if (wanted.size() > 1) {
        std::sort(pids.begin(), pids.end());
        pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    }
    FByName.insert(exeName, pids);
    return pids;
}

QString TLivePlayerSystem::PlayingFile(quint32 pid)
{
    return platform::FindPlayingFileOf(pid);
}

QList<TWindowEntry> TLivePlayerSystem::Windows(quint32 pid)
{
    return FWindows.AllWindows(pid);
}

QList<TWindowEntry> TLivePlayerSystem::TaskbarWindows(quint32 pid)
{
    return FWindows.TaskbarWindows(pid);
}

std::optional<TWindowEntry> TLivePlayerSystem::ClassWindow(const QString &className)
{
    const quint32 w = FWindows.FindWindowByClass(className);
    if (!w)
        return std::nullopt;
    // The title is read up to 256 characters; the listed system's window titles are cut to the
    // same length.
    return TWindowEntry{w, FWindows.WindowTitle(w, 256)};
}

bool TLivePlayerSystem::FileExists(const QString &path)
{
    // Directories do not count as files.
    return QFileInfo(path).isFile();
}

// A system given as lists.

QList<quint32> TListedPlayerSystem::Processes(const QString &exeName)
{
    QList<quint32> pids;
    for (const TListedProcess &p : processes)
        if (platform::ExeNameMatches(exeName, p.Exe))
            pids.append(p.Pid);
    // Sorted ascending, so firstRunning takes the lowest listed pid.
    std::sort(pids.begin(), pids.end());
    return pids;
}

QString TListedPlayerSystem::PlayingFile(quint32 pid)
{
    for (const TListedProcess &p : processes)
        if (p.Pid == pid)
            return p.PlayingFile;
    return {};
}

QList<TWindowEntry> TListedPlayerSystem::Windows(quint32 pid)
{
    QList<TWindowEntry> list;
    for (const TListedWindow &w : windows)
        if (w.Pid == pid)
            list.append({w.Handle, w.Title.left(256)});
    return list;
}

QList<TWindowEntry> TListedPlayerSystem::TaskbarWindows(quint32 pid)
{
    QList<TWindowEntry> list;
    for (const TListedWindow &w : windows)
        if (w.Pid == pid && w.OnTaskbar)
            list.append({w.Handle, w.Title.left(256)});
    return list;
}

std::optional<TWindowEntry> TListedPlayerSystem::ClassWindow(const QString &className)
{
    // Classes compare case-insensitively and the first listed window wins.
    for (const TListedWindow &w : windows)
        if (w.Class.compare(className, CI) == 0)
            return TWindowEntry{w.Handle, w.Title.left(256)};
    return std::nullopt;
}

bool TListedPlayerSystem::FileExists(const QString &path)
{
    // Exact string membership: no path is normalised.
    return existingFiles.contains(path);
}

std::optional<qint64> TListedPlayerSystem::SendPlayerMessage(quint32 window, int message, qint64 wParam, qint64 lParam)
{
    // An unset callback gives no answer, as the base system does.
    return onMessage ? onMessage(window, message, wParam, lParam) : std::nullopt;
}

std::optional<QString> TListedPlayerSystem::CopyDataQuery(quint32 window, int dataId)
{
    return onCopyData ? onCopyData(window, dataId) : std::nullopt;
}

std::optional<QString> TListedPlayerSystem::RegistryValue(const QString &key, const QString &name)
{
    return onRegistry ? onRegistry(key, name) : std::nullopt;
}

QString DetectNow(const TSettings &settings)
{
    platform::TProcessInfo processes;
    platform::X11Windows windows;
    TLivePlayerSystem system(processes, windows);
    // Waits up to 400 ms for MPRIS answers so the single detection below can see those players.
    system.WaitForBusAnswers(400);
    TPlayerDetection detection(settings, system);
    // No hooks are given, so this detection is never skipped as busy and gets no network text.
    const TDetection found = detection.DetectMedia();
    QJsonObject line;
    line.insert(QStringLiteral("player"), found.Exe);
    line.insert(QStringLiteral("suffix"), detection.CurrentPlayerSuffix());
    line.insert(QStringLiteral("text"), found.Text);
    // One compact JSON line of player exe, remembered suffix and shaped text; all are empty when
    // nothing was found.
    return QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

} // namespace kestrel
