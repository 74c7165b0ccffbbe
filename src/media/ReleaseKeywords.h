#pragma once
// What the words of release names that are not title, episode or season
// say: the keyword tables of the release-name reader.
#include <QStringView>

namespace kestrel {

enum class ReleaseKeyword : unsigned char {
    None,
    Resolution, // 1080p, 1920x1080, 4K
    Video,      // x264, HEVC, 10bit
    Audio,      // AAC, FLAC, 5.1
    Source,     // BD, WEB-DL, HDTV
    Language,   // ENG, VOSTFR
    Subtitles,  // Sub, Dubbed, Multi-Subs
    Release,    // Batch, Complete, Remux, Uncensored
    Checksum,   // eight hex digits
    Version,    // v2
    Extension,  // mkv
    Type,       // OVA, Movie, Special
};

// The class of one token, letter case ignored; None when it is none of them.
ReleaseKeyword ClassifyReleaseToken(QStringView token);
// Whether text is a video or subtitle file extension (without the dot).
bool IsMediaExtension(QStringView text);
// Whether the keyword is release metadata that ends a title (every class
// but Type and None).
inline bool EndsTitle(ReleaseKeyword k)
{
    return k != ReleaseKeyword::None && k != ReleaseKeyword::Type;
}

} // namespace kestrel
