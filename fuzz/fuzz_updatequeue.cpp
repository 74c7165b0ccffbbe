// The update queue file: any bytes as the queue, loaded.
#include "updates/UpdateQueue.h"
#include "FuzzSupport.h"

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("queue.json"), data, size);
    if (path.isEmpty())
        return 0;
    TUpdateQueue queue(path);
    QString error;
    queue.load(&error);
    return 0;
}
