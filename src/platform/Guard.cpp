/*
 * Logs exceptions caught by guarded in the kestrel.guard category.
 */
#include "platform/Guard.h"

Q_LOGGING_CATEGORY(lcGuard, "kestrel.guard")

namespace kestrel {

void reportException(const char *where, const char *what)
{
    qCCritical(lcGuard, "%s: %s", where, what);
}

} // namespace kestrel
