// Both media-name readers and their helpers over any text; the first byte
// picks the options.
#include "media/NameParser.h"
#include "media/ReleaseName.h"
#include "FuzzSupport.h"

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    NameParserOptions opt;
    opt.UsePlayer = data[0] & 1;
    opt.UseWeb = data[0] & 2;
    opt.WebStreamingSite = (data[0] >> 2) & 3;
    opt.WebBrowser = (data[0] >> 4) & 7;
    const QString text = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
    (void)NameEpSetToJson(ParseMediaName(text, opt));
    (void)ParseMalTag(text);
    (void)CleanTitle(text);
    (void)FirstBracketNumber(text);
    (void)LeadingGroup(text);
    const ReleaseName r = ParseReleaseName(text);
    if (r.episode > 9999 || r.episodeLast > 9999 || r.episodeFraction > 999 || r.seasonLast > 999)
        __builtin_trap(); // episodes are four digits at most, fractions three
    if (r.episodeLast >= 0 && r.episodeLast < r.episode)
        __builtin_trap(); // a range ends after it starts
    (void)ReleaseNameToJson(r);
    return 0;
}
