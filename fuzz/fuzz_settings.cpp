// The settings file: any bytes as SettingsExtended.xml, loaded.
#include "core/Settings.h"
#include "FuzzSupport.h"

#include <QFileInfo>

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QString::fromLatin1(TSettings::FileName), data, size);
    if (path.isEmpty())
        return 0;
    TSettings settings(QFileInfo(path).path());
    settings.LoadSettings();
    return 0;
}
