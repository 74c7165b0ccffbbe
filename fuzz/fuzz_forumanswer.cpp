// The forum's answer pages: the confirmation, the topic id, the poll's
// options and the plain text shown after a failed post.
#include "service/ForumPost.h"
#include "FuzzSupport.h"

using namespace kestrel;

KESTREL_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page = fuzz::bytes(data, size);
    (void)ForumPostConfirmed(page);
    (void)ForumTopicId(page);
    (void)ForumPollOptions(page);
    const QString text = ForumAnswerText(page, 80);
    if (text.size() > 80)
        __builtin_trap();
    return 0;
}
