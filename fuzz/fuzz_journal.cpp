// The journal file (AnimeLog2.log) over any bytes: read, written back, and
// read again to the same entries.
#include "notify/Journal.h"
#include "FuzzSupport.h"

#include <cstdlib>

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Text that UTF-8 cannot carry (a lone surrogate) changes on the first
    // write; from then on the file reads back as written.
    const TJournal once = JournalFromBytes(JournalToBytes(JournalFromBytes(fuzz::bytes(data, size))));
    int damaged = -1;
    if (JournalFromBytes(JournalToBytes(once), &damaged) != once || damaged != 0)
        std::abort();
    return 0;
}
