/*
 * Checks that SessionEnd has one installed instance, and that SIGTERM and SIGHUP each mark it
 * pending straight away. For each signal, sessionEnding is emitted only later, from the event
 * loop, and only once.
 */
#include "platform/SessionEnd.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace kestrel::platform;
using kestrel::test::waitUntil;

TEST(SessionEnd, TerminationSignalsArriveOnceEachThroughTheEventLoop)
{
    kestrel::test::ensureCoreApp();
    SessionEnd *end = SessionEnd::install(QCoreApplication::instance());
    ASSERT_EQ(SessionEnd::install(), end);
    EXPECT_FALSE(end->pending());

    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        int count = 0;
        const auto c = QObject::connect(end, &SessionEnd::sessionEnding, [&] { ++count; });
        ASSERT_EQ(std::raise(sig), 0);
        EXPECT_TRUE(end->pending());
        EXPECT_EQ(count, 0) << "delivered by the event loop, not the handler";
        EXPECT_TRUE(waitUntil([&] { return count > 0; }));
        // One more pass of the event loop shows that no second emission is waiting.
        QCoreApplication::processEvents();
        EXPECT_EQ(count, 1);
        QObject::disconnect(c);
    }
}
