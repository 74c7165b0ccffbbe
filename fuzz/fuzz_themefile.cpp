// Theme files come from strangers: the reader, the values of a theme it
// accepts, and the names a downloaded file is installed under.
#include "FuzzSupport.h"
#include "themes/ThemeFile.h"
#include "themes/ThemeInstall.h"
#include "themes/ThemeValues.h"

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const TThemeReadResult r = ReadThemeBytes(bytes);
    if (r.doc) {
        for (const QString &value : r.doc->values) {
            ParseThemeBounds(value);
            ParseThemeFont(value);
        }
        WriteThemeBytes(*r.doc);
    } else if (r.error.isEmpty()) {
        __builtin_trap(); // a refusal always says why
    }
    const QString text = QString::fromUtf8(bytes.left(300));
    const QString cleaned = CleanThemeFileName(text);
    const QString name = ThemeNameOfFile(cleaned);
    if (IsSafeThemeName(name) && (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))))
        __builtin_trap(); // a theme name stays inside the themes folder
    return 0;
}
