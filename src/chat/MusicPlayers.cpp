/*
 * Decides whether an MPRIS player is playing a song. PlaysMusic first judges the track URL's file
 * extension; when that settles nothing, it falls back to IsMusicPlayer, which matches the player's
 * short name against a fixed lower-case list.
 */
#include "chat/MusicPlayers.h"

#include <QMimeDatabase>
#include <QUrl>

namespace kestrel {

namespace {

// Short names as the players register them on the bus (lower case).
constexpr const char *kMusicPlayers[] = {
    "amarok",    "amberol",   "audacious", "banshee",       "cantata",    "clementine", "cmus",       "deadbeef",
    "elisa",     "exaile",    "g4music",   "gmusicbrowser", "gnomemusic", "guayadeque", "harmonoid",  "juk",
    "lollypop",  "moc",       "mopidy",    "mpd",           "musikcube",  "ncspot",     "pragha",     "qmmp",
    "quodlibet", "rhythmbox", "sayonara",  "spot",          "spotify",    "spotifyd",   "strawberry", "tauon",
};

} // namespace

bool IsMusicPlayer(const QString &shortName)
{
    // Reverse-domain names ("io.bassi.Amberol") count by their last part.
    const QString name = shortName.section(QLatin1Char('.'), -1).toLower();
    for (const char *known : kMusicPlayers)
        if (name == QLatin1String(known))
            return true;
    return false;
}

bool PlaysMusic(const platform::TMprisPlayer &player)
{
    const QUrl url(player.Url);
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (!path.isEmpty()) {
        // Built once. MatchExtension judges by the name alone, so no file is read, and remote URLs
        // are judged by their path.
        static const QMimeDatabase mimes;
        const QString type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
        if (type.startsWith(QLatin1String("video/")))
            return false;
        if (type.startsWith(QLatin1String("audio/")))
            return true;
    }
    // With no path, or a type that is neither audio nor video, the player's name decides.
    return IsMusicPlayer(platform::MprisPlayerName(player.Service));
}

} // namespace kestrel
