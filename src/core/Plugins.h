/*
 * Numbers the 27 plugins and classless views (0 to 26) that the plugin engine indexes by value,
 * with the count used to size its per-id arrays.
 */
#pragma once
#include <cstdint>

namespace kestrel {

// Plugin ids; the value is the id.
enum Plugins : std::uint8_t {
    PlugAnimeList = 0,
    PlugMangaList = 1,
    PlugAnimePanels = 2,
    PlugMangaPanels = 3,
    PlugMALUpdates = 4,
    PlugPlayNext = 5,
    PlugNotifications = 6,
    PlugNowPlaying = 7,
    PlugNetworkPlayer = 8,
    PlugFileProcessing = 9,
    PlugTorrents = 10,
    PlugIRCVideo = 11,
    PlugIRCAudio = 12,
    PlugMSNVideo = 13,
    PlugPHPSignature = 14,
    PlugRecognition = 15,
    PlugHotkeys = 16,
    PlugSystemInfo = 17,
    PlugSounds = 18,
    PlugRemoteControl = 19,
    PlugLogging = 20,
    PlugCheats = 21,
    PlugMalMessages = 22,
    PlugTwitter = 23,
    NPlugTagsEditor = 24,
    NPlugSeasonBrowser = 25,
    NPlugFileFolderTools = 26,
};

// Equals the last id plus one; arrays of this size are indexed directly by an id.
constexpr int kPluginCount = 27;

} // namespace kestrel
