/*
 * Checks that Taskbar starts with no state and that setting progress moves it to Normal. An Error
 * state survives later progress, with 12 of 10 clamped to 10. Going back to None clears both
 * counts.
 */
#include "platform/Taskbar.h"

#include <gtest/gtest.h>

using namespace kestrel::platform;

TEST(Taskbar, RecordsProgressAndState)
{
    Taskbar bar;
    EXPECT_TRUE(bar.available());
    EXPECT_EQ(bar.state(), Taskbar::None);

    bar.setProgress(3, 10);
    EXPECT_EQ(bar.state(), Taskbar::Normal);
    EXPECT_EQ(bar.done(), 3);
    EXPECT_EQ(bar.total(), 10);

    bar.setState(Taskbar::Error);
    bar.setProgress(12, 10);
    EXPECT_EQ(bar.state(), Taskbar::Error);
    EXPECT_EQ(bar.done(), 10);

    bar.setState(Taskbar::None);
    EXPECT_EQ(bar.state(), Taskbar::None);
    EXPECT_EQ(bar.done(), 0);
    EXPECT_EQ(bar.total(), 0);
}
