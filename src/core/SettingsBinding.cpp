/*
 * Links the settings keys to the settings window. It maps each key to its control's object name
 * and back, lists the pages and the keys each one shows, and lists the plugin buttons and the list
 * boxes. ControlShapeForKey picks a control kind, caption, range, items or radio group for a key
 * from lookup tables, in a fixed order of precedence. ValidateSettings checks pending values, read
 * through a caller's getter, against those same number and combo tables plus rules for hosts,
 * ports, addresses, paths and folders. It returns one message per bad key.
 */
#include "core/SettingsBinding.h"

#include "core/PluginEngine.h"
#include "core/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QHostAddress>
#include <QUrl>

namespace kestrel {

namespace {

// One control whose object name does not follow ruleName, paired with its key.
struct NameException {
    const char *control;
    const char *key;
};

// Controls whose names do not follow the rule.
constexpr NameException kNameExceptions[] = {
    {"System_Language", "Sys_Language"},
    {"Options_System_G15", "Opt_System_G15x"},
    {"Options_System_UseGzip", "Opt_System_UseGzip2"},
    {"PluginOptions_IRCVideo_IRCOptions", "PlgOpt_IRCVideo_IRCOpt"},
    {"PluginOptions_IRCVideo_IRCString3", "PlgOpt_IRCVideo_IRCString4"},
    {"PluginOptions_SysInfo_IRCString", "PlgOpt_SysInfo_IRCString2"},
    {"PluginOptions_Sounds_ThemeLoadError", "PlgOpt_Sounds_ThemeSaveError"},
    {"PluginOptions_Torrents_KeepTorrentsLog", "PgOpt_Torrents_KeepTorrentsLog"},
    {"PlugButtonMangaList", "PlugPanelMangaList2"},
    {"PlugButtonSysInfo", "PlugPanelSystemInfo"},
    {"PlugButtonTwitterUpdates", "PlugPanelTwitter"},
};

// Maps by prefix: "Opt_System_SSDSafe" becomes "Options_System_SSDSafe", and "PlugPanelTorrents"
// becomes "PlugButtonTorrents". Any other key gives an empty string, so such keys must be listed
// as exceptions to have a control.
QString ruleName(const QString &key)
{
    if (key.startsWith(QLatin1String("Opt_")))
        return QStringLiteral("Options_") + key.mid(4);
    if (key.startsWith(QLatin1String("PlgOpt_")))
        return QStringLiteral("PluginOptions_") + key.mid(7);
    if (key.startsWith(QLatin1String("PlugPanel")))
        return QStringLiteral("PlugButton") + key.mid(9);
    return {};
}

// Page keys plus the plugin buttons' settings keys; KeysWithoutControl reports what is missing
// from this set.
QSet<QString> keysOnPages()
{
    QSet<QString> keys;
    for (const SettingsPageDesc &p : SettingsPages())
        for (const QString &k : p.keys)
            keys.insert(k);
    for (const PluginButtonDesc &b : PluginButtons())
        keys.insert(PluginButtonKey(b));
    return keys;
}

// Both ends are allowed: ValidateSettings rejects only values below min or above max.
struct Range {
    int min, max;
};

// Integer keys edited by a slider or a spin box, with their ranges.
const QHash<QString, std::pair<ControlKind, Range>> &numberKeys()
{
    // Both ControlShapeForKey and ValidateSettings read this table, so changing a range changes
    // the control and its check together.
    static const QHash<QString, std::pair<ControlKind, Range>> keys = {
        {QStringLiteral("Opt_Visual_TrackBarMainAlpha2"), {ControlKind::Slider, {25, 255}}},
        {QStringLiteral("PlgOpt_AnimePanels_TrackBarAnimeAlpha2"), {ControlKind::Slider, {25, 255}}},
        {QStringLiteral("PlgOpt_MALUpdates_TrackBarUpdateDelay"), {ControlKind::Slider, {1, 60}}},
        {QStringLiteral("PlgOpt_AnimeList_RefreshTime"), {ControlKind::Slider, {0, 24}}},
        {QStringLiteral("PlgOpt_MangaList_RefreshTime"), {ControlKind::Slider, {0, 24}}},
        {QStringLiteral("PlgOpt_IRCVideo_IRCVBroadcastDelay"), {ControlKind::Slider, {0, 120}}},
        {QStringLiteral("PlgOpt_Sounds_SoundVolume"), {ControlKind::Slider, {0, 10000}}},
        {QStringLiteral("Opt_System_ScrollTypeLines"), {ControlKind::Spin, {1, 50}}},
        {QStringLiteral("PlgOpt_PlayNext_FindFilesAutoCheckTime"), {ControlKind::Spin, {1, 1440}}},
        {QStringLiteral("PlgOpt_Torrents_RSS_TimerIntervalMinutes"), {ControlKind::Spin, {5, 1440}}},
        {QStringLiteral("PlgOpt_IRCVideo_IRCMultiServerCount"), {ControlKind::Spin, {1, 10}}},
        {QStringLiteral("PlgOpt_IRCMusic_IRCMultiServerCount"), {ControlKind::Spin, {1, 10}}},
    };
    return keys;
}

const QHash<QString, QStringList> &comboKeys()
{
    // One list shared by the three IRC program combos.
    static const QStringList irc{QStringLiteral("mIRC"), QStringLiteral("HexChat"), QStringLiteral("Konversation")};
    static const QHash<QString, QStringList> keys = [] {
        // Sys_Language keeps its item as text; every other combo keeps an index into its items
        // (see ValidateSettings).
        QHash<QString, QStringList> k{
            {QStringLiteral("Sys_Language"),
             {QStringLiteral("English"), QStringLiteral("日本語"), QStringLiteral("한국어"), QStringLiteral("中文")}},
            {QStringLiteral("Opt_System_ProxyType"), {QStringLiteral("Socks 5")}},
            {QStringLiteral("PlgOpt_HotKeys_PlayNext_Ctrl"),
             {QStringLiteral("None"), QStringLiteral("Alt"), QStringLiteral("Ctrl"), QStringLiteral("Shift"),
              QStringLiteral("Ctrl + Alt"), QStringLiteral("Ctrl + Shift"), QStringLiteral("Alt + Shift"),
              QStringLiteral("Ctrl + Alt + Shift")}},
            {QStringLiteral("PlgOpt_IRCVideo_IRCApp"), irc},
            {QStringLiteral("PlgOpt_IRCMusic_IRCApp"), irc},
            {QStringLiteral("PlgOpt_SysInfo_IRCApp"), irc},
            {QStringLiteral("PlgOpt_Recognition_WebBrowser"),
             {QStringLiteral("Firefox"), QStringLiteral("Chromium / Chrome"), QStringLiteral("Opera")}},
            {QStringLiteral("PlgOpt_Recognition_WebStreamingSite"),
             {QStringLiteral("Crunchyroll"), QStringLiteral("Funimation"), QStringLiteral("Hulu")}},
        };
        // Each of these nine sound keys uses SoundItems() as its items.
        for (const char *s : {"NetworkError", "NewTorrents", "UpdateError", "UpdateRequired", "FileNotFound", "StartUp",
                              "ThemeSaveError", "NewThemeInstalled", "MediaNotFound"})
            k.insert(QStringLiteral("PlgOpt_Sounds_") + QLatin1String(s), SoundItems());
        return k;
    }();
    return keys;
}

// Exclusive choices: key -> group.
const QHash<QString, QString> &radioKeys()
{
    // Each key maps to the first key of its group, so "PlgOpt_MALUpdates_DirectUpdate" maps to
    // "PlgOpt_MALUpdates_NeverUpdate". A key placed in two groups would keep the later one.
    static const QHash<QString, QString> keys = [] {
        QHash<QString, QString> k;
        const QList<QStringList> groups = {
            {"PlgOpt_MALUpdates_NeverUpdate", "PlgOpt_MALUpdates_DirectUpdate", "PlgOpt_MALUpdates_ScheduledUpdate",
             "PlgOpt_MALUpdates_SmartUpdate"},
            {"PlgOpt_PlayNext_DefaultPlayNextPlayer", "PlgOpt_PlayNext_CustomPlayNextPlayer"},
            {"PlgOpt_PlayNext_FindFilesStrictScan", "PlgOpt_PlayNext_FindFilesFullScan"},
            {"PlgOpt_Notifications_EpUpdateDoNothing", "PlgOpt_Notifications_EpUpdateUseBalloon",
             "PlgOpt_Notifications_EpUpdateUseThemedWindow"},
            {"PlgOpt_IRCVideo_SendToCustomChannels", "PlgOpt_IRCVideo_SendToAllChannels"},
            {"PlgOpt_IRCMusic_SendToCustomChannels", "PlgOpt_IRCMusic_SendToAllChannels"},
            {"PlgOpt_IRCMusic_IRCWinamp", "PlgOpt_IRCMusic_IRCLastFM", "PlgOpt_IRCMusic_IRCSpotify"},
            {"PlgOpt_Torrents_uTorrentUseAnimeFolders", "PlgOpt_Torrents_uTorrentUseGlobalFolder"},
            {"PlgOpt_Torrents_PreferMKV", "PlgOpt_Torrents_PreferAVI"},
            {"PlgOpt_FileProcessing_RenameUsePattern", "PlgOpt_FileProcessing_RenameUseOnlyTag"},
        };
        for (const QStringList &g : groups)
            for (const QString &key : g)
                k.insert(key, g.first());
        return k;
    }();
    return keys;
}

// Captions the user knows; the rest are made from the key.
const QHash<QString, QString> &captions()
{
    // Looked up before captionFromKey; a key absent here gets a caption built from its name.
    static const QHash<QString, QString> c = {
        {QStringLiteral("Opt_System_UseProxy"), QStringLiteral("Use a proxy for connections")},
        {QStringLiteral("Opt_System_AutoLogin"), QStringLiteral("Log in automatically at start")},
        {QStringLiteral("Opt_System_ClientID"), QStringLiteral("List service client ID")},
        {QStringLiteral("Opt_System_StartUpWindows"), QStringLiteral("Start with the desktop session")},
        {QStringLiteral("Opt_System_G15x"), QStringLiteral("Enable G15/Gxx LCD Applet")},
        {QStringLiteral("Opt_System_UseGzip2"), QStringLiteral("Use gzip compression")},
        {QStringLiteral("Opt_System_ProxyPass"), QStringLiteral("Proxy password")},
        {QStringLiteral("Sys_Language"), QStringLiteral("Language")},
        {QStringLiteral("PlgOpt_MALUpdates_NeverUpdate"), QStringLiteral("Never update automatically")},
        {QStringLiteral("PlgOpt_MALUpdates_DirectUpdate"), QStringLiteral("Update right away")},
        {QStringLiteral("PlgOpt_MALUpdates_ScheduledUpdate"), QStringLiteral("Update after a delay (scheduled)")},
        {QStringLiteral("PlgOpt_MALUpdates_SmartUpdate"), QStringLiteral("Update when the player closes (smart)")},
        {QStringLiteral("PlgOpt_MALUpdates_TrackBarUpdateDelay"), QStringLiteral("Update delay")},
        {QStringLiteral("PlgOpt_MSNVideo_MSNInfo"), QStringLiteral("Send Info to MSN")},
        {QStringLiteral("PlgOpt_PHPSignature_UsePHPSig"), QStringLiteral("Send playing info to custom sig PHP script")},
        {QStringLiteral("PlgOpt_Torrents_uTorrentSet"),
         QStringLiteral("Tell uTorrent to download the files to a specific folder")},
        {QStringLiteral("PlgOpt_HotKeys_SysWidePNShortCut"), QStringLiteral("Enable System-wide hot-keys")},
        {QStringLiteral("PlgOpt_IRCVideo_IRCChangeNick"), QStringLiteral("Change nick (nick[anime])")},
        {QStringLiteral("PlgOpt_IRCMusic_IRCAutoSend"), QStringLiteral("Send Automatically when Media is detected")},
        {QStringLiteral("PlgOpt_Torrents_FiltersShowOnlyAiring"), QStringLiteral("Show only Airing series")},
        {QStringLiteral("PlgOpt_Torrents_FiltersShowOnlyAssigned"), QStringLiteral("Show only assigned subs")},
        {QStringLiteral("PlgOpt_Torrents_FiltersDontShowCompleted"), QStringLiteral("Don't show Completed/Rw")},
        {QStringLiteral("PgOpt_Torrents_KeepTorrentsLog"), QStringLiteral("Keep torrents log")},
        {QStringLiteral("PlgOpt_NowPlaying_PublicWatching"), QStringLiteral("Allow others to see what I'm watching")},
        {QStringLiteral("Opt_System_SendOSInfo"), QStringLiteral("Send OS Version for stats")},
        {QStringLiteral("PlgOpt_Recognition_UsePlayer"), QStringLiteral("Watch media players")},
        {QStringLiteral("PlgOpt_Recognition_UseOnlyMALTAGIDs"), QStringLiteral("Use only MAL tag ids")},
        {QStringLiteral("Opt_Visual_TrackBarMainAlpha2"), QStringLiteral("Main window transparency")},
        {QStringLiteral("PlgOpt_AnimePanels_TrackBarAnimeAlpha2"), QStringLiteral("List panels transparency")},
        {QStringLiteral("PlgOpt_PlayNext_DontPlayRaws"), QStringLiteral("Don't play raws")},
        {QStringLiteral("PlgOpt_IRCVideo_DontUpdateOutofRange"), QStringLiteral("Don't announce out of range")},
        {QStringLiteral("PlgOpt_Recognition_CheckPtw"), QStringLiteral("Check Plan to Watch")},
        {QStringLiteral("PlgOpt_Torrents_DisplayAllRSSfeeds"), QStringLiteral("Display all RSS feeds")},
        {QStringLiteral("PlgOpt_Torrents_RSSNonEng"), QStringLiteral("RSS non-English")},
        {QStringLiteral("Opt_System_TipofthedayStartup"), QStringLiteral("Tip of the day at start")},
        {QStringLiteral("Opt_System_MinimizeStartUp"), QStringLiteral("Start minimized")},
        {QStringLiteral("Opt_System_MinimizeTray"), QStringLiteral("Minimize to the tray")},
        {QStringLiteral("Opt_System_CloseToTray"), QStringLiteral("Close to the tray")},
        {QStringLiteral("Opt_System_UseW7Taskbar"), QStringLiteral("Progress on the taskbar button")},
        {QStringLiteral("Opt_System_SSDSafe"), QStringLiteral("SSD safe: write settings only at exit")},
        {QStringLiteral("Opt_System_LimitMemoryUsage"), QStringLiteral("Limit memory usage")},
        {QStringLiteral("Opt_System_ScrollType"), QStringLiteral("Scroll by lines")},
        {QStringLiteral("Opt_System_ScrollTypeLines"), QStringLiteral("Lines per wheel notch")},
        {QStringLiteral("PlgOpt_IRCVideo_IRCOpt"), QStringLiteral("Broadcast what I watch")},
        {QStringLiteral("PlgOpt_IRCVideo_IRCOnlyNewEps2"), QStringLiteral("Only new episodes")},
        {QStringLiteral("PlgOpt_IRCVideo_IRCVBroadcastDelay"), QStringLiteral("Broadcast delay")},
        {QStringLiteral("PlgOpt_IRCVideo_IRCString4"), QStringLiteral("Video line")},
        {QStringLiteral("PlgOpt_IRCMusic_IRCString"), QStringLiteral("Audio line")},
        {QStringLiteral("PlgOpt_SysInfo_IRCString2"), QStringLiteral("System information line")},
        {QStringLiteral("PlgOpt_NetworkPlayer_TCPIPSend"), QStringLiteral("Send to a network player")},
        {QStringLiteral("PlgOpt_NetworkPlayer_TCPIPReceive"), QStringLiteral("Receive from a network player")},
        {QStringLiteral("PlgOpt_NetworkPlayer_TCPReceiveFrom"),
         QStringLiteral("Receive only from (addresses or subnets; empty: the local network)")},
        {QStringLiteral("PlgOpt_PlayNext_CustomPlayNextPlayerPath"), QStringLiteral("Custom player program")},
        {QStringLiteral("PlgOpt_PlayNext_DefaultPlayNextPlayer"), QStringLiteral("Play with the default player")},
        {QStringLiteral("PlgOpt_PlayNext_CustomPlayNextPlayer"), QStringLiteral("Play with a custom player")},
        {QStringLiteral("PlgOpt_Recognition_UseWeb"), QStringLiteral("Watch streaming sites in the browser")},
    };
    return c;
}

// "PlgOpt_Torrents_RSSListOnHold" -> "RSS list on hold".
QString captionFromKey(const QString &key)
{
    // Normally the caption comes from the last field alone. For "PlgOpt_Torrents_RSSListOnHold"
    // that is "RSSListOnHold", which the loop makes "RSS List On Hold"; the code keeps the
    // capitals.
    QString tail = key.section(QLatin1Char('_'), -1);
    // With three or more underscores the tail runs from the third field to the end:
    // "RSS_TimerIntervalMinutes" gives "RSSTimerIntervalMinutes", then "RSS Timer Interval
    // Minutes".
    if (key.count(QLatin1Char('_')) >= 3) // PlgOpt_Torrents_RSS_TimerIntervalMinutes
        tail = key.section(QLatin1Char('_'), 2);
    tail.remove(QLatin1Char('_'));
    QString out;
    for (int i = 0; i < tail.size(); ++i) {
        const QChar c = tail.at(i);
        // A space goes before a capital that follows a lower-case letter, or that starts a
        // lower-case run. So in "RSSList" it goes before "L", and not inside "RSS".
        const bool boundary =
            i > 0 && c.isUpper() && (tail.at(i - 1).isLower() || (i + 1 < tail.size() && tail.at(i + 1).isLower()));
        if (boundary)
            out += QLatin1Char(' ');
        out += c;
    }
    return out;
}

bool validPort(const QString &text)
{
    // The trimmed text must parse wholly as a number from 1 to 65535: "", "0" and "80a" fail.
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

bool validHost(const QString &text)
{
    const QString host = text.trimmed();
    // Blanks and slashes are refused before QUrl sees the text, so a path or URL cannot pass as a
    // host.
    if (host.isEmpty() || host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('/')))
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // Strict mode makes QUrl reject a host it cannot parse; the URL is then invalid or its host
    // empty.
    url.setHost(host, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

} // namespace

QString ControlNameForKey(const QString &key)
{
    // Exceptions win over the prefix rule.
    for (const NameException &e : kNameExceptions)
        if (key == QLatin1String(e.key))
            return QString::fromLatin1(e.control);
    return ruleName(key);
}

QString KeyForControlName(const QString &control)
{
    // Exceptions are checked first, so an exception's control resolves to its listed key even when
    // some key's rule name would equal it.
    for (const NameException &e : kNameExceptions)
        if (control == QLatin1String(e.control))
            return QString::fromLatin1(e.key);
    // Scans the whole table through ControlNameForKey on each call; an unknown control gives an
    // empty string.
    for (const SettingDesc &d : TSettings::descriptors())
        if (ControlNameForKey(d.key) == control)
            return d.key;
    return {};
}

const std::vector<SettingsPageDesc> &SettingsPages()
{
    // Adds the prefix to each name; pages that list full keys pass an empty prefix.
    auto keys = [](std::initializer_list<const char *> names, const char *prefix) {
        QStringList out;
        for (const char *n : names)
            out << QLatin1String(prefix) + QLatin1String(n);
        return out;
    };
    // clang-format off
    static const std::vector<SettingsPageDesc> pages = {
        {QStringLiteral("System"), QStringLiteral("   System Settings   "),
         keys({"Opt_System_StartUpWindows", "Opt_System_MinimizeStartUp", "Opt_System_MinimizeTray",
               "Opt_System_CloseToTray", "Opt_System_AlwaysOnTop", "Opt_System_MultipleInstances",
               "Opt_System_AlternateTrayMenu", "Opt_System_DisableMenuTooltips", "Opt_System_TipofthedayStartup",
               "Opt_System_AutoLogin", "Opt_System_ClientID", "Opt_System_UseProxy", "Opt_System_ProxyType", "Opt_System_ProxyAddress",
               "Opt_System_ProxyPort", "Opt_System_ProxyUser", "Opt_System_ProxyPass", "Sys_Language",
               "Opt_System_LimitMemoryUsage", "Opt_System_UseW7Taskbar", "Opt_System_SendOSInfo",
               "Opt_System_SSDSafe", "Opt_System_ScrollType", "Opt_System_ScrollTypeLines", "Opt_System_UseGzip2",
               "Opt_System_DisableSplash", "Opt_System_G15x"},
              ""),
         {}},
        {QStringLiteral("Visual"), QStringLiteral("   Visual Settings   "),
         keys({"Opt_Visual_TrackBarMainAlpha2", "Opt_Visual_DisableFade", "Opt_Visual_DisableSystemFades",
               "PlgOpt_AnimePanels_TrackBarAnimeAlpha2", "Opt_Visual_DisableGradients", "Opt_Visual_RandomTheme",
               "Opt_Visual_ThemeAlpha"},
              ""),
         {}},
        {QStringLiteral("Plugins"), QStringLiteral("   Plugins"), {}, {}},
        {QStringLiteral("MALUpdates"), QStringLiteral("   MAL Updates   "),
         keys({"TrackBarUpdateDelay", "NeverUpdate", "DirectUpdate", "ScheduledUpdate", "SmartUpdate",
               "CheckEpisodeRange", "DisableRaws", "SetWatching", "SetComplete", "AllowUpdateWithoutScore",
               "SetStartDate", "SetEndDate"},
              "PlgOpt_MALUpdates_"),
         {}},
        {QStringLiteral("Recognition"), QStringLiteral("   Plugin: Recognition (Anime)   "),
         keys({"UsePlayer", "UseWeb", "WebBrowser", "WebStreamingSite", "UseOnlyMALTAGIDs",
               "UseAlternateNameDetection", "CheckWatching", "CheckOnHold", "CheckPtw", "CheckCompleted",
               "AutoSearch"},
              "PlgOpt_Recognition_"),
         {}},
        {QStringLiteral("PlayNext"), QStringLiteral("   Plugin: PlayNext   "),
         keys({"DefaultPlayNextPlayer", "CustomPlayNextPlayer", "CustomPlayNextPlayerPath", "FindFilesAutoCheck",
               "FindFilesAutoCheckTime", "FindFilesMultiThreading", "FindFilesCheckStartUp", "FindFilesStrictScan",
               "FindFilesFullScan", "DontPlayRaws", "AutoSetFileFolder", "AutoFixFolder", "SkipRootFolders",
               "HookMouse"},
              "PlgOpt_PlayNext_"),
         {}},
        {QStringLiteral("NowPlaying"), QStringLiteral("   Plugin: NowPlaying   "),
         keys({"DisableExtendedInfo", "SetDiscussion", "EnableRavoFlash", "AutoOpenChat", "PopWindow",
               "PublicWatching"},
              "PlgOpt_NowPlaying_"),
         {}},
        {QStringLiteral("Notifications"), QStringLiteral("   Plugin: Notifications   "),
         keys({"EpUpdateDoNothing", "EpUpdateUseBalloon", "EpUpdateUseThemedWindow", "DisableAeroLive",
               "DisableUpdateMessages", "NotifyNewChatters"},
              "PlgOpt_Notifications_"),
         {}},
        {QStringLiteral("AnimeList"), QStringLiteral("   Plugin: Anime List   "),
         keys({"IncludeCurrent", "IncludePlanToWatch", "IncludeOnHold", "IncludeComplete", "IncludeDropped",
               "RefreshTime"},
              "PlgOpt_AnimeList_"),
         {}},
        {QStringLiteral("MangaList"), QStringLiteral("   Plugin: Manga List   "),
         keys({"IncludeCurrent", "IncludePlanToRead", "IncludeOnHold", "IncludeComplete", "IncludeDropped",
               "RefreshTime"},
              "PlgOpt_MangaList_"),
         {}},
        {QStringLiteral("IRCVideo"), QStringLiteral("   Plugin: IRC Video   "),
         keys({"IRCOpt", "IRCOnlyNewEps2", "IRCDisableHentai", "IRCVBroadcastDelay", "DontUpdateOutofRange",
               "DisableRaws", "ShowCompletedAsRewatching", "IRCChangeNick", "IRCChangeNickEp",
               "SendToCustomChannels", "SendToAllChannels", "IRCVideoChannels", "IRCUseMe", "IRCApp", "IRCDDE",
               "IRCMultiServer", "IRCMultiServerCount", "IRCString4", "IRCWatching", "IRCRewatching"},
              "PlgOpt_IRCVideo_"),
         {QStringLiteral("IRC Options"), QStringLiteral("IRC Setup"), QStringLiteral("Customize Style"),
          QStringLiteral("Style Builder")}},
        {QStringLiteral("IRCAudio"), QStringLiteral("   Plugin: IRC Audio   "),
         keys({"SendToCustomChannels", "SendToAllChannels", "IRCAudioChannels", "UseMe", "IRCAutoSend",
               "IRCWinamp", "IRCLastFM", "IRCSpotify", "IRCApp", "IRCDDE", "IRCMultiServer", "IRCMultiServerCount",
               "IRCString"},
              "PlgOpt_IRCMusic_"),
         {QStringLiteral("IRC Options"), QStringLiteral("IRC Setup"), QStringLiteral("Customize Style")}},
        {QStringLiteral("MSNVideo"), QStringLiteral("   Plugin: MSN Video   "),
         keys({"MSNInfo", "MSNOnlyMatch", "MSNDisableHentai", "MSNCustomString"}, "PlgOpt_MSNVideo_"),
         {}},
        {QStringLiteral("PHPSignature"), QStringLiteral("   Plugin: PHP Signature   "),
         keys({"UsePHPSig", "PHPSigURL", "PHPSigCustomCode", "PHPSigCustomCodeText", "OnlyListMatches",
               "DisableHentai"},
              "PlgOpt_PHPSignature_"),
         {}},
        {QStringLiteral("NetworkPlayer"), QStringLiteral("   Plugin: Network Player   "),
         keys({"TCPIPSend", "TCPSendHost", "TCPSendPort", "TCPIPReceive", "TCPReceivePort", "TCPReceiveFrom"},
              "PlgOpt_NetworkPlayer_"),
         {}},
        {QStringLiteral("Sounds"), QStringLiteral("   Plugin: Sounds   "),
         keys({"EnableSounds", "SoundVolume", "NetworkError", "NewTorrents", "UpdateError", "UpdateRequired",
               "FileNotFound", "StartUp", "ThemeSaveError", "NewThemeInstalled", "MediaNotFound"},
              "PlgOpt_Sounds_"),
         {}},
        {QStringLiteral("Torrents"), QStringLiteral("   Plugin: Torrents   "),
         keys({"PlgOpt_Torrents_RSSListCurrent", "PlgOpt_Torrents_RSSListOnHold",
               "PlgOpt_Torrents_RSSListPlanToWatch", "PlgOpt_Torrents_RSSOnlyAiringAnime",
               "PlgOpt_Torrents_DisplayAllRSSfeeds", "PlgOpt_Torrents_EnableTorrentsTimer",
               "PlgOpt_Torrents_RSS_TimerIntervalMinutes", "PlgOpt_Torrents_RSSAnime", "PlgOpt_Torrents_RSSRaw",
               "PlgOpt_Torrents_RSSHentai", "PlgOpt_Torrents_RSSNonEng", "PlgOpt_Torrents_RSSAnimeSuki",
               "PgOpt_Torrents_KeepTorrentsLog", "PlgOpt_Torrents_OnlyDownloadFromFilters",
               "PlgOpt_Torrents_TorrentEnableNotifications", "PlgOpt_Torrents_TorrentEnableDownloads",
               "PlgOpt_Torrents_uTorrentSet", "PlgOpt_Torrents_uTorrentPath",
               "PlgOpt_Torrents_uTorrentUseAnimeFolders", "PlgOpt_Torrents_uTorrentUseGlobalFolder",
               "PlgOpt_Torrents_uTorrentGlobalFolder", "PlgOpt_Torrents_UseGlobalFolderIfUnset",
               "PlgOpt_Torrents_EnableFilters", "PlgOpt_Torrents_AutoDiscard", "PlgOpt_Torrents_DiscardDuplicates",
               "PlgOpt_Torrents_PreferMKV", "PlgOpt_Torrents_PreferAVI", "PlgOpt_Torrents_FiltersShowOnlyAiring",
               "PlgOpt_Torrents_FiltersShowOnlyAssigned", "PlgOpt_Torrents_FiltersDontShowCompleted",
               "PlgOpt_Torrents_GlobalDiscard"},
              ""),
         {QStringLiteral("Basic Setup"), QStringLiteral("Anime->Sub Filters"),
          QStringLiteral("Global Discard Filters / Discarded Torrents")}},
        {QStringLiteral("FileProcessing"), QStringLiteral("   Plugin: File Processing   "),
         keys({"RenameFileAfterWatch", "RenameUsePattern", "RenameUseOnlyTag", "RenameFilePattern",
               "LookForTheFile", "MoveFileAfterWatch"},
              "PlgOpt_FileProcessing_"),
         {}},
        {QStringLiteral("HotKeys"), QStringLiteral("   Plugin: Hot-Keys   "),
         keys({"Enable", "SysWidePNShortCut", "PlayNext_Ctrl", "PlayNext_Key", "SysWidePNShortCutIncludeWinKey"},
              "PlgOpt_HotKeys_"),
         {}},
        {QStringLiteral("SystemInfo"), QStringLiteral("   Plugin: System Info   "),
         keys({"IRCApp", "IRCDDE", "IRCString2"}, "PlgOpt_SysInfo_"), {}},
        {QStringLiteral("Logging"), QStringLiteral("   Plugin: Logging   "), {}, {}},
        {QStringLiteral("MalMessages"), QStringLiteral("   Plugin: Mal Messages   "), {}, {}},
        {QStringLiteral("Twitter"), QStringLiteral("   Twitter Updates   "),
         keys({"SendNowPlaying", "SendComplete", "SendDroppedDeleted", "SendOlderEp", "SendAdd", "SendEpUpdates",
               "Anime", "Manga", "Music", "IncludeAd", "SendAnyMedia"},
              "PlgOpt_Twitter_"),
         {}},
    };
    // clang-format on
    return pages;
}

const SettingsPageDesc *SettingsPage(const QString &name)
{
    // Linear search by page name. The pointer stays valid because the vector is static; nullptr
    // when no page has the name.
    for (const SettingsPageDesc &p : SettingsPages())
        if (p.name == name)
            return &p;
    return nullptr;
}

const std::vector<PluginButtonDesc> &PluginButtons()
{
    // Each button gives a caption, a plugin id and a name matching one of the SettingsPages names.
    static const std::vector<PluginButtonDesc> buttons = {
        {QStringLiteral("Anime List"), PlugAnimeList, QStringLiteral("AnimeList")},
        {QStringLiteral("Manga List"), PlugMangaList, QStringLiteral("MangaList")},
        {QStringLiteral("Network Player"), PlugNetworkPlayer, QStringLiteral("NetworkPlayer")},
        {QStringLiteral("File Processing"), PlugFileProcessing, QStringLiteral("FileProcessing")},
        {QStringLiteral("Torrents"), PlugTorrents, QStringLiteral("Torrents")},
        {QStringLiteral("IRC-Video"), PlugIRCVideo, QStringLiteral("IRCVideo")},
        {QStringLiteral("IRC-Audio"), PlugIRCAudio, QStringLiteral("IRCAudio")},
        {QStringLiteral("MSN-Video"), PlugMSNVideo, QStringLiteral("MSNVideo")},
        {QStringLiteral("PHP Signature"), PlugPHPSignature, QStringLiteral("PHPSignature")},
        {QStringLiteral("Hot-keys"), PlugHotkeys, QStringLiteral("HotKeys")},
        {QStringLiteral("System Info"), PlugSystemInfo, QStringLiteral("SystemInfo")},
        {QStringLiteral("Sounds"), PlugSounds, QStringLiteral("Sounds")},
        {QStringLiteral("Logging"), PlugLogging, QStringLiteral("Logging")},
        {QStringLiteral("Mal Messages"), PlugMalMessages, QStringLiteral("MalMessages")},
        {QStringLiteral("Twitter"), PlugTwitter, QStringLiteral("Twitter")},
    };
    return buttons;
}

QString PluginButtonKey(const PluginButtonDesc &button)
{
    // SettingsKey may be null; QString::fromLatin1 then gives an empty string.
    return QString::fromLatin1(TPluginEngine::SettingsKey(button.id));
}

ControlShape ControlShapeForKey(const QString &key)
{
    ControlShape shape;
    // captionFromKey is evaluated even when captions() has the key.
    shape.caption = captions().value(key, captionFromKey(key));
    const SettingDesc *d = TSettings::descriptor(key);
    // An unknown key gets only its caption; no kind, range or items are set.
    if (!d)
        return shape;
    // Order counts: combo, then number, then radio, before the setting's own kind. A flag in a
    // radio group therefore becomes a radio button, and "PlgOpt_MALUpdates_TrackBarUpdateDelay"
    // becomes a slider from 1 to 60.
    if (const auto it = comboKeys().find(key); it != comboKeys().end()) {
        shape.kind = ControlKind::Combo;
        shape.items = *it;
    } else if (const auto n = numberKeys().find(key); n != numberKeys().end()) {
        shape.kind = n->first;
        shape.min = n->second.min;
        shape.max = n->second.max;
    } else if (const auto r = radioKeys().find(key); r != radioKeys().end()) {
        shape.kind = ControlKind::Radio;
        shape.group = *r;
    } else if (key == QLatin1String("PgOpt_Torrents_KeepTorrentsLog")) {
        shape.kind = ControlKind::Toggle;
    } else if (d->kind == SettingKind::Flag) {
        shape.kind = ControlKind::Check;
    } else if (key == QLatin1String("Opt_System_ProxyPass")) {
        shape.kind = ControlKind::Secret;
    } else if (d->kind == SettingKind::Int || d->kind == SettingKind::IntNonZero) {
        shape.kind = ControlKind::Spin;
        // Integers absent from numberKeys() get a wide spin range; ValidateSettings does not check
        // them.
        shape.min = -1000000;
        shape.max = 1000000;
    } else {
        shape.kind = ControlKind::Edit;
    }
    return shape;
}

QStringList KeysWithoutControl()
{
    // Keys come out in descriptor table order.
    const QSet<QString> shown = keysOnPages();
    QStringList out;
    for (const SettingDesc &d : TSettings::descriptors())
        if (!shown.contains(d.key))
            out << d.key;
    return out;
}

const std::vector<SettingsListBox> &SettingsListBoxes()
{
    // Pairs a list box's object name with a list name.
    static const std::vector<SettingsListBox> boxes = {
        {QStringLiteral("PluginOptions_PlayNext_AnimeRoot"), QStringLiteral("PlgPlayNextRootFolders")},
        {QStringLiteral("PluginOptions_Recognition_PlayersList"), QStringLiteral("PlgRecognitionPlayers")},
        {QStringLiteral("PluginOptions_Torrents_TorrentDownloaded"), QStringLiteral("PlgTorrentsDownloaded")},
        {QStringLiteral("PluginOptions_Torrents_GlobalDiscard_Items"),
         QStringLiteral("PlgTorrentsGlobalDiscardStorage")},
    };
    return boxes;
}

QStringList SoundItems()
{
    // A sound combo stores an index into these 22 items: 0 is "No Sound" and 21 is "-> Custom
    // Sound".
    return {QStringLiteral("No Sound"),       QStringLiteral("Hauuu"),      QStringLiteral("Hauuu2"),
            QStringLiteral("Iaaahh"),         QStringLiteral("Urusai"),     QStringLiteral("Urusai2"),
            QStringLiteral("Dame"),           QStringLiteral("Error"),      QStringLiteral("Error2"),
            QStringLiteral("Error3"),         QStringLiteral("Error4"),     QStringLiteral("Error5"),
            QStringLiteral("Error6"),         QStringLiteral("Gomennasai"), QStringLiteral("Kore de ii"),
            QStringLiteral("Misc1"),          QStringLiteral("Misc2"),      QStringLiteral("Nani"),
            QStringLiteral("Poipoi"),         QStringLiteral("Pyon"),       QStringLiteral("Taihen"),
            QStringLiteral("-> Custom Sound")};
}

QStringList SupportedPlayers()
{
    // Each entry starts with a two-digit number and "# ", in the same form as the players in
    // DefaultRecognitionPlayers.
    return {QStringLiteral("01# MPC (all versions)"),
            QStringLiteral("04# MPlayer (MPUI)"),
            QStringLiteral("05# Zoom Player"),
            QStringLiteral("06# GOM Player"),
            QStringLiteral("07# Real Player"),
            QStringLiteral("08# Winamp"),
            QStringLiteral("09# WMP 11"),
            QStringLiteral("20# WMP 12 (Windows7)"),
            QStringLiteral("10# BSPlayer"),
            QStringLiteral("11# VLC (all versions)"),
            QStringLiteral("12# The Core Media Player"),
            QStringLiteral("13# KMPlayer"),
            QStringLiteral("14# DivX Player"),
            QStringLiteral("15# SMPlayer"),
            QStringLiteral("16# JetAudio"),
            QStringLiteral("18# PotPlayer (Korean)"),
            QStringLiteral("19# SPlayer"),
            QStringLiteral("17# < Network Player >"),
            QStringLiteral("21# Splash Lite/Pro"),
            QStringLiteral("22# Windows Media Center"),
            QStringLiteral("23# Kodi"),
            QStringLiteral("24# MPV")};
}

// valueOf supplies each key's pending value. An empty map means every check passed; otherwise each
// bad key maps to a message. createFolders lets the global torrent folder be created instead of
// rejected.
QMap<QString, QString> ValidateSettings(const std::function<QVariant(const QString &key)> &valueOf, bool createFolders)
{
    // QMap::insert replaces, so when two checks fail for one key the later message stands.
    QMap<QString, QString> bad;
    auto flag = [&](const char *key) { return valueOf(QLatin1String(key)).toBool(); };
    auto text = [&](const char *key) { return valueOf(QLatin1String(key)).toString().trimmed(); };

    // Numbers in range.
    for (auto it = numberKeys().begin(); it != numberKeys().end(); ++it) {
        const QVariant v = valueOf(it.key());
        bool ok = false;
        const int n = v.toInt(&ok);
        // A non-number fails toInt: for example, SoundVolume 10001 gives "Enter a number from 0 to
        // 10000."
        if (!ok || n < it->second.min || n > it->second.max)
            bad.insert(it.key(),
                       QStringLiteral("Enter a number from %1 to %2.").arg(it->second.min).arg(it->second.max));
    }
    for (auto it = comboKeys().begin(); it != comboKeys().end(); ++it) {
        const QVariant v = valueOf(it.key());
        if (it.key() == QLatin1String("Sys_Language")) {
            // The language is matched as text against the listed names.
            if (!it->contains(v.toString()))
                bad.insert(it.key(), QStringLiteral("Choose a language of the list."));
            continue;
        }
        // Index check: the 8 hot-key modifiers allow 0 to 7. A value that does not parse reads as
        // 0 and passes.
        const int n = v.toInt();
        if (n < 0 || n >= it->size())
            bad.insert(it.key(), QStringLiteral("Choose an item of the list."));
    }

    // The proxy: an address and a port when it is used.
    const bool proxy = flag("Opt_System_UseProxy");
    const QString proxyHost = text("Opt_System_ProxyAddress");
    const QString proxyPort = text("Opt_System_ProxyPort");
    // The address is checked when the proxy is on, and also when it is filled in while the proxy
    // is off.
    if ((proxy || !proxyHost.isEmpty()) && !validHost(proxyHost))
        bad.insert(QStringLiteral("Opt_System_ProxyAddress"),
                   QStringLiteral("Enter the proxy's host name or address."));
    if ((proxy || !proxyPort.isEmpty()) && !validPort(proxyPort))
        bad.insert(QStringLiteral("Opt_System_ProxyPort"), QStringLiteral("Enter a port from 1 to 65535."));

    // The network player.
    for (const char *key : {"PlgOpt_NetworkPlayer_TCPSendPort", "PlgOpt_NetworkPlayer_TCPReceivePort"})
        if (!validPort(text(key)))
            bad.insert(QLatin1String(key), QStringLiteral("Enter a port from 1 to 65535."));
    // The send host and both ports are checked even when the network player is not sending or
    // receiving.
    if (!validHost(text("PlgOpt_NetworkPlayer_TCPSendHost")))
        bad.insert(QStringLiteral("PlgOpt_NetworkPlayer_TCPSendHost"), QStringLiteral("Enter a host name or address."));
    // Parts split on commas, semicolons or blanks; an empty field has no parts and passes.
    for (const QString &part : text("PlgOpt_NetworkPlayer_TCPReceiveFrom")
                                   .split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
        if (QHostAddress(part).isNull() && QHostAddress::parseSubnet(part).first.isNull()) {
            bad.insert(QStringLiteral("PlgOpt_NetworkPlayer_TCPReceiveFrom"),
                       QStringLiteral("Enter addresses such as 192.168.1.20 or subnets such as 192.168.1.0/24."));
            // One message is enough; the first bad part stops the scan.
            break;
        }
    }

    // The signature script's address.
    const QString sigUrl = text("PlgOpt_PHPSignature_PHPSigURL");
    if (flag("PlgOpt_PHPSignature_UsePHPSig") || !sigUrl.isEmpty()) {
        const QUrl url(sigUrl, QUrl::StrictMode);
        // Needs strict parsing, a host, and the scheme http or https.
        if (!url.isValid() || url.host().isEmpty()
            || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            bad.insert(QStringLiteral("PlgOpt_PHPSignature_PHPSigURL"),
                       QStringLiteral("Enter a web address starting with http:// or https://."));
    }

    // The play-next player.
    const QString player = text("PlgOpt_PlayNext_CustomPlayNextPlayerPath");
    if (flag("PlgOpt_PlayNext_CustomPlayNextPlayer") || !player.isEmpty()) {
        const QFileInfo fi(player);
        // With a custom player chosen, an empty path fails as well.
        if (player.isEmpty() || !fi.isFile() || !fi.isExecutable())
            bad.insert(QStringLiteral("PlgOpt_PlayNext_CustomPlayNextPlayerPath"),
                       QStringLiteral("Choose a program file that exists."));
    }

    // Torrent folders.
    // The torrent client: uTorrent's folder, or a command whose program exists.
    const QString client = text("PlgOpt_Torrents_uTorrentPath").trimmed();
    // A folder passes as it is. Otherwise the first word of the command must be an executable
    // file: an absolute path is checked directly, and a bare name such as "myclient --add" is
    // looked up on the search path.
    if (!client.isEmpty() && !QFileInfo(client).isDir()) {
        const QString program = QProcess::splitCommand(client).value(0);
        const bool found = QFileInfo(program).isAbsolute()
            ? QFileInfo(program).isFile() && QFileInfo(program).isExecutable()
            : !program.isEmpty() && !QStandardPaths::findExecutable(program).isEmpty();
        if (!found)
            bad.insert(QStringLiteral("PlgOpt_Torrents_uTorrentPath"),
                       QStringLiteral("This folder or program does not exist."));
    }
    const QString global = text("PlgOpt_Torrents_uTorrentGlobalFolder");
    // The global folder is required only when the client is told where to save and the global
    // folder is chosen or used as a fallback.
    const bool globalUsed = flag("PlgOpt_Torrents_uTorrentSet")
        && (flag("PlgOpt_Torrents_uTorrentUseGlobalFolder") || flag("PlgOpt_Torrents_UseGlobalFolderIfUnset"));
    if (globalUsed && global.isEmpty())
        bad.insert(QStringLiteral("PlgOpt_Torrents_uTorrentGlobalFolder"), QStringLiteral("Choose a folder."));
    else if (!global.isEmpty() && !QFileInfo(global).isDir()) {
        // mkpath runs only with createFolders, so validating can create the folder on disk; the
        // message says which case failed.
        if (!createFolders || !QDir().mkpath(global))
            bad.insert(QStringLiteral("PlgOpt_Torrents_uTorrentGlobalFolder"),
                       createFolders ? QStringLiteral("This folder cannot be created.")
                                     : QStringLiteral("This folder does not exist."));
    }

    // The hot key: one letter or digit.
    static const QRegularExpression keyRe(QStringLiteral("^[A-Za-z0-9]$"));
    // Exactly one ASCII letter or digit after trimming, so "" and "F1" fail.
    if (!keyRe.match(text("PlgOpt_HotKeys_PlayNext_Key")).hasMatch())
        bad.insert(QStringLiteral("PlgOpt_HotKeys_PlayNext_Key"), QStringLiteral("Enter one letter or digit."));

    // Channel lists: no blanks inside a channel name.
    for (const char *key : {"PlgOpt_IRCVideo_IRCVideoChannels", "PlgOpt_IRCMusic_IRCAudioChannels"}) {
        // Names are split on ";" and trimmed, so "#a; #b c" fails on "#b c".
        const QStringList channels = text(key).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &c : channels)
            if (c.trimmed().contains(QLatin1Char(' '))) {
                bad.insert(QLatin1String(key), QStringLiteral("Separate channels with \";\"; a name has no blanks."));
                break;
            }
    }

    // Text a line of the settings file cannot hold.
    for (const SettingDesc &d : TSettings::descriptors()) {
        // Only Text keys are checked, and a key already marked keeps its earlier, more specific
        // message.
        if (d.kind != SettingKind::Text || bad.contains(d.key))
            continue;
        const QString v = valueOf(d.key).toString();
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
            bad.insert(d.key, QStringLiteral("Line breaks cannot be stored here."));
    }
    return bad;
}

} // namespace kestrel
