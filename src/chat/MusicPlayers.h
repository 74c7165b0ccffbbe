#pragma once
// Which MPRIS players' tracks count as songs for the music announcer.
#include "platform/Mpris.h"

namespace kestrel {

// A song: an audio file in any player, or what a music player plays; never
// a video file, whatever the player.
bool PlaysMusic(const platform::TMprisPlayer &player);
// Players made for music, by their short MPRIS name ("rhythmbox").
bool IsMusicPlayer(const QString &shortName);

} // namespace kestrel
