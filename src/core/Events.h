#pragma once
// Event codes. Payload slots per code are documented beside each constant;
// a slot not named is 0 or empty.

namespace kestrel::ev {

// Session and core
constexpr int LoggingOff = 2025;
constexpr int LoggedOff = 2026;
constexpr int LoginComplete = 2030;
constexpr int CoreAppInit = 2031;

// Network, login and version. NetworkError: v2=1 keeps the taskbar quiet,
// st1 = detail or short title, st2 = description.
constexpr int NetworkError = 3025;
constexpr int NewVersionAvailable = 3027;
constexpr int TorrentsRssError = 3029;

// Settings: st1 = "1" when the save was forced.
constexpr int SettingsSaved = 4025;

// Media detection
constexpr int NewMedia = 5025; // st1 title, st2 episode text, st3 file, v3 raw
constexpr int NoMedia = 5026;
constexpr int MediaNotRecognized = 5027; // st1 file, v3 raw
constexpr int MatchFound = 5029;         // v1 episode, v2 anime id, st1 title, st3 file, v3 raw
constexpr int MediaNotInList = 5031;     // v1 episode, st1 title, st3 file, v3 raw
constexpr int ForceMediaCheck = 5032;

// Anime list and anime updates
constexpr int AddAnimeRequest = 6025;      // v1 id, v2 status, v3 episodes, st1 title, st2 type
constexpr int AnimeAdded = 6026;           // as 6025
constexpr int DeleteAnimeRequest = 6027;   // v1 id
constexpr int AnimeDeleted = 6028;         // v1 id, st1 title
constexpr int OpenAnimeDataWindow = 6030;  // v1 id
constexpr int AnimeDataWindowClose = 6031; // v1 id
constexpr int EpisodeUpdated = 6032;       // v1 id, v2 episodes, st1 title
constexpr int ScoreUpdated = 6033;         // v1 id, v2 score, st1 title
constexpr int StatusUpdated = 6034;        // v1 id, v2 status, st1 title
constexpr int StartDateUpdated = 6035;     // v1 id, st1..st3 year, month, day
constexpr int FinishDateUpdated = 6036;    // v1 id, st1..st3 year, month, day
constexpr int UpdateEpisodeRequest = 6038; // v1 id, v2 list entry id, v3 episode, st1 title
constexpr int UpdateScoreRequest = 6039;   // v1 id, v2 list entry id, v3 score, st1 title
constexpr int UpdateStatusRequest = 6040;  // v1 id, v2 list entry id, v3 status, st1 title
constexpr int TagsUpdated = 6043;          // v1 id, st1 tags as the service keeps them, st2 title
constexpr int UpdateTagsRequest = 6044;    // v1 id, st1 tags, st2 title
constexpr int UpdateScheduled = 6045;      // v1 id, v2 episode, st1 title
constexpr int CancelSchedule = 6046;
constexpr int ForceUpdateNow = 6047;
constexpr int UpdateFailed = 6048;  // v1 id, st1 title or "-"
constexpr int ForumComments = 6050; // v1 id, v2 watched, v3 episodes, st1 title
constexpr int LoadingAnimeList = 6051;
constexpr int AnimeListParsed = 6052; // v1 = 1 when the list changed
constexpr int AnimeRefresh = 6053;
constexpr int AnimePanelsRendered = 6055; // v1 rows
constexpr int BookmarkChanged = 6058;     // v1 id, v2 episode, st1 text
constexpr int BookmarkDeleted = 6059;     // v1 id, v2 episode
constexpr int LivePlayGathered = 6060;    // st1 step, st2 id
constexpr int FullMediaLoaded = 6062;     // v1 step, v2 id
constexpr int EditNameQuery = 6064;       // v1 id, st1 alternative title

// Manga list and manga updates
constexpr int AddMangaRequest = 7025;
constexpr int MangaAdded = 7026;
constexpr int DeleteMangaRequest = 7027;
constexpr int MangaDeleted = 7028;
constexpr int MangaRemoved = 7029;
constexpr int VolumeUpdated = 7030;
constexpr int ChapterUpdated = 7031;
constexpr int MangaScoreUpdated = 7032;
constexpr int MangaStatusUpdated = 7033;
constexpr int MangaStartDateUpdated = 7034;
constexpr int MangaFinishDateUpdated = 7035;
constexpr int UpdateVolumeRequest = 7038;
constexpr int UpdateChapterRequest = 7039;
constexpr int UpdateMangaScoreRequest = 7040;
constexpr int UpdateMangaStatusRequest = 7041;
constexpr int MangaTagsUpdated = 7044; // v1 id, st1 tags as the service keeps them, st2 title
constexpr int UpdateMangaTagsRequest = 7045;
constexpr int MangaUpdateFailed = 7046;
constexpr int MangaRefresh = 7049;
constexpr int LoadingMangaList = 7050;
constexpr int MangaListParsed = 7052;
constexpr int MangaPanelsRendered = 7054;

// IRC announcements and chat
constexpr int IrcCopyToClipboard = 8028;  // v1 id, v2 episode
constexpr int IrcSendAnnouncement = 8030; // v1 id, v2 episode, v3 1, st1 channel
constexpr int IrcOpenChat = 8032;         // v1 id, v2 episode

// Torrent feed
constexpr int NewTorrentDownload = 11025;
constexpr int NewTorrents = 11026;
constexpr int TorrentDownloadFailed = 11027;
constexpr int TorrentSubsUpdated = 11028;
constexpr int TorrentDownloaderLog = 11029;

// Play next and anime folders
constexpr int PlayNextSearch = 12025;
constexpr int FolderFound = 12026;
constexpr int EpisodeLaunched = 12027;
constexpr int InvalidFolder = 12028;
constexpr int PlayNextSearchFailed = 12029;
constexpr int SetAnimeFolder = 12030; // v1 id, st1 folder
constexpr int FolderUpdated = 12031;
constexpr int NewEpisodesPre = 12034;
constexpr int NewEpisodesFound = 12035;
constexpr int NewEpisodesProcessed = 12036;
constexpr int PlayEpisodeRequest = 12037;
constexpr int PlayNextRequest = 12038;
constexpr int ScanModeChanged = 12039;

// Themes, file processing, busy state, Twitter, notifications
constexpr int ThemeLoaded = 13026;
constexpr int ThemeInstalled = 13027;
constexpr int ThemeInstallFailed = 13028;
constexpr int FileRenamed = 14025;
constexpr int FileRenameFailed = 14026;
constexpr int FileMoved = 14027;
constexpr int FileMoveFailed = 14028;
constexpr int BusyOn = 15025;
constexpr int BusyOff = 15026;
constexpr int TwitterUpdated = 16025;
constexpr int TwitterFailed = 16026;
constexpr int TwitterLoginFailed = 16027;
constexpr int TwitterAuthorize = 16028;
constexpr int TwitterLoggedIn = 16029;
constexpr int TwitterSend = 16030;
constexpr int StatusWindowText = 17025; // st1 text
constexpr int TrayNotify = 17026;       // v1 1, v2 forced, v3 ms, st1 title, st2 text, st3 kind

// User interface and system
constexpr int NewMessages = 18025;       // v1 count
constexpr int KeyDown = 18026;           // v1 key, v2 shift, v3 alt, st1 ctrl "1"/"0"
constexpr int Wheel = 18027;             // v1 277, v2 scroll code
constexpr int MoveFolderRequest = 18028; // v1 id, st1 folder, st2 target parent
constexpr int ProxySettingsChanged = 18029;
constexpr int HotKeyTriggered = 18031; // v1 hot key id
constexpr int PluginUnloaded = 18032;  // signal only
constexpr int PluginLoaded = 18033;    // signal only
constexpr int MessagesIconLeftClick = 18034;
constexpr int MessagesIconRightClick = 18035;
constexpr int TrayBalloonClicked = 18036;
constexpr int AnimeRemoved = 30120; // v1 id

} // namespace kestrel::ev
