/*
 * Classifies one release-name token into a keyword class and tells whether a text is a media file
 * extension. Both public functions first copy the token, lower-cased, into a small stack buffer
 * through lowered, which rejects empty, non-ASCII or too long input. ClassifyReleaseToken then
 * looks the word up in kWords, which is sorted once on first use. Only when that lookup misses
 * does it try the resolution, checksum and version patterns, in that order. IsMediaExtension
 * binary-searches the fixed extension list.
 */
#include "media/ReleaseKeywords.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace kestrel {

namespace {

using K = ReleaseKeyword;

// One table row: a word in the exact form lowered produces, since lookup compares bytes exactly,
// with the class it belongs to.
struct Entry {
    std::string_view word; // lower case
    K kind;
};

// Sorted once; looked up with the token lowered into a small buffer.
// clang-format off
constexpr Entry kWords[] = {
    {"1080i", K::Resolution}, {"2160p", K::Resolution}, {"4k", K::Resolution}, {"8k", K::Resolution},
    {"uhd", K::Resolution},   {"fhd", K::Resolution},

    {"x264", K::Video},   {"x265", K::Video},    {"h264", K::Video},    {"h265", K::Video},   {"h.264", K::Video},
    {"h.265", K::Video},  {"x.264", K::Video},   {"avc", K::Video},     {"hevc", K::Video},   {"hevc2", K::Video},
    {"av1", K::Video},    {"vp9", K::Video},     {"xvid", K::Video},    {"divx", K::Video},   {"divx5", K::Video},
    {"8bit", K::Video},   {"10bit", K::Video},   {"8-bit", K::Video},   {"10-bit", K::Video}, {"10bits", K::Video},
    {"hi10", K::Video},   {"hi10p", K::Video},   {"hi444", K::Video},   {"hi444p", K::Video}, {"hdr", K::Video},
    {"hdr10", K::Video},  {"sdr", K::Video},     {"dovi", K::Video},    {"60fps", K::Video},  {"30fps", K::Video},
    {"24fps", K::Video},  {"120fps", K::Video},  {"vfr", K::Video},     {"cfr", K::Video},    {"mpeg2", K::Video},
    {"mpeg4", K::Video},  {"wmv", K::Video},     {"rmvb", K::Video},    {"h264-10bit", K::Video},

    {"aac", K::Audio},     {"aac2.0", K::Audio},   {"aac5.1", K::Audio},  {"aacx2", K::Audio},  {"aacx3", K::Audio},
    {"ac3", K::Audio},     {"eac3", K::Audio},     {"e-ac-3", K::Audio},  {"ac-3", K::Audio},   {"dts", K::Audio},
    {"dts-hd", K::Audio},  {"dts-es", K::Audio},   {"truehd", K::Audio},  {"flac", K::Audio},   {"flacx2", K::Audio},
    {"flac2.0", K::Audio}, {"flac5.1", K::Audio},  {"opus", K::Audio},    {"opus2.0", K::Audio},{"mp3", K::Audio},
    {"lpcm", K::Audio},    {"pcm", K::Audio},      {"ogg", K::Audio},     {"vorbis", K::Audio},
    {"dd2.0", K::Audio},   {"dd5.1", K::Audio},    {"ddp", K::Audio},     {"ddp2.0", K::Audio}, {"ddp5.1", K::Audio},
    {"dd+", K::Audio},     {"2.0", K::Audio},      {"5.1", K::Audio},     {"7.1", K::Audio},    {"2ch", K::Audio},
    {"5.1ch", K::Audio},   {"2.0ch", K::Audio},    {"6ch", K::Audio},     {"atmos", K::Audio},  {"dual-audio", K::Audio},
    {"dualaudio", K::Audio},{"dual", K::Audio},    {"multi-audio", K::Audio},

    {"bd", K::Source},      {"bdrip", K::Source},   {"bdremux", K::Source}, {"bluray", K::Source},  {"blu-ray", K::Source},
    {"bdmv", K::Source},    {"bdiso", K::Source},   {"dvd", K::Source},     {"dvdrip", K::Source},  {"dvd5", K::Source},
    {"dvd9", K::Source},    {"dvdiso", K::Source},  {"dvd-r", K::Source},   {"r2dvd", K::Source},   {"r2j", K::Source},
    {"r1dvd", K::Source},   {"hdtv", K::Source},    {"hdtvrip", K::Source}, {"tvrip", K::Source},   {"tv-rip", K::Source},
    {"web", K::Source},     {"webrip", K::Source},  {"web-rip", K::Source}, {"web-dl", K::Source},  {"webdl", K::Source},
    {"amzn", K::Source},    {"nf", K::Source},      {"cr", K::Source},      {"funi", K::Source},    {"hidive", K::Source},
    {"adn", K::Source},     {"dsnp", K::Source},    {"hulu", K::Source},    {"atvp", K::Source},    {"b-global", K::Source},
    {"baha", K::Source},    {"bilibili", K::Source},{"crunchyroll", K::Source},{"funimation", K::Source},
    {"netflix", K::Source}, {"vhs", K::Source},     {"hdrip", K::Source},   {"bdrip1080p", K::Source},

    {"eng", K::Language},    {"english", K::Language},  {"jap", K::Language},    {"jpn", K::Language},
    {"japanese", K::Language},{"esp", K::Language},     {"spa", K::Language},    {"spanish", K::Language},
    {"ita", K::Language},    {"ger", K::Language},      {"deu", K::Language},    {"fre", K::Language},
    {"fra", K::Language},    {"vostfr", K::Language},   {"rus", K::Language},
    {"por", K::Language},    {"pt-br", K::Language},    {"chs", K::Language},    {"cht", K::Language},
    {"big5", K::Language},     {"multi", K::Language},  {"multilang", K::Language},
    {"chinese", K::Language},{"arabic", K::Language},   {"ara", K::Language},    {"kor", K::Language},
    {"gb", K::Language},     {"jp", K::Language},       {"jpsc", K::Language},   {"jptc", K::Language},

    {"sub", K::Subtitles},     {"subs", K::Subtitles},      {"subbed", K::Subtitles},  {"dub", K::Subtitles},
    {"dubbed", K::Subtitles},  {"softsub", K::Subtitles},   {"softsubs", K::Subtitles},{"hardsub", K::Subtitles},
    {"hardsubs", K::Subtitles},{"multisub", K::Subtitles},  {"multi-sub", K::Subtitles},{"multi-subs", K::Subtitles},
    {"multisubs", K::Subtitles},{"engsub", K::Subtitles},   {"eng-sub", K::Subtitles}, {"esub", K::Subtitles},
    {"raw", K::Subtitles},     {"raws", K::Subtitles},      {"ass", K::Subtitles},
    {"srt", K::Subtitles},     {"dual-sub", K::Subtitles},

    {"batch", K::Release},     {"complete", K::Release},  {"remux", K::Release},    {"uncensored", K::Release},
    {"uncut", K::Release},     {"censored", K::Release},  {"repack", K::Release},   {"proper", K::Release},
    {"rerip", K::Release},     {"fixed", K::Release},     {"encode", K::Release},   {"internal", K::Release},
    {"limited", K::Release},   {"v0", K::Version},

    {"mkv", K::Extension}, {"mp4", K::Extension}, {"avi", K::Extension}, {"ogm", K::Extension},

    {"ova", K::Type},      {"oad", K::Type},      {"ona", K::Type},      {"ovas", K::Type},      {"movie", K::Type},
    {"film", K::Type},     {"special", K::Type},  {"specials", K::Type}, {"sp", K::Type},        {"tv", K::Type},
    {"gekijouban", K::Type},{"ncop", K::Type},    {"nced", K::Type},     {"op", K::Type},        {"ed", K::Type},
    {"pv", K::Type},       {"preview", K::Type},  {"trailer", K::Type},  {"menu", K::Type},      {"extras", K::Type},
};
// clang-format on

constexpr std::string_view kExtensions[] = {"3gp",  "ass", "avi", "divx", "flv", "idx", "m2ts", "m4v",
                                            "mkv",  "mov", "mp4", "mpeg", "mpg", "ogm", "ogv",  "rm",
                                            "rmvb", "srt", "ssa", "sub",  "ts",  "vob", "webm", "wmv"};

// token lowered into buf; false when it is not short ASCII.
bool lowered(QStringView token, char *buf, size_t size, std::string_view &out)
{
    // The whole token must fit, so its length must stay below size: with buf[16] tokens of 1 to 15
    // characters pass, and a 16-character one is rejected, never truncated.
    if (token.isEmpty() || size_t(token.size()) >= size)
        return false;
    for (qsizetype i = 0; i < token.size(); ++i) {
        const char16_t c = token[i].unicode();
        // A single non-ASCII character rejects the whole token, so a token with accented or CJK
        // letters classifies as None and is no extension.
        if (c >= 128)
            return false;
        // Only A–Z are shifted by 32 into a–z; digits, dots and dashes are copied unchanged, e.g.
        // "WEB-DL" becomes "web-dl".
        buf[i] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    // out views buf, which is not null-terminated, so it is usable only while the caller's buffer
    // lives.
    out = std::string_view(buf, size_t(token.size()));
    return true;
}

const std::vector<Entry> &sortedWords()
{
    // The function-local static builds the sorted copy on the first call only, and C++ runs that
    // initialisation once even with concurrent callers.
    static const std::vector<Entry> words = [] {
        std::vector<Entry> w(std::begin(kWords), std::end(kWords));
        // lower_bound in ClassifyReleaseToken needs this order. Being stable, the sort keeps rows
        // with equal words in table order, so a word listed twice resolves to its first row.
        std::stable_sort(w.begin(), w.end(), [](const Entry &a, const Entry &b) { return a.word < b.word; });
        return w;
    }();
    return words;
}

bool digits(std::string_view s)
{
    // Empty text is not digits, so an empty tail is never taken as a number.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hex(std::string_view s)
{
    // Only lower-case a–f count, which fits the lowered input; an empty string passes, so callers
    // check the length first.
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// 720p, 1080p, 480i, 1920x1080, 1280x720p
bool resolution(std::string_view s)
{
    // A digit run ending in p or i is a resolution only at 4 to 6 characters: "720p" and "1080i"
    // are, "48p" falls through to the WxH test, and "1234567p" is rejected here without trying it.
    if (s.size() >= 4 && (s.back() == 'p' || s.back() == 'i') && digits(s.substr(0, s.size() - 1)))
        return s.size() <= 6;
    // s is never empty here because lowered rejects empty tokens; one trailing p is dropped so
    // "1280x720p" reads like "1280x720".
    if (s.back() == 'p')
        s.remove_suffix(1);
    const size_t x = s.find('x');
    // The first x must split two digit runs of 3 or 4 digits each: "1920x1080" has x at 4 and 4
    // digits after it, while "x264" fails with x at 0.
    return x != std::string_view::npos && x >= 3 && x <= 4 && s.size() - x - 1 >= 3 && s.size() - x - 1 <= 4
        && digits(s.substr(0, x)) && digits(s.substr(x + 1));
}

} // namespace

ReleaseKeyword ClassifyReleaseToken(QStringView token)
{
    // Nothing the tables or patterns know is longer.
    char buf[16];
    std::string_view s;
    if (!lowered(token, buf, sizeof buf, s) || digits(s))
        return K::None; // no keyword is digits only
    const auto &words = sortedWords();
    // The comparator takes the lowered string_view as the key directly, so no Entry is built for
    // the lookup.
    const auto it =
        std::lower_bound(words.begin(), words.end(), s, [](const Entry &e, std::string_view k) { return e.word < k; });
    // Table words win over the patterns, which is how "4k", matched by no pattern, still counts as
    // a resolution.
    if (it != words.end() && it->word == s)
        return it->kind;
    if (resolution(s))
        return K::Resolution;
    // Eight hex digits with at least one letter make a checksum, e.g. "abcd1234"; eight plain
    // digits never get here, having returned None above.
    if (s.size() == 8 && hex(s) && !digits(s))
        return K::Checksum;
    // "v2" and "v12" are versions; "v" alone and "v123" are not, and "v0" is already caught by the
    // table.
    if (s.size() >= 2 && s.size() <= 3 && s[0] == 'v' && digits(s.substr(1)))
        return K::Version;
    return K::None;
}

bool IsMediaExtension(QStringView text)
{
    char buf[8];
    std::string_view s;
    if (!lowered(text, buf, sizeof buf, s))
        return false;
    // binary_search needs kExtensions in ascending order, as it is written; buf[8] admits
    // extensions of at most 7 characters.
    return std::binary_search(std::begin(kExtensions), std::end(kExtensions), s);
}

} // namespace kestrel
